// The narrow ("ANSI") code page and conversions between narrow and UTF-16 text, with the
// behaviour of MultiByteToWideChar / WideCharToMultiByte. Thread-safe.
//
// The ANSI code page is UTF-8 on this platform; SetAnsiCodePage switches it process-wide (for
// example to 936, GBK) so that code meant for other code pages can be exercised. Invalid input
// never fails a conversion: undecodable bytes become U+FFFD, characters a narrow code page cannot
// hold become its default character '?', unpaired surrogates become U+FFFD in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/win_types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// The current ANSI code page (65001 unless switched).
UINT GetACP();

// Makes `code_page` the ANSI code page. Known pages: 65001, 936, 950, 932, 949, 1252. False (and
// nothing changes) for any other.
bool SetAnsiCodePage(UINT code_page);

// Windows semantics: a length of -1 means a NUL-terminated input whose NUL is converted too; an
// output size of 0 asks for the needed size in characters. Returns the number of characters
// written (or needed), 0 on a bad argument or when the output is too small.
int MultiByteToWideChar(UINT code_page,
                        DWORD flags,
                        const char* input,
                        int input_length,
                        WCHAR* output,
                        int output_size);
// `default_char` null means '?'; `used_default_char`, when given, tells whether it was used.
int WideCharToMultiByte(UINT code_page,
                        DWORD flags,
                        const WCHAR* input,
                        int input_length,
                        char* output,
                        int output_size,
                        const char* default_char,
                        BOOL* used_default_char);

// String forms of the two conversions.
std::u16string MultiByteToWide(UINT code_page, std::string_view input);
std::string WideToMultiByte(UINT code_page,
                            std::u16string_view input,
                            bool* used_default_char = nullptr);
