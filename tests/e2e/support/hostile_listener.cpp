// A stranger on the LCD daemon's port, for end-to-end tests.
//   hostile_listener flood   greets like the daemon, then sends key words without pause
//   hostile_listener count   greets, and at each connection's end prints "received N"
// It prints "listening" once the port is open, and serves connections one after another.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kPort = 15550;
constexpr char kHello[] = "G15 daemon HELLO";

int Listen() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    std::perror("hostile_listener: bind/listen");
    return -1;
  }
  return fd;
}

// Reads what the applet sends and, when flooding, sends key words whenever there is room.
long Serve(int connection, bool flood) {
  send(connection, kHello, sizeof kHello - 1, MSG_NOSIGNAL);
  std::vector<char> words(65536, '\0');
  for (size_t i = 2; i < words.size(); i += 8) words[i] = '\x80';  // L2 held, over and over
  std::vector<char> incoming(65536);
  long received = 0;
  for (;;) {
    pollfd entry{connection, static_cast<short>(POLLIN | (flood ? POLLOUT : 0)), 0};
    if (poll(&entry, 1, -1) < 0) continue;
    if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = recv(connection, incoming.data(), incoming.size(), MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN)) return received;
      if (got > 0) received += got;
    }
    if (flood && (entry.revents & POLLOUT)) {
      if (send(connection, words.data(), words.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN) {
        return received;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool flood = argc > 1 && std::strcmp(argv[1], "flood") == 0;
  const int listener = Listen();
  if (listener < 0) return 1;
  std::printf("listening\n");
  std::fflush(stdout);
  for (;;) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const long received = Serve(connection, flood);
    close(connection);
    std::printf("received %ld\n", received);
    std::fflush(stdout);
  }
}
