#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qvo::wine {

using namespace std::chrono_literals;

// What a command printed (standard output, then standard error when merged), without the
// carriage returns of Windows programs, and its exit code: 124 when it was killed at the
// deadline, -N when a signal ended it.
struct RunResult {
  int code = -1;
  std::string output;
};
RunResult RunCommand(const std::vector<std::string>& command, std::chrono::milliseconds timeout,
                     bool withErrors = false);

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = 100ms);

std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace qvo::wine
