// CTabLayoutUI: pages on top of each other; only the selected page is visible. The first page
// added becomes the selection; later pages start hidden. Selecting sends "tabselect". The
// selection stays with its page when pages are inserted, moved or removed; removing the selected
// page shows the page before it (or the new first page).
#pragma once

#include "platform/skin/container_ui.h"

class CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return u"TabLayoutUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  bool SetItemIndex(CControlUI* pControl, int iNewIndex) override;
  void RemoveAll() override;
  int GetCurSel() const { return cur_sel_; }
  // False for an index out of range; selecting the current page changes nothing.
  virtual bool SelectItem(int iIndex);
  virtual bool SelectItem(CControlUI* pControl);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  int cur_sel_ = -1;
  int initial_sel_ = 0;
};
