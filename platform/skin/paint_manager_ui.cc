/*
 * Holds one window's control tree and everything it paints with. A layout's window values, fonts
 * and default styles are stored first, AttachDialog then takes the root and registers the names,
 * and Render lays the tree out when needed before painting it. Controls are referenced by plain
 * pointer from the focus, name, group and notification tables, so ReapObjects has to clear a
 * subtree from them before it is freed. Removed controls live until the outermost CleanupScope
 * closes, which lets a handler remove the very control that called it. The resource package,
 * folder and instance are shared by the whole process behind one lock.
 */
#include "platform/skin/paint_manager_ui.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/resource_zip.h"
#include "platform/skin/rich_edit_ui.h"
#include "platform/skin/tool_tip_window.h"
#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"

namespace {

// The process-wide resources every window reads its layouts and images from.
struct Resources {
  // Guards the three fields below; users copy what they need while holding it and work on the
  // copy.
  std::mutex lock;
  HINSTANCE instance = nullptr;
  CDuiString path;
  // Shared, so a package that one thread is still reading survives being replaced or reset by
  // another.
  std::shared_ptr<CResourceZip> zip;
};

// The local static is built on first use, so it is ready even for code that runs during static
// initialisation.
Resources& SharedResources() {
  static Resources resources;
  return resources;
}

constexpr int kDefaultFontSize = 12;
constexpr size_t kMaxCachedTexts = 1024;

// FindControl callback; data points to the POINT being tested. A non-null return ends the walk
// with that control.
CControlUI* FindFromPoint(CControlUI* control, LPVOID data) {
  return RectContains(control->GetPos(), *static_cast<POINT*>(data)) ? control : nullptr;
}

CControlUI* FindFromName(CControlUI* control, LPVOID data) {
  return control->GetName() == static_cast<const TCHAR*>(data) ? control : nullptr;
}

// Gathers a whole subtree into a list, so callers can change the tables without being inside the
// walk.
struct CollectNames {
  std::vector<CControlUI*> controls;
};

CControlUI* Collect(CControlUI* control, LPVOID data) {
  static_cast<CollectNames*>(data)->controls.push_back(control);
  return nullptr;  // keep walking
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  PangoFontMap* map = pango_cairo_font_map_get_default();  // owned by pango
  pango_context_ = pango_font_map_create_context(map);
  // The manager has a default font from the start, so text can be drawn before, or without, any
  // font from a layout.
  TFontInfo font;
  font.iSize = kDefaultFontSize;
  default_font_ = CRenderEngine::CreateFontDescription(font);
}

CPaintManagerUI::~CPaintManagerUI() {
  // The tree goes first: its controls still reach this manager while they are destroyed.
  delayed_cleanup_.clear();
  root_.reset();
  if (hwnd_ != nullptr && IsWindow(hwnd_))
    KillTimer(hwnd_, kToolTipTimerId);
  // The root is already gone here, so no control can ask for the tooltip while it is being freed.
  tooltip_.reset();
  if (paint_dc_ != nullptr)
    ReleaseDC(hwnd_, paint_dc_);
  text_layouts_.clear();
  if (pango_context_ != nullptr)
    g_object_unref(pango_context_);
}

// ---------------------------------------------------------------------------------------------
// Process-wide resources.

void CPaintManagerUI::SetInstance(HINSTANCE hInst) {
  std::lock_guard guard(SharedResources().lock);
  SharedResources().instance = hInst;
}

HINSTANCE CPaintManagerUI::GetInstance() {
  std::lock_guard guard(SharedResources().lock);
  return SharedResources().instance;
}

HINSTANCE CPaintManagerUI::GetResourceDll() {
  return GetInstance();
}

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
  std::lock_guard guard(SharedResources().lock);
  SharedResources().path = pStrPath;
}

CDuiString CPaintManagerUI::GetResourcePath() {
  std::lock_guard guard(SharedResources().lock);
  return SharedResources().path;
}

