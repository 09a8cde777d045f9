/*
 * Implements CDuiString, a UTF-16 string, with the UTF-8 conversions, ASCII case folding and
 * printf-style formatting it needs. Pointer arguments pass through ViewOf, which turns null into
 * an empty view, so null acts as empty text in assigning, comparing and searching. Lengths and
 * positions count UTF-16 units, so a character above U+FFFF counts as two. Conversion never fails:
 * malformed input becomes U+FFFD. Format and SmallFormat share FormatV, which reads the arguments
 * and builds the whole result before the old text is replaced.
 */
#include "platform/skin/dui_string.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

TCHAR FoldAscii(TCHAR c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<TCHAR>(c + 32) : c;
}

std::u16string_view ViewOf(const TCHAR* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top bits
// 0x3D give D83D and low ten bits 0x200 give DE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Width is a minimum, so longer text is never cut. Left-aligned text is filled with spaces
// whatever pad says, since zeros after a number would change its value.
void AppendPadded(std::u16string& out,
                  std::u16string_view text,
                  int width,
                  bool left,
                  char16_t pad) {
  const int fill = width - static_cast<int>(text.size());
  if (!left && fill > 0)
    out.append(static_cast<size_t>(fill), pad);
  out.append(text);
  if (left && fill > 0)
    out.append(static_cast<size_t>(fill), u' ');
}

// Understands the flags - and 0, a width, one l, and the types s, S, c, d, i, u, x, X and %; there
// is no precision. %s takes UTF-16 and %S takes UTF-8. An unknown directive is copied as written
// and consumes no argument. The caller starts and ends args.
std::u16string FormatV(const TCHAR* format, va_list args) {
  std::u16string out;
  if (format == nullptr)
    return out;
  for (const TCHAR* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const TCHAR* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    bool left = false;
    char16_t pad = u' ';
    for (; *p == u'-' || *p == u'0'; ++p) {
      if (*p == u'-')
        left = true;
      else
        pad = u'0';
    }
    int width = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
      width = width * 10 + (*p - u'0');
    if (width > 4096)
      width = 4096;
    bool is_long = false;
    if (*p == u'l') {
      is_long = true;
      ++p;
    }
    std::string number;
    switch (*p) {
      case u's':
        AppendPadded(out, ViewOf(va_arg(args, const TCHAR*)), width, left, u' ');
        break;
      case u'S': {
        const char* utf8 = va_arg(args, const char*);
        AppendPadded(out, Utf8ToUtf16Lenient(utf8 == nullptr ? "" : utf8), width, left, u' ');
        break;
      }
      case u'c': {
        // A char16_t passed through an ellipsis is promoted to int, so it has to be read as int.
        const TCHAR ch = static_cast<TCHAR>(va_arg(args, int));
        AppendPadded(out, std::u16string_view(&ch, 1), width, left, u' ');
        break;
      }
      case u'd':
      case u'i':
        number = is_long ? std::to_string(va_arg(args, long)) : std::to_string(va_arg(args, int));
        break;
      case u'u':
        number = is_long ? std::to_string(va_arg(args, unsigned long))
                         : std::to_string(va_arg(args, unsigned));
        break;
      case u'x':
      case u'X': {
        const unsigned long v = is_long ? va_arg(args, unsigned long)
                                        : static_cast<unsigned long>(va_arg(args, unsigned));
        char buf[32];
        std::snprintf(buf, sizeof buf, *p == u'x' ? "%lx" : "%lX", v);
        number = buf;
        break;
      }
      default:
        // Unknown directive: keep it literally (and stop at the terminator).
        if (*p == 0) {
          // Returning here keeps the loop's ++p from stepping past the terminator.
          out.append(start, p);
          return out;
        }
        out.append(start, p + 1);
        continue;
    }
    if (!number.empty()) {
      std::u16string wide(number.begin(), number.end());
      // The sign goes out before the zeros: %05d with -42 writes the minus, then pads 42 to width
      // 4, giving -0042.
      if (pad == u'0' && !left && !wide.empty() && wide[0] == u'-') {
        out.push_back(u'-');
        wide.erase(0, 1);
        --width;
      }
      AppendPadded(out, wide, width, left, left ? u' ' : pad);
    }
  }
  return out;
}

}  // namespace

