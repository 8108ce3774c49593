#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qvo::e2e {

// A child process with a pipe to its standard input and one from its standard output.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& command);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool WriteLine(const std::string& line);
  // Its standard input reaches its end (a fake client then ends by itself).
  void CloseInput();
  // The next line of its output, or nothing when none comes in time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // The exit code, or nothing when it has not ended in time (or ended by a signal: -signal).
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  std::string pending_;
  std::optional<int> exitCode_;
};

}  // namespace qvo::e2e
