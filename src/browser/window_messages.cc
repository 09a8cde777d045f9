#include "src/browser/window_messages.h"

#include <atomic>
#include <mutex>

#include "platform/win/windows/dropped_messages.h"

namespace {

std::atomic<long> g_pending_texts{0};

void FreeDroppedText(const MSG& msg) {
  FreeMessagePayload(msg.message, msg.lParam);
}

}  // namespace

bool PostTextMessage(HWND window, UINT message, WPARAM wparam, const CefString& text) {
  // A null window would make it a thread message, which no window ever takes the text from.
  if (window == nullptr)
    return false;
  InstallDroppedTextReclaimer();
  auto copy = std::make_unique<CefString>(text);
  // Counted before the post: the receiver may take it on another thread at once.
  g_pending_texts.fetch_add(1);
  if (!PostMessageW(window, message, wparam, reinterpret_cast<LPARAM>(copy.get()))) {
    g_pending_texts.fetch_sub(1);
    return false;  // nobody will see the message: the copy goes with `copy`
  }
  static_cast<void>(copy.release());  // the receiver owns it now
  return true;
}

std::unique_ptr<CefString> TakeMessageText(LPARAM lparam) {
  if (lparam != 0)
    g_pending_texts.fetch_sub(1);
  return std::unique_ptr<CefString>(reinterpret_cast<CefString*>(lparam));
}

void FreeMessagePayload(UINT message, LPARAM lparam) {
  if (CarriesText(message))
    TakeMessageText(lparam);
}

long PendingMessageTexts() {
  return g_pending_texts.load();
}

void InstallDroppedTextReclaimer() {
  static std::once_flag once;
  std::call_once(once, [] { SetDroppedMessageHandler(FreeDroppedText); });
}
