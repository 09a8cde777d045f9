// CDuiString: the skin library's string, UTF-16 like every window string, with the operations the
// windows and controls use. Conversions from and to UTF-8 are lenient: invalid sequences become
// U+FFFD, so text from layouts and files always converts to something harmless.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/win_types.h"

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const TCHAR* text, int length = -1);  // NOLINT(google-explicit-constructor)
  CDuiString(std::u16string text) : text_(std::move(text)) {}  // NOLINT
  CDuiString(TCHAR ch) : text_(1, ch) {}                       // NOLINT

  static CDuiString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;

  void Empty() { text_.clear(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  TCHAR GetAt(int index) const;
  const TCHAR* GetData() const { return text_.c_str(); }
  operator const TCHAR*() const { return text_.c_str(); }  // NOLINT(google-explicit-constructor)
  const std::u16string& str() const { return text_; }

  void Append(const TCHAR* text);
  void Assign(const TCHAR* text, int length = -1);
  CDuiString& operator=(const TCHAR* text);
  CDuiString& operator=(TCHAR ch);
  CDuiString& operator+=(const CDuiString& other);
  CDuiString& operator+=(const TCHAR* text);
  CDuiString& operator+=(TCHAR ch);
  friend CDuiString operator+(const CDuiString& a, const CDuiString& b);

  friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CDuiString& a, const TCHAR* b) { return a.Compare(b) == 0; }
  friend bool operator<(const CDuiString& a, const CDuiString& b) { return a.text_ < b.text_; }

  // <0, 0, >0 like wcscmp; the no-case form folds ASCII letters only. Null compares as "".
  int Compare(const TCHAR* text) const;
  int CompareNoCase(const TCHAR* text) const;

  void MakeUpper();
  void MakeLower();
  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;
  // Index of the first match at or after pos, or -1.
  int Find(TCHAR ch, int pos = 0) const;
  int Find(const TCHAR* text, int pos = 0) const;
  int ReverseFind(TCHAR ch) const;
  // Replaces every occurrence; returns how many were replaced.
  int Replace(const TCHAR* from, const TCHAR* to);

  // printf-style formatting for UTF-16 text: %s (const TCHAR*), %S (const char*, UTF-8), %d %i
  // %u %x %X (int / unsigned), %ld %lu (long), %c (TCHAR), %%; flags '-' '0' and a width. Any other
  // directive is copied as it stands. Returns the new length.
  int Format(const TCHAR* format, ...);
  int SmallFormat(const TCHAR* format, ...);

 private:
  std::u16string text_;
};

// Lenient conversions shared by the library.
std::u16string Utf8ToUtf16Lenient(std::string_view utf8);
std::string Utf16ToUtf8Lenient(std::u16string_view utf16);
// ASCII-only case-insensitive equality, as the layouts' names and attribute values compare.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
