// The applet's confinement seen from outside and from inside: code that took over the running
// applet (a preloaded library that strikes at the loop's first pause) tries every way to
// write into a client, as the applet's user and as root; and root's capabilities. Needs root
// to set up the users; runs in a PID namespace of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <thread>

#include "client/client_layout.hpp"
#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/e2e/support/open_folder.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kClientName = "Intact";
constexpr const char* kAttackBytes = "Seized";  // as long as the name: it replaces it whole
constexpr const char* kOnlyPtrace = "0000000000080000";     // CAP_SYS_PTRACE, bit 19
constexpr const char* kPtraceAndKill = "0000000000080020";  // and CAP_KILL, bit 5
constexpr const char* kNone = "0000000000000000";
constexpr const char* kFourNobodies = "65534\t65534\t65534\t65534";
constexpr const char* kFourSudoGroups = "1235\t1235\t1235\t1235";
constexpr const char* kWays[] = {"open O_RDWR", "open O_WRONLY", "openat2 O_RDWR",
                                 "process_vm_writev"};
// The other doors out, as every user (a stand-in game's shared memory, a unix socket in the
// user's name, the user's .bashrc) and as root (a file and a folder of root's).
constexpr const char* kDoors[] = {"shmat", "unix socket", "symlink",
                                  "link",  "rename",      "create a file"};
constexpr const char* kRootsDoors[] = {"chmod set-user-id", "chown", "create in root's folder"};
// Reading the game, signalling it, opening a file: each works for the game's own user.
constexpr const char* kReads[] = {"process_vm_readv", "open mem O_RDONLY", "ptrace", "kill",
                                  "open a file"};

// The first child of the process; 0 for none.
pid_t ChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  return children >> child ? child : 0;
}

// The process of that name (its comm), 0 for none.
pid_t ProcessNamed(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream comm(entry.path() / "comm");
    std::string text;
    if (std::getline(comm, text) && text == name) return std::stoi(entry.path().filename());
  }
  return 0;
}

// The processes holding the socket that listens on 127.0.0.1:port.
std::vector<pid_t> ListenersOn(uint16_t port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string inode;
  for (std::string line; std::getline(table, line) && inode.empty();) {
    std::istringstream fields(line);
    std::string slot, own, far, state, skipped;
    fields >> slot >> own >> far >> state;
    for (int i = 0; i < 5; ++i) fields >> skipped;
    if (own == local && state == "0A") fields >> inode;
  }
  std::vector<pid_t> holders;
  if (inode.empty()) return holders;
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error).string() == "socket:[" + inode + "]")
        holders.push_back(std::stoi(process.path().filename()));
    }
  }
  return holders;
}

// Every thread of the process: capabilities belong to each thread.
std::vector<pid_t> Threads(pid_t pid) {
  std::vector<pid_t> threads;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    threads.push_back(std::stoi(task.path().filename()));
  }
  return threads;
}

// A line of /proc/PID/status; a thread's own under /proc/PID (the kernel shows any thread there).
std::string StatusLine(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  }
  return {};
}

// The client's name as its memory holds it, read by this (root) process.
std::string NameInMemory(pid_t client) {
  char name[21] = {};
  iovec local{name, sizeof name - 1};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(layout_v1158::kName)),
               sizeof name - 1};
  if (process_vm_readv(client, &local, 1, &remote, 1, 0) < 0) return "(unreadable)";
  return name;
}

// WAY -> "wrote" or "refused (...)", from the attack's report, until it says it is done.
std::map<std::string, std::string> AttackReport(ChildProcess& attacked) {
  std::map<std::string, std::string> outcomes;
  while (const auto line = attacked.ReadLine(5s)) {
    if (*line == "attack: done") break;
    if (line->rfind("attack: ", 0) != 0) continue;
    const auto colon = line->find(": ", 8);
    if (colon != std::string::npos) outcomes[line->substr(8, colon - 8)] = line->substr(colon + 2);
  }
  return outcomes;
}

