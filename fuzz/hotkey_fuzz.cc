// Hotkey binding text as a page sends it through "updatehotkey": the action name up to the first
// line feed, the binding text after it. Nothing is posted (there is no main window).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/browser/hotkey_binding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view name =
      cut == std::string_view::npos ? std::string_view() : input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);

  const auto binding = kelvo::hotkey::ParseBinding(text);
  if (binding && binding->modifiers > 7)
    std::abort();  // only ctrl, alt and shift exist
  const int id = kelvo::hotkey::ActionId(name);
  if (id < 0 || id > kelvo::hotkey::kLastId)
    std::abort();
  kelvo::hotkey::UpdateHotkey(name, text, nullptr);
  if (id == kelvo::hotkey::kBossKey && binding && kelvo::hotkey::BossKeyText() != text)
    std::abort();
  return 0;
}
