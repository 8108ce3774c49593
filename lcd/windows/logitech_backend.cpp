#include "lcd/windows/logitech_backend.hpp"

#include "lcd/lcd_sdk.hpp"
#include "platform/windows/cdecl_call.hpp"

namespace qvo {
namespace {

constexpr const wchar_t* kDllName = L"LogitechLcd.dll";
constexpr int kMonochromeLcd = 1;
constexpr int kMonoButtons[] = {0x1, 0x2, 0x4, 0x8};  // buttons 1 to 4
#ifdef _WIN64
constexpr const wchar_t* kVendorFolder = L"\\Logitech Gaming Software\\SDK\\LCD\\x64\\";
#else
constexpr const wchar_t* kVendorFolder = L"\\Logitech Gaming Software\\SDK\\LCD\\x86\\";
#endif

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The vendor installs into the 64-bit Program Files also on a 64-bit system, where a 32-bit
// applet's %ProgramFiles% names the x86 one.
std::wstring VendorFolder() {
  std::wstring programFiles = Environment(L"ProgramW6432");
  if (programFiles.empty()) programFiles = Environment(L"ProgramFiles");
  return programFiles.empty() ? std::wstring() : programFiles + kVendorFolder;
}

HMODULE LoadDll(const std::wstring& path) {
  const bool bareName = path.find_first_of(L"\\/") == std::wstring::npos;
  return LoadLibraryExW(path.c_str(), nullptr, bareName ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The applet's name is Windows-1252 text.
std::wstring WideName(std::string_view name) {
  if (name.empty()) return {};
  const int length =
      MultiByteToWideChar(1252, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(1252, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::vector<std::wstring> DefaultLogitechDllPaths() {
  std::vector<std::wstring> paths;
  if (const std::wstring own = OwnFolder(); !own.empty()) paths.push_back(own + kDllName);
  if (const std::wstring vendor = VendorFolder(); !vendor.empty())
    paths.push_back(vendor + kDllName);
  paths.push_back(kDllName);
  return paths;
}

LogitechBackend::LogitechBackend(std::vector<std::wstring> dllPaths)
    : dllPaths_(std::move(dllPaths)) {}

LogitechBackend::LogitechBackend() : LogitechBackend(DefaultLogitechDllPaths()) {}

LogitechBackend::~LogitechBackend() { CloseScreen(); }

uint32_t LogitechBackend::Start() { return Load() ? kLcdSuccess : kLcdServerUnavailable; }

void LogitechBackend::Stop() { CloseScreen(); }

uint32_t LogitechBackend::OpenScreen(std::string_view appName) {
  CloseScreen();
  if (!Load()) return kLcdServerUnavailable;
  std::wstring name = WideName(appName);
  if (!Call(init_, name.data(), kMonochromeLcd)) return kLcdServerUnavailable;
  screenOpen_ = true;
  if (Call(isConnected_, kMonochromeLcd)) return kLcdSuccess;
  CloseScreen();
  return kLcdNotConnected;
}

void LogitechBackend::CloseScreen() {
  if (screenOpen_) Call(shutdown_);
  screenOpen_ = false;
}

uint32_t LogitechBackend::ShowFrame(const LcdBitmap& bitmap) {
  if (!screenOpen_) return kLcdServiceNotActive;
  frame_ = bitmap.pixels;
  if (!Call(monoSetBackground_, frame_.data())) return kLcdNotConnected;
  Call(update_);
  return screenOpen_ ? kLcdSuccess : kLcdNotConnected;
}

uint32_t LogitechBackend::ReadButtons(uint32_t& buttons) {
  if (!screenOpen_) return kLcdServiceNotActive;
  buttons = 0;
  for (uint32_t bit = 0; bit < std::size(kMonoButtons); ++bit) {
    if (Call(isButtonPressed_, kMonoButtons[bit])) buttons |= 1u << bit;
  }
  return kLcdSuccess;
}

// The first place whose DLL has every entry point wins.
bool LogitechBackend::Load() {
  if (dll_.IsLoaded()) return true;
  if (wrongConvention_) return false;
  for (const std::wstring& path : dllPaths_) {
    dll_ = LoadedLibrary(LoadDll(path));
    if (FindCalls()) return true;
  }
  dll_ = LoadedLibrary();
  return false;
}

// The call's bool result (false for a void call, and when the DLL is gone).
template <typename Function, typename... Arguments>
bool LogitechBackend::Call(Function function, Arguments... arguments) {
  bool result = false;
  if (!function) return false;
  if (CallCdecl(function, result, arguments...)) return result;
  DropWrongKindOfDll();
  return false;
}

// Its calls are of another convention: nothing more is asked of it, not even to shut down.
void LogitechBackend::DropWrongKindOfDll() {
  wrongConvention_ = true;
  screenOpen_ = false;
  dll_ = LoadedLibrary();
  FindCalls();
}

bool LogitechBackend::FindCalls() {
  init_ = dll_.Find<InitCall>("LogiLcdInit");
  isConnected_ = dll_.Find<IsConnectedCall>("LogiLcdIsConnected");
  monoSetBackground_ = dll_.Find<MonoSetBackgroundCall>("LogiLcdMonoSetBackground");
  update_ = dll_.Find<UpdateCall>("LogiLcdUpdate");
  isButtonPressed_ = dll_.Find<IsButtonPressedCall>("LogiLcdIsButtonPressed");
  shutdown_ = dll_.Find<ShutdownCall>("LogiLcdShutdown");
  return init_ && isConnected_ && monoSetBackground_ && update_ && isButtonPressed_ && shutdown_;
}

}  // namespace qvo
