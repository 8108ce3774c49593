// Times ways of finding the clients among the processes that run now:
//   open every process: list the processes, then open and name each one (the plain scan);
//   Toolhelp snapshot:  one snapshot of the processes and their image names, nothing opened;
//   listing only:       the process list alone, the least any scan in its order costs;
//   applet scan:        the applet's own scan (ClientScanner over WindowsProcessList).
// Each repetition runs N scans of each kind; the medians of the repetitions are per scan.
// Ends with exit code 1 when the applet scan and the plain scan found different clients.
//
//   qvo_scan_bench.exe [--scans N] [--repetitions R] [--list]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client_layout.hpp"
#include "client/scan_clients.hpp"
#include "platform/windows/process_list_windows.hpp"
#include "platform/windows/process_memory_windows.hpp"

#include <tlhelp32.h>

namespace {

using namespace qvo;
using Clock = std::chrono::steady_clock;
using Pids = std::vector<int32_t>;

struct Options {
  int scans = 100;
  int repetitions = 15;
  bool list = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--list") {
      options.list = true;
    } else if ((option == "--scans" || option == "--repetitions") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value <= 0) return false;
      (option == "--scans" ? options.scans : options.repetitions) = value;
    } else {
      return false;
    }
  }
  return true;
}

// The plain scan: every listed process opened and named from its module list.
Pids OpenEveryProcess(WindowsProcessList& processes, Pids& ids) {
  Pids clients;
  processes.ListProcessIds(ids);
  for (const int32_t pid : ids) {
    if (clients.size() == kMaxClients) break;
    if (processes.ModuleBaseName(pid) == kClientExecutable) clients.push_back(pid);
  }
  return clients;
}

// Image names as the snapshot gives them, in its order; nothing is opened.
Pids ToolhelpSnapshot() {
  Pids clients;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return clients;
  tagPROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (clients.size() < kMaxClients && entry.szExeFile == kClientExecutable) {
      clients.push_back(static_cast<int32_t>(entry.th32ProcessID));
    }
  }
  CloseHandle(snapshot);
  return clients;
}

Pids ListingOnly(WindowsProcessList& processes, Pids& ids) {
  processes.ListProcessIds(ids);
  return {};
}

Pids AppletScan(ClientScanner& scanner) {
  ClientTable table;
  const int32_t count = scanner.ScanClients(table);
  return Pids(table.clientPids.begin() + 1, table.clientPids.begin() + 1 + count);
}

enum KindIndex : size_t { kOpenEvery, kSnapshot, kListing, kApplet };

struct Kind {
  const char* name = "";
  std::function<Pids()> scan;
  std::vector<double> microsPerScan;
  Pids lastFound;
};

void RunRepetition(Kind& kind, int scans) {
  const auto start = Clock::now();
  for (int i = 0; i < scans; ++i) kind.lastFound = kind.scan();
  const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
  kind.microsPerScan.push_back(spent.count() / scans);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Joined(const Pids& pids) {
  std::string text;
  for (const int32_t pid : pids) {
    if (!text.empty()) text += ' ';
    text += std::to_string(pid);
  }
  return text.empty() ? "(none)" : text;
}

// Every listed process with the name the snapshot gives it and the name its modules give.
void ListProcesses(WindowsProcessList& processes) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  tagPROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  std::printf("%8s  %-30s  %s\n", "pid", "snapshot image name", "module base name");
  Pids ids;
  processes.ListProcessIds(ids);
  for (const int32_t pid : ids) {
    std::string image = "(not in the snapshot)";
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
      if (entry.th32ProcessID == static_cast<DWORD>(pid)) image = entry.szExeFile;
    }
    std::printf("%8d  %-30s  '%s'\n", pid, image.c_str(), processes.ModuleBaseName(pid).c_str());
  }
  CloseHandle(snapshot);
}

void Report(const std::vector<Kind>& kinds, const Options& options) {
  std::printf("%d repetitions of %d scans each; median time per scan:\n", options.repetitions,
              options.scans);
  for (const Kind& kind : kinds) {
    std::printf("  %-20s %10.1f us   clients: %s\n", kind.name, Median(kind.microsPerScan),
                Joined(kind.lastFound).c_str());
  }
  const double plain = Median(kinds[kOpenEvery].microsPerScan);
  const double snapshot = Median(kinds[kSnapshot].microsPerScan);
  const double applet = Median(kinds[kApplet].microsPerScan);
  std::printf("ratio open every process / Toolhelp snapshot: %.2fx\n", plain / snapshot);
  std::printf("ratio applet scan / Toolhelp snapshot:        %.2fx\n", applet / snapshot);
  std::printf("ratio open every process / applet scan:       %.2fx\n", plain / applet);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: qvo_scan_bench.exe [--scans N] [--repetitions R] [--list]\n");
    return 2;
  }
  WindowsProcessList plainList;
  WindowsProcessList appletList;
  WindowsProcessMemory memory;
  ClientScanner scanner(appletList, memory);
  if (options.list) ListProcesses(plainList);
  Pids ids;
  std::vector<Kind> kinds(4);
  kinds[kOpenEvery].name = "open every process";
  kinds[kOpenEvery].scan = [&] { return OpenEveryProcess(plainList, ids); };
  kinds[kSnapshot].name = "Toolhelp snapshot";
  kinds[kSnapshot].scan = [] { return ToolhelpSnapshot(); };
  kinds[kListing].name = "listing only";
  kinds[kListing].scan = [&] { return ListingOnly(plainList, ids); };
  kinds[kApplet].name = "applet scan";
  kinds[kApplet].scan = [&] { return AppletScan(scanner); };
  // Interleaved, so that a slow moment of the machine falls on every kind alike.
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    for (Kind& kind : kinds) RunRepetition(kind, options.scans);
  }
  Report(kinds, options);
  if (kinds[kApplet].lastFound == kinds[kOpenEvery].lastFound) return 0;
  std::printf("the applet scan and the plain scan found different clients\n");
  return 1;
}
