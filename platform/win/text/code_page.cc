/*
 * Converts between narrow code pages and UTF-16 for both the Windows-style functions and the
 * string forms. Resolve replaces CP_ACP by the current ANSI page, then Decode or Encode does the
 * work: UTF-8 goes through the project's own codec, other known pages through iconv with UTF-8 as
 * the step between. Nullopt from these two means an unsupported page, which the Windows-style
 * functions report as 0 and the string forms as an empty string. The ANSI page is the only shared
 * state, and it is atomic.
 */
#include "platform/win/text/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/win/text/utf_codec.h"

namespace {

std::atomic<UINT> g_ansi_code_page{CP_UTF8};

using kelvo::win::AppendUtf16;
using kelvo::win::AppendUtf8;
constexpr char32_t kReplacement = kelvo::win::kReplacementCharacter;

// Null marks an unsupported page. UTF-8 is not listed because callers handle it before they ask
// for a name.
const char* IconvName(UINT code_page) {
  switch (code_page) {
    case 936:
      return "GBK";
    case 950:
      return "BIG5";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 1252:
      return "CP1252";
    default:
      return nullptr;
  }
}

// SetAnsiCodePage refuses CP_ACP itself, so the stored page is always a concrete one and a single
// replacement is enough.
UINT Resolve(UINT code_page) {
  return code_page == CP_ACP ? g_ansi_code_page.load() : code_page;
}

// Owns one iconv descriptor. It carries conversion state, so each Decode or Encode call opens its
// own instead of sharing one between threads. Check valid() before converting.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) {
      iconv_close(cd_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool valid() const {
    return cd_ != reinterpret_cast<iconv_t>(-1);
  }  // NOLINT(performance-no-int-to-ptr)

  // Converts `input` whole; false when it cannot be converted whole.
  bool Convert(std::string_view input, std::string& out) {
    // Returns the descriptor to its initial state, since an earlier failed conversion may have
    // left it midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Room for four output bytes per input byte plus some slack: 3 bytes of input get 28.
    std::string buffer(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());  // iconv's interface is not const-correct.
    std::size_t in_left = input.size();
    char* dst = buffer.data();
    std::size_t out_left = buffer.size();
    // The second call has no input; it writes out what the converter still holds back. Output
    // reaches `out` only after both succeed, so a failure adds nothing.
    if (iconv(cd_, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &dst, &out_left) == static_cast<std::size_t>(-1)) {
      return false;
    }
    out.append(buffer.data(), buffer.size() - out_left);
    return true;
  }

  // Converts the longest valid prefix; returns how many input bytes were used (0 for none).
  std::size_t ConvertPrefix(std::string_view input, std::string& out) {
    // One character at most: the pages we know have characters of up to four bytes.
    for (std::size_t take = 1; take <= std::min<std::size_t>(4, input.size()); ++take) {
      char buffer[16];
      char* in = const_cast<char*>(input.data());  // iconv's interface is not const-correct.
      std::size_t in_left = take;
      char* dst = buffer;
      std::size_t out_left = sizeof(buffer);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd_, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1) &&
          in_left == 0) {
        out.append(buffer, sizeof(buffer) - out_left);
        return take;
      }
      // EINVAL means the bytes so far are the start of a longer character, so one more is tried.
      // In GBK, D6 alone gives EINVAL and D6 D0 gives U+4E2D, with 2 returned. Another error means
      // that more bytes would not help.
      if (errno != EINVAL) {
        return 0;
      }
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

std::optional<std::u16string> Decode(UINT code_page, std::string_view input) {
  std::u16string out;
  out.reserve(input.size());
  if (code_page == CP_UTF8) {
    // DecodeUtf8At moves pos forward by at least one byte even on failure, so the loop ends.
    for (std::size_t pos = 0; pos < input.size();) {
      AppendUtf16(out, kelvo::win::DecodeUtf8At(input, pos).value_or(kReplacement));
    }
    return out;
  }
  const char* name = IconvName(code_page);
  if (name == nullptr) {
    return std::nullopt;
  }
  Iconv to_utf8("UTF-8", name);
  if (!to_utf8.valid()) {
    return std::nullopt;
  }
  std::string utf8;
  if (!to_utf8.Convert(input, utf8)) {
    // Undecodable bytes: go character by character, each bad byte becoming U+FFFD.
    utf8.clear();
    for (std::size_t pos = 0; pos < input.size();) {
      std::size_t used = to_utf8.ConvertPrefix(input.substr(pos), utf8);
      if (used == 0) {
        AppendUtf8(utf8, kReplacement);
        // Skips just the one bad byte, so a valid character right after it is still found.
        used = 1;
      }
      pos += used;
    }
  }
  for (std::size_t pos = 0; pos < utf8.size();) {
    AppendUtf16(out, kelvo::win::DecodeUtf8At(utf8, pos).value_or(kReplacement));
  }
  return out;
}

// Sets *used_default to true but never to false, so the caller must initialise it. The UTF-8
// branch needs no default character and leaves the flag alone.
std::optional<std::string> Encode(UINT code_page,
                                  std::u16string_view input,
                                  char default_char,
                                  bool* used_default) {
  std::string out;
  out.reserve(input.size() * 2);
  if (code_page == CP_UTF8) {
    for (std::size_t pos = 0; pos < input.size();) {
      AppendUtf8(out, kelvo::win::DecodeUtf16At(input, pos).value_or(kReplacement));
    }
    return out;
  }
  const char* name = IconvName(code_page);
  if (name == nullptr) {
    return std::nullopt;
  }
  Iconv from_utf8(name, "UTF-8");
  if (!from_utf8.valid()) {
    return std::nullopt;
  }
  std::string utf8;
  for (std::size_t pos = 0; pos < input.size();) {
    const char32_t cp = kelvo::win::DecodeUtf16At(input, pos).value_or(kReplacement);
    // ASCII is copied as it is, without going through iconv.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    utf8.clear();
    AppendUtf8(utf8, cp);
    // An unpaired surrogate has become U+FFFD by now and is treated like a character the page
    // lacks. A surrogate pair counts as one character: in page 1252, 'a' followed by U+1F600 gives
    // "a?".
    if (cp == kReplacement || !from_utf8.Convert(utf8, out)) {
      out.push_back(default_char);
      if (used_default != nullptr) {
        *used_default = true;
      }
    }
  }
  return out;
}

// With a negative length the view ends before the NUL, so the callers append the NUL to the result
// themselves.
std::string_view InputView(const char* input, int length) {
  return length < 0 ? std::string_view(input)
                    : std::string_view(input, static_cast<std::size_t>(length));
}

std::u16string_view InputView(const WCHAR* input, int length) {
  return length < 0 ? std::u16string_view(input)
                    : std::u16string_view(input, static_cast<std::size_t>(length));
}

}  // namespace

UINT GetACP() {
  return g_ansi_code_page.load();
}

bool SetAnsiCodePage(UINT code_page) {
  if (code_page != CP_UTF8 && IconvName(code_page) == nullptr) {
    return false;
  }
  g_ansi_code_page.store(code_page);
  return true;
}

int MultiByteToWideChar(UINT code_page,
                        DWORD /*flags*/,
                        const char* input,
                        int input_length,
                        WCHAR* output,
                        int output_size) {
  if (input == nullptr || input_length == 0 || output_size < 0 ||
      (output == nullptr && output_size != 0)) {
    return 0;
  }
  std::optional<std::u16string> wide = Decode(Resolve(code_page), InputView(input, input_length));
  if (!wide) {
    return 0;
  }
  if (input_length < 0) {
    wide->push_back(u'\0');
  }
  const auto needed = static_cast<int>(wide->size());
  // A size query runs the whole conversion and writes nothing: "ab" with length -1 needs 3, with
  // length 2 it needs 2.
  if (output_size == 0) {
    return needed;
  }
  // Tested before the copy, so a buffer that is too small stays untouched.
  if (needed > output_size) {
    return 0;
  }
  std::copy(wide->begin(), wide->end(), output);
  return needed;
}

int WideCharToMultiByte(UINT code_page,
                        DWORD /*flags*/,
                        const WCHAR* input,
                        int input_length,
                        char* output,
                        int output_size,
                        const char* default_char,
                        BOOL* used_default_char) {
  if (input == nullptr || input_length == 0 || output_size < 0 ||
      (output == nullptr && output_size != 0)) {
    return 0;
  }
  bool used = false;
  std::optional<std::string> narrow = Encode(Resolve(code_page), InputView(input, input_length),
                                             default_char != nullptr ? *default_char : '?', &used);
  if (!narrow) {
    return 0;
  }
  // Written for size queries and buffers that are too small as well, but not after a bad argument
  // or an unsupported page.
  if (used_default_char != nullptr) {
    *used_default_char = used ? TRUE : FALSE;
  }
  if (input_length < 0) {
    narrow->push_back('\0');
  }
  const auto needed = static_cast<int>(narrow->size());
  if (output_size == 0) {
    return needed;
  }
  if (needed > output_size) {
    return 0;
  }
  std::memcpy(output, narrow->data(), narrow->size());
  return needed;
}

// The result has no added NUL. An unsupported page gives an empty string, just as empty input
// does.
std::u16string MultiByteToWide(UINT code_page, std::string_view input) {
  return Decode(Resolve(code_page), input).value_or(std::u16string());
}

std::string WideToMultiByte(UINT code_page, std::u16string_view input, bool* used_default_char) {
  bool used = false;
  std::string out = Encode(Resolve(code_page), input, '?', &used).value_or(std::string());
  if (used_default_char != nullptr) {
    *used_default_char = used;
  }
  return out;
}
