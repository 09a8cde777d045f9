// Known folders: the roaming application-data folder (CSIDL_APPDATA), and the desktop user a
// process running as root works for. Thread-safe; every call reads the environment variables
// afresh. The process's user ids are taken to stay as they started (nothing here changes them).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/win/win_types.h"

inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// The user a process works for when it runs as root on behalf of a desktop user (started through
// sudo or pkexec): that user's ids and home folder.
struct DesktopUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
};

// What resolving the application-data folder depends on, so that the rules can be exercised
// without changing the process's identity.
struct AppDataEnvironment {
  uid_t effective_uid = 0;
  // Value of an environment variable, or nullopt when it is not set.
  std::function<std::optional<std::string>(const char*)> get_env;
  // Account of a user id, or nullopt when there is none.
  std::function<std::optional<DesktopUser>(uid_t)> get_user;
};

// The environment of this process (its effective uid as it started, getenv, getpwuid_r).
AppDataEnvironment CurrentAppDataEnvironment();

// The desktop user root works for: only when the effective uid is 0 and SUDO_UID (else
// PKEXEC_UID) names an existing user other than root.
std::optional<DesktopUser> FindDesktopUser(const AppDataEnvironment& env);
std::optional<DesktopUser> FindDesktopUser();

// The roaming application-data folder: for the desktop user root works for, that user's
// ~/.local/share (root's own environment says nothing about them); otherwise $XDG_DATA_HOME when it
// is an absolute path, else $HOME/.local/share, else the account's home/.local/share. Empty when
// none of these is known.
std::string ResolveAppDataFolder(const AppDataEnvironment& env);

// Writes the folder of `csidl` into `path` (at least MAX_PATH bytes). Only CSIDL_APPDATA is known;
// `token` must be null (the user the process works for). E_FAIL when the folder is unknown or does
// not fit, E_INVALIDARG for other folders.
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE token, DWORD flags, char* path);

// When root works for a desktop user, hands the file or folder to that user (a folder we create
// for them must belong to them). True when there is nothing to do or the ownership was changed.
bool GiveToDesktopUser(int fd);
bool GiveToDesktopUser(const std::string& path);
