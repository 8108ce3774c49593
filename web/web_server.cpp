#include "web/web_server.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/server_socket.hpp"
#include "web/frame_event.hpp"
#include "web/frame_png.hpp"
#include "web/microhttpd_api.hpp"
#include "web/peer_shares.hpp"
#include "web/request_rules.hpp"
#include "web/session_history.hpp"
#include "web/session_json.hpp"
#include "web/view_page.hpp"
#include "web/web_address.hpp"

namespace qvo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHeartbeat = std::chrono::seconds(3);
constexpr auto kWakerTick = std::chrono::milliseconds(1000);
constexpr auto kFarewellTime = std::chrono::milliseconds(50);
// A request whose headers do not fit is refused; this also bounds each connection's memory.
constexpr size_t kConnectionMemory = 16 * 1024;
// Keeps what a viewer that stopped reading can hold back small, so the idle timeout ends it.
constexpr int kViewerSendBuffer = 16 * 1024;
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

class MhdServer;

// One live page reading /events.
struct Viewer {
  MhdServer* server = nullptr;
  MHD_Connection* connection = nullptr;
  uint64_t sentFrame = 0;
  uint64_t sentSessions = 0;
  uint64_t historySerial = 0;  // the session whose samples the page holds (0: none)
  int64_t historyUntil = -1;   // the last second of them
  std::string pending = "retry: 2000\n\n";
  size_t offset = 0;
  bool suspended = false;  // waiting for a frame; guarded by the server's viewer lock
  bool ended = false;
  Clock::time_point lastEvent = Clock::now();
};

std::string_view Lookup(const MicroHttpdApi& mhd, MHD_Connection* connection, MHD_ValueKind kind,
                        const char* key) {
  const char* value = mhd.lookup_connection_value(connection, kind, key);
  return value ? std::string_view(value) : std::string_view();
}

class MhdServer final : public WebServer {
 public:
  MhdServer(const MicroHttpdApi& mhd, const WebServerConfig& config, FrameExchange& frames)
      : mhd_(mhd),
        policy_{config.address.host, config.address.port, config.token},
        frames_(frames) {}
  ~MhdServer() override {
    Stop();
    CloseServerSocket(listener_);
  }

  Status Open();
  Status Serve() override;
  void Stop() override;
  int ViewerCount() const override;
  ServerSocket ListeningSocket() const override { return listener_; }

  MHD_Result Answer(MHD_Connection* connection, const char* url, const char* method);
  void Started(MHD_Connection* connection, void** context);
  void Closed(void** context);
  ssize_t ReadEvents(Viewer& viewer, char* buffer, size_t room);
  void ForgetViewer(Viewer* viewer);

 private:
  MHD_Result Send(MHD_Connection* connection, int status, std::string_view body, const char* type);
  MHD_Result ServeEvents(MHD_Connection* connection);
  MHD_Result ServePng(MHD_Connection* connection);
  MHD_Result ServeSessionJson(MHD_Connection* connection);
  bool NextEvent(Viewer& viewer);
  const std::string& CurrentFrameEvent(uint64_t& number);
  std::string SessionEventFor(Viewer& viewer);
  void WakeViewers();
  void TakeSessions(uint64_t& seen);
  void WaitForFarewells();

  void AddCommonHeaders(MHD_Response* response);
  MHD_Result Refuse(MHD_Connection* connection);

  const MicroHttpdApi& mhd_;
  WebPolicy policy_;
  FrameExchange& frames_;
  ServerSocket listener_ = kNoServerSocket;  // the daemon's once it serves
  MHD_Daemon* daemon_ = nullptr;
  std::thread waker_;
  mutable std::mutex viewersMutex_;
  std::set<Viewer*> viewers_;
  bool stopping_ = false;
  // Touched only on the server's own thread.
  uint64_t eventNumber_ = 0;
  std::string event_;
  uint64_t pngNumber_ = 0;
  std::vector<uint8_t> png_;
  PeerShares shares_{kConnectionsPerPeer};
  // Fed by the waker's thread, read by the server's.
  mutable std::mutex sessionsMutex_;
  std::shared_ptr<const SessionView> sessions_;
  uint64_t sessionsNumber_ = 0;
  SessionHistories histories_;
};

// Who is at the far end of one connection, and whether it holds a place in its share.
struct ConnectionPeer {
  PeerAdmission admission;
  bool counted = false;  // false: over its share, being closed
};

// Every connection's owner is asked: one made on this machine may come from any of its
// addresses, not only from 127.0.0.0/8.
PeerAdmission AdmitConnection(ServerSocket connection, bool loopbackBound) {
  const auto ends = EndsOfConnection(connection);
  if (!ends) return {"owner unknown", false};
  const PeerOwner owner =
      PeerOwnerOf(ends->peerAddress, ends->peerPort, ends->ownAddress, ends->ownPort);
  return AdmitPeer(loopbackBound, ends->peerAddress, owner);
}