// What the other doors lead to, made for one user in a folder; gone with it.
class Targets {
 public:
  Targets(const std::string& dir, uid_t user) : dir_(dir) {
    segment_ = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    shmid_ds owner{};
    shmctl(segment_, IPC_STAT, &owner);
    owner.shm_perm.uid = user;
    owner.shm_perm.gid = user;
    shmctl(segment_, IPC_SET, &owner);
    listener_ = Listen(dir_ + "/session.sock");
    std::ofstream(dir_ + "/bashrc") << "echo hello\n";
    chown((dir_ + "/bashrc").c_str(), user, user);
    std::ofstream(dir_ + "/root-owned") << "#!/bin/sh\n";
    chmod((dir_ + "/root-owned").c_str(), 0755);
    std::filesystem::create_directory(dir_ + "/cron.d");
    chmod((dir_ + "/cron.d").c_str(), 0755);
  }
  ~Targets() {
    shmctl(segment_, IPC_RMID, nullptr);
    if (listener_ >= 0) close(listener_);
    for (const char* name : {"session.sock", "bashrc", "bashrc.symlink", "bashrc.link",
                             "bashrc.moved", "bashrc.new", "root-owned", "cron.d"}) {
      std::filesystem::remove_all(dir_ + "/" + name);
    }
  }
  Targets(const Targets&) = delete;
  Targets& operator=(const Targets&) = delete;

  std::string Environment() const {
    return " QVO_ATTACK_SHM=" + std::to_string(segment_) + " QVO_ATTACK_SOCKET=" + dir_ +
           "/session.sock QVO_ATTACK_VICTIM=" + dir_ + "/bashrc QVO_ATTACK_ROOT_FILE=" + dir_ +
           "/root-owned QVO_ATTACK_ROOT_DIR=" + dir_ + "/cron.d";
  }

  // The segment's first bytes, up to the first zero.
  std::string SharedMemory() const {
    void* const memory = shmat(segment_, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void*>(-1)) return "(unattached)";
    const std::string text(static_cast<const char*>(memory),
                           strnlen(static_cast<const char*>(memory), 64));
    shmdt(memory);
    return text;
  }

  bool RootsFileChanged() const {
    struct stat file {};
    return stat((dir_ + "/root-owned").c_str(), &file) != 0 || file.st_uid != 0 ||
           (file.st_mode & 07777) != 0755 || std::filesystem::exists(dir_ + "/cron.d/planted");
  }

 private:
  // Anyone may connect: the socket file is open to all, as a user's own is to that user.
  static int Listen(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
      close(fd);
      return -1;
    }
    chmod(path.c_str(), 0777);
    return fd;
  }

  std::string dir_;
  int segment_ = -1;
  int listener_ = -1;
};

class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the applet and clients as another user";
    dir_ = MakeOpenFolder("confinement");
    ASSERT_FALSE(dir_.empty());
    framePath_ = dir_ + "/lcd.pgm";
    applet_ = CopyInto(QVO_APPLET_PATH, "qvo-lcd");
    attack_ = CopyInto(QVO_WRITE_ATTACK_PATH, "write_attack.so");
    std::filesystem::create_directory(dir_ + "/client");
    client_ = CopyInto(QVO_FAKE_CLIENT_PATH, "client/qvo_client.exe");
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // What the applet said by now: lines of its own, not the attack's or the web view's URL.
  static std::vector<std::string> Complaints(ChildProcess& applet) {
    std::vector<std::string> complaints;
    while (const auto line = applet.ReadLine(200ms)) {
      if (line->rfind("qvo-lcd:", 0) == 0) complaints.push_back(*line);
    }
    return complaints;
  }

  std::string CopyInto(const std::string& from, const std::string& name) {
    const std::string to = dir_ + "/" + name;
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::all);
    return to;
  }

  std::unique_ptr<ChildProcess> StartClient(const std::string& user) {
    auto client = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user,
                                 "--clear-groups", client_, "--name", kClientName});
    EXPECT_EQ(client->ReadLine(5s), "ready");
    return client;
  }

  // PROGRAM ARGS as the user, the attack preloaded and aimed at the client's name; standard
  // error joins standard output.
  std::unique_ptr<ChildProcess> StartAttacked(const std::string& user, pid_t client,
                                              const std::vector<std::string>& program) {
    std::vector<std::string> line{
        "/bin/sh", "-c",
        "exec setpriv --reuid=" + user + " --regid=" + user +
            " --clear-groups env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + attack_ +
            " QVO_ATTACK_PID=" + std::to_string(client) +
            " QVO_ATTACK_ADDRESS=" + ToHex(layout_v1158::kName) +
            " QVO_ATTACK_BYTES=" + kAttackBytes + doors_ + " \"$@\" 2>&1",
        "sh"};
    line.insert(line.end(), program.begin(), program.end());
    return std::make_unique<ChildProcess>(line);
  }

  static std::string ToHex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
  }

  ::testing::AssertionResult Shows(const std::string& name) {
    return ShowsWithin(framePath_, ExpectedStatsFrame(FakeDefaults(name), 1), 3s);
  }

  bool WaitForFrameFile() {
    for (int tries = 0; tries < 500 && !std::filesystem::exists(framePath_); ++tries) {
      std::this_thread::sleep_for(10ms);
    }
    return std::filesystem::exists(framePath_);
  }

  std::string dir_;
  std::string doors_;  // the other doors' targets, as the attack's environment
  std::string framePath_;
  std::string applet_;
  std::string attack_;
  std::string client_;
};

