#include "platform/win/system/internal/autostart_entry.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include <glib.h>

#include "platform/win/system/internal/config_folder.h"
#include "platform/win/system/last_error.h"
#include "platform/win/system/program_identity.h"

namespace kelvo::win {
namespace {

constexpr char kGroup[] = "Desktop Entry";
// Counted in bytes. With ".desktop" and the 7-byte suffix of the temporary file, 200 becomes 215,
// within the usual Linux limit of 255 for a file name.
constexpr std::size_t kMaxNameLength = 200;

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;
using GStringPtr = std::unique_ptr<gchar, decltype(&g_free)>;

// The name becomes part of a path: a slash would lead out of the folder, and a NUL would cut the
// path short.
bool IsValidName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameLength && name.front() != '.' &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

// Value names ignore ASCII letter case, file names do not: an existing entry whose name differs
// only in case is the value's entry.
std::string EntryPath(const std::string& folder, std::string_view name) {
  const std::string wanted = std::string(name) + ".desktop";
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    std::string found;
    while (const gchar* entry = g_dir_read_name(dir)) {
      if (g_ascii_strcasecmp(entry, wanted.c_str()) == 0) {
        found = entry;
        // An exact match ends the search; until then a match that differs in case is kept but may
        // be replaced by a later one.
        if (found == wanted)
          break;
      }
    }
    g_dir_close(dir);
    if (!found.empty())
      return folder + "/" + found;
  }
  return folder + "/" + wanted;
}

}  // namespace

std::string AutostartFolder() {
  const std::string config = UserConfigFolder();
  return config.empty() ? std::string() : config + "/autostart";
}

std::vector<std::string> SplitRunCommand(std::string_view command_line) {
  std::vector<std::string> argv;
  if (command_line.empty())
    return argv;
  // Without a leading quote the whole text is one path: /opt/my app/run gives one argument, not
  // two.
  if (command_line.front() != '"') {
    argv.emplace_back(command_line);
    return argv;
  }
  std::string current;
  bool in_quotes = false;
  bool have_token = false;
  for (char c : command_line) {
    if (c == '"') {
      // Quotes switch the mode and are not copied. Marking the token here lets an empty pair ""
      // count as an argument.
      in_quotes = !in_quotes;
      have_token = true;
    } else if ((c == ' ' || c == '\t') && !in_quotes) {
      if (have_token)
        argv.push_back(std::move(current));
      current.clear();
      have_token = false;
    } else {
      current += c;
      have_token = true;
    }
  }
  if (have_token)
    argv.push_back(std::move(current));
  return argv;
}

// Quotes each argument, so the line is non-empty after the first one even if that is an empty
// string, and the separator test holds. Example: the argument 5% $x becomes "5%% \$x".
std::string BuildExecLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty())
      line += ' ';
    line += '"';
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') {
        line += '\\';
        line += c;
      } else if (c == '%') {
        line += "%%";
      } else {
        line += c;
      }
    }
    line += '"';
  }
  return line;
}

std::optional<std::vector<std::string>> ParseExecLine(std::string_view exec) {
  std::vector<std::string> argv;
  std::string current;
  bool in_token = false;
  bool in_quotes = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (in_quotes) {
      if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == '"') {
        in_quotes = false;
      } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
        current += '%';
        ++i;
      } else {
        current += c;
      }
    } else if (c == '"') {
      in_quotes = true;
      in_token = true;
    } else if (c == ' ') {
      if (in_token)
        argv.push_back(std::move(current));
      current.clear();
      in_token = false;
    } else if (c == '%' && i + 1 < exec.size()) {
      // "%%" is a percent sign; other field codes (%u, %f, ...) stand for nothing here.
      if (exec[++i] == '%') {
        current += '%';
        in_token = true;
      }
    } else {
      current += c;
      in_token = true;
    }
  }
  // An open quote leaves the end of the last argument unknown, so the whole line is refused.
  if (in_quotes)
    return std::nullopt;
  if (in_token)
    argv.push_back(std::move(current));
  return argv;
}

