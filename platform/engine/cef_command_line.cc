/*
 * Turns a process's arguments or a Windows-style command string into a program name, named
 * switches and plain arguments, and writes them back out in either form. Both inputs become a
 * token list that one routine sorts into these parts. Every switch name, stored or looked up, goes
 * through the same normalisation, so spelling variants meet in one entry. A map holds the switch
 * values, while a separate list of names keeps the order for output. The process-wide object is
 * built once from procfs, and every caller shares it.
 */
#include "platform/engine/cef_command_line.h"

#include <glib.h>

#include <mutex>
#include <string>
#include <utility>

namespace {

// At most two leading dashes go and only ASCII letters are lowered: "--Type", "-type" and "type"
// all give "type", while "---x" gives "-x".
std::u16string SwitchKey(std::u16string_view name) {
  std::size_t dashes = 0;
  while (dashes < name.size() && dashes < 2 && name[dashes] == u'-')
    ++dashes;
  std::u16string key(name.substr(dashes));
  for (auto& c : key) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return key;
}

// Windows command-line splitting: whitespace separates; double quotes group; 2n backslashes
// before a quote give n backslashes and a quote toggle, 2n+1 give n backslashes and a literal
// quote; other backslashes are literal.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view s) {
  std::vector<std::u16string> out;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
      ++i;
    if (i >= s.size())
      break;
    std::u16string token;
    bool quoted = false;
    while (i < s.size()) {
      const char16_t c = s[i];
      if (!quoted && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'))
        break;
      if (c == u'\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == u'\\')
          ++n, ++i;
        // An even run leaves the quote unread, so the next pass toggles on it. Three backslashes
        // and a quote give one backslash and a literal quote, which is consumed here.
        if (i < s.size() && s[i] == u'"') {
          token.append(n / 2, u'\\');
          if (n % 2 == 1) {
            token.push_back(u'"');
            ++i;
          }
        } else {
          token.append(n, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        // A doubled quote inside a quoted stretch is one literal quote and the stretch stays open.
        if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
          token.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      token.push_back(c);
      ++i;
    }
    // Pushed even when empty, so a bare pair of quotes survives as an empty argument.
    out.push_back(std::move(token));
  }
  return out;
}

std::u16string Quote(const std::u16string& arg) {
  // An empty argument must be quoted, or it would vanish when the string is split again.
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos)
    return arg;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"')
      out.append(backslashes * 2 + 1, u'\\');
    else
      out.append(backslashes, u'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

class CommandLineImpl : public CefCommandLine {
 public:
  bool IsValid() override { return true; }
  CefRefPtr<CefCommandLine> Copy() override {
    CefRefPtr<CommandLineImpl> copy = new CommandLineImpl();
    copy->program_ = program_;
    copy->switches_ = switches_;
    copy->order_ = order_;
    copy->arguments_ = arguments_;
    // The returned pointer takes its own reference before the local one is released, so the new
    // object outlives this function.
    return copy.get();
  }
  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::u16string> tokens;
    for (int i = 0; i < argc && argv; ++i) {
      if (argv[i])
        tokens.emplace_back(CefString(argv[i]).ToString16());
    }
    InitFromTokens(tokens);
  }
  void InitFromString(const CefString& command_line) override {
    InitFromTokens(SplitWindowsCommandLine(command_line.ToString16()));
  }
  void Reset() override {
    program_.clear();
    switches_.clear();
    order_.clear();
    arguments_.clear();
  }
  CefString GetCommandLineString() override {
    std::vector<CefString> argv;
    GetArgv(argv);
    std::u16string out;
    for (const auto& a : argv) {
      if (!out.empty())
        out.push_back(u' ');
      out += Quote(a.ToString16());
    }
    return out;
  }
  CefString GetProgram() override { return program_; }
  void SetProgram(const CefString& program) override { program_ = program.ToString16(); }
  bool HasSwitches() override { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) override {
    return switches_.contains(SwitchKey(name.ToString16()));
  }
  CefString GetSwitchValue(const CefString& name) override {
    auto it = switches_.find(SwitchKey(name.ToString16()));
    // Empty both for an absent switch and for one without a value; HasSwitch tells them apart.
    return it == switches_.end() ? CefString() : CefString(it->second);
  }
  void GetSwitches(SwitchMap& switches) override {
    switches.clear();
    for (const auto& [k, v] : switches_)
      switches.emplace(k, v);
  }
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    const std::u16string key = SwitchKey(name.ToString16());
    if (key.empty())
      return;
    // A repeated switch keeps its first position but takes the latest value, even an empty one.
    // Each key must stand in order_ exactly once, since GetArgv writes one item per entry.
    if (!switches_.contains(key))
      order_.push_back(key);
    switches_[key] = value.ToString16();
  }
  bool HasArguments() override { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) override {
    arguments.assign(arguments_.begin(), arguments_.end());
  }
  void AppendArgument(const CefString& argument) override {
    arguments_.push_back(argument.ToString16());
  }
  void GetArgv(std::vector<CefString>& argv) override {
    argv.clear();
    argv.push_back(CefString(std::u16string_view(program_)));
    for (const auto& key : order_) {
      const auto& value = switches_[key];
      std::u16string item(u"--");
      item.append(key);
      if (!value.empty()) {
        item.push_back(u'=');
        item.append(value);
      }
      argv.push_back(CefString(std::u16string_view(item)));
    }
    // The separator keeps arguments that begin with a dash from being read as switches when the
    // list is parsed again.
    if (!arguments_.empty())
      argv.push_back(CefString(u"--"));
    for (const auto& a : arguments_)
      argv.push_back(CefString(std::u16string_view(a)));
  }

 private:
  void InitFromTokens(const std::vector<std::u16string>& tokens) {
    Reset();
    if (tokens.empty())
      return;
    program_ = tokens[0];
    bool switches_done = false;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const std::u16string& t = tokens[i];
      // A lone "-" is too short for a switch and counts as an argument.
      if (switches_done || t.size() < 2 || t[0] != u'-') {
        arguments_.push_back(t);
        continue;
      }
      if (t == u"--") {
        switches_done = true;
        continue;
      }
      // Only the first equals sign splits: "--a=b=c" gives switch "a" with value "b=c".
      const auto eq = t.find(u'=');
      if (eq == std::u16string::npos) {
        AppendSwitchWithValue(t, CefString());
      } else {
        AppendSwitchWithValue(t.substr(0, eq), t.substr(eq + 1));
      }
    }
  }

  std::u16string program_;
  std::map<std::u16string, std::u16string> switches_;
  std::vector<std::u16string> order_;  // switch names in the order first given
  std::vector<std::u16string> arguments_;

  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CommandLineImpl();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  static std::once_flag once;
  static CefCommandLine* global = nullptr;  // lives for the process, like the engine's own
  std::call_once(once, [] {
    gchar* contents = nullptr;
    gsize length = 0;
    std::string raw;
    if (g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) {
      // The length is needed because the content holds a NUL after each argument; a plain C-string
      // copy would stop after the program name.
      raw.assign(contents, length);
    }
    g_free(contents);
    std::vector<std::string> parts;
    std::string current;
    for (char c : raw) {
      if (c == '\0') {
        parts.push_back(std::move(current));
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    // These pointers borrow from parts, which must stay unchanged until InitFromArgv has made its
    // own strings. If the read failed, the list is empty and so is the resulting command line.
    std::vector<const char*> argv;
    for (const auto& p : parts)
      argv.push_back(p.c_str());
    global = new CommandLineImpl();
    // This extra reference is never released. Without it, the first caller to drop its pointer
    // would delete the shared object.
    global->AddRef();
    global->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  });
  return global;
}
