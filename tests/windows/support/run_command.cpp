#include "tests/windows/support/run_command.hpp"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/e2e/support/child_process.hpp"

namespace qvo::wine {

using Clock = std::chrono::steady_clock;

RunResult RunCommand(const std::vector<std::string>& command, std::chrono::milliseconds timeout,
                     bool withErrors) {
  std::vector<std::string> line = command;
  // Standard error into the same pipe, in the order it was written.
  if (withErrors) line.insert(line.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
  e2e::ChildProcess child(line);
  child.CloseInput();
  RunResult result;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (auto text = child.ReadLine(50ms)) {
      result.output += *text + "\n";
      continue;
    }
    if (child.Wait(0ms)) break;
    // Its output may end (EOF) a little before the process does.
    std::this_thread::sleep_for(20ms);
    if (Clock::now() >= deadline) {
      child.Signal(SIGKILL);
      child.Wait(5s);
      result.code = 124;
      return result;
    }
  }
  // What it wrote just before its end, and a last line without a newline.
  while (auto text = child.ReadLine(10ms)) result.output += *text + "\n";
  result.code = *child.Wait(0ms);
  std::erase(result.output, '\r');
  return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace qvo::wine