bool CPaintManagerUI::SetResourceZip(LPCVOID pVoid, unsigned int len) {
  // Opened before the lock is taken, so other threads' loads do not wait for it. If it does not
  // open, the former package is dropped as well, the result is false and names are looked up in
  // the folder again.
  std::shared_ptr<CResourceZip> zip = CResourceZip::Open(pVoid, len);
  std::lock_guard guard(SharedResources().lock);
  SharedResources().zip = zip;
  return zip != nullptr;
}

bool CPaintManagerUI::IsResourceZipSet() {
  std::lock_guard guard(SharedResources().lock);
  return SharedResources().zip != nullptr;
}

// Forgets the package and the folder but keeps the instance. Images a manager has already loaded
// stay in its own cache.
void CPaintManagerUI::ResetResources() {
  std::lock_guard guard(SharedResources().lock);
  SharedResources().zip.reset();
  SharedResources().path.Empty();
}

std::optional<std::vector<std::uint8_t>> CPaintManagerUI::LoadResource(const CDuiString& name) {
  std::shared_ptr<CResourceZip> zip;
  CDuiString folder;
  {
    // Only the two copies are made under the lock; the slow reading below runs without it.
    std::lock_guard guard(SharedResources().lock);
    zip = SharedResources().zip;
    folder = SharedResources().path;
  }
  // Package entries and files are both looked up by this normalised name, so one spelling in a
  // layout serves either source.
  const std::string normal = CResourceZip::NormalizeName(name.ToUtf8());
  if (normal.empty())
    return std::nullopt;
  // A package that is set answers alone: a name it lacks is not looked for in the folder.
  if (zip)
    return zip->Read(normal);
  // Without a package: a file below the resource folder. Names climbing out of it are refused.
  if (normal.find("..") != std::string::npos)
    return std::nullopt;
  // Folder "skin" and name "images/a.png" give "skin/images/a.png". An empty folder adds no slash,
  // which leaves the path relative to the working directory.
  std::string path = folder.ToUtf8();
  if (!path.empty() && path.back() != '/')
    path.push_back('/');
  path += normal;
  // Reading a folder (a name like "images/") throws from the stream buffer instead of failing.
  std::error_code error;
  // The error_code form answers false for a missing or unreachable path, where the plain form
  // could throw.
  if (!std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return bytes;
}

void CPaintManagerUI::MessageLoop() {
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The unqualified name is this class's own hook; the :: calls in the block are the platform's
    // functions.
    if (!TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const MSG* /*pMsg*/) {
  // No keyboard accelerators of the skin's own: every message goes the usual way.
  return false;
}

// ---------------------------------------------------------------------------------------------
// Window and tree.

void CPaintManagerUI::Init(HWND hWnd) {
  // A second Init returns the earlier DC first, while hwnd_ still names the window it was taken
  // from.
  if (paint_dc_ != nullptr)
    ReleaseDC(hwnd_, paint_dc_);
  hwnd_ = hWnd;
  paint_dc_ = hWnd != nullptr ? GetDC(hWnd) : nullptr;
  // A layout may be read before the window exists; SetInitSize then only stored the size, and it
  // is applied here.
  if (hwnd_ != nullptr && init_size_.cx > 0 && init_size_.cy > 0)
    SetInitSize(init_size_.cx, init_size_.cy);
}

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (pControl == nullptr)
    return false;
  // A second attach replaces the tree; the old one is freed once this message is done.
  if (root_) {
    // Every pointer into the old tree is cleared while its controls are still alive. Outside any
    // handler, the windowinit notification below is the outermost scope, and its end frees the old
    // tree.
    ReapObjects(root_.get());
    delayed_cleanup_.push_back(std::move(root_));
  }
  HideToolTip();
  // Dropped without kill-focus events, since the tree these belonged to is being replaced.
  hover_ = click_ = focus_ = nullptr;
  root_.reset(pControl);
  // layered_ comes from the layout's bktrans value, so it has to be set before the tree is
  // attached.
  if (hwnd_ != nullptr && layered_)
    MakeLayered();
  update_needed_ = true;
  // Names and managers are in place before windowinit goes out, so its handlers can already find
  // controls by name.
  const bool ok = InitControls(pControl, nullptr);
  if (hwnd_ != nullptr)
    InvalidateRect(hwnd_, nullptr, FALSE);
  SendNotify(pControl, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
  return ok;
}

void CPaintManagerUI::MakeLayered() {
  // Per-pixel alpha needs a layered window, made so before the window is first shown.
  const auto ex_style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE));
  if ((ex_style & WS_EX_LAYERED) == 0)
    SetWindowLongW(hwnd_, GWL_EXSTYLE, static_cast<LONG>(ex_style | WS_EX_LAYERED));
  // Without a compositor translucent pixels would show as black: the window keeps an empty
  // shape instead, so it shows nothing and takes no input (a shadow simply is not there).
  if (HasWindowDisplay() && !IsCompositedDisplay()) {
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    // A successful SetWindowRgn hands the region over to the system; it is ours to delete only
    // when the call gives 0.
    if (empty != nullptr && SetWindowRgn(hwnd_, empty, FALSE) == 0)
      DeleteObject(empty);
  }
}

