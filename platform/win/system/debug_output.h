// Debugger output: OutputDebugStringA / OutputDebugStringW. When the environment variable
// KELVO_DEBUG is set, each call writes its text as one line to stderr (line breaks inside the text
// become spaces, so one call is always one line); otherwise nothing is written. Thread-safe: each
// line is a single write.
#pragma once

#include "platform/win/win_types.h"

// Whether debugger output is written at all, so that callers can skip composing lines nobody sees.
bool DebugOutputEnabled();

// Narrow text in the ANSI code page.
void OutputDebugStringA(const char* text);
void OutputDebugStringW(const WCHAR* text);
