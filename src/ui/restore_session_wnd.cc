/*
 * Puts the two counts into the offer's text and turns its button clicks into the modal result.
 */
#include "src/ui/restore_session_wnd.h"

#include <string>

void CRestoreSessionWnd::InitWindow() {
  if (CControlUI* text = paint_manager_.FindControl(u"restore_text")) {
    const std::string line = "上次退出时有 " + std::to_string(windows_) + " 个游戏窗口（共 " +
                             std::to_string(tabs_) + " 个标签）未关闭，是否全部恢复？";
    text->SetText(CDuiString::FromUtf8(line));
  }
}

void CRestoreSessionWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr)
    return;
  const CDuiString name = msg.pSender->GetName();
  // Clicks on other controls match neither branch and leave the offer open; ignoring and closing
  // both give 0.
  if (name.CompareNoCase(u"restore_btn") == 0)
    Close(1);
  else if (name.CompareNoCase(u"ignore_btn") == 0 || name.CompareNoCase(u"close_btn") == 0)
    Close(0);
}
