/* A stand-in for the vendor's LogitechLcd.dll, for tests under Wine: it records every call
   in calls.log beside itself and saves each frame it gets as frame-N.pgm (grey = 255 - byte,
   as the applet's file backend writes). Environment:
     LOGITECH_STANDIN_CONNECTED=0   no monochrome LCD is connected
     LOGITECH_STANDIN_PRESSED=MASK  the buttons (0x1, 0x2, 0x4, 0x8) held down
   Built for i686 and x86_64 with the documented cdecl calls. Faulty DLLs, to see that the
   applet falls back instead of crashing, come from the same file:
     -DSTANDIN_STDCALL            stdcall entry points under the plain names (link --kill-at):
                                  at 32 bits the callee pops the arguments the caller pops too
                                  (x86_64 has one convention: there it is the plain DLL)
     -DSTANDIN_WITHOUT_SHUTDOWN   no LogiLcdShutdown export
     -DSTANDIN_UPDATE_AS_DATA     LogiLcdUpdate exported as data, not code */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#if defined(STANDIN_STDCALL) && defined(__i386__)
#define EXPORT __declspec(dllexport) __stdcall
#else
#define EXPORT __declspec(dllexport) __cdecl
#endif
enum { kWidth = 160, kHeight = 43 };

static HMODULE selfModule;
static int framesSaved;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) selfModule = instance;
  return TRUE;
}

/* A file beside this DLL. */
static void PathBeside(const char* name, char* path, size_t size) {
  char folder[MAX_PATH];
  DWORD length = GetModuleFileNameA(selfModule, folder, MAX_PATH);
  while (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/') --length;
  folder[length] = '\0';
  snprintf(path, size, "%s%s", folder, name);
}

static void Record(const char* line) {
  char path[MAX_PATH + 32];
  PathBeside("calls.log", path, sizeof path);
  FILE* log = fopen(path, "ab");
  if (!log) return;
  fprintf(log, "%s\n", line);
  fclose(log);
}

static long Setting(const char* name, long fallback) {
  const char* value = getenv(name);
  return value && *value ? strtol(value, NULL, 0) : fallback;
}

EXPORT bool LogiLcdInit(wchar_t* friendlyName, int lcdType) {
  char name[256] = "";
  WideCharToMultiByte(CP_UTF8, 0, friendlyName, -1, name, sizeof name, NULL, NULL);
  char line[300];
  snprintf(line, sizeof line, "LogiLcdInit %d %s", lcdType, name);
  Record(line);
  return true;
}

EXPORT bool LogiLcdIsConnected(int lcdType) {
  char line[64];
  snprintf(line, sizeof line, "LogiLcdIsConnected %d", lcdType);
  Record(line);
  return lcdType == 1 && Setting("LOGITECH_STANDIN_CONNECTED", 1) != 0;
}

EXPORT bool LogiLcdMonoSetBackground(BYTE monoBitmap[]) {
  char name[32], path[MAX_PATH + 32], line[64];
  snprintf(name, sizeof name, "frame-%d.pgm", ++framesSaved);
  PathBeside(name, path, sizeof path);
  FILE* frame = fopen(path, "wb");
  if (frame) {
    fprintf(frame, "P5\n%d %d\n255\n", kWidth, kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) fputc(255 - monoBitmap[i], frame);
    fclose(frame);
  }
  snprintf(line, sizeof line, "LogiLcdMonoSetBackground %s", name);
  Record(line);
  return true;
}

#ifdef STANDIN_UPDATE_AS_DATA
__declspec(dllexport) const unsigned char LogiLcdUpdate[16] = {0};
#else
EXPORT void LogiLcdUpdate(void) { Record("LogiLcdUpdate"); }
#endif

EXPORT bool LogiLcdIsButtonPressed(int button) {
  char line[64];
  snprintf(line, sizeof line, "LogiLcdIsButtonPressed %d", button);
  Record(line);
  return (Setting("LOGITECH_STANDIN_PRESSED", 0) & button) != 0;
}

#ifndef STANDIN_WITHOUT_SHUTDOWN
EXPORT void LogiLcdShutdown(void) { Record("LogiLcdShutdown"); }
#endif
