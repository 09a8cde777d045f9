/*
 * Turns the ShellExecute calls into a launch of a GIO handler, a browser or a program, and reports
 * the outcome as one number. The wide entry points first narrow their texts to UTF-8, then all
 * four share Execute, which checks the verb and picks the launch path from the form of the file
 * text. Each path answers kStarted or an SE_ERR_ code. The plain calls return that code as an
 * HINSTANCE, while the Ex calls also store it in the caller's struct and translate failures into
 * the last error. No state is kept between calls.
 */
#include "platform/win/desktop/shell.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>

#include <gio/gio.h>
#include <glib.h>

#include "platform/win/system/last_error.h"
#include "platform/win/text/utf_codec.h"

namespace kelvo::win {

std::vector<std::string> SplitCommandLine(std::string_view parameters) {
  std::vector<std::string> argv;
  std::string current;
  // Kept apart from current being non-empty, so that a quoted empty argument survives: a "" b
  // gives three arguments, the middle one empty.
  bool in_token = false;
  bool in_quotes = false;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == '\\') {
      // The whole run of backslashes is counted first, because its meaning depends on whether a
      // quote follows. Three before a quote give one backslash and a literal quote; two give one
      // backslash and leave the quote to open or close a group; C:\dir keeps its backslash as it
      // is.
      std::size_t slashes = 0;
      while (i < parameters.size() && parameters[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < parameters.size() && parameters[i] == '"') {
        current.append(slashes / 2, '\\');
        // On an odd count i stays on the quote, so the loop's own step passes over it and it never
        // toggles in_quotes.
        if (slashes % 2 == 1) {
          current += '"';
        } else {
          --i;  // the quote is handled by the next round
        }
      } else {
        current.append(slashes, '\\');
        // Steps back onto the last backslash, so that the loop's increment lands on the first
        // character after the run.
        --i;
      }
      in_token = true;
    } else if (c == '"') {
      // Checked before the toggle: "a""b" gives the single argument a"b, with the group still open
      // after the doubled quote.
      if (in_quotes && i + 1 < parameters.size() && parameters[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        in_quotes = !in_quotes;
      }
      in_token = true;
    } else if ((c == ' ' || c == '\t') && !in_quotes) {
      if (in_token)
        argv.push_back(std::move(current));
      // The string may have been moved from, so it is cleared before the next argument is
      // collected.
      current.clear();
      in_token = false;
    } else {
      current += c;
      in_token = true;
    }
  }
  // The last argument has no blank after it. A quote left open also ends here, with the text
  // gathered so far.
  if (in_token)
    argv.push_back(std::move(current));
  return argv;
}

}  // namespace kelvo::win

namespace {

// Any value above 32 reads as success to ShellExecute callers; the Ex functions test for exactly
// that.
constexpr int kStarted = 42;

using kelvo::win::SplitCommandLine;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool IsWebAddress(std::string_view text) {
  if (!StartsWithIgnoringCase(text, "http://") && !StartsWithIgnoringCase(text, "https://")) {
    return false;
  }
  // An address is one argument: blanks and control characters have no place in it.
  for (unsigned char c : text) {
    // The byte is unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would
    // count as control characters.
    if (c <= 0x20 || c == 0x7F)
      return false;
  }
  return true;
}

// "name:" at the start, as an address's scheme.
bool HasScheme(std::string_view text) {
  const auto colon = text.find(':');
  // A colon at index 0 or none at all is ruled out first, so text[0] exists when it is read.
  if (colon == std::string_view::npos || colon == 0 || !g_ascii_isalpha(text[0]))
    return false;
  // A slash before the colon is not a scheme character, so dir/a:b remains a path, whereas C:\app
  // counts as scheme "C" and is refused by Execute.
  for (char c : text.substr(0, colon)) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

void StartNewSession(gpointer /*data*/) {
  // Runs in the child before the program is executed; the new session detaches it from the
  // caller's controlling terminal.
  setsid();
}

// Starts argv[0] detached. GLib's intermediate child leaves the program to init, so no zombie
// stays behind and nothing waits.
bool SpawnDetached(const std::vector<std::string>& args, const char* directory, bool search_path) {
  // The pointers borrow from args, which must stay unchanged until the spawn call returns. GLib
  // needs the closing null.
  std::vector<gchar*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args)
    argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL |
                                              (search_path ? G_SPAWN_SEARCH_PATH : 0));
  return g_spawn_async(directory, argv.data(), nullptr, flags, &StartNewSession, nullptr, nullptr,
                       nullptr) != FALSE;
}

int OpenWebAddress(const std::string& url) {
  std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(url.c_str()), &g_free);
  if (scheme) {
    std::unique_ptr<GAppInfo, decltype(&g_object_unref)> app(
        g_app_info_get_default_for_uri_scheme(scheme.get()), &g_object_unref);
    if (app) {
      // A one-element list on the stack: the launch call only reads it, so nothing has to be
      // freed.
      GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
      if (g_app_info_launch_uris(app.get(), &uris, nullptr, nullptr))
        return kStarted;
    }
  }
  // Reached when no handler is registered and also when the handler failed to launch. The bare
  // name needs the PATH search.
  return SpawnDetached({"xdg-open", url}, nullptr, true) ? kStarted : SE_ERR_NOASSOC;
}

