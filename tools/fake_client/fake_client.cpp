// A stand-in game client for tests and demos: it holds a character where a V1.158 client
// does, lets readers in, and takes changes as lines on standard input ("hp 500").
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/fake_client/character_values.hpp"

namespace {

using namespace qvo::fake;

constexpr const char* kUsage =
    "Usage: qvo_client.exe [--name TEXT] [--level N] [--hp N] [--hp-max N] [--mp N]\n"
    "                      [--mp-max N] [--exp N] [--skill N] [--str N] [--int N]\n"
    "                      [--no-character] [--not-dumpable] [--no-ptracer]\n"
    "TEXT may hold \\xHH escapes. Then reads lines 'KEY VALUE' (same keys, plus\n"
    "'character on|off', 'gain N': N exp won, rolling over into the next levels,\n"
    "'die N': N exp lost, falling back through the levels, and on Linux 'exec PATH ARGS...')\n"
    "from standard input; ends at end of input or on SIGTERM.\n";

struct ProcessOptions {
  bool notDumpable = false;
  bool allowReaders = true;
};

bool ParseOptions(int argc, char** argv, CharacterValues& values, ProcessOptions& process) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-character") {
      values.hasCharacter = false;
    } else if (option == "--not-dumpable") {
      process.notDumpable = true;
    } else if (option == "--no-ptracer") {
      process.allowReaders = false;
    } else if (option.rfind("--", 0) != 0 || i + 1 >= argc ||
               !SetValue(values, option.substr(2), argv[++i])) {
      std::fprintf(stderr, "qvo_client.exe: bad option '%s'\n%s", option.c_str(), kUsage);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CharacterValues values;
  ProcessOptions process;
  if (!ParseOptions(argc, argv, values, process)) return 2;
  if (process.notDumpable && !ForbidDumps()) {
    std::fputs("qvo_client.exe: cannot make this process non-dumpable\n", stderr);
    return 1;
  }
  std::string error;
  const ClientImage image = ClaimClientImage(error);
  if (!image.name) {
    std::fprintf(stderr, "qvo_client.exe: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  if (process.allowReaders) AllowReaders();
  Publish(values, image);
  std::puts("ready");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    const auto space = line.find(' ');
    if (line.rfind("exec ", 0) == 0) RunInstead(line.substr(5));
    if (space == std::string::npos ||
        !SetValue(values, line.substr(0, space), line.substr(space + 1))) {
      std::fprintf(stderr, "qvo_client.exe: cannot take '%s'\n", line.c_str());
      continue;
    }
    Publish(values, image);
    std::puts("ok");
    std::fflush(stdout);
  }
  return 0;
}
