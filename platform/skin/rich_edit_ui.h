// CRichEditUI: the single-line text edit of the skin's forms. In a window it hosts a native text
// entry (a GTK entry with input-method support, from the Windows-API layer) over its rectangle,
// so typing, selection, the clipboard and Chinese input work as the desktop does them; its text
// is the entry's text. Without a window (before attachment, or in headless tests) the text is
// kept in the control. Password mode hides the characters. Typing sends "textchanged".
#pragma once

#include "platform/skin/label_ui.h"

class CRichEditUI : public CLabelUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;

  LPCTSTR GetClass() const override { return u"RichEditUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  CDuiString GetText() const override;
  void SetText(LPCTSTR pstrText) override;
  bool IsPasswordMode() const { return password_; }
  void SetPasswordMode(bool bPassword);
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool bReadOnly);
  int GetLimitText() const { return max_chars_; }
  void SetLimitText(int iChars);
  // The native entry, or null when the control is not in a window.
  HWND GetHostWindow() const { return host_; }

  void DoInit() override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(cairo_t* cr) override;

  // From the paint manager: the entry's text changed.
  void OnHostTextChanged();

 private:
  void PlaceHost();

  HWND host_ = nullptr;
  bool password_ = false;
  bool read_only_ = false;
  int max_chars_ = 0;
  bool want_tab_ = false;
  bool want_return_ = false;
};
