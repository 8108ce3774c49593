#include "platform/windows/win32.hpp"

#include <cstdio>

#include "platform/replace_file.hpp"

namespace qvo {
namespace {

constexpr int kMostNameAttempts = 16;

Error Failure(const char* step, DWORD error) {
  return {static_cast<int>(error), std::string(step) + ": Windows error " + std::to_string(error)};
}

// CREATE_NEW fails on any name already taken (a link included) instead of opening it.
HANDLE CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lu-%u-%08llx.tmp", GetCurrentProcessId(), counter++,
                  static_cast<unsigned long long>(GetTickCount64()));
    temporary = path + suffix;
    const HANDLE file =
        CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder at path would refuse every move: nothing is made beside it, pass after pass. A
// failed write deletes the file through the handle it was made with (no one else may open it
// meanwhile: it is not shared), whatever its name holds by then.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  if (IsFolder(path)) return Error{ERROR_DIRECTORY, "it is a folder"};
  std::string temporary;
  const HANDLE file = CreateTemporaryBeside(path, temporary);
  if (file == INVALID_HANDLE_VALUE)
    return Failure("cannot create a file beside it", GetLastError());
  if (!WriteAll(file, bytes)) {
    Error failure = Failure("cannot write", GetLastError());
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(file);
    return failure;
  }
  Status failure;
  if (!CloseHandle(file)) {
    failure = Failure("cannot write", GetLastError());
  } else if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    failure = Failure("cannot replace it", GetLastError());
  }
  if (!failure.ok()) DeleteFileA(temporary.c_str());  // made with CREATE_NEW, by this name
  return failure;
}

}  // namespace qvo