void CPaintManagerUI::RegisterNames(CControlUI* pControl) {
  CollectNames all;
  // Collect returns null for each control, so the walk does not stop early and the list holds the
  // whole subtree.
  pControl->FindControl(Collect, &all, UIFIND_ALL);
  for (CControlUI* c : all.controls) {
    const CDuiString name = c->GetName();
    if (!name.IsEmpty())
      names_.emplace(name, c);  // the first of equal names stays
  }
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (pControl == nullptr)
    return false;
  // Without a given parent the control keeps the one it has, so a subtree already placed in the
  // tree can be initialised again.
  pControl->SetManager(this, pParent != nullptr ? pParent : pControl->GetParent(), true);
  RegisterNames(pControl);
  update_needed_ = true;
  return true;
}

// Removes every reference this manager holds to a control and its descendants. It frees nothing,
// and must run while the subtree is still intact, because the descendants are found by walking it.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (pControl == nullptr)
    return;
  CollectNames all;
  pControl->FindControl(Collect, &all, UIFIND_ALL);
  // A walk that reports nothing still leaves the control itself to be cleared.
  if (all.controls.empty())
    all.controls.push_back(pControl);
  for (CControlUI* c : all.controls) {
    if (c == hover_)
      hover_ = nullptr;
    if (c == tooltip_control_)
      HideToolTip();
    if (c == click_)
      click_ = nullptr;
    if (c == focus_)
      focus_ = nullptr;
    // Searched by pointer, not by name, so the entry goes whatever name it is filed under.
    for (auto it = names_.begin(); it != names_.end();) {
      it = it->second == c ? names_.erase(it) : std::next(it);
    }
    for (auto& [group, members] : option_groups_) {
      std::erase(members, c);
    }
    // The queued entry stays but loses its sender, and FlushAsyncNotify drops entries without one.
    for (auto& notify : async_notify_) {
      if (notify.pSender == c)
        notify.pSender = nullptr;
    }
  }
}

void CPaintManagerUI::AddDelayedCleanup(std::unique_ptr<CControlUI> pControl) {
  if (!pControl)
    return;
  // Outside any scope no handler is running on the control, so it can go at once. Otherwise it
  // waits for the outermost scope to close.
  if (handler_depth_ == 0) {
    pControl.reset();
    return;
  }
  delayed_cleanup_.push_back(std::move(pControl));
}

// Scopes nest by counting: a notification sent from within another handler raises the depth to 2,
// and only the return to 0 frees the waiting controls. A null manager makes the scope do nothing.
CPaintManagerUI::CleanupScope::CleanupScope(CPaintManagerUI* manager) : manager_(manager) {
  if (manager_ != nullptr)
    ++manager_->handler_depth_;
}

