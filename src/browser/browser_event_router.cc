#include "src/browser/browser_event_router.h"

#include <algorithm>

#include "platform/skin/tab_layout_ui.h"
#include "src/browser/window_messages.h"
#include "src/browser/zurerudavu_ui.h"

CBrowserEventRouter& CBrowserEventRouter::Get() {
  static CBrowserEventRouter router;
  return router;
}

void CBrowserEventRouter::SetCurrentTabSet(CTabSetTarget* set) {
  if (set == nullptr)
    return;
  // Erasing first keeps one entry per set: with A, B open, making A current gives B, A.
  std::erase(sets_, set);
  sets_.push_back(set);
}

void CBrowserEventRouter::RemoveTabSet(CTabSetTarget* set) {
  std::erase(sets_, set);
}

void CBrowserEventRouter::PostToCurrent(UINT message, WPARAM wparam, LPARAM lparam) {
  CTabSetTarget* current = CurrentTabSet();
  const HWND target = current != nullptr ? current->GetOwnerWindow() : nullptr;
  if (target == nullptr || !PostMessageW(target, message, wparam, lparam))
    FreeMessagePayload(message, lparam);
}

void CBrowserEventRouter::ForwardTabEvent(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TAB_LOADEND:
    case WM_TAB_DOWNLOAD:
      PostToCurrent(message, wparam, 0);
      break;
    case WM_TAB_FULLSCREEN:
      PostToCurrent(message, wparam, lparam);
      break;
    case WM_TAB_POPUP:
    case WM_TAB_TITLE:
      // The text travels on with the message.
      PostToCurrent(message, wparam, lparam);
      break;
    case WM_TAB_CREATED: {
      CTabSetTarget* current = CurrentTabSet();
      PostToCurrent(message, wparam,
                    static_cast<LPARAM>(current != nullptr ? current->GetCurrentAccountId() : -1));
      break;
    }
    case WM_TAB_CLOSED:
      RemoveClosedPage(static_cast<int>(wparam));
      break;
    default:
      // Addresses are of no use to the game windows; load starts, closings and crashes are
      // handled (or not) by the tab itself.
      FreeMessagePayload(message, lparam);
      break;
  }
}

void CBrowserEventRouter::RemoveClosedPage(int browser_id) {
  CTabSetTarget* current = CurrentTabSet();
  CTabLayoutUI* pages = current != nullptr ? current->GetTabPages() : nullptr;
  if (pages == nullptr || browser_id == 0)
    return;
  for (int i = 0; i < pages->GetCount(); ++i) {
    auto* page = dynamic_cast<CZURErudavuUI*>(pages->GetItemAt(i));
    // Pages of other types fail the cast and are skipped.
    if (page != nullptr && page->GetBrowserId() == browser_id) {
      pages->RemoveAt(i);
      // Leaves at once, since the removal shifts the later indexes and the count.
      return;
    }
  }
}
