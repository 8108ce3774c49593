#pragma once
#include <array>
#include <string>
#include <vector>

#include "lcd/backends/lcd_backend.hpp"
#include "platform/windows/loaded_library.hpp"

namespace qvo {

// The vendor's LCD software through its LogitechLcd.dll (the later SDK: one call a frame,
// buttons by polling), loaded at run time. The monochrome screen only.
class LogitechBackend final : public LcdBackend {
 public:
  // The DLL's places, tried in order; the default is DefaultLogitechDllPaths().
  explicit LogitechBackend(std::vector<std::wstring> dllPaths);
  LogitechBackend();
  ~LogitechBackend() override;
  LogitechBackend(const LogitechBackend&) = delete;
  LogitechBackend& operator=(const LogitechBackend&) = delete;

  // 0 once the DLL is loaded with all its entry points, else 1722.
  uint32_t Start() override;
  void Stop() override;
  // Registers the applet under its name; 0 when a monochrome LCD is there.
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override;
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override { return 0; }  // the vendor's software decides
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  using InitCall = bool(__cdecl*)(wchar_t* appName, int lcdType);
  using IsConnectedCall = bool(__cdecl*)(int lcdType);
  using MonoSetBackgroundCall = bool(__cdecl*)(uint8_t* pixels);
  using UpdateCall = void(__cdecl*)();
  using IsButtonPressedCall = bool(__cdecl*)(int button);
  using ShutdownCall = void(__cdecl*)();

  bool Load();
  bool FindCalls();
  template <typename Function, typename... Arguments>
  bool Call(Function function, Arguments... arguments);
  void DropWrongKindOfDll();

  std::vector<std::wstring> dllPaths_;
  LoadedLibrary dll_;
  InitCall init_ = nullptr;
  IsConnectedCall isConnected_ = nullptr;
  MonoSetBackgroundCall monoSetBackground_ = nullptr;
  UpdateCall update_ = nullptr;
  IsButtonPressedCall isButtonPressed_ = nullptr;
  ShutdownCall shutdown_ = nullptr;
  bool screenOpen_ = false;
  bool wrongConvention_ = false;  // its calls turned out not to be cdecl: never loaded again
  std::array<uint8_t, kLcdPixelCount> frame_{};
};

// The applet's own folder, then the vendor's install folder for this build's bitness, then
// the bare name for the system's DLL search.
std::vector<std::wstring> DefaultLogitechDllPaths();

}  // namespace qvo