CPaintManagerUI::CleanupScope::~CleanupScope() {
  if (manager_ == nullptr || --manager_->handler_depth_ != 0)
    return;
  // Moved out first: a destructor may remove further controls.
  while (!manager_->delayed_cleanup_.empty()) {
    // The member is left empty before the destructors run, so a control they add goes into a fresh
    // list, and the loop repeats until none is left.
    auto doomed = std::move(manager_->delayed_cleanup_);
    doomed.clear();
  }
}

void CPaintManagerUI::RenameControl(CControlUI* pControl, const CDuiString& oldName) {
  if (!oldName.IsEmpty()) {
    // The entry is removed only if it is this control's own: with equal names it may belong to the
    // control registered first.
    auto it = names_.find(oldName);
    if (it != names_.end() && it->second == pControl)
      names_.erase(it);
  }
  const CDuiString name = pControl->GetName();
  if (!name.IsEmpty())
    names_.emplace(name, pControl);
}

// ---------------------------------------------------------------------------------------------
// Notifiers and filters.

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl) {
  // Notifiers are not owned and must be removed before they are destroyed. Refusing duplicates
  // means each hears a notification once; the filter lists below follow the same rules.
  if (pControl == nullptr ||
      std::find(notifiers_.begin(), notifiers_.end(), pControl) != notifiers_.end()) {
    return false;
  }
  notifiers_.push_back(pControl);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl) {
  return std::erase(notifiers_, pControl) > 0;
}

void CPaintManagerUI::SendNotify(CControlUI* pControl,
                                 LPCTSTR pstrMessage,
                                 WPARAM wParam,
                                 LPARAM lParam,
                                 bool bAsync) {
  TNotifyUI msg;
  msg.pSender = pControl;
  msg.sType = pstrMessage;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
  // Set again when a queued notification is delivered, so its handlers see the mouse position of
  // that moment, not of the time it was queued.
  Msg.ptMouse = last_mouse_;
  if (bAsync) {
    // A copy is queued, so the caller's structure may go out of scope; the posted message makes
    // the window's loop wake up.
    async_notify_.push_back(Msg);
    if (hwnd_ != nullptr)
      PostMessageW(hwnd_, WM_APP + 1, 0, 0);
    return;
  }
  // Controls a notifier removes live until the outermost notification (or message) is done,
  // then go at once, whether or not a message is being handled.
  CleanupScope scope(this);
  // By index: a notifier may add or remove notifiers while it runs.
  for (size_t i = 0; i < notifiers_.size(); ++i)
    notifiers_[i]->Notify(Msg);
}

void CPaintManagerUI::FlushAsyncNotify() {
  while (!async_notify_.empty()) {
    // Taken out of the queue before it is sent, because handlers may queue more or remove
    // controls, and both touch the queue. Notifications queued meanwhile are sent by this same
    // loop.
    TNotifyUI msg = async_notify_.front();
    async_notify_.erase(async_notify_.begin());
    if (msg.pSender != nullptr)
      SendNotify(msg, false);
  }
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
  if (pFilter == nullptr ||
      std::find(pre_filters_.begin(), pre_filters_.end(), pFilter) != pre_filters_.end()) {
    return false;
  }
  pre_filters_.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  return std::erase(pre_filters_, pFilter) > 0;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
  if (pFilter == nullptr ||
      std::find(filters_.begin(), filters_.end(), pFilter) != filters_.end()) {
    return false;
  }
  filters_.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  return std::erase(filters_, pFilter) > 0;
}

// ---------------------------------------------------------------------------------------------
// Finding controls.

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!root_)
    return nullptr;
  // Hidden controls and those that take no hits are passed over, and the topmost match wins where
  // controls overlap.
  return root_->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  if (pstrName == nullptr)
    return nullptr;
  // Uses the name table rather than the tree, so of several controls with equal names it gives the
  // registered one.
  auto it = names_.find(CDuiString(pstrName));
  return it == names_.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  if (pParent == nullptr)
    pParent = root_.get();
  if (pParent == nullptr)
    return nullptr;
  return pParent->FindControl(FindFromPoint, &pt,
                              UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (pParent == nullptr)
    pParent = root_.get();
  if (pParent == nullptr || pstrName == nullptr)
    return nullptr;
  // Walks the subtree, so a name used in several places can be resolved within one parent, which
  // the table cannot do.
  return pParent->FindControl(FindFromName, const_cast<TCHAR*>(pstrName), UIFIND_ALL);
}

