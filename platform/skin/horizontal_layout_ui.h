// CHorizontalLayoutUI: children side by side, left to right, with the same sharing rules as the
// vertical layout along the horizontal axis.
#pragma once

#include "platform/skin/container_ui.h"

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return u"HorizontalLayoutUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};
