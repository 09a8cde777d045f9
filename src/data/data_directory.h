// The client's data folder and its key records. Used from both threads of the browser process and
// from every renderer process; nothing is cached in memory, every call goes to the disk.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

// The roaming application-data folder ($XDG_DATA_HOME, by default ~/.local/share) as a narrow
// path; for a process running as root on behalf of a desktop user, that user's folder. Empty when
// it cannot be determined.
std::string GetAppDataPath();

// GetAppDataPath() + "/" + the data folder's name. Recomputed on every call.
std::string GetDataDirectory();

// Creates the folder and its missing parents (private to the user). True when it exists afterwards.
bool EnsureDirectory(const std::string& path);

// --- Key records ---
// A record is the file <data>/recordData/<key> (cache-side records: <data>/cacheData/<key>) whose
// content is the value. A key must be a single file name: empty, ".", "..", and keys with a control
// character or one of \ / : * ? " < > | are refused (false / empty). Keys are narrow (ANSI) text.
//
// A value is stored up to its first NUL, each line feed written as CR LF; reading returns the
// stored bytes unchanged. A write replaces the file atomically (readers in any thread or process
// see the old value or the new one) and answers whether the new value is on disk. A write of the
// key "trumpet" waits for, and holds, the lock that TrumpetStore's operations hold. One line goes
// to the debugger output with the key, never the value. Thread-safe.
bool SaveRecord(const std::string& key, const std::string& value);
// The value; empty when the record is missing, unreadable or its key refused.
std::string LoadRecord(const std::string& key);
bool SaveCacheRecord(const std::string& key, const std::string& value);
std::string LoadCacheRecord(const std::string& key);
// Removes the temporary files that writes cut short (a killed process, a full disk) left in the
// record and cache folders; a write still running in any process keeps its file. Called once at
// start.
void RemoveInterruptedRecordWrites();

// --- Folder utilities ---
// Sum of the 64-bit sizes of all files below `path`; 0 for a folder that cannot be listed.
// Symbolic links are never followed: a link counts as itself.
std::uint64_t GetDirectorySize(const std::string& path);
// Removes `path` and everything below it, never following a symbolic link (a link is removed as
// itself). Stops at the first entry that cannot be removed. True when the folder itself is gone.
bool DeleteDirectoryTree(const std::string& path);
// Asks every process this user may touch, and this one, to give back as much memory as it can.
// False when the process list cannot be read.
bool TrimAllWorkingSets();

// --- Text ---
// Conversions between UTF-8, the narrow (ANSI) code page and UTF-16. Characters without a narrow
// form become '?'; invalid input is replaced, never refused.
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::u16string AnsiToWide(const std::string& text);

}  // namespace kelvo