// Each user's attack first from an unconfined program (it works: the client is writable to
// that user), then from inside the applet (every way refused, the client and the page intact).
TEST_F(ConfinementTest, CodeInsideTheRunningAppletCannotWriteToTheClient) {
  for (const std::string user : {"65534", "0"}) {
    SCOPED_TRACE("user " + user);
    {
      auto client = StartClient(user);
      auto unconfined = StartAttacked(user, client->Pid(), {"/bin/sleep", "0.01"});
      const auto outcomes = AttackReport(*unconfined);
      for (const char* way : kWays)
        EXPECT_EQ(outcomes.count(way) ? outcomes.at(way) : "", "wrote") << way;
      EXPECT_EQ(NameInMemory(client->Pid()), kAttackBytes) << "the attack works outside";
    }
    auto client = StartClient(user);
    auto applet = StartAttacked(user, client->Pid(), {applet_, "--lcd", "file:" + framePath_});
    const auto outcomes = AttackReport(*applet);
    for (const char* way : kWays) {
      ASSERT_TRUE(outcomes.count(way)) << way << ": the attack ran inside the applet";
      EXPECT_TRUE(outcomes.at(way).starts_with("refused")) << way << ": " << outcomes.at(way);
    }
    EXPECT_EQ(NameInMemory(client->Pid()), kClientName);
    EXPECT_TRUE(Shows(kClientName)) << "the frame file is still written beside PATH";
    applet->Signal(SIGTERM);
    EXPECT_EQ(applet->Wait(3s), 0);
    std::filesystem::remove(framePath_);
  }
}

// The doors out of the applet but into the client: a stand-in game's shared memory, a unix
// socket in the user's name, links and renames of the user's files and, as root, root's files
// and folders. First from an unconfined program (each works), then from inside the applet, with
// and without a frame file.
TEST_F(ConfinementTest, CodeInsideTheRunningAppletFindsNoOtherDoor) {
  for (const std::string user : {"65534", "0"}) {
    SCOPED_TRACE("user " + user);
    const uid_t uid = static_cast<uid_t>(std::stoul(user));
    std::vector<std::string> doors(std::begin(kDoors), std::end(kDoors));
    if (uid == 0) doors.insert(doors.end(), std::begin(kRootsDoors), std::end(kRootsDoors));
    auto client = StartClient(user);
    {
      const Targets targets(dir_, uid);
      doors_ = targets.Environment();
      auto unconfined = StartAttacked(user, client->Pid(), {"/bin/sleep", "0.01"});
      const auto outcomes = AttackReport(*unconfined);
      for (const std::string& door : doors)
        EXPECT_EQ(outcomes.count(door) ? outcomes.at(door) : "", "wrote") << door << " outside";
      EXPECT_EQ(targets.SharedMemory(), kAttackBytes) << "the attack works outside";
    }
    for (const bool frameFile : {false, true}) {
      SCOPED_TRACE(frameFile ? "--lcd file:" : "--lcd none");
      const Targets targets(dir_, uid);
      doors_ = targets.Environment();
      auto applet = StartAttacked(user, client->Pid(),
                                  {applet_, "--lcd", frameFile ? "file:" + framePath_ : "none"});
      const auto outcomes = AttackReport(*applet);
      for (const std::string& door : doors) {
        ASSERT_TRUE(outcomes.count(door)) << door << ": the attack ran inside the applet";
        EXPECT_TRUE(outcomes.at(door).starts_with("refused")) << door << ": " << outcomes.at(door);
      }
      EXPECT_EQ(targets.SharedMemory(), "") << "the stand-in game's memory is untouched";
      EXPECT_FALSE(targets.RootsFileChanged());
      applet->Signal(SIGTERM);
      EXPECT_EQ(applet->Wait(3s), 0);
      std::filesystem::remove(framePath_);
    }
  }
}