MHD_Result OnRequest(void* server, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, size_t*, void**) {
  return static_cast<MhdServer*>(server)->Answer(connection, url, method);
}

void OnConnection(void* server, MHD_Connection* connection, void** context,
                  MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<MhdServer*>(server);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    self->Started(connection, context);
  } else {
    self->Closed(context);
  }
}

ssize_t OnEventsWanted(void* viewer, uint64_t, char* buffer, size_t room) {
  Viewer& v = *static_cast<Viewer*>(viewer);
  return v.server->ReadEvents(v, buffer, room);
}

void OnEventsDone(void* viewer) {
  Viewer* v = static_cast<Viewer*>(viewer);
  v->server->ForgetViewer(v);
}

Error ListenError(const WebPolicy& policy, int error) {
  return {error, "cannot listen on " + policy.boundHost + ":" + std::to_string(policy.port) +
                     (error ? std::string(": ") + std::strerror(error) : std::string())};
}

Status MhdServer::Open() {
  Result<ServerSocket> listening = ListenOnIpv4(policy_.boundHost, policy_.port);
  if (!listening.ok()) return listening.error();
  listener_ = *listening;
  return {};
}

Status MhdServer::Serve() {
  const StopSignalsBlocked blocked;
  // The system's best event loop: epoll on Linux, WSAPoll on Windows.
  const unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  errno = 0;
  daemon_ = mhd_.start_daemon(
      flags, policy_.port, nullptr, nullptr, &OnRequest, this, MHD_OPTION_LISTEN_SOCKET,
      static_cast<MHD_socket>(listener_), MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this,
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(kMaxConnections),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kIdleTimeoutSeconds),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_END);
  listener_ = kNoServerSocket;  // the library's from here on, which closes it, also when it fails
  if (daemon_ == nullptr) return ListenError(policy_, errno);
  waker_ = std::thread(&MhdServer::WakeViewers, this);
  return {};
}

void MhdServer::Stop() {
  if (daemon_ == nullptr) return;
  {
    std::lock_guard lock(viewersMutex_);
    stopping_ = true;
  }
  frames_.Interrupt();
  waker_.join();  // its last round resumed every waiting viewer
  WaitForFarewells();
  mhd_.stop_daemon(daemon_);
  daemon_ = nullptr;
}

