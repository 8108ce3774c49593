#pragma once
#include <string>
#include <string_view>

#include "platform/process_list.hpp"
#include "platform/windows/loaded_library.hpp"

struct tagPROCESSENTRY32;

namespace qvo {

// Processes through psapi.dll, loaded at run time; a process's name is the base name of its
// first module, the executable. Without psapi.dll the list is empty.
//
// Opening every process and reading its module list costs several times a Toolhelp snapshot
// of all their image names, so a listing by name also takes one. A process whose image name
// shows that it cannot bear the name asked for is named from the snapshot, unopened; the
// others (those of that name, and every odd or unclear name) are opened and named from their
// modules. A plain listing takes no snapshot: every name asked for is opened.
class WindowsProcessList final : public ProcessList {
 public:
  WindowsProcessList();
  void EnumerateProcesses(std::vector<int32_t>& ids) override;
  std::string ProcessName(int32_t pid) override;
  void ListProcessesNamed(std::string_view name, std::vector<int32_t>& ids) override;
  // The plain way, without the snapshot: the listing alone, and the base name from the
  // process's own module list, always by opening it.
  void ListProcessIds(std::vector<int32_t>& ids);
  std::string ModuleBaseName(int32_t pid);

 private:
  using EnumProcessesCall = BOOL(WINAPI*)(DWORD* ids, DWORD bytes, DWORD* bytesFilled);
  using EnumProcessModulesCall = BOOL(WINAPI*)(HANDLE process, HMODULE* modules, DWORD bytes,
                                               DWORD* bytesNeeded);
  using GetModuleBaseNameACall = DWORD(WINAPI*)(HANDLE process, HMODULE module, char* name,
                                                DWORD size);
  using CreateSnapshotCall = HANDLE(WINAPI*)(DWORD flags, DWORD pid);
  using SnapshotStepCall = BOOL(WINAPI*)(HANDLE snapshot, tagPROCESSENTRY32* entry);

  // A process the snapshot rules out; its name serves one ProcessName call.
  struct RuledOut {
    DWORD pid;
    std::string imageName;
    bool named;
  };

  void TakeSnapshot(std::string_view wanted);
  RuledOut* UnnamedRuledOut(int32_t pid);

  LoadedLibrary psapi_;
  LoadedLibrary kernel32_;
  EnumProcessesCall enumProcesses_ = nullptr;
  EnumProcessModulesCall enumProcessModules_ = nullptr;
  GetModuleBaseNameACall getModuleBaseNameA_ = nullptr;
  CreateSnapshotCall createSnapshot_ = nullptr;
  SnapshotStepCall firstProcess_ = nullptr;
  SnapshotStepCall nextProcess_ = nullptr;
  std::vector<DWORD> idBuffer_;
  std::vector<RuledOut> ruledOut_;  // by pid
};

}  // namespace qvo
