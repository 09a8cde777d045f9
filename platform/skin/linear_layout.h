// The shared arithmetic of the vertical and horizontal layouts (library-internal).
#pragma once

#include <vector>

#include "platform/skin/control_ui.h"

namespace skin_layout {

// Lays out the visible, non-floating controls along one axis inside inner, starting scroll
// pixels before its start. Returns the length the controls need along the axis.
int LayoutLinear(const std::vector<CControlUI*>& controls,
                 RECT inner,
                 int child_padding,
                 bool vertical,
                 int scroll);

}  // namespace skin_layout
