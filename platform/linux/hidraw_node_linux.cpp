// The LCD keyboard's hidraw node, found through sysfs: /sys/class/hidraw/hidrawN/device is the
// HID device (its uevent's HID_ID and its report_descriptor), /sys/class/hidraw/hidrawN/dev its
// device number, which the opened node must carry before anything is written to it.
#include "platform/linux/hidraw_node_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace qvo {
namespace {

constexpr char kHidrawClass[] = "/sys/class/hidraw";
// ReadSysfs makes a single read of this size, so a longer file would be cut here.
constexpr size_t kMostSysfsBytes = 8192;  // a report descriptor is at most 4 KiB

// Owns its descriptor and closes it on destruction; copying is deleted because two owners would
// close the same number twice.
class LinuxHidrawNode final : public HidrawLcdNode {
 public:
  LinuxHidrawNode(int fd, LcdKeyboardModel model, std::string path)
      : fd_(fd), model_(model), path_(std::move(path)) {}
  ~LinuxHidrawNode() override { close(fd_); }
  LinuxHidrawNode(const LinuxHidrawNode&) = delete;
  LinuxHidrawNode& operator=(const LinuxHidrawNode&) = delete;

  LcdKeyboardModel Model() const override { return model_; }
  const std::string& Path() const override { return path_; }
  int Descriptor() const { return fd_; }

  Status Write(std::span<const uint8_t> report) override {
    const ssize_t written = write(fd_, report.data(), report.size());
    if (written == static_cast<ssize_t>(report.size())) return {};
    // A short write sets no errno, so it is reported as EIO: a report that went out in part counts
    // as failed.
    const int error = written < 0 ? errno : EIO;
    return Error{error, "cannot write the LCD of " + path_ + ": " + std::strerror(error)};
  }

  Result<size_t> ReadInput(std::span<uint8_t> into) override {
    const ssize_t got = read(fd_, into.data(), into.size());
    if (got >= 0) return static_cast<size_t>(got);
    // The descriptor from OpenCandidate is non-blocking, so having no key report waiting is normal
    // and gives 0 bytes, not an error.
    if (errno == EAGAIN || errno == EINTR) return size_t{0};
    const int error = errno;
    return Error{error, "cannot read the keys of " + path_ + ": " + std::strerror(error)};
  }

 private:
  int fd_;
  LcdKeyboardModel model_;
  std::string path_;
};

// An empty file gives an empty string; nothing is returned only when opening or reading fails.
std::optional<std::string> ReadSysfs(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(kMostSysfsBytes, '\0');
  const ssize_t got = read(fd, text.data(), text.size());
  close(fd);
  if (got < 0) return {};
  text.resize(static_cast<size_t>(got));
  return text;
}

// One hidraw node of an LCD keyboard's LCD interface, as sysfs describes it.
struct Candidate {
  std::string path;
  dev_t device;
  LcdKeyboardModel model;
};

// The dev file holds "major:minor": "240:3" becomes makedev(240, 3), which can be compared with
// st_rdev. Text without both numbers gives nothing.
std::optional<dev_t> DeviceNumber(const std::string& text) {
  unsigned major = 0;
  unsigned minor = 0;
  if (std::sscanf(text.c_str(), "%u:%u", &major, &minor) != 2) return {};
  return makedev(major, minor);
}

// Each step runs only when the one before it gave a value, so the report descriptor is read just
// for nodes whose HID_ID is a known LCD keyboard. Any gap drops the node, which also covers a
// keyboard unplugged between two reads.
std::optional<Candidate> CandidateOf(const std::string& name) {
  const std::string folder = std::string(kHidrawClass) + "/" + name;
  const auto uevent = ReadSysfs(folder + "/device/uevent");
  const auto id = uevent ? HidIdOfUevent(*uevent) : std::nullopt;
  const auto model = id ? LcdKeyboardOf(*id) : std::nullopt;
  if (!model) return {};
  const auto descriptor = ReadSysfs(folder + "/device/report_descriptor");
  const auto* bytes = descriptor ? reinterpret_cast<const uint8_t*>(descriptor->data()) : nullptr;
  // A known keyboard is not enough: the node's report descriptor must also declare the LCD's
  // application, or reports would go to another interface of the same keyboard.
  if (!bytes || !DeclaresApplication({bytes, descriptor->size()}, kLcdVendorApplication)) return {};
  const auto number = ReadSysfs(folder + "/dev");
  const auto device = number ? DeviceNumber(*number) : std::nullopt;
  if (!device) return {};
  return Candidate{"/dev/" + name, *device, *model};
}

// In the order of their numbers, so that the first keyboard stays the first.
std::vector<Candidate> FindCandidates() {
  std::vector<Candidate> found;
  DIR* folder = opendir(kHidrawClass);
  if (!folder) return found;
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, "hidraw", 6) != 0) continue;
    if (auto candidate = CandidateOf(entry->d_name)) found.push_back(std::move(*candidate));
  }
  closedir(folder);
  // A shorter path means a smaller number, so /dev/hidraw9 sorts before /dev/hidraw10; comparing
  // the text alone would put 10 first.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
  });
  return found;
}

