#pragma once
#include <string>
#include <vector>

#include "platform/process_list.hpp"

namespace qvo {

// Processes from /proc; a process's name is its kernel task name (comm), which for a
// Wine-run program is its .exe name.
//
// The name files stay open from pass to pass and are read afresh each time: one system call
// a process instead of three. A file belongs to the process it was opened for, so once that
// process is gone it fails to read and is opened again for whatever process has the number
// now; files of numbers no longer listed are closed at the next listing. How many stay open
// is the caller's budget (RaiseOpenFileLimit), which leaves descriptors for the rest.
class LinuxProcessList final : public ProcessList {
 public:
  explicit LinuxProcessList(size_t mostOpenNameFiles);
  ~LinuxProcessList() override;
  LinuxProcessList(const LinuxProcessList&) = delete;
  LinuxProcessList& operator=(const LinuxProcessList&) = delete;

  void EnumerateProcesses(std::vector<int32_t>& ids) override;
  std::string ProcessName(int32_t pid) override;

  size_t OpenNameFiles() const { return nameFiles_.size(); }
  size_t MostOpenNameFiles() const { return mostOpenNameFiles_; }

 private:
  struct NameFile {
    int32_t pid;
    int fd;
  };
  using NameFiles = std::vector<NameFile>;  // sorted by pid

  NameFiles::iterator KeptNameFile(int32_t pid);
  int OpenNameFile(int32_t pid) const;
  void CloseUnlisted(const std::vector<int32_t>& listing);

  size_t mostOpenNameFiles_;
  int procFd_ = -1;
  std::vector<char> listing_;  // getdents64's buffer, made once
  NameFiles nameFiles_;
  size_t nextNameFile_ = 0;  // where the next name asked for is likely kept
};

}  // namespace qvo
