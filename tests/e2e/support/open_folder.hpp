#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qvo::e2e {

// A fresh folder /tmp/qvo-NAME-XXXXXX that every user may write in: the applet under test may
// run as another user (run as root it leaves uid 0). Empty when it could not be made.
inline std::string MakeOpenFolder(const std::string& name) {
  std::string path = "/tmp/qvo-" + name + "-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) return {};
  std::filesystem::permissions(path, std::filesystem::perms::all);
  return path;
}

}  // namespace qvo::e2e