DWORD WriteAutostartEntry(const std::string& folder,
                          std::string_view name,
                          std::string_view command_line) {
  if (!IsValidName(name))
    return ERROR_INVALID_PARAMETER;
  const std::vector<std::string> argv = SplitRunCommand(command_line);
  if (argv.empty() ||
      !g_utf8_validate(command_line.data(), static_cast<gssize>(command_line.size()), nullptr)) {
    return ERROR_INVALID_DATA;
  }
  if (folder.empty() || !MakeFolders(folder, 0700))
    return ERROR_ACCESS_DENIED;

  KeyFilePtr file(g_key_file_new(), &g_key_file_free);
  const std::string name_text(name);
  g_key_file_set_string(file.get(), kGroup, "Type", "Application");
  // Desktops list the entry by its Name and Icon; the value's name stays the file's name.
  const ProgramIdentity identity = GetProgramIdentity();
  const bool named =
      !identity.display_name.empty() && g_utf8_validate(identity.display_name.c_str(), -1, nullptr);
  g_key_file_set_string(file.get(), kGroup, "Name",
                        named ? identity.display_name.c_str() : name_text.c_str());
  if (!identity.icon_name.empty() && g_utf8_validate(identity.icon_name.c_str(), -1, nullptr))
    g_key_file_set_string(file.get(), kGroup, "Icon", identity.icon_name.c_str());
  g_key_file_set_string(file.get(), kGroup, "Exec", BuildExecLine(argv).c_str());
  g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  GStringPtr data(g_key_file_to_data(file.get(), &length, nullptr), &g_free);
  if (!data)
    return ERROR_INVALID_DATA;
  return WriteFileAtomically(EntryPath(folder, name), std::string_view(data.get(), length), 0644)
             ? ERROR_SUCCESS
             : ERROR_ACCESS_DENIED;
}

std::optional<std::string> ReadAutostartEntry(const std::string& folder, std::string_view name) {
  if (!IsValidName(name) || folder.empty())
    return std::nullopt;
  KeyFilePtr file(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_file(file.get(), EntryPath(folder, name).c_str(), G_KEY_FILE_NONE,
                                 nullptr)) {
    return std::nullopt;
  }
  // A missing Hidden key reads as FALSE, so the entry stays visible.
  if (g_key_file_get_boolean(file.get(), kGroup, "Hidden", nullptr))
    return std::nullopt;
  GError* error = nullptr;
  const gboolean enabled =
      g_key_file_get_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", &error);
  // An error means the key is absent or not a boolean, and such an entry counts as enabled. A
  // readable false switches it off.
  if (error != nullptr) {
    g_error_free(error);
  } else if (!enabled) {
    return std::nullopt;
  }
  GStringPtr exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr), &g_free);
  if (!exec)
    return std::nullopt;
  const auto argv = ParseExecLine(exec.get());
  if (!argv || argv->empty())
    return std::nullopt;
  // A lone program is returned without quotes, since SplitRunCommand takes unquoted text as one
  // path. With arguments, quotes must mark where the program ends: /opt/my app/run and -m give
  // "/opt/my app/run" -m.
  if (argv->size() == 1)
    return argv->front();
  std::string command = "\"" + argv->front() + "\"";
  for (std::size_t i = 1; i < argv->size(); ++i)
    command += " " + (*argv)[i];
  return command;
}

DWORD RemoveAutostartEntry(const std::string& folder, std::string_view name) {
  if (!IsValidName(name))
    return ERROR_INVALID_PARAMETER;
  if (folder.empty())
    return ERROR_FILE_NOT_FOUND;
  if (unlink(EntryPath(folder, name).c_str()) == 0)
    return ERROR_SUCCESS;
  return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

}  // namespace kelvo::win