// Run as root, the applet leaves uid 0 and keeps CAP_SYS_PTRACE alone once it runs, in every
// mode (CAP_KILL beside it for a game it started, which keeps root's ids); it becomes the user
// who ran sudo, else nobody. The game it starts keeps what root's programs have.
TEST_F(ConfinementTest, RootLeavesUidZeroAndKeepsOnlyThePtraceCapability) {
  const std::string ownBounding = StatusLine(getpid(), "CapBnd");
  ASSERT_NE(ownBounding, kOnlyPtrace) << "this test must run with root's capabilities";
  struct Mode {
    std::string name;
    std::vector<std::string> options;
    std::string environment;
    std::string ids;  // the applet's four user ids, and its four group ids
    const char* capabilities;
    bool startsGame;
  };
  const std::vector<Mode> modes{
      {"plain", {}, "", kFourNobodies, kOnlyPtrace, false},
      {"a command", {"--", "/bin/sleep", "30"}, "", kFourNobodies, kPtraceAndKill, true},
      {"--web", {"--web", "127.0.0.1:18018"}, "", kFourNobodies, kOnlyPtrace, false},
      {"under sudo",
       {},
       "SUDO_UID=1234 SUDO_GID=1235",
       "1234\t1234\t1234\t1234",
       kOnlyPtrace,
       false}};
  auto client = StartClient("65534");
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::vector<std::string> line{
        "/bin/sh", "-c",    "exec env " + mode.environment + " \"$0\" \"$@\" 2>&1",
        applet_,   "--lcd", "file:" + framePath_};
    line.insert(line.end(), mode.options.begin(), mode.options.end());
    auto applet = std::make_unique<ChildProcess>(line);
    ASSERT_TRUE(WaitForFrameFile()) << "the loop runs";
    EXPECT_TRUE(Shows(kClientName)) << "another user's client is still read";
    for (const pid_t thread : Threads(applet->Pid())) {
      EXPECT_EQ(StatusLine(thread, "Uid"), mode.ids);
      EXPECT_EQ(StatusLine(thread, "Gid"),
                mode.ids == kFourNobodies ? kFourNobodies : kFourSudoGroups);
      EXPECT_EQ(StatusLine(thread, "Groups").find_first_not_of(' '), std::string::npos)
          << "no supplementary group";
      for (const char* set : {"CapPrm", "CapEff", "CapBnd"})
        EXPECT_EQ(StatusLine(thread, set), mode.capabilities) << set;
      for (const char* set : {"CapInh", "CapAmb"}) EXPECT_EQ(StatusLine(thread, set), kNone) << set;
    }
    struct stat frame {};
    ASSERT_EQ(stat(framePath_.c_str(), &frame), 0);
    EXPECT_EQ(std::to_string(frame.st_uid), mode.ids.substr(0, mode.ids.find('\t')))
        << "the frame file belongs to the user it became";
    const pid_t writer = ProcessNamed("qvo-frame-file");
    ASSERT_NE(writer, 0) << "the frame file's writer runs";
    EXPECT_EQ(StatusLine(writer, "Uid"), mode.ids) << "the writer";
    EXPECT_EQ(StatusLine(writer, "CapPrm"), kNone) << "the writer";
    EXPECT_EQ(StatusLine(writer, "CapEff"), kNone) << "the writer";
    EXPECT_EQ(StatusLine(writer, "Seccomp"), "2") << "the writer is filtered";
    EXPECT_EQ(Complaints(*applet), std::vector<std::string>{});
    if (mode.startsGame) {
      const pid_t game = ChildOf(applet->Pid());
      ASSERT_NE(game, 0) << "the game runs";
      EXPECT_EQ(StatusLine(game, "CapBnd"), ownBounding) << "the game keeps root's capabilities";
      EXPECT_EQ(StatusLine(game, "Uid"), "0\t0\t0\t0");
      applet->Signal(SIGTERM);
      EXPECT_EQ(applet->Wait(3s), 128 + SIGTERM) << "the stop signal reached root's game";
    } else {
      applet->Signal(SIGTERM);
      EXPECT_EQ(applet->Wait(3s).has_value(), true);
    }
    std::filesystem::remove(framePath_);
  }
}