int OpenFallbackBrowser(const std::string& parameters) {
  // The parameters are not split: they must be one address as a whole, so a blank or a surrounding
  // quote refuses them.
  if (!IsWebAddress(parameters))
    return SE_ERR_NOASSOC;
  std::unique_ptr<char, decltype(&g_free)> browser(g_find_program_in_path("x-www-browser"),
                                                   &g_free);
  if (!browser)
    return SE_ERR_FNF;
  return SpawnDetached({browser.get(), parameters}, nullptr, false) ? kStarted : SE_ERR_NOASSOC;
}

int StartProgram(const std::string& file,
                 const std::string& parameters,
                 const std::string& directory) {
  std::string path = file;
  // Needs a non-empty file, which Execute has checked. A relative name is joined to the directory,
  // "run" in /opt/app becoming /opt/app/run; without a directory it is refused and PATH is not
  // searched.
  if (path.front() != '/') {
    if (directory.empty())
      return SE_ERR_FNF;
    path = directory + "/" + path;
  }
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    return SE_ERR_FNF;
  // The regular-file test is needed besides access, since a searchable directory also passes X_OK.
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) || access(path.c_str(), X_OK) != 0) {
    return SE_ERR_NOASSOC;
  }
  if (!directory.empty() && !g_file_test(directory.c_str(), G_FILE_TEST_IS_DIR)) {
    return SE_ERR_PNF;
  }
  std::vector<std::string> args = SplitCommandLine(parameters);
  args.insert(args.begin(), path);
  return SpawnDetached(args, directory.empty() ? nullptr : directory.c_str(), false)
             ? kStarted
             : SE_ERR_ACCESSDENIED;
}

int Execute(const char* verb, const char* file, const char* parameters, const char* directory) {
  if (verb != nullptr && verb[0] != '\0' && g_ascii_strcasecmp(verb, "open") != 0) {
    return SE_ERR_NOASSOC;
  }
  if (file == nullptr || file[0] == '\0')
    return SE_ERR_FNF;
  const std::string target = file;
  const std::string params = parameters ? parameters : "";
  if (StartsWithIgnoringCase(target, "http://") || StartsWithIgnoringCase(target, "https://")) {
    return IsWebAddress(target) ? OpenWebAddress(target) : SE_ERR_NOASSOC;
  }
  if (HasScheme(target))
    return SE_ERR_NOASSOC;
  if (g_ascii_strcasecmp(target.c_str(), "iexplore.exe") == 0)
    return OpenFallbackBrowser(params);
  return StartProgram(target, params, directory ? directory : "");
}

HINSTANCE AsInstance(int code) {
  return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(code));
}

DWORD ErrorOf(int code) {
  switch (code) {
    case SE_ERR_FNF:
      return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
      return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_NO_ASSOCIATION;
  }
}

// Wide texts in UTF-8; a text that is not valid UTF-16 makes the whole call fail.
struct NarrowArgs {
  // An unset optional stands for a null argument, so Execute can tell it from an empty text.
  std::optional<std::string> verb, file, parameters, directory;
  bool valid = true;

  static const char* Ptr(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
  }
  void Set(std::optional<std::string>* out, const WCHAR* text) {
    if (text == nullptr)
      return;
    *out = kelvo::win::Utf16ToUtf8Strict(text);
    // Once false it stays false, so one check after the last Set covers all four texts.
    valid = valid && out->has_value();
  }
};

}  // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/,
                        const char* operation,
                        const char* file,
                        const char* parameters,
                        const char* directory,
                        INT /*show*/) {
  return AsInstance(Execute(operation, file, parameters, directory));
}

HINSTANCE ShellExecuteW(HWND /*hwnd*/,
                        const WCHAR* operation,
                        const WCHAR* file,
                        const WCHAR* parameters,
                        const WCHAR* directory,
                        INT /*show*/) {
  NarrowArgs args;
  args.Set(&args.verb, operation);
  args.Set(&args.file, file);
  args.Set(&args.parameters, parameters);
  args.Set(&args.directory, directory);
  if (!args.valid)
    return AsInstance(SE_ERR_FNF);
  // The pointers refer into args, which lives until Execute has returned.
  return AsInstance(Execute(NarrowArgs::Ptr(args.verb), NarrowArgs::Ptr(args.file),
                            NarrowArgs::Ptr(args.parameters), NarrowArgs::Ptr(args.directory)));
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int code = Execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
  info->hInstApp = AsInstance(code);
  info->hProcess = nullptr;
  if (code > 32)
    return TRUE;
  SetLastError(ErrorOf(code));
  return FALSE;
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NarrowArgs args;
  args.Set(&args.verb, info->lpVerb);
  args.Set(&args.file, info->lpFile);
  args.Set(&args.parameters, info->lpParameters);
  args.Set(&args.directory, info->lpDirectory);
  const int code = args.valid
                       ? Execute(NarrowArgs::Ptr(args.verb), NarrowArgs::Ptr(args.file),
                                 NarrowArgs::Ptr(args.parameters), NarrowArgs::Ptr(args.directory))
                       : SE_ERR_FNF;
  info->hInstApp = AsInstance(code);
  info->hProcess = nullptr;
  if (code > 32)
    return TRUE;
  SetLastError(ErrorOf(code));
  return FALSE;
}
