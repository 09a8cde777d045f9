/*
 * Locates the key file installed alongside the running executable and looks up its groups and keys
 * through GLib. An empty path reads as a missing record, so the result of the path lookup can be
 * passed on unchecked. Each query loads the file again and keeps nothing between calls. Names are
 * first resolved to their stored spelling, because GLib's own lookups are case-sensitive.
 */
#include "platform/win/system/internal/install_record.h"

#include <memory>
#include <string_view>
#include <vector>

#include <glib.h>

#include "platform/win/system/module_path.h"

namespace kelvo::win {
namespace {

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

KeyFilePtr Load(const std::string& path) {
  KeyFilePtr file(g_key_file_new(), &g_key_file_free);
  if (path.empty() ||
      !g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    return KeyFilePtr(nullptr, &g_key_file_free);
  }
  return file;
}

// The stored spelling of `name` among `names`, ASCII letter case ignored.
std::optional<std::string> FindName(gchar** names, std::string_view name) {
  std::optional<std::string> found;
  for (gchar** it = names; it != nullptr && *it != nullptr; ++it) {
    const std::string candidate(*it);
    // Equal sizes come first because the comparison covers only name.size() bytes: without that
    // test "App" would match "App2". The bound also means `name` needs no terminator.
    if (candidate.size() == name.size() &&
        g_ascii_strncasecmp(candidate.c_str(), name.data(), name.size()) == 0) {
      found = candidate;
      break;
    }
  }
  // Takes over the array GLib allocated, so callers must not free it; null, as for a missing
  // group, is fine.
  g_strfreev(names);
  return found;
}

}  // namespace

std::string InstallRecordPath() {
  std::vector<char> buffer(4096);
  const DWORD length =
      GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length equal to the buffer size means the path was cut, and a cut path would give a wrong
  // prefix.
  if (length == 0 || length >= buffer.size())
    return {};
  std::string exe(buffer.data(), length);
  const auto bin_end = exe.find_last_of('/');
  if (bin_end == std::string::npos || bin_end == 0)
    return {};
  // For /opt/x/bin/app the slashes are at 10 and 6, which leaves /opt/x as the prefix.
  auto prefix_end = exe.find_last_of('/', bin_end - 1);
  if (prefix_end == std::string::npos)
    return {};
  // The program folder is one folder below the prefix (<prefix>/games), or the package's private
  // folder <prefix>/lib/kelvo.
  const std::string_view folder(exe.data() + prefix_end + 1, bin_end - prefix_end - 1);
  // For /usr/lib/kelvo/app prefix_end moves from 8 to 4, giving /usr.
  if (folder == "kelvo" && prefix_end >= 4 && exe.compare(prefix_end - 4, 4, "/lib") == 0)
    prefix_end -= 4;
  return exe.substr(0, prefix_end) + "/share/kelvo/install-record.ini";
}

bool HasInstallRecordEntry(const std::string& path, std::string_view entry) {
  KeyFilePtr file = Load(path);
  return file && FindName(g_key_file_get_groups(file.get(), nullptr), entry).has_value();
}

std::optional<std::string> ReadInstallRecordValue(const std::string& path,
                                                  std::string_view entry,
                                                  std::string_view value) {
  KeyFilePtr file = Load(path);
  if (!file)
    return std::nullopt;
  const auto group = FindName(g_key_file_get_groups(file.get(), nullptr), entry);
  if (!group)
    return std::nullopt;
  const auto key =
      FindName(g_key_file_get_keys(file.get(), group->c_str(), nullptr, nullptr), value);
  if (!key)
    return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_key_file_get_string(file.get(), group->c_str(), key->c_str(), nullptr), &g_free);
  if (!text)
    return std::nullopt;
  return std::string(text.get());
}

}  // namespace kelvo::win