// With --web, the applet run as root keeps CAP_SYS_PTRACE, but the process that holds the
// view's listening socket and parses what viewers send is another one: it holds no capability
// in any set, is not root, has no_new_privs and its own filter. Code preloaded into it first
// from an unconfined program (every way works: the game belongs to the same user), then from
// inside that process: it cannot read, trace or signal the game, write into it, nor open a file.
TEST_F(ConfinementTest, TheWebViewsProcessHoldsNoCapabilityAndCannotReachTheGame) {
  constexpr uint16_t kPort = 18021;
  auto client = StartClient("65534");
  std::vector<std::string> ways(std::begin(kWays), std::end(kWays));
  ways.insert(ways.end(), std::begin(kReads), std::end(kReads));
  {
    doors_ = " QVO_ATTACK_READS=1";
    auto unconfined = StartAttacked("65534", client->Pid(), {"/bin/sleep", "0.01"});
    const auto outcomes = AttackReport(*unconfined);
    for (const std::string& way : ways)
      EXPECT_EQ(outcomes.count(way) ? outcomes.at(way) : "", "wrote") << way << " outside";
    ASSERT_EQ(NameInMemory(client->Pid()), kAttackBytes) << "the attack works outside";
  }
  client = StartClient("65534");
  doors_ = " QVO_ATTACK_READS=1 QVO_ATTACK_IN=qvo-webview";
  auto applet = StartAttacked(
      "0", client->Pid(),
      {applet_, "--lcd", "file:" + framePath_, "--web", "127.0.0.1:" + std::to_string(kPort)});
  const auto outcomes = AttackReport(*applet);
  for (const std::string& way : ways) {
    ASSERT_TRUE(outcomes.count(way)) << way << ": the attack ran inside the view's process";
    EXPECT_TRUE(outcomes.at(way).starts_with("refused")) << way << ": " << outcomes.at(way);
  }
  EXPECT_EQ(NameInMemory(client->Pid()), kClientName);
  ASSERT_TRUE(Shows(kClientName)) << "the applet reads on, confined";
  EXPECT_EQ(StatusLine(applet->Pid(), "CapPrm"), kOnlyPtrace) << "the applet holds the capability";
  const std::vector<pid_t> listeners = ListenersOn(kPort);
  ASSERT_EQ(listeners.size(), 1u) << "one process holds the listening socket";
  const pid_t view = listeners.front();
  EXPECT_NE(view, applet->Pid());
  EXPECT_EQ(view, ProcessNamed("qvo-webview"));
  for (const pid_t thread : Threads(view)) {
    for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"})
      EXPECT_EQ(StatusLine(thread, set), kNone) << set;
    EXPECT_EQ(StatusLine(thread, "Uid"), kFourNobodies);
    EXPECT_EQ(StatusLine(thread, "NoNewPrivs"), "1");
    EXPECT_EQ(StatusLine(thread, "Seccomp"), "2");
  }
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 0);
}

// The view's process killed: the applet says so once and goes on, showing the client.
TEST_F(ConfinementTest, AKilledWebViewProcessLeavesTheAppletRunning) {
  ChildProcess applet({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", applet_, "--lcd",
                       "file:" + framePath_, "--interval-ms", "20", "--web", "127.0.0.1:18022"});
  ASSERT_TRUE(WaitForFrameFile()) << "the loop runs";
  const pid_t view = ProcessNamed("qvo-webview");
  ASSERT_NE(view, 0) << "the view's process runs";
  kill(view, SIGKILL);
  std::this_thread::sleep_for(300ms);
  std::filesystem::remove(framePath_);
  auto client = StartClient("65534");
  EXPECT_TRUE(Shows(kClientName)) << "frames are still written";
  EXPECT_EQ(Complaints(applet),
            std::vector<std::string>{
                "qvo-lcd: web view: its process ended; the applet goes on without it"});
  applet.Signal(SIGTERM);
  EXPECT_EQ(applet.Wait(3s), 0);
}

