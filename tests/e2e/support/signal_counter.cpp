// A stand-in game that reports each SIGINT, SIGTERM and SIGHUP it receives at once, one line
// each, and ends on SIGUSR1: "running PID" first.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

volatile sig_atomic_t ended = 0;

// Only calls a handler may make: no allocation.
void Report(int signal) {
  char line[] = "got 00\n";
  size_t at = 4;
  if (signal >= 10) line[at++] = static_cast<char>('0' + signal / 10);
  line[at++] = static_cast<char>('0' + signal % 10);
  line[at++] = '\n';
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line, at);
}

void End(int) { ended = 1; }

}  // namespace

int main() {
  struct sigaction action {};
  action.sa_handler = Report;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  action.sa_handler = End;
  sigaction(SIGUSR1, &action, nullptr);
  std::printf("running %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  while (!ended) pause();
  return 0;
}
