/*
 * Creates a new file that only its owner can read and write, and hands it out as an AppendFile.
 * CreatePrivateFile opens the folder once and does the owner check and the creation through that
 * descriptor, so both concern the same folder even if the path is changed in between. The
 * PrivateFile it returns owns the file's descriptor and closes it when destroyed.
 */
#ifndef __linux__
#error "private_file_linux.cpp is the Linux implementation"
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/private_file.hpp"

namespace qvo {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// The code is a parameter because Append also reports ENOSPC in a case where errno was not set.
Error Failure(const std::string& what, int error) {
  return {error, what + ": " + std::strerror(error)};
}

// Sole owner of a descriptor; a copy would close the same number twice. A negative value stands
// for a failed open and is not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class PrivateFile final : public AppendFile {
 public:
  explicit PrivateFile(int fd) : fd_(fd) {}

  // Repeats after a short write: of 10 bytes with 6 taken, the next call offers the last 4. On
  // failure, bytes still tells how many were written before it.
  Appended Append(std::string_view bytes) override {
    Appended appended;
    while (appended.bytes < bytes.size()) {
      const ssize_t written =
          write(fd_.get(), bytes.data() + appended.bytes, bytes.size() - appended.bytes);
      if (written < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a full
      // disk.
      if (written <= 0) {
        appended.status = Failure("cannot write", written < 0 ? errno : ENOSPC);
        break;
      }
      appended.bytes += static_cast<size_t>(written);
    }
    return appended;
  }

 private:
  FileDescriptor fd_;
};

// Another user's folder (a stranger's at a shared path like /tmp/logs) is no place for it.
Status CheckOwner(int folder, const std::string& path) {
  struct stat status {};
  if (fstat(folder, &status) != 0) return Failure("cannot examine " + path, errno);
  if (status.st_uid == geteuid() || status.st_uid == 0) return {};
  return Error{EPERM, path + " belongs to another user (uid " + std::to_string(status.st_uid) +
                          "); give a folder of your own"};
}

std::string ReasonForName(const std::string& path, int error) {
  if (error == EEXIST) return path + " exists already (another applet started in that second?)";
  return "cannot create " + path;
}

}  // namespace

// A link the user named as the folder is followed; one at the file's name never is.
Result<std::unique_ptr<AppendFile>> CreatePrivateFile(const std::string& folder,
                                                      const std::string& name) {
  const FileDescriptor opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return Failure("cannot open the folder " + folder, errno);
  if (const Status owner = CheckOwner(opened.get(), folder); !owner.ok()) return owner.error();
  const std::string path = folder.ends_with('/') ? folder + name : folder + "/" + name;
  // O_EXCL makes an existing name an error, so a file already there is never opened or appended
  // to.
  const int fd =
      openat(opened.get(), name.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return Failure(ReasonForName(path, errno), errno);
  // From here the object owns fd, so the early return below closes it too.
  auto file = std::make_unique<PrivateFile>(fd);
  // The umask can only take bits away; this sets the two the file needs even so.
  if (fchmod(fd, kOwnerOnly) != 0) return Failure("cannot set the rights of " + path, errno);
  return std::unique_ptr<AppendFile>(std::move(file));
}

}  // namespace qvo
