#pragma once
#include <cstdint>
#include <utility>

#include "platform/windows/win32.hpp"

namespace qvo {

// A DLL loaded at run time, freed with its owner.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  explicit LoadedLibrary(HMODULE module) : module_(module) {}
  ~LoadedLibrary() { Free(); }
  LoadedLibrary(LoadedLibrary&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
    if (this != &other) {
      Free();
      module_ = std::exchange(other.module_, nullptr);
    }
    return *this;
  }

  bool IsLoaded() const { return module_ != nullptr; }

  // The entry point of that name as a typed function pointer; nullptr when there is none,
  // or when the name is exported but is no code (data), which the first call would crash on.
  template <typename Function>
  Function Find(const char* name) const {
    if (!module_) return nullptr;
    const FARPROC address = GetProcAddress(module_, name);
    if (!address || !IsCode(reinterpret_cast<uintptr_t>(address))) return nullptr;
    // Through the generic function pointer type, which the compiler accepts as a cast target.
    const auto generic = reinterpret_cast<void (*)()>(address);
    return reinterpret_cast<Function>(generic);
  }

 private:
  static bool IsCode(uintptr_t address) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0)
      return false;
    constexpr DWORD kExecutable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return region.State == MEM_COMMIT && (region.Protect & kExecutable) != 0;
  }

  void Free() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }

  HMODULE module_ = nullptr;
};

}  // namespace qvo