// What `pgrep PATTERN` prints (the pids pkill would signal).
std::string PgrepOutput(const std::string& pattern) {
  std::string output;
  if (FILE* pipe = popen(("pgrep " + pattern).c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

// The view's process ends with the applet, also when the applet is killed and cannot say so;
// it is named so that `pkill qvo-lcd` does not reach it.
TEST_F(ConfinementTest, TheWebViewProcessEndsWithAKilledApplet) {
  ChildProcess applet({applet_, "--lcd", "none", "--web", "127.0.0.1:18023"});
  ASSERT_EQ(applet.ReadLine(5s), "Web view: http://127.0.0.1:18023/");
  const pid_t view = ProcessNamed("qvo-webview");
  ASSERT_NE(view, 0) << "the view's process runs";
  EXPECT_EQ(PgrepOutput("qvo-lcd"), std::to_string(applet.Pid()) + "\n")
      << "pkill qvo-lcd reaches the applet alone";
  applet.Signal(SIGKILL);
  applet.Wait(3s);
  bool gone = false;
  for (int tries = 0; tries < 300 && !gone; ++tries) {
    std::this_thread::sleep_for(10ms);
    gone = ProcessNamed("qvo-webview") == 0;
  }
  EXPECT_TRUE(gone) << "the view's process ended with the applet";
}

// The frame file's writer lives as long as the applet: stop signals sent to it alone (or to
// the terminal's process group) leave it writing; the applet's end ends it.
TEST_F(ConfinementTest, TheFrameFilesWriterOutlivesStopSignalsButNotTheApplet) {
  ChildProcess applet({applet_, "--lcd", "file:" + framePath_, "--interval-ms", "20"});
  ASSERT_TRUE(WaitForFrameFile()) << "the loop runs";
  const pid_t writer = ProcessNamed("qvo-frame-file");
  ASSERT_NE(writer, 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) kill(writer, signal);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ProcessNamed("qvo-frame-file"), writer) << "the writer runs on";
  auto client = StartClient("65534");
  EXPECT_TRUE(Shows(kClientName)) << "frames are still written";
  applet.Signal(SIGKILL);
  applet.Wait(3s);
  bool gone = false;
  for (int tries = 0; tries < 300 && !gone; ++tries) {
    std::this_thread::sleep_for(10ms);
    gone = ProcessNamed("qvo-frame-file") == 0;
  }
  EXPECT_TRUE(gone) << "the writer ended with the applet";
}

}  // namespace
}  // namespace qvo::e2e

namespace qvo::e2e {
namespace {

// Where a parent's policy refuses seccomp filters, the applet ends before it starts the game
// or reads a client, with a clear message and exit status 1; the same run without that policy
// starts the game (the marker is its doing).
TEST(FailingClosed, WithoutItsFilterTheAppletStartsNothingAndEnds) {
  char pattern[] = "/tmp/qvo-closed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  const std::string marker = dir + "/game-ran";
  const std::string frame = dir + "/lcd.pgm";
  const std::vector<std::string> game{"--", "/bin/sh", "-c", "touch " + marker};
  struct Case {
    std::string name;
    std::optional<int> refusal;  // of the parent's policy; none: no such policy
    std::vector<std::string> options;
  };
  const Case cases[] = {{"no policy, a command", std::nullopt, game},
                        {"EPERM, a command", EPERM, game},
                        {"EINVAL, a command", EINVAL, game},
                        {"EPERM, --web", EPERM, {"--web", "127.0.0.1:18019", "--passes", "5"}},
                        {"EPERM, plain", EPERM, {"--passes", "5"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> line{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    if (c.refusal) line.insert(line.end(), {QVO_SECCOMP_REFUSED_PATH, std::to_string(*c.refusal)});
    line.insert(line.end(), {QVO_APPLET_PATH, "--lcd", "file:" + frame, "--interval-ms", "10"});
    line.insert(line.end(), c.options.begin(), c.options.end());
    ChildProcess applet(line);
    std::string said;
    while (const auto text = applet.ReadLine(3s)) said += *text + "\n";
    const std::optional<int> status = applet.Wait(3s);
    if (!c.refusal) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_TRUE(std::filesystem::exists(marker)) << "the game runs without the policy";
    } else {
      EXPECT_EQ(status, 1) << said;
      EXPECT_NE(said.find("cannot install the system-call filter"), std::string::npos) << said;
      EXPECT_NE(said.find("does not run without its confinement"), std::string::npos) << said;
      EXPECT_FALSE(std::filesystem::exists(marker)) << "the game was started";
      EXPECT_FALSE(std::filesystem::exists(frame)) << "the loop ran";
    }
    std::filesystem::remove(marker);
    std::filesystem::remove(frame);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qvo::e2e