Error OpenError(int error, const std::string& what) {
  return {error, "cannot open " + what + ": " + std::strerror(error)};
}

std::string Described(const Candidate& candidate) {
  return candidate.path + " (the LCD of a " + std::string(LcdKeyboardName(candidate.model)) + ")";
}

// The node is opened only where sysfs put it, never through a link, and kept only when it is
// the device sysfs named.
Result<std::unique_ptr<HidrawLcdNode>> OpenCandidate(const Candidate& candidate) {
  // O_NONBLOCK is what lets ReadInput return at once, and O_NOFOLLOW makes the open fail if the
  // node's name is a link.
  const int fd = open(candidate.path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, Described(candidate));
  struct stat status {};
  // The check looks at the open descriptor, not the path, so it holds for the very file that will
  // be written. A node number reused by another device since the sysfs read shows up as a
  // different st_rdev.
  if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || status.st_rdev != candidate.device) {
    close(fd);
    return OpenError(ENODEV, candidate.path + " (not the node sysfs names)");
  }
  // From here the node owns fd; the failure path above has to close it itself.
  return HidrawNodeOfDescriptor(fd, candidate.model, candidate.path);
}

// The named path's device number, without following any symbolic link on the way (openat2's
// RESOLVE_NO_SYMLINKS; before Linux 5.6 only the last component is checked).
Result<dev_t> NamedDevice(const std::string& path) {
  open_how how{};
  // O_PATH gives a handle good enough for fstat without opening the device itself, so no read or
  // write permission on the node is needed.
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, path);
  struct stat status {};
  // Saved before close, which may change errno.
  const int statError = fstat(fd, &status) == 0 ? 0 : errno;
  close(fd);
  if (statError) return OpenError(statError, path);
  // With O_PATH and O_NOFOLLOW together, the fallback open succeeds on a link and yields the link
  // itself, so it has to be turned down here. openat2 has already failed with ELOOP in that case.
  if (S_ISLNK(status.st_mode)) return OpenError(ELOOP, path + " (a symbolic link, not followed)");
  if (!S_ISCHR(status.st_mode)) return OpenError(ENODEV, path + " (no device node)");
  return status.st_rdev;
}

}  // namespace

std::unique_ptr<HidrawLcdNode> HidrawNodeOfDescriptor(int fd, LcdKeyboardModel model,
                                                      std::string path) {
  return std::make_unique<LinuxHidrawNode>(fd, model, std::move(path));
}

int DescriptorOf(const HidrawLcdNode& node) {
  // The cast is unchecked, so the node must come from HidrawNodeOfDescriptor. The returned number
  // still belongs to the node and is valid only while the node lives.
  return static_cast<const LinuxHidrawNode&>(node).Descriptor();
}

Result<std::unique_ptr<HidrawLcdNode>> OpenHidrawLcdHere(const std::string& namedNode) {
  // Searched anew on each call, so a keyboard plugged in again under another number is found.
  const std::vector<Candidate> candidates = FindCandidates();
  if (namedNode.empty()) {
    if (candidates.empty()) return Error{ENOENT, "no LCD keyboard found"};
    // Only the first keyboard is tried; if it cannot be opened, its error is returned and no later
    // candidate is used.
    return OpenCandidate(candidates.front());
  }
  Result<dev_t> named = NamedDevice(namedNode);
  if (!named.ok()) return named.error();
  for (const Candidate& candidate : candidates) {
    // Matching goes by device number, not by name, so a differently named node of the same device
    // is accepted. What gets opened is the candidate's own /dev/hidrawN path, never the name
    // given.
    if (candidate.device == *named) return OpenCandidate(candidate);
  }
  return Error{ENODEV, namedNode +
                           " is not the LCD of a G15, G15 v2 or G510 (or the keyboard is not "
                           "there); looking again every second"};
}

}  // namespace qvo
