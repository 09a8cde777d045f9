#include <algorithm>

#include "platform/win/text/code_page.h"
#include "src/data/data_directory.h"

namespace kelvo {

std::string Utf8ToAnsi(const std::string& text) {
  // Every record key from a page passes here: plain ASCII is already its own UTF-8 form, so the
  // round trip through UTF-16 is spared when UTF-8 is the narrow code page.
  if (GetACP() == CP_UTF8 && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    return text;
  }
  return WideToMultiByte(CP_ACP, MultiByteToWide(CP_UTF8, text));
}

std::string AnsiToUtf8(const std::string& text) {
  return WideToMultiByte(CP_UTF8, MultiByteToWide(CP_ACP, text));
}

std::u16string AnsiToWide(const std::string& text) {
  return MultiByteToWide(CP_ACP, text);
}

}  // namespace kelvo
