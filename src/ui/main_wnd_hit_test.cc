/*
 * Turns a screen point into a resize direction, testing the left and right edges first so that
 * corners win over plain top and bottom.
 */
#include "src/ui/main_wnd_hit_test.h"

namespace kelvo::ui {
namespace {

// Both ends count: for an edge at 100, 95 to 105 are near.
bool Near(int coordinate, int edge) {
  return edge - kMainWndBorderBand <= coordinate && coordinate <= edge + kMainWndBorderBand;
}

}  // namespace

LRESULT MainWndHitTest(const RECT& window, int x, int y) {
  const bool top = Near(y, window.top);
  const bool bottom = Near(y, window.bottom);
  if (Near(x, window.left))
    return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
  if (Near(x, window.right))
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  if (top)
    return HTTOP;
  if (bottom)
    return HTBOTTOM;
  return HTCLIENT;
}

}  // namespace kelvo::ui
