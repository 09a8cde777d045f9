// How desktops name and picture this program where they list it for the user (the entries of
// start with the session, which the Run values become): the Linux stand-in for the description
// and icon in an executable's version resource. Unset, a listing falls back to its own name.
//
// Any thread; set once at start, before the first entry is written.
#pragma once

#include <string>

namespace kelvo::win {

struct ProgramIdentity {
  std::string display_name;  // UTF-8, e.g. the product's name in the user's language
  std::string icon_name;     // an icon theme name (the installed icon), or an absolute path
};

void SetProgramIdentity(ProgramIdentity identity);
ProgramIdentity GetProgramIdentity();

}  // namespace kelvo::win
