// When the X server goes away (it ended, the session's display closed), nothing can be shown or
// closed any more: the process ends at once with exit code 0, the way a session that ends takes
// its programs with it. Its web processes end with it (their connection to it closes). Called once
// the display is open.
#pragma once

namespace kelvo::win {

void EndProcessWhenXServerGoes();

}  // namespace kelvo::win
