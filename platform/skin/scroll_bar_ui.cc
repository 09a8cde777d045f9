/*
 * Turns a range, a position and the control's rectangle into two buttons, a track and a thumb, and
 * turns pointer input into scrolling. Layout computes the part rectangles; DoEvent hit-tests and
 * DoPaint draws those same rectangles, so Layout must run after a change to what they depend on.
 * DoEvent does not change pos_ itself: it asks the owner to scroll, and pos_ moves through
 * SetScrollPos or SetScrollRange.
 */
#include "platform/skin/scroll_bar_ui.h"

#include <algorithm>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/container_ui.h"
#include "platform/skin/paint_manager_ui.h"

namespace {

constexpr int kDefaultWidth = 16;
// In layout pixels; Layout scales it before use.
constexpr int kMinThumb = 10;

}  // namespace

CScrollBarUI::CScrollBarUI() {
  fixed_size_.cx = kDefaultWidth;
}

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_SCROLLBAR)
    return this;
  return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetScrollRange(int nRange) {
  range_ = std::max(nRange, 0);
  // Keeps pos_ within 0..range_: if the range shrinks from 100 to 40, a position of 70 becomes 40.
  // The owner is not told.
  pos_ = std::clamp(pos_, 0, range_);
  Layout();
}

void CScrollBarUI::SetScrollPos(int nPos) {
  const int clamped = std::clamp(nPos, 0, range_);
  // An unchanged position costs no layout and no repaint.
  if (clamped == pos_)
    return;
  pos_ = clamped;
  Layout();
  Invalidate();
}

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  Layout();
}

