#include <vector>

#include "platform/private_file.hpp"
#include "platform/windows/win32.hpp"

namespace qvo {
namespace {

Error Failure(const std::string& what, DWORD error) {
  return {static_cast<int>(error), what + ": Windows error " + std::to_string(error)};
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class PrivateFile final : public AppendFile {
 public:
  explicit PrivateFile(HANDLE file) : file_(file) {}

  Appended Append(std::string_view bytes) override {
    Appended appended;
    while (appended.bytes < bytes.size()) {
      DWORD written = 0;
      const auto rest = static_cast<DWORD>(bytes.size() - appended.bytes);
      if (!WriteFile(file_.get(), bytes.data() + appended.bytes, rest, &written, nullptr) ||
          written == 0) {
        const DWORD error = GetLastError();
        appended.status = Failure("cannot write", error ? error : ERROR_DISK_FULL);
        break;
      }
      appended.bytes += written;
    }
    return appended;
  }

 private:
  Handle file_;
};

std::wstring Wide(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// The user the applet runs as, from its token.
std::vector<BYTE> CurrentUser() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
    return {};
  return user;
}

// A DACL of one entry, full access for the user, protected from what the folder passes on.
struct OwnerOnlySecurity {
  std::vector<BYTE> user = CurrentUser();
  std::vector<BYTE> acl;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};

  bool Make() {
    if (user.empty()) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* list = reinterpret_cast<ACL*>(acl.data());
    return InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) &&
           AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
           InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
           SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
};

// The folder held open without delete sharing, so that it cannot be renamed or removed while
// the file is made in it, and its real path (links resolved) as the place to make it.
struct HeldFolder {
  Handle handle;
  std::wstring path;
};

Result<std::wstring> FinalPathOf(HANDLE handle, const std::string& shown) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return Failure("cannot tell the path of " + shown, GetLastError());
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

Result<HeldFolder> HoldFolder(const std::string& folder) {
  Handle held(CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held.valid()) return Failure("cannot open the folder " + folder, GetLastError());
  Result<std::wstring> path = FinalPathOf(held.get(), folder);
  if (!path.ok()) return path.error();
  return HeldFolder{std::move(held), std::move(*path)};
}

}  // namespace

// CREATE_NEW never opens a name that is taken; with FILE_FLAG_OPEN_REPARSE_POINT a link at
// the name counts as taken instead of being followed to a target that may not exist yet.
Result<std::unique_ptr<AppendFile>> CreatePrivateFile(const std::string& folder,
                                                      const std::string& name) {
  Result<HeldFolder> held = HoldFolder(folder);
  if (!held.ok()) return held.error();
  OwnerOnlySecurity security;
  if (!security.Make()) return Failure("cannot describe the rights for the log", GetLastError());
  const std::string shown = folder + "\\" + name;
  const HANDLE file = CreateFileW((held->path + L"\\" + Wide(name)).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ, &security.attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS)
      return Failure(shown + " exists already (another applet started in that second?)", error);
    return Failure("cannot create " + shown, error);
  }
  return std::unique_ptr<AppendFile>(std::make_unique<PrivateFile>(file));
}

}  // namespace qvo
