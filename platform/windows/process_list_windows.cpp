#include "platform/windows/process_list_windows.hpp"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

namespace qvo {
namespace {

// Query and read rights, both read-only: what listing and naming a process's modules is
// documented to need (the limited query right is not enough on Windows itself).
constexpr DWORD kNameQueryRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr DWORD kNameRoom = 255;
constexpr size_t kFirstIdRoom = 1024;

bool IsBlankOrDot(char c) { return c == ' ' || c == '.'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// The snapshot's image name is the system's record of the image file; the module name comes
// from the process's own loader. For plain names the two agree, so only a plain name rules
// the name out: printable ASCII without a path, stream, 8.3 short name or wildcard (a '?'
// may stand for a character the ANSI conversion could not show), too short to have been cut,
// and not the name wanted even ignoring case and any dots and blanks around it (Windows
// drops trailing ones from file names). Anything else is opened and named from its modules.
bool RulesOutName(std::string_view image, std::string_view wanted) {
  if (image.empty() || image.size() >= MAX_PATH - 1) return false;
  const bool plain = std::all_of(image.begin(), image.end(), [](char c) {
    return c >= ' ' && c <= '~' && !std::strchr("\\/:~?*\"<>|", c);
  });
  if (!plain) return false;
  const auto first = std::find_if_not(image.begin(), image.end(), IsBlankOrDot);
  const auto last = std::find_if_not(image.rbegin(), image.rend(), IsBlankOrDot).base();
  if (first >= last) return false;
  return !SameIgnoringCase(std::string_view(first, last), wanted);
}

}  // namespace

// Toolhelp is looked up at run time like psapi: without it every process is opened, and
// without psapi there is nothing to take a snapshot for.
WindowsProcessList::WindowsProcessList()
    : psapi_(LoadLibraryA("psapi.dll")), kernel32_(LoadLibraryA("kernel32.dll")) {
  enumProcesses_ = psapi_.Find<EnumProcessesCall>("EnumProcesses");
  enumProcessModules_ = psapi_.Find<EnumProcessModulesCall>("EnumProcessModules");
  getModuleBaseNameA_ = psapi_.Find<GetModuleBaseNameACall>("GetModuleBaseNameA");
  if (!enumProcesses_ || !enumProcessModules_ || !getModuleBaseNameA_) enumProcesses_ = nullptr;
  createSnapshot_ = kernel32_.Find<CreateSnapshotCall>("CreateToolhelp32Snapshot");
  firstProcess_ = kernel32_.Find<SnapshotStepCall>("Process32First");
  nextProcess_ = kernel32_.Find<SnapshotStepCall>("Process32Next");
  if (!enumProcesses_ || !firstProcess_ || !nextProcess_) createSnapshot_ = nullptr;
  idBuffer_.resize(kFirstIdRoom);
}

void WindowsProcessList::EnumerateProcesses(std::vector<int32_t>& ids) {
  ListProcessIds(ids);
  ruledOut_.clear();
}

// The snapshot follows the listing, so it is no older than the list: a listed process is
// named as it was at that moment, as opening it a little later would name it.
void WindowsProcessList::ListProcessesNamed(std::string_view name, std::vector<int32_t>& ids) {
  ListProcessIds(ids);
  TakeSnapshot(name);
  std::erase_if(ids, [&](int32_t pid) { return ProcessName(pid) != name; });
}

// EnumProcesses cannot say how many there are: a full buffer may have been too small, so
// it grows until the list fits with room to spare.
void WindowsProcessList::ListProcessIds(std::vector<int32_t>& ids) {
  ids.clear();
  if (!enumProcesses_) return;
  DWORD bytesFilled = 0;
  for (;;) {
    const auto room = static_cast<DWORD>(idBuffer_.size() * sizeof(DWORD));
    if (!enumProcesses_(idBuffer_.data(), room, &bytesFilled)) return;
    if (bytesFilled < room) break;
    idBuffer_.resize(idBuffer_.size() * 2);
  }
  const size_t count = bytesFilled / sizeof(DWORD);
  ids.reserve(count);
  for (size_t i = 0; i < count; ++i) ids.push_back(static_cast<int32_t>(idBuffer_[i]));
}

// A process missing from the snapshot (started since, or the snapshot failed) is opened. The
// idle process, 0, keeps the name it always had.
void WindowsProcessList::TakeSnapshot(std::string_view wanted) {
  ruledOut_.clear();
  if (!createSnapshot_) return;
  const HANDLE snapshot = createSnapshot_(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  tagPROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = firstProcess_(snapshot, &entry); more; more = nextProcess_(snapshot, &entry)) {
    const std::string_view image(entry.szExeFile, strnlen(entry.szExeFile, MAX_PATH));
    if (entry.th32ProcessID != 0 && RulesOutName(image, wanted)) {
      ruledOut_.push_back({entry.th32ProcessID, std::string(image), false});
    }
  }
  CloseHandle(snapshot);
  std::sort(ruledOut_.begin(), ruledOut_.end(),
            [](const RuledOut& a, const RuledOut& b) { return a.pid < b.pid; });
}

WindowsProcessList::RuledOut* WindowsProcessList::UnnamedRuledOut(int32_t pid) {
  const auto key = static_cast<DWORD>(pid);
  const auto before = [](const RuledOut& entry, DWORD id) { return entry.pid < id; };
  const auto found = std::lower_bound(ruledOut_.begin(), ruledOut_.end(), key, before);
  if (found == ruledOut_.end() || found->pid != key || found->named) return nullptr;
  return &*found;
}

// Each snapshot name is used once: asked again, the process is opened, so an old snapshot
// never stands in for a later look.
std::string WindowsProcessList::ProcessName(int32_t pid) {
  RuledOut* const ruledOut = UnnamedRuledOut(pid);
  if (!ruledOut) return ModuleBaseName(pid);
  ruledOut->named = true;
  return ruledOut->imageName;
}

// Identifier 0 is the idle process, which cannot be opened; "?" is what the system process
// is named. A process that cannot be named gets the name buffer's blanks.
std::string WindowsProcessList::ModuleBaseName(int32_t pid) {
  if (pid == 0) return "IDLE";
  if (!enumProcesses_) return {};
  const HANDLE process = OpenProcess(kNameQueryRights, FALSE, static_cast<DWORD>(pid));
  if (!process) return {};
  HMODULE executable = nullptr;  // 0 names the executable too, if the module list fails
  DWORD bytesNeeded = 0;
  if (!enumProcessModules_(process, &executable, sizeof executable, &bytesNeeded))
    executable = nullptr;
  char name[kNameRoom];
  std::memset(name, ' ', sizeof name);
  const DWORD length = getModuleBaseNameA_(process, executable, name, kNameRoom);
  CloseHandle(process);
  if (length == 0) return std::string(kNameRoom, ' ');
  std::string result(name, length);
  return result == "?" ? "System" : result;
}

}  // namespace qvo
