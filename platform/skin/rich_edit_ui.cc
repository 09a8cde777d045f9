/*
 * Edits one line of text, either in the control alone, where text_ is the text, or through a
 * native window in host_. Setters record a value in a member and pass it on if the window exists;
 * DoInit hands the recorded values to the window when it creates it. Changes of position,
 * visibility or enabled state go through PlaceHost. Text typed in the window comes back through
 * OnHostTextChanged, which refreshes text_ before notifying.
 */
#include "platform/skin/rich_edit_ui.h"

#include <algorithm>
#include <vector>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/display/edit_host_gtk.h"

namespace {

constexpr char16_t kPasswordChar = u'\u25CF';

}  // namespace

CRichEditUI::CRichEditUI() = default;

CRichEditUI::~CRichEditUI() {
  if (host_ != nullptr) {
    // The manager drops the handle before the window is destroyed, so it is not left with a dead
    // one. The window may already be gone, hence the IsWindow test.
    if (manager_ != nullptr)
      manager_->UnregisterEdit(host_);
    if (IsWindow(host_))
      DestroyWindow(host_);
  }
}

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_RICHEDIT || CDuiString(pstrName) == DUI_CTR_EDIT) {
    return this;
  }
  return CLabelUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const {
  // A disabled edit reports no flags, so it is no tab stop.
  return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0;
}

CDuiString CRichEditUI::GetText() const {
  // If the window has been destroyed, the last text copied to text_ still answers.
  if (host_ == nullptr || !IsWindow(host_))
    return text_;
  const int length = GetWindowTextLengthW(host_);
  // One unit more than the length, for the terminator: five characters need a buffer of six. The
  // count returned in copied leaves the terminator out.
  std::vector<WCHAR> buffer(static_cast<size_t>(std::max(length, 0)) + 1, 0);
  const int copied = GetWindowTextW(host_, buffer.data(), static_cast<int>(buffer.size()));
  return CDuiString(buffer.data(), std::max(copied, 0));
}

void CRichEditUI::SetText(LPCTSTR pstrText) {
  CDuiString text(pstrText);
  // A limit of 0 means unlimited. With a limit of 4, "abcdef" is stored and shown as "abcd".
  if (max_chars_ > 0 && text.GetLength() > max_chars_)
    text = text.Left(max_chars_);
  text_ = text;
  if (host_ != nullptr && IsWindow(host_))
    SetWindowTextW(host_, text_);
  Invalidate();
}

void CRichEditUI::SetPasswordMode(bool bPassword) {
  password_ = bPassword;
  if (host_ != nullptr)
    SetEditPassword(host_, bPassword);
  Invalidate();
}

void CRichEditUI::SetReadOnly(bool bReadOnly) {
  read_only_ = bReadOnly;
  // An entry made earlier takes the change too, not only one made after it.
  if (host_ != nullptr)
    SetEditReadOnly(host_, bReadOnly);
  Invalidate();
}

void CRichEditUI::SetLimitText(int iChars) {
  // Negative limits become 0. Text already stored is not shortened here.
  max_chars_ = std::max(iChars, 0);
  if (host_ != nullptr)
    SetEditLimit(host_, max_chars_);
}

void CRichEditUI::DoInit() {
  // Without a paint window the edit stays control-only, and a later call can still create the
  // entry. Once host_ is set, further calls do nothing.
  if (manager_ == nullptr || manager_->GetPaintWindow() == nullptr || host_ != nullptr)
    return;
  DWORD style = WS_CHILD | ES_AUTOHSCROLL | ES_LEFT;
  if (password_)
    style |= ES_PASSWORD;
  if (read_only_)
    style |= ES_READONLY;
  // The window starts as a hidden 1 by 1 child; PlaceHost below gives it its real bounds and shows
  // it.
  host_ = CreateEditWindow(manager_->GetPaintWindow(), 0, style, 0, 0, 1, 1);
  if (host_ == nullptr)
    return;  // stays a control-only edit
  SetEditPassword(host_, password_);
  if (max_chars_ > 0)
    SetEditLimit(host_, max_chars_);
  manager_->RegisterEdit(host_, this);
  SetWindowTextW(host_, text_);
  PlaceHost();
}

