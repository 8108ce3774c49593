// Reads one process's memory as the applet does, a step per line of standard input, so a test
// can change the process between opening it and reading: "open", then "read" (the client's
// name bytes), each answered with the error code (0: none) and, for a read, what was read.
// Given CAP_SYS_PTRACE (ambient), it holds it as the applet does.
#include <cstdio>
#include <iostream>
#include <string>

#include "client/client_layout.hpp"
#include "platform/linux/process_memory_linux.hpp"
#include "platform/linux/ptrace_capability_linux.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int pid = std::stoi(argv[1]);
  std::printf("capability %d\n", qvo::KeepOnlyLoweredPtraceCapability() ? 1 : 0);
  std::fflush(stdout);
  qvo::LinuxProcessMemory memory;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "open") {
      std::printf("opened %d\n", static_cast<int>(memory.Open(pid)));
    } else if (line == "read") {
      char name[qvo::layout_v1158::kNameBytes + 1] = {};
      const auto error = memory.Read(qvo::layout_v1158::kName, name, sizeof name - 1);
      std::printf("read %d %s\n", static_cast<int>(error), name);
    }
    std::fflush(stdout);
  }
  return 0;
}