// Gives the pages a moment to receive the "end" event before the connections close.
void MhdServer::WaitForFarewells() {
  const auto deadline = Clock::now() + kFarewellTime;
  while (ViewerCount() > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int MhdServer::ViewerCount() const {
  std::lock_guard lock(viewersMutex_);
  return static_cast<int>(viewers_.size());
}

// Started, Closed and Answer run one at a time (on the server's thread; Closed also once that
// thread has ended, as the server stops). A connection beyond its peer's share is shut down
// at once: the server then closes it without answering.
void MhdServer::Started(MHD_Connection* connection, void** context) {
  const MHD_ConnectionInfo* info =
      mhd_.get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  auto peer = std::make_unique<ConnectionPeer>();
  peer->admission = info ? AdmitConnection(static_cast<ServerSocket>(info->connect_fd),
                                           IsLoopbackIpv4(policy_.boundHost))
                         : PeerAdmission{"owner unknown", false};
  peer->counted = shares_.HasRoom(peer->admission.share);
  if (peer->counted) {
    shares_.Take(peer->admission.share);
  } else if (info) {
    ShutDownConnection(static_cast<ServerSocket>(info->connect_fd));
  }
  *context = peer.release();
}

void MhdServer::Closed(void** context) {
  auto* peer = static_cast<ConnectionPeer*>(*context);
  if (peer == nullptr) return;
  if (peer->counted) shares_.Give(peer->admission.share);
  delete peer;
  *context = nullptr;
}

// A local user other than root and the applet's own gets 403, whatever it asks, and the
// connection ends.
MHD_Result MhdServer::Refuse(MHD_Connection* connection) {
  static constexpr std::string_view kBody = "refused\n";
  MHD_Response* response = mhd_.create_response_from_buffer(
      kBody.size(), const_cast<char*>(kBody.data()), MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return MHD_NO;
  AddCommonHeaders(response);
  mhd_.add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  mhd_.add_response_header(response, "Connection", "close");
  const MHD_Result result = mhd_.queue_response(connection, 403, response);
  mhd_.destroy_response(response);
  return result;
}

MHD_Result MhdServer::Answer(MHD_Connection* connection, const char* url, const char* method) {
  const MHD_ConnectionInfo* info =
      mhd_.get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  const auto* peer = info ? static_cast<const ConnectionPeer*>(info->socket_context) : nullptr;
  if (peer == nullptr || !peer->counted) return MHD_NO;
  if (!peer->admission.served) return Refuse(connection);
  const WebRequest request{
      method, url, Lookup(mhd_, connection, MHD_HEADER_KIND, "Host"),
      Lookup(mhd_, connection, MHD_GET_ARGUMENT_KIND, "token"),
      mhd_.lookup_connection_value(connection, MHD_HEADER_KIND, kPressHeader) != nullptr};
  const WebVerdict verdict = JudgeRequest(request, policy_);
  if (verdict.status != 200) {
    return Send(connection, verdict.status, "refused\n", "text/plain; charset=utf-8");
  }
  switch (verdict.route) {
    case WebRoute::kPage:
      return Send(connection, 200, ViewPageHtml(), "text/html; charset=utf-8");
    case WebRoute::kEvents:
      return ServeEvents(connection);
    case WebRoute::kFramePng:
      return ServePng(connection);
    case WebRoute::kSessionJson:
      return ServeSessionJson(connection);
    case WebRoute::kButton:
      frames_.PressButton(verdict.button);
      return Send(connection, 204, "", "text/plain; charset=utf-8");
  }
  return MHD_NO;
}

void MhdServer::AddCommonHeaders(MHD_Response* response) {
  mhd_.add_response_header(response, "Cache-Control", "no-store");
  mhd_.add_response_header(response, "X-Content-Type-Options", "nosniff");
  mhd_.add_response_header(response, "Referrer-Policy", "no-referrer");
  mhd_.add_response_header(response, "Content-Security-Policy", kPagePolicy);
}

MHD_Result MhdServer::Send(MHD_Connection* connection, int status, std::string_view body,
                           const char* type) {
  MHD_Response* response = mhd_.create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  AddCommonHeaders(response);
  mhd_.add_response_header(response, "Content-Type", type);
  const MHD_Result result =
      mhd_.queue_response(connection, static_cast<unsigned>(status), response);
  mhd_.destroy_response(response);
  return result;
}

MHD_Result MhdServer::ServePng(MHD_Connection* connection) {
  LcdPixels pixels;
  const uint64_t number = frames_.CopyFrame(pixels);
  if (number != pngNumber_ || png_.empty()) {
    png_ = EncodeFramePng(pixels);
    pngNumber_ = number;
  }
  if (png_.empty()) return Send(connection, 500, "no image\n", "text/plain; charset=utf-8");
  const std::string_view bytes(reinterpret_cast<const char*>(png_.data()), png_.size());
  return Send(connection, 200, bytes, "image/png");
}

MHD_Result MhdServer::ServeSessionJson(MHD_Connection* connection) {
  std::shared_ptr<const SessionView> sessions;
  frames_.CopySessions(sessions);
  const std::string json = SessionListJson(sessions ? *sessions : SessionView{});
  return Send(connection, 200, json, "application/json; charset=utf-8");
}

MHD_Result MhdServer::ServeEvents(MHD_Connection* connection) {
  auto viewer = std::make_unique<Viewer>();
  viewer->server = this;
  viewer->connection = connection;
  {
    std::lock_guard lock(viewersMutex_);
    if (stopping_ || static_cast<int>(viewers_.size()) >= kMaxViewers) {
      return Send(connection, 503, "too many viewers\n", "text/plain; charset=utf-8");
    }
    viewers_.insert(viewer.get());
  }
  if (const MHD_ConnectionInfo* info =
          mhd_.get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
    LimitSendBuffer(static_cast<ServerSocket>(info->connect_fd), kViewerSendBuffer);
  }
  MHD_Response* response = mhd_.create_response_from_callback(
      MHD_SIZE_UNKNOWN, 4096, &OnEventsWanted, viewer.get(), &OnEventsDone);
  if (response == nullptr) {
    ForgetViewer(viewer.release());
    return MHD_NO;
  }
  viewer.release();  // now owned by the response: OnEventsDone frees it
  AddCommonHeaders(response);
  mhd_.add_response_header(response, "Content-Type", "text/event-stream");
  const MHD_Result result = mhd_.queue_response(connection, 200, response);
  mhd_.destroy_response(response);
  return result;
}

void MhdServer::ForgetViewer(Viewer* viewer) {
  {
    std::lock_guard lock(viewersMutex_);
    viewers_.erase(viewer);
  }
  delete viewer;
}

ssize_t MhdServer::ReadEvents(Viewer& viewer, char* buffer, size_t room) {
  if (viewer.offset == viewer.pending.size()) {
    if (viewer.ended) return MHD_CONTENT_READER_END_OF_STREAM;
    if (!NextEvent(viewer)) return 0;  // suspended until the waker resumes it
  }
  const size_t count = std::min(room, viewer.pending.size() - viewer.offset);
  std::memcpy(buffer, viewer.pending.data() + viewer.offset, count);
  viewer.offset += count;
  return static_cast<ssize_t>(count);
}

// The next event for a viewer, or false after suspending it because there is none yet.
bool MhdServer::NextEvent(Viewer& viewer) {
  std::lock_guard lock(viewersMutex_);
  viewer.pending.clear();
  viewer.offset = 0;
  const auto now = Clock::now();
  if (stopping_) {
    viewer.pending = "event: end\ndata: \n\n";
    viewer.ended = true;
  } else if (const uint64_t number = frames_.FrameNumber(); number != viewer.sentFrame) {
    viewer.pending = CurrentFrameEvent(viewer.sentFrame);
  } else if (std::string event = SessionEventFor(viewer); !event.empty()) {
    viewer.pending = std::move(event);
  } else if (now - viewer.lastEvent >= kHeartbeat) {
    viewer.pending = ": still here\n\n";
  } else {
    viewer.suspended = true;
    mhd_.suspend_connection(viewer.connection);
    return false;
  }
  viewer.lastEvent = now;
  return true;
}

const std::string& MhdServer::CurrentFrameEvent(uint64_t& number) {
  LcdPixels pixels;
  number = frames_.CopyFrame(pixels);
  if (number != eventNumber_ || event_.empty()) {
    event_ = FrameEvent(pixels);
    eventNumber_ = number;
  }
  return event_;
}

// The shown client's numbers and the samples the viewer's page lacks: all of the session's
// when it shows another session, else the ones after what it has. Empty when the viewer has
// the newest sessions already.
std::string MhdServer::SessionEventFor(Viewer& viewer) {
  std::lock_guard lock(sessionsMutex_);
  if (viewer.sentSessions == sessionsNumber_) return {};
  viewer.sentSessions = sessionsNumber_;
  SessionUpdate update;
  if (sessions_ && sessions_->shown && *sessions_->shown < sessions_->clients.size()) {
    update.shown = &sessions_->clients[*sessions_->shown];
  }
  const auto* entry = update.shown ? histories_.Of(update.shown->pid) : nullptr;
  update.restart = entry == nullptr || entry->serial != viewer.historySerial;
  if (entry != nullptr) {
    update.samples = update.restart ? entry->history.Samples()
                                    : entry->history.SamplesAfter(viewer.historyUntil);
  }
  viewer.historySerial = entry ? entry->serial : 0;
  if (update.restart) viewer.historyUntil = -1;
  if (!update.samples.empty()) viewer.historyUntil = update.samples.back().second;
  return SessionEvent(update);
}

// The newest sessions, once, into the histories (on the waker's thread, never the loop's).
void MhdServer::TakeSessions(uint64_t& seen) {
  std::shared_ptr<const SessionView> sessions;
  const uint64_t number = frames_.CopySessions(sessions);
  if (number == seen) return;
  seen = number;
  std::lock_guard lock(sessionsMutex_);
  if (sessions) histories_.Update(*sessions);
  sessions_ = std::move(sessions);
  sessionsNumber_ = number;
}

// The waker's thread: resumes the viewers that have something to send (a new frame, new
// sessions, a heartbeat due, the farewell), outside the viewer lock.
void MhdServer::WakeViewers() {
  uint64_t seen = 0;
  uint64_t seenSessions = 0;
  for (;;) {
    frames_.WaitForNewer(seen, seenSessions, kWakerTick);
    seen = frames_.FrameNumber();
    TakeSessions(seenSessions);
    const auto now = Clock::now();
    std::vector<MHD_Connection*> due;
    bool stop = false;
    {
      std::lock_guard lock(viewersMutex_);
      stop = stopping_;
      for (Viewer* viewer : viewers_) {
        const bool ready = stop || viewer->sentFrame != seen ||
                           viewer->sentSessions != seenSessions ||
                           now - viewer->lastEvent >= kHeartbeat;
        if (!viewer->suspended || !ready) continue;
        viewer->suspended = false;
        due.push_back(viewer->connection);
      }
    }
    for (MHD_Connection* connection : due) mhd_.resume_connection(connection);
    if (stop) return;
  }
}

}  // namespace

Result<std::unique_ptr<WebServer>> WebServer::Open(const WebServerConfig& config,
                                                   FrameExchange& frames) {
  const Result<const MicroHttpdApi*> mhd = LoadMicroHttpd();
  if (!mhd.ok()) return mhd.error();
  auto server = std::make_unique<MhdServer>(*mhd.value(), config, frames);
  if (const Status listening = server->Open(); !listening.ok()) return listening.error();
  return std::unique_ptr<WebServer>(std::move(server));
}

}  // namespace qvo
