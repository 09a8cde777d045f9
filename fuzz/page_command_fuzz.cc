// A page command as the browser process reads it: the message name, then entry 0's members. The
// input is lines: the first is the name; each further line "key=value" becomes a text member, and
// "key?" a boolean member (true) - so the members a command reads get every kind of text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/engine/cef_process_message.h"
#include "src/browser/hotkey_binding.h"
#include "src/browser/page_command_dispatcher.h"
#include "src/browser/update_command.h"
#include "src/renderer/page_trust.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\n');
  const std::string name(input.substr(0, cut));
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(CefString(name));
  CefRefPtr<CefDictionaryValue> argument = CefDictionaryValue::Create();
  while (cut != std::string_view::npos) {
    input.remove_prefix(cut + 1);
    cut = input.find('\n');
    const std::string_view line = input.substr(0, cut);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos)
      argument->SetString(CefString(std::string(line.substr(0, eq))),
                          CefString(std::string(line.substr(eq + 1))));
    else if (!line.empty() && line.back() == '?')
      argument->SetBool(CefString(std::string(line.substr(0, line.size() - 1))), true);
  }
  message->GetArgumentList()->SetDictionary(0, argument);

  const std::u16string_view command =
      kelvo::page::MatchPageCommand(message->GetName().ToString16());
  if (!command.empty() && command.size() != message->GetName().ToString16().size())
    std::abort();
  kelvo::page::IsTrustedUrl(name);
  kelvo::hotkey::ParseBinding(kelvo::page::PageCommandText(*message, u"key"));
  const std::string url = kelvo::page::PageCommandText(*message, u"url");
  if (const auto file = kelvo::update::InstallerFileName(url)) {
    if (file->empty() || *file == "." || *file == ".." ||
        file->find_first_of("/\\") != std::string::npos) {
      std::abort();  // the download must stay in its folder
    }
  }
  kelvo::update::InstallerPath("/tmp/kelvo-fuzz", url);
  kelvo::page::PageCommandText(*message, u"account");
  kelvo::page::PageCommandText(*message, u"password");
  kelvo::page::PageCommandFlag(*message, u"auto_login");
  return 0;
}