// Each rejected byte yields one U+FFFD and decoding resumes at the very next byte, so valid text
// after an error is kept. A cut-off sequence E2 82 therefore gives two replacements.
std::u16string Utf8ToUtf16Lenient(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    bool ok = i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((b & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects values written in more bytes than they need, such as E0 80 AF for 0x2F. Two-byte
    // forms need no test because lead bytes C0 and C1 are already refused.
    const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string Utf16ToUtf8Lenient(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // Reverses AppendCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
      // without its partner becomes U+FFFD instead.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  }
  return true;
}

CDuiString::CDuiString(const TCHAR* text, int length) {
  Assign(text, length);
}

CDuiString CDuiString::FromUtf8(std::string_view utf8) {
  return {Utf8ToUtf16Lenient(utf8)};
}

std::string CDuiString::ToUtf8() const {
  return Utf16ToUtf8Lenient(text_);
}

TCHAR CDuiString::GetAt(int index) const {
  return (index < 0 || index >= GetLength()) ? TCHAR{0} : text_[static_cast<size_t>(index)];
}

void CDuiString::Append(const TCHAR* text) {
  text_.append(ViewOf(text));
}

// A negative length, or one beyond the text, takes everything up to the terminator. The text must
// be null-terminated even when a length is given, because ViewOf measures it first.
void CDuiString::Assign(const TCHAR* text, int length) {
  const std::u16string_view view = ViewOf(text);
  if (length < 0 || static_cast<size_t>(length) > view.size()) {
    text_.assign(view);
  } else {
    text_.assign(view.substr(0, static_cast<size_t>(length)));
  }
}

CDuiString& CDuiString::operator=(const TCHAR* text) {
  Assign(text);
  return *this;
}

CDuiString& CDuiString::operator=(TCHAR ch) {
  text_.assign(1, ch);
  return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& other) {
  text_ += other.text_;
  return *this;
}

CDuiString& CDuiString::operator+=(const TCHAR* text) {
  Append(text);
  return *this;
}

CDuiString& CDuiString::operator+=(TCHAR ch) {
  text_.push_back(ch);
  return *this;
}

CDuiString operator+(const CDuiString& a, const CDuiString& b) {
  return {a.text_ + b.text_};
}

int CDuiString::Compare(const TCHAR* text) const {
  return std::u16string_view(text_).compare(ViewOf(text));
}

// Both sides are folded to lower case, so an underscore (0x5F) sorts before every letter. When one
// string is a prefix of the other, the shorter comes first.
int CDuiString::CompareNoCase(const TCHAR* text) const {
  const std::u16string_view other = ViewOf(text);
  const size_t n = std::min(text_.size(), other.size());
  for (size_t i = 0; i < n; ++i) {
    const TCHAR a = FoldAscii(text_[i]);
    const TCHAR b = FoldAscii(other[i]);
    if (a != b)
      return a < b ? -1 : 1;
  }
  if (text_.size() == other.size())
    return 0;
  return text_.size() < other.size() ? -1 : 1;
}

void CDuiString::MakeUpper() {
  for (auto& c : text_) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<TCHAR>(c - 32);
  }
}

void CDuiString::MakeLower() {
  for (auto& c : text_)
    c = FoldAscii(c);
}

CDuiString CDuiString::Left(int length) const {
  return Mid(0, length);
}

// A negative pos moves to 0 without shortening length, so Mid(-2, 3) gives the first three units.
// A negative length means the rest, hence Left(-1) returns the whole string while Right(-1)
// returns an empty one.
CDuiString CDuiString::Mid(int pos, int length) const {
  if (pos < 0)
    pos = 0;
  if (pos >= GetLength())
    return {};
  if (length < 0)
    return {text_.substr(static_cast<size_t>(pos))};
  return {text_.substr(static_cast<size_t>(pos), static_cast<size_t>(length))};
}

CDuiString CDuiString::Right(int length) const {
  if (length <= 0)
    return {};
  if (length >= GetLength())
    return *this;
  return Mid(GetLength() - length);
}

int CDuiString::Find(TCHAR ch, int pos) const {
  if (pos < 0 || pos > GetLength())
    return -1;
  const size_t at = text_.find(ch, static_cast<size_t>(pos));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

// A pos equal to the length is allowed; there only an empty text matches, and the result is pos.
int CDuiString::Find(const TCHAR* text, int pos) const {
  if (pos < 0 || pos > GetLength())
    return -1;
  const size_t at = text_.find(ViewOf(text), static_cast<size_t>(pos));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(TCHAR ch) const {
  const size_t at = text_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(const TCHAR* from, const TCHAR* to) {
  const std::u16string_view f = ViewOf(from);
  const std::u16string_view t = ViewOf(to);
  if (f.empty())
    return 0;
  int count = 0;
  size_t at = 0;
  // Searching resumes after the inserted text, so a replacement containing the pattern ends: a to
  // aa turns aba into aabaa and returns 2. Neither argument may point into this string, whose
  // buffer changes during the loop.
  while ((at = text_.find(f, at)) != std::u16string::npos) {
    text_.replace(at, f.size(), t);
    at += t.size();
    ++count;
  }
  return count;
}

int CDuiString::Format(const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // Arguments may point into this string's own text, because it is replaced only after formatting
  // is done.
  text_ = FormatV(format, args);
  va_end(args);
  return GetLength();
}

// Works exactly as Format does, with no smaller limit on the result.
int CDuiString::SmallFormat(const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  text_ = FormatV(format, args);
  va_end(args);
  return GetLength();
}