// ---------------------------------------------------------------------------------------------
// Window values, fonts, styles, images, groups.

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  // Kept unscaled, so a later SetDPI can apply it again at the new scale without adding up
  // rounding errors.
  init_size_ = SIZE{cx, cy};
  if (hwnd_ != nullptr && cx > 0 && cy > 0) {
    const double scale = GetScale();
    SetWindowPos(hwnd_, nullptr, 0, 0, static_cast<int>(std::lround(cx * scale)),
                 static_cast<int>(std::lround(cy * scale)),
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void CPaintManagerUI::SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // A string_view must not be built from a null pointer, so null counts as empty text. A name that
  // matches no branch below changes nothing.
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  RECT rc{};
  if (name == u"size") {
    // Window values are sizes and insets: none is negative or beyond what a window can be.
    const SIZE sz = skin_attr::ClampSizes(skin_attr::ParseSize(value));
    SetInitSize(sz.cx, sz.cy);
  } else if (name == u"sizebox") {
    skin_attr::ParseRect(value, &rc);
    size_box_ = skin_attr::ClampSizes(rc);
  } else if (name == u"caption") {
    skin_attr::ParseRect(value, &rc);
    caption_ = skin_attr::ClampSizes(rc);
  } else if (name == u"roundcorner") {
    round_corner_ = skin_attr::ClampSizes(skin_attr::ParseSize(value));
  } else if (name == u"mininfo") {
    min_info_ = skin_attr::ClampSizes(skin_attr::ParseSize(value));
  } else if (name == u"maxinfo") {
    max_info_ = skin_attr::ClampSizes(skin_attr::ParseSize(value));
  } else if (name == u"hasshadow") {
    has_shadow_ = skin_attr::ParseBool(value);
  } else if (name == u"bktrans") {
    // Only recorded here; AttachDialog makes the window layered.
    layered_ = skin_attr::ParseBool(value);
  } else if (name == u"shadow") {
    shadow_.enabled = skin_attr::ParseBool(value);
  } else if (name == u"shadowimage") {
    shadow_.image = pstrValue;
  } else if (name == u"shadowtopleft") {
    skin_attr::ParseRect(value, &rc);
    shadow_.top_left = skin_attr::ClampSizes(rc);
  } else if (name == u"shadowtopright") {
    skin_attr::ParseRect(value, &rc);
    shadow_.top_right = skin_attr::ClampSizes(rc);
  } else if (name == u"shadowbottomleft") {
    skin_attr::ParseRect(value, &rc);
    shadow_.bottom_left = skin_attr::ClampSizes(rc);
  } else if (name == u"shadowbottomright") {
    skin_attr::ParseRect(value, &rc);
    shadow_.bottom_right = skin_attr::ClampSizes(rc);
  } else if (name == u"defaultfontcolor") {
    default_font_color_ = skin_attr::ParseColor(value);
  } else if (name == u"disabledfontcolor") {
    default_disabled_color_ = skin_attr::ParseColor(value);
  }
}

int CPaintManagerUI::Scale(int value) const {
  if (dpi_ == 96)
    return value;
  // Rounds to the nearest pixel, halves away from zero: at 120 dpi, 5 gives 6.25 and so 6, while
  // 10 gives 12.5 and so 13, and -10 gives -13.
  return static_cast<int>(std::lround(static_cast<double>(value) * dpi_ / 96.0));
}

RECT CPaintManagerUI::Scale(RECT rc) const {
  return RECT{Scale(static_cast<int>(rc.left)), Scale(static_cast<int>(rc.top)),
              Scale(static_cast<int>(rc.right)), Scale(static_cast<int>(rc.bottom))};
}

SIZE CPaintManagerUI::Scale(SIZE sz) const {
  return SIZE{Scale(static_cast<int>(sz.cx)), Scale(static_cast<int>(sz.cy))};
}

void CPaintManagerUI::SetDPI(int iDPI) {
  // Keeps the scale between a half (48/96) and five times (480/96).
  const int dpi = std::clamp(iDPI, 48, 480);
  if (dpi == dpi_)
    return;
  dpi_ = dpi;
  update_needed_ = true;
  // Both caches hold results for the old scale: font descriptions at scaled sizes and texts shaped
  // with them.
  scaled_fonts_.clear();
  text_layouts_.clear();
  // Every control's rectangle changes with the scale.
  if (root_)
    root_->NeedUpdate();
  if (hwnd_ != nullptr) {
    if (init_size_.cx > 0 && init_size_.cy > 0)
      SetInitSize(init_size_.cx, init_size_.cy);
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

void CPaintManagerUI::AddFont(int id, const TFontInfo& font, bool bDefault) {
  // An id may be given a new font, and cached texts and scaled copies are filed under the id
  // alone, so both caches are emptied.
  text_layouts_.clear();
  scaled_fonts_.clear();
  FontEntry entry{font, CRenderEngine::CreateFontDescription(font)};
  if (bDefault)
    default_font_ = CRenderEngine::CreateFontDescription(font);
  // A negative id is not stored; with bDefault such a font serves as the default only.
  if (id >= 0)
    fonts_[id] = std::move(entry);
}

const PangoFontDescription* CPaintManagerUI::GetFont(int id) const {
  auto it = fonts_.find(id);
  // An unknown id falls back to the default font. The pointer belongs to the manager and lasts
  // until that font is replaced.
  return it == fonts_.end() ? default_font_.get() : it->second.desc.get();
}

const PangoFontDescription* CPaintManagerUI::GetScaledFont(int id) {
  const PangoFontDescription* font = GetFont(id);
  if (dpi_ == 96 || font == nullptr)
    return font;
  // All unknown ids share the entry -1, so the default font is scaled once, not once per id.
  if (fonts_.count(id) == 0)
    id = -1;
  auto it = scaled_fonts_.find(id);
  if (it == scaled_fonts_.end()) {
    PangoFontDescriptionPtr scaled(pango_font_description_copy(font));
    // An absolute size is in device units, so Pango does not apply its own resolution on top of
    // this scale.
    pango_font_description_set_absolute_size(scaled.get(),
                                             pango_font_description_get_size(font) * GetScale());
    it = scaled_fonts_.emplace(id, std::move(scaled)).first;
  }
  return it->second.get();
}

// Draws through a cache of shaped texts. rc is also an output: a label measures with a null cr and
// DT_CALCRECT and then reads the line height from it.
void CPaintManagerUI::DrawText(cairo_t* cr,
                               RECT& rc,
                               const CDuiString& text,
                               DWORD argb,
                               int font,
                               UINT style) {
  if (pango_context_ == nullptr)
    return;
  // Texts shaped under other font settings (a new scale, say) are stale.
  const guint serial = pango_context_get_serial(pango_context_);
  if (serial != pango_serial_) {
    text_layouts_.clear();
    pango_serial_ = serial;
  }
  // Width is part of the key only where it changes the result: the same plain line in rectangles
  // 80 and 120 wide uses one layout, but with DT_END_ELLIPSIS it needs two. Colour is left out, as
  // it is applied when drawing.
  const bool width_matters = (style & (DT_END_ELLIPSIS | DT_WORDBREAK)) != 0;
  TextKey key{text.str(), fonts_.count(font) != 0 ? font : -1,
              width_matters ? static_cast<int>(rc.right - rc.left) : -1, style};
  auto it = text_layouts_.find(key);
  if (it == text_layouts_.end()) {
    // A bounded cache: a window shows a few hundred texts at most; changing texts churn it.
    if (text_layouts_.size() >= kMaxCachedTexts)
      text_layouts_.clear();
    PangoLayoutPtr layout = CRenderEngine::CreateTextLayout(
        pango_context_, text, GetScaledFont(font), static_cast<int>(rc.right - rc.left), style);
    it = text_layouts_.emplace(std::move(key), std::move(layout)).first;
  }
  CRenderEngine::DrawTextLayout(cr, it->second.get(), rc, argb, style);
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName,
                                              LPCTSTR pStrControlAttrList) {
  if (pStrControlName == nullptr || *pStrControlName == 0)
    return;
  default_attributes_[CDuiString(pStrControlName)] = CDuiString(pStrControlAttrList);
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
  if (pStrControlName == nullptr)
    return nullptr;
  auto it = default_attributes_.find(CDuiString(pStrControlName));
  // The pointer is into the stored string and lasts until the same name is given another list.
  return it == default_attributes_.end() ? nullptr : it->second.GetData();
}

const TImageInfo* CPaintManagerUI::GetImageEx(const CDuiString& name, DWORD mask) {
  if (name.IsEmpty())
    return nullptr;
  // The key is the name, a NUL and the mask's two halves, so one file under two masks gets two
  // entries. Mask 0x00FF8040 adds the units 0x00FF and 0x8040.
  std::u16string key = name.str();
  key.push_back(u'\0');
  key.push_back(static_cast<char16_t>(mask >> 16));
  key.push_back(static_cast<char16_t>(mask & 0xFFFF));
  auto it = images_.find(key);
  if (it != images_.end())
    return it->second.get();
  std::unique_ptr<TImageInfo> image;
  if (auto bytes = LoadResource(name))
    image = CRenderEngine::LoadImage(*bytes, mask);
  // A missing image is remembered as missing, so it is not searched again on every paint.
  const TImageInfo* result = image.get();
  images_.emplace(std::move(key), std::move(image));
  return result;
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  if (pStrGroupName == nullptr || pControl == nullptr)
    return false;
  // The first member creates the group.
  auto& members = option_groups_[CDuiString(pStrGroupName)];
  if (std::find(members.begin(), members.end(), pControl) != members.end())
    return false;
  members.push_back(pControl);
  return true;
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) const {
  if (pStrGroupName == nullptr)
    return nullptr;
  auto it = option_groups_.find(CDuiString(pStrGroupName));
  // The vector itself is handed out: joining or leaving changes it, and RemoveOptionGroup destroys
  // it with the last member, so do not keep the pointer.
  return it == option_groups_.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  if (pStrGroupName == nullptr)
    return;
  auto it = option_groups_.find(CDuiString(pStrGroupName));
  if (it == option_groups_.end())
    return;
  std::erase(it->second, pControl);
  if (it->second.empty())
    option_groups_.erase(it);
}

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  if (pControl == focus_)
    return;
  // The kill-focus handlers may remove the control about to get the focus.
  const CleanupScope scope(this);
  if (focus_ != nullptr) {
    CControlUI* old = focus_;
    // Cleared before the event, so handlers find no focused control and a nested SetFocus does not
    // send the kill-focus again.
    focus_ = nullptr;
    SendEvent(old, UIEVENT_KILLFOCUS, last_mouse_, 0, 0);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  // Checked only after the handlers have run, as they may have hidden, disabled or detached the
  // control. If it fails, nothing has the focus.
  if (pControl != nullptr && pControl->GetManager() == this && pControl->IsVisible() &&
      pControl->IsEnabled()) {
    focus_ = pControl;
    SendEvent(pControl, UIEVENT_SETFOCUS, last_mouse_, 0, 0);
    SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
  }
}

void CPaintManagerUI::SetCapture() {
  if (hwnd_ != nullptr)
    ::SetCapture(hwnd_);
  captured_ = true;
}

void CPaintManagerUI::ReleaseCapture() {
  // Capture is released only if it was taken through this manager.
  if (captured_ && hwnd_ != nullptr)
    ::ReleaseCapture();
  captured_ = false;
}

void CPaintManagerUI::RegisterEdit(HWND hwnd, CRichEditUI* pEdit) {
  edits_[hwnd] = pEdit;
}

void CPaintManagerUI::UnregisterEdit(HWND hwnd) {
  edits_.erase(hwnd);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void CPaintManagerUI::Invalidate(const RECT& rcItem) {
  if (hwnd_ == nullptr)
    return;
  InvalidateRect(hwnd_, &rcItem, FALSE);
}

void CPaintManagerUI::NeedUpdate() {
  // Only the first request invalidates the window; until UpdateLayout clears the flag, later ones
  // are covered by that same pending paint.
  if (!update_needed_ && hwnd_ != nullptr)
    InvalidateRect(hwnd_, nullptr, FALSE);
  update_needed_ = true;
}

void CPaintManagerUI::UpdateLayout(const RECT& rcClient) {
  if (!root_)
    return;
  // Moved to the origin: a client of 100,50,500,350 becomes 0,0,400,300, the coordinates controls
  // are placed in.
  const RECT client{0, 0, rcClient.right - rcClient.left, rcClient.bottom - rcClient.top};
  const bool resized = client.right != last_layout_.right || client.bottom != last_layout_.bottom;
  if (!update_needed_ && !resized && !root_->IsUpdateNeeded())
    return;
  // Cleared before SetPos, so an update requested during the layout is kept for the next pass.
  update_needed_ = false;
  last_layout_ = client;
  // No invalidation, because Render paints straight after this.
  root_->SetPos(client, false);
}

void CPaintManagerUI::Render(cairo_t* cr, const RECT& rcClient, const RECT& rcPaint) {
  if (!root_ || cr == nullptr)
    return;
  // Runs before painting, so controls are drawn at their current positions and last_layout_ is
  // right for the shadow.
  UpdateLayout(rcClient);
  cairo_save(cr);
  // Takes over the target's font options and resolution. If that changes the context, its serial
  // changes too, and DrawText drops the texts shaped before.
  pango_cairo_update_context(cr, pango_context_);
  if (shadow_.enabled)
    PaintShadowImage(cr, last_layout_);
  root_->DoPaint(cr, rcPaint);
  cairo_restore(cr);
}

void CPaintManagerUI::PaintShadowImage(cairo_t* cr, const RECT& rc) {
  const TImageInfo* image = GetImageEx(shadow_.image);
  if (image == nullptr)
    return;
  // Corner pieces are x, y, width, height in the image; the edges between them stretch.
  const RECT& tl = shadow_.top_left;
  const RECT& tr = shadow_.top_right;
  const RECT& bl = shadow_.bottom_left;
  const RECT& br = shadow_.bottom_right;
  // The border widths left, top, right and bottom come from the corner pieces' widths and heights.
  // Four 20 by 20 corners at 0,0, 40,0, 0,40 and 40,40 give 20 on each side and a source of
  // 0,0,60,60, leaving the middle 20 to stretch.
  const RECT corner{tl.right, tl.bottom, tr.right, br.bottom};
  const RECT source{std::min(tl.left, bl.left), std::min(tl.top, tr.top),
                    std::max(tr.left + tr.right, br.left + br.right),
                    std::max(bl.top + bl.bottom, br.top + br.bottom)};
  // With no corners given the source is empty, and the whole image is used instead.
  const bool usable = source.right > source.left && source.bottom > source.top;
  CRenderEngine::DrawImage(cr, *image, rc, usable ? source : RECT{0, 0, image->nX, image->nY},
                           corner, 255, true, GetScale());
}

void CPaintManagerUI::PaintLayered(const RECT& rcClient) {
  const int width = rcClient.right - rcClient.left;
  const int height = rcClient.bottom - rcClient.top;
  if (width <= 0 || height <= 0)
    return;
  // A new image surface starts fully transparent, so what no control paints stays see-through. The
  // surface is new each time, so the whole client is painted.
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return;
  cairo_t* cr = cairo_create(surface.get());
  Render(cr, rcClient, rcClient);
  cairo_destroy(cr);
  // Cairo must finish any pending drawing before the surface's pixels are read outside it.
  cairo_surface_flush(surface.get());
  UpdateLayeredWindowSurface(hwnd_, nullptr, surface.get(), 255);
}
