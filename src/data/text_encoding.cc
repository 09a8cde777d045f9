#include "platform/win/text/code_page.h"
#include "src/data/data_directory.h"

namespace kelvo {

std::string Utf8ToAnsi(const std::string& text) {
  return WideToMultiByte(CP_ACP, MultiByteToWide(CP_UTF8, text));
}

std::string AnsiToUtf8(const std::string& text) {
  return WideToMultiByte(CP_UTF8, MultiByteToWide(CP_ACP, text));
}

std::u16string AnsiToWide(const std::string& text) {
  return MultiByteToWide(CP_ACP, text);
}

}  // namespace kelvo