void CRichEditUI::PlaceHost() {
  if (host_ == nullptr || manager_ == nullptr)
    return;
  // The control's rectangle is in window pixels already; the text padding is a layout value.
  const RECT pad = Scaled(text_padding_);
  const int x = static_cast<int>(rc_item_.left + pad.left);
  const int y = static_cast<int>(rc_item_.top + pad.top);
  // With left 100, right 300 and 4 pixels of padding on each side, x is 104 and the width 300 - 4
  // - 104 = 192. Padding wider than the control would give a negative size, so 1 is the floor.
  const int w = std::max(static_cast<int>(rc_item_.right - pad.right) - x, 1);
  const int h = std::max(static_cast<int>(rc_item_.bottom - pad.bottom) - y, 1);
  MoveWindow(host_, x, y, w, h, TRUE);
  // A side of 1 means there is no useful room, so the entry is hidden. Showing it does not
  // activate it.
  ShowWindow(host_, IsVisible() && w > 1 && h > 1 ? SW_SHOWNOACTIVATE : SW_HIDE);
  EnableWindow(host_, IsEnabled() ? TRUE : FALSE);
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base class goes first here and in the setters below, because PlaceHost reads the
  // rectangle, visibility and enabled state back from the control.
  CLabelUI::SetPos(rc, bNeedInvalidate);
  PlaceHost();
}

void CRichEditUI::SetVisible(bool bVisible) {
  CLabelUI::SetVisible(bVisible);
  PlaceHost();
}

void CRichEditUI::SetInternVisible(bool bVisible) {
  CLabelUI::SetInternVisible(bVisible);
  PlaceHost();
}

void CRichEditUI::SetEnabled(bool bEnable) {
  CLabelUI::SetEnabled(bEnable);
  PlaceHost();
}

void CRichEditUI::DoEvent(TEventUI& event) {
  // Keyboard focus moves to the native window, so keystrokes reach it; the base class still sees
  // the event.
  if (event.Type == UIEVENT_SETFOCUS && host_ != nullptr)
    ::SetFocus(host_);
  CLabelUI::DoEvent(event);
}

void CRichEditUI::OnHostTextChanged() {
  // text_ is refreshed before the notification goes out, and it keeps the text should the window
  // go away later.
  if (host_ != nullptr)
    text_ = GetText();
  if (manager_ != nullptr)
    manager_->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // A string view must not be built from a null pointer, so null is read as an empty string.
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  if (name == u"password")
    SetPasswordMode(skin_attr::ParseBool(value));
  else if (name == u"readonly")
    SetReadOnly(skin_attr::ParseBool(value));
  else if (name == u"maxchar")
    SetLimitText(skin_attr::ParseInt(value));
  else if (name == u"wanttab")
    want_tab_ = skin_attr::ParseBool(value);
  else if (name == u"wantreturn")
    want_return_ = skin_attr::ParseBool(value);
  else if (name == u"transparent" || name == u"multiline" || name == u"rich" ||
           name == u"wantctrlreturn" || name == u"autovscroll" || name == u"autohscroll") {
    // One plain line: these rich-text switches have nothing to change.
  } else {
    // Other names go to the base class with the original pointers, null included.
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

void CRichEditUI::PaintText(cairo_t* cr) {
  // With a native entry the entry draws the text itself.
  if (host_ != nullptr)
    return;
  if (!password_) {
    CLabelUI::PaintText(cr);
    return;
  }
  // A text color of 0 counts as not set: the manager's default is used, or opaque black without a
  // manager.
  const DWORD color = text_color_ != 0
                          ? text_color_
                          : (manager_ != nullptr ? manager_->GetDefaultFontColor() : 0xFF000000);
  // Draws one mask character per unit of text length, so "abc" shows three and the text itself is
  // not passed to the drawing call.
  PaintTextWithColor(
      cr, CDuiString(std::u16string(static_cast<size_t>(text_.GetLength()), kPasswordChar)), color);
}
