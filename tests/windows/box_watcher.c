/* Runs a program under Wine and answers its message boxes, so that a test can see them
   without a screen: prints "box: TITLE | TEXT" (UTF-8) for each box, presses its OK button,
   and ends with "exit: CODE" when the program has ended (exit code 124 after 30 s).
   Usage: box_watcher.exe PROGRAM [ARGUMENTS...] */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

enum { kTimeoutMs = 30000, kPollMs = 50, kMaxBoxes = 16 };

static DWORD childPid;
static HWND seenBoxes[kMaxBoxes];
static int seenCount;

static void PrintUtf8(const wchar_t* text) {
  char bytes[1024];
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  if (length > 1) fwrite(bytes, 1, (size_t)(length - 1), stdout);
}

/* The box's text is its static control with text (the icon's static has none). */
static BOOL CALLBACK PrintText(HWND child, LPARAM unused) {
  (void)unused;
  wchar_t className[32], text[512];
  GetClassNameW(child, className, 32);
  if (_wcsicmp(className, L"Static") != 0 || GetWindowTextW(child, text, 512) == 0) return TRUE;
  PrintUtf8(text);
  return FALSE;
}

static BOOL Seen(HWND window) {
  for (int i = 0; i < seenCount; ++i) {
    if (seenBoxes[i] == window) return TRUE;
  }
  if (seenCount < kMaxBoxes) seenBoxes[seenCount++] = window;
  return FALSE;
}

static BOOL CALLBACK AnswerBox(HWND window, LPARAM unused) {
  (void)unused;
  DWORD pid = 0;
  wchar_t className[32], title[256];
  GetWindowThreadProcessId(window, &pid);
  GetClassNameW(window, className, 32);
  /* A box is made hidden and shown once its title and text are in place. */
  if (pid != childPid || wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  if (Seen(window)) return TRUE;
  GetWindowTextW(window, title, 256);
  fputs("box: ", stdout);
  PrintUtf8(title);
  fputs(" | ", stdout);
  EnumChildWindows(window, PrintText, 0);
  fputs("\n", stdout);
  fflush(stdout);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(window, IDOK));
  return TRUE;
}

/* The command line after this program's own name. */
static wchar_t* ChildCommandLine(void) {
  wchar_t* line = GetCommandLineW();
  const wchar_t end = *line == L'"' ? L'"' : L' ';
  line += *line == L'"' ? 1 : 0;
  while (*line && *line != end) ++line;
  if (*line == L'"') ++line;
  while (*line == L' ') ++line;
  return line;
}

int main(void) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessW(NULL, ChildCommandLine(), NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                      &child)) {
    printf("cannot start: error %lu\n", GetLastError());
    return 2;
  }
  childPid = child.dwProcessId;
  DWORD waited = 0;
  while (WaitForSingleObject(child.hProcess, kPollMs) == WAIT_TIMEOUT) {
    EnumWindows(AnswerBox, 0);
    if ((waited += kPollMs) >= kTimeoutMs) {
      TerminateProcess(child.hProcess, 124);
      puts("exit: timeout");
      return 124;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  printf("exit: %lu\n", code);
  return 0;
}
