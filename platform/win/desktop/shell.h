// The shell's "open": a web address goes to the user's default browser, "iexplore.exe" stands for
// the fallback browser (x-www-browser), and a program file is started detached with its
// parameters. Nothing passes through a command interpreter: the address and each parameter reach
// the started program as arguments of their own, unchanged.
//
// What is started:
// - "http://" or "https://" addresses (letter case ignored): the GIO default handler of the
//   scheme, else xdg-open. Any other scheme (file:, javascript:, mailto:, ...) starts nothing.
// - "iexplore.exe": x-www-browser with the parameters as its one argument, only when they are an
//   http or https address.
// - a path to an executable file: that program, detached (its own session, no wait), with the
//   parameters split the way Windows splits a command line. A file without execute permission is
//   not run (ERROR_NO_ASSOCIATION). A downloaded installer is started with StartTrustedInstaller
//   (trusted_installer.h), which verifies and starts the same bytes.
// Only the "open" verb (or none) is known. Thread-safe; nothing waits for the started program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/system/registry.h"
#include "platform/win/win_types.h"

// Results of ShellExecute at or below 32 are errors.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_NOASSOC = 31;

inline constexpr ULONG SEE_MASK_DEFAULT = 0x00000000;
inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFOA {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOA);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  const char* lpVerb = nullptr;
  const char* lpFile = nullptr;
  const char* lpParameters = nullptr;
  const char* lpDirectory = nullptr;
  int nShow = 0;
  HINSTANCE hInstApp = nullptr;  // receives the ShellExecute result
  void* lpIDList = nullptr;
  const char* lpClass = nullptr;
  HKEY hkeyClass = nullptr;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
  HANDLE hProcess = nullptr;  // always null: the started program is not tracked
};

struct SHELLEXECUTEINFOW {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  const WCHAR* lpVerb = nullptr;
  const WCHAR* lpFile = nullptr;
  const WCHAR* lpParameters = nullptr;
  const WCHAR* lpDirectory = nullptr;
  int nShow = 0;
  HINSTANCE hInstApp = nullptr;
  void* lpIDList = nullptr;
  const WCHAR* lpClass = nullptr;
  HKEY hkeyClass = nullptr;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
  HANDLE hProcess = nullptr;
};

// Answers a value above 32 when something was started, else one of the SE_ERR_ codes.
HINSTANCE ShellExecuteA(HWND hwnd,
                        const char* operation,
                        const char* file,
                        const char* parameters,
                        const char* directory,
                        INT show);
HINSTANCE ShellExecuteW(HWND hwnd,
                        const WCHAR* operation,
                        const WCHAR* file,
                        const WCHAR* parameters,
                        const WCHAR* directory,
                        INT show);
// TRUE when something was started; otherwise FALSE with the last error set. hInstApp receives the
// ShellExecute result either way.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

namespace kelvo::win {

// A parameter text split into arguments by the Windows command-line rules: blanks separate,
// double quotes group, 2n backslashes before a quote give n backslashes, 2n+1 give n and a quote,
// and "" inside quotes is a quote.
std::vector<std::string> SplitCommandLine(std::string_view parameters);

}  // namespace kelvo::win
