// Which addresses pages and the engine may hand to the user's web browser. Both processes answer
// with the same rule: the web process so that a page's "openDefaultBrowser" is told the truth at
// once, the browser process so that nothing else reaches the shell. A value function, any thread.
#pragma once

#include <string_view>

namespace kelvo::page {

// An http or https address (scheme in any letter case) with a host, as one whole argument: no NUL
// (which would cut it short on its way to the browser), no blank or other white space, no control
// character, no lone surrogate.
bool IsWebAddressToOpen(std::u16string_view url);

}  // namespace kelvo::page
