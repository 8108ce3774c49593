// Loaded through LD_PRELOAD, it says into which program it was loaded, on standard error.
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

__attribute__((constructor)) void SayWhere() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  const std::string line = "preloaded into " + name + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace
