// Opening an address outside the client, in the user's browser.
#pragma once

#include <string_view>

#include "platform/engine/cef_string.h"
#include "platform/win/desktop/shell.h"

using ShellOpenFunction = HINSTANCE (*)(HWND hwnd,
                                        const WCHAR* operation,
                                        const WCHAR* file,
                                        const WCHAR* parameters,
                                        const WCHAR* directory,
                                        INT show);

// Only an http or https address that is one whole argument (kelvo::page::IsWebAddressToOpen) is
// handed on:
// first to the shell's "open"; when the shell cannot open it, to "iexplore.exe" (the fallback
// browser) with the address as its parameters. Anything else is dropped. The outcome is not
// reported.
void OpenExternally(const CefString& url, ShellOpenFunction shell = ShellExecuteW);

// True when `url` is an http or https address on `host` ("host" or "host:port"; without a port,
// the scheme's default): host and port exactly, the host in any letter case. An address that only
// mentions the host elsewhere (path, query, user name) is not on it.
bool IsUrlOnHost(const CefString& url, std::string_view host);

// IsUrlOnHost with the build setting ExternalBrowserHost: popups there go to the system browser.
bool IsExternalBrowserUrl(const CefString& url);
