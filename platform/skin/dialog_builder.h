// CDialogBuilder: builds a control tree from an XML layout. The layout's <Window> element gives
// the paint manager its window values (size, caption, sizebox, mininfo, roundcorner, hasshadow,
// bktrans, shadow image...), <Font> and <Default> elements its fonts and default styles, and the
// first control element below it becomes the tree's root. Stock tags build stock controls; any
// other tag is offered to the callback, and an element nobody answers is skipped with its
// children. A malformed or missing layout gives null.
#pragma once

#include "platform/skin/control_ui.h"

class CDialogBuilder {
 public:
  CDialogBuilder() = default;

  // xml: a file name looked up through the paint manager's resources, or the layout text itself
  // when it starts with '<'. type is accepted for the usual call form and not used. The returned
  // tree is the caller's (normally handed to AttachDialog); with pParent it is added there too.
  CControlUI* Create(LPCTSTR xml,
                     LPCTSTR type = nullptr,
                     IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);

  // A stock control for a layout tag ("VerticalLayout", "Button", ...), or null.
  static CControlUI* CreateStockControl(LPCTSTR pstrClass);
};
