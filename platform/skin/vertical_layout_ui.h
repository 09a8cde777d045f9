// CVerticalLayoutUI: children stacked top to bottom. Fixed heights are kept; the children without
// one share what is left equally (within their minimum and maximum); widths fill the inner width
// unless fixed. Padding adds space around each child; childpadding between them.
#pragma once

#include "platform/skin/container_ui.h"

class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return u"VerticalLayoutUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};