void CScrollBarUI::Layout() {
  const RECT& rc = rc_item_;
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // Buttons are as tall as the bar is wide, but at most half its height so they cannot overlap: a
  // bar 16 wide and 20 high gets two of 10.
  const int button = std::min(width, height / 2);
  // A hidden button keeps an empty rectangle at its end of the bar, so the track below needs no
  // special case.
  button1_ = show_button1_ ? RECT{rc.left, rc.top, rc.right, rc.top + button}
                           : RECT{rc.left, rc.top, rc.right, rc.top};
  button2_ = show_button2_ ? RECT{rc.left, rc.bottom - button, rc.right, rc.bottom}
                           : RECT{rc.left, rc.bottom, rc.right, rc.bottom};
  const int track = button2_.top - button1_.bottom;
  if (track <= 0) {
    // Without a track the thumb is empty, so it is neither hit nor painted.
    thumb_ = RECT{};
    return;
  }
  // The thumb shows the visible share of the content: track * page / (page + range).
  const int page = height;
  // A bar 20 wide and 200 high has a track of 160; with a range of 200 the thumb is 160 * 200 /
  // 400 = 80. The product is taken in 64 bits so it cannot overflow.
  int thumb =
      range_ > 0 ? static_cast<int>(static_cast<long long>(track) * page / (page + range_)) : track;
  // The lower bound is capped at the track because std::clamp needs low <= high: on a track of 6
  // the thumb is 6.
  thumb = std::clamp(thumb, std::min(Scaled(kMinThumb), track), track);
  const int travel = track - thumb;
  // Continuing the example, travel is 80 and position 50 gives 80 * 50 / 200 = 20 pixels below the
  // first button. A range of 0 would divide by zero, so it pins the thumb to the top.
  const int offset =
      range_ > 0 ? static_cast<int>(static_cast<long long>(travel) * pos_ / range_) : 0;
  thumb_ = RECT{rc.left, button1_.bottom + offset, rc.right, button1_.bottom + offset + thumb};
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  // Without an owner there is nothing to scroll, and events are dropped, not passed to the base
  // class.
  if (owner_ == nullptr)
    return;
  const POINT pt = event.ptMouse;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled())
        return;
      if (RectContains(button1_, pt)) {
        button1_state_ |= UISTATE_PUSHED;
        owner_->LineUp();
      } else if (RectContains(button2_, pt)) {
        button2_state_ |= UISTATE_PUSHED;
        owner_->LineDown();
      } else if (RectContains(thumb_, pt)) {
        // The thumb stays captured until the button is released. The pointer and position saved
        // here are the base for each later move.
        thumb_state_ |= UISTATE_CAPTURED | UISTATE_PUSHED;
        drag_start_ = pt;
        drag_start_pos_ = pos_;
      } else if (pt.y < thumb_.top) {
        owner_->PageUp();
      } else {
        owner_->PageDown();
      }
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      if ((thumb_state_ & UISTATE_CAPTURED) != 0) {
        // Here track means the thumb's free travel, not the full track. It is 0 when the thumb
        // fills the track, which the test below keeps out of the division.
        const int track = (button2_.top - button1_.bottom) - (thumb_.bottom - thumb_.top);
        if (track > 0) {
          // Inverse of the offset in Layout: with travel 80 and range 200, dragging 20 pixels
          // moves 20 * 200 / 80 = 50. Measuring from the start of the drag keeps rounding errors
          // from adding up.
          const long long moved = static_cast<long long>(pt.y - drag_start_.y) * range_ / track;
          owner_->SetScrollPos(SIZE{0, drag_start_pos_ + static_cast<int>(moved)});
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      // Every part is released, since the pointer may have left the one it pressed.
      button1_state_ &= ~UISTATE_PUSHED;
      button2_state_ &= ~UISTATE_PUSHED;
      thumb_state_ &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER:
      // Entering the bar anywhere makes the thumb hot.
      thumb_state_ |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      thumb_state_ &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      // The wheel event goes to the owner whole, so the owner decides how far to scroll.
      owner_->DoEvent(event);
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::PaintPart(cairo_t* cr, const RECT& rc, const StateImages& images, UINT state) {
  if (rc.right <= rc.left || rc.bottom <= rc.top)
    return;
  // Disabled wins over pushed, and pushed over hot. A state without an image falls through to the
  // next, so a pushed, hot part with no pushed image shows the hot one.
  const CDuiString* image = &images.normal;
  if (!IsEnabled() && !images.disabled.IsEmpty())
    image = &images.disabled;
  else if ((state & UISTATE_PUSHED) != 0 && !images.pushed.IsEmpty())
    image = &images.pushed;
  else if ((state & UISTATE_HOT) != 0 && !images.hot.IsEmpty())
    image = &images.hot;
  if (image->IsEmpty())
    return;
  // Draw the part as if it were the whole control, so dest and corner apply to the part.
  const RECT saved = rc_item_;
  rc_item_ = rc;
  DrawImage(cr, *image);
  // Layout and the parts painted next read rc_item_, so it must be put back before returning.
  rc_item_ = saved;
}

void CScrollBarUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  if (!IntersectRects(&rc_paint_, rcPaint, rc_item_))
    return;
  PaintBkColor(cr);
  PaintPart(cr, rc_item_, bk_images_, 0);
  if (show_button1_)
    PaintPart(cr, button1_, button1_images_, button1_state_);
  if (show_button2_)
    PaintPart(cr, button2_, button2_images_, button2_state_);
  // The rail spans the gap between the buttons, reaching the end where a button is hidden. The
  // thumb is painted after it, so it lies on top.
  PaintPart(cr, RECT{rc_item_.left, button1_.bottom, rc_item_.right, button2_.top}, rail_images_,
            0);
  PaintPart(cr, thumb_, thumb_images_, thumb_state_);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const CDuiString value(pstrValue);
  struct Slot {
    std::u16string_view prefix;
    StateImages* images;
  };
  const Slot slots[] = {{u"button1", &button1_images_},
                        {u"button2", &button2_images_},
                        {u"thumb", &thumb_images_},
                        {u"rail", &rail_images_},
                        {u"bk", &bk_images_}};
  for (const Slot& slot : slots) {
    if (!name.starts_with(slot.prefix))
      continue;
    // "thumbhotimage" splits into "thumb" and "hotimage". "bkcolor" also matches a prefix, but
    // "color" is no image state, so it leaves the loop and reaches the base class.
    const std::u16string_view state = name.substr(slot.prefix.size());
    if (state == u"normalimage")
      slot.images->normal = value;
    else if (state == u"hotimage")
      slot.images->hot = value;
    else if (state == u"pushedimage")
      slot.images->pushed = value;
    else if (state == u"disabledimage")
      slot.images->disabled = value;
    else
      break;
    Invalidate();
    return;
  }
  if (name == u"showbutton1") {
    show_button1_ = skin_attr::ParseBool(value.str());
  } else if (name == u"showbutton2") {
    show_button2_ = skin_attr::ParseBool(value.str());
  } else if (name == u"linesize") {
    line_size_ = std::clamp(skin_attr::ParseInt(value.str()), 1, skin_attr::kMaxLayoutValue);
  } else if (name == u"range") {
    SetScrollRange(skin_attr::ParseInt(value.str()));
  } else if (name == u"value") {
    // The value is clamped to the range in force now, so the range has to be set first: with the
    // initial range of 100, a value of 150 becomes 100.
    SetScrollPos(skin_attr::ParseInt(value.str()));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}
