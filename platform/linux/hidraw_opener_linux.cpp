/*
 * Opens the LCD's node in a forked helper and passes the open descriptor back to the applet.
 * StartHidrawOpener forks the helper, which gives up its privileges and then waits for requests.
 * Each OpenHidrawLcd call sends one byte; the helper searches for the node, and its reply carries
 * an Answer plus, on success, the descriptor as SCM_RIGHTS data. TakeAnswer turns that into a node
 * owned by the applet.
 */
#include "platform/linux/hidraw_opener_linux.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hidraw_lcd.hpp"
#include "platform/linux/device_writes_only_linux.hpp"
#include "platform/linux/hidraw_node_linux.hpp"

namespace qvo {
namespace {

constexpr int kAnswerWaitMs = 2000;
constexpr int kHelperEnd = 3;  // the helper's socket after it closed everything else

// Sent as raw bytes, which works because both ends are forks of one program and share its layout.
// The message holds the error text on failure and the node's path on success.
struct Answer {
  int32_t code = 0;
  int32_t model = 0;
  char message[240] = {};
};

// Stays -1 until the helper is forked, and is then held for the applet's life: its closing ends
// the helper's loop.
int openerSocket = -1;

void CopyText(char (&into)[240], const std::string& text) {
  // Text longer than 239 bytes is cut; strncpy writes no terminator in that case, so the next line
  // sets one.
  std::strncpy(into, text.c_str(), sizeof into - 1);
  into[sizeof into - 1] = '\0';
}

void SendAnswer(int socket, const Answer& answer, int fd) {
  iovec part{const_cast<Answer*>(&answer), sizeof answer};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    // Control data is attached only when there is a descriptor, so a failure arrives with none and
    // ReceivedDescriptor gives -1.
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  sendmsg(socket, &message, MSG_NOSIGNAL);
}

void AnswerOneRequest(int socket, const std::string& namedNode) {
  Answer answer;
  Result<std::unique_ptr<HidrawLcdNode>> opened = OpenHidrawLcdHere(namedNode);
  if (!opened.ok()) {
    answer.code = opened.error().code;
    CopyText(answer.message, opened.error().message);
    SendAnswer(socket, answer, -1);
    return;
  }
  answer.model = static_cast<int32_t>((*opened)->Model());
  CopyText(answer.message, (*opened)->Path());
  // The helper's node closes its descriptor on return, but the one in the message refers to the
  // same open file and stays usable in the applet.
  SendAnswer(socket, answer, DescriptorOf(**opened));
}

// No capability at all, also as root: root owns the nodes and needs none to open them.
void DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  syscall(SYS_capset, &header, data);
}

[[noreturn]] void RunHelper(pid_t applet, int socket, const std::string& namedNode) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != applet) _exit(0);
  prctl(PR_SET_NAME, "qvo-lcd-hidraw");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_IGN);
  // The copy comes before the closing, since the socket's first number may lie in either closed
  // range.
  dup2(socket, kHelperEnd);
  close_range(0, kHelperEnd - 1, 0);
  close_range(kHelperEnd + 1, ~0U, 0);
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  DropCapabilities();
  // Without Landlock (before Linux 5.13, or switched off) the helper still opens nothing but
  // the checked node.
  (void)AllowWritesOnlyToDevices();
  // Any result but one byte, such as 0 once the applet's end is closed, ends the helper.
  char request = 0;
  while (recv(kHelperEnd, &request, 1, 0) == 1) AnswerOneRequest(kHelperEnd, namedNode);
  _exit(0);
}

Result<std::unique_ptr<HidrawLcdNode>> TakeAnswer(const Answer& answer, int fd) {
  const std::string text(answer.message, strnlen(answer.message, sizeof answer.message));
  // Success needs both a zero code and a descriptor; a zero code without one becomes EIO. A
  // descriptor that came with an error is closed so that it does not leak.
  if (answer.code != 0 || fd < 0) {
    if (fd >= 0) close(fd);
    return Error{answer.code != 0 ? answer.code : EIO, text};
  }
  return HidrawNodeOfDescriptor(fd, static_cast<LcdKeyboardModel>(answer.model), text);
}

int ReceivedDescriptor(msghdr& message) {
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
  }
  return -1;
}

Result<std::unique_ptr<HidrawLcdNode>> AskHelper() {
  const char request = 1;
  pollfd entry{openerSocket, POLLIN, 0};
  // poll also returns 1 when the helper has hung up; recvmsg then reads 0 bytes and the call
  // reports that it ended.
  if (send(openerSocket, &request, 1, MSG_NOSIGNAL) != 1 || poll(&entry, 1, kAnswerWaitMs) != 1) {
    return Error{EIO, "the helper that opens the LCD's node does not answer"};
  }
  Answer answer;
  iovec part{&answer, sizeof answer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // A packet arrives whole, so any size but the full 248 bytes (4 + 4 + 240) means no proper
  // answer. MSG_CMSG_CLOEXEC keeps the received descriptor out of programs the applet execs.
  if (recvmsg(openerSocket, &message, MSG_CMSG_CLOEXEC) != static_cast<ssize_t>(sizeof answer)) {
    return Error{EIO, "the helper that opens the LCD's node ended"};
  }
  return TakeAnswer(answer, ReceivedDescriptor(message));
}

}  // namespace

Status StartHidrawOpener(const std::string& namedNode) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return Error{errno, std::string("cannot start the LCD node helper: ") + std::strerror(errno)};
  }
  const pid_t applet = getpid();
  const pid_t pid = fork();
  if (pid == 0) RunHelper(applet, ends[1], namedNode);
  // The applet must not keep the helper's end, or the helper's death would not show as a hang-up.
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return Error{errno, std::string("cannot start the LCD node helper: ") + std::strerror(errno)};
  }
  openerSocket = ends[0];
  return {};
}

// Without the helper (not started: the applet is not confined then) the node is opened here.
Result<std::unique_ptr<HidrawLcdNode>> OpenHidrawLcd(const std::string& namedNode) {
  if (openerSocket < 0) return OpenHidrawLcdHere(namedNode);
  return AskHelper();
}

}  // namespace qvo
