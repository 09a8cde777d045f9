// CPaintManagerUI: one per skin window. It owns the window's control tree (attached with
// AttachDialog), finds controls by name and by point, turns the window's messages into control
// events and notifications, lays the tree out and paints it with cairo, and keeps the layout's
// window values (size, caption band, size box, round corners, minimum size, shadow). The static
// part is process-wide: the module handle, the resource folder and the in-memory resource zip
// every layout and image is read from.
//
// Threads: a paint manager and its controls belong to the window's thread. The process-wide
// resource functions may be called from any thread, but SetResourceZip is meant to run once,
// before the first window exists.
#pragma once

#include <pango/pango.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/skin/control_ui.h"
#include "platform/skin/render_engine.h"

class CRichEditUI;
class CToolTipWindow;

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // ---- Process-wide.
  static void SetInstance(HINSTANCE hInst);
  static HINSTANCE GetInstance();
  // The module that holds the resources: the executable itself.
  static HINSTANCE GetResourceDll();
  // Folder layouts and images are read from when no resource zip is set ("" = working folder).
  static void SetResourcePath(LPCTSTR pStrPath);
  static CDuiString GetResourcePath();
  // The skin package: the bytes are copied; false (and no zip) when they are no readable zip.
  static bool SetResourceZip(LPCVOID pVoid, unsigned int len);
  static bool IsResourceZipSet();
  // Forgets the resource zip and folder (tests; the client keeps its zip for the process).
  static void ResetResources();
  // A layout or image by file name: from the zip when one is set, else from the resource folder.
  // Both "\\" and "/" separate folders. nullopt when there is no such file.
  static std::optional<std::vector<std::uint8_t>> LoadResource(const CDuiString& name);
  // Runs the thread's message loop until WM_QUIT.
  static void MessageLoop();
  // Lets a paint manager pre-translate a message; true when it was consumed.
  static bool TranslateMessage(const MSG* pMsg);

  // ---- Per window.
  // Tooltips: when the pointer rests on a control with a tooltip for the tooltip delay (a window
  // timer with id kToolTipTimerId; kToolTipDelayMs unless set), its text shows in a
  // CToolTipWindow near the pointer; leaving the control, a click, a key, the wheel, or the
  // window hiding or going away hides it again.
  static constexpr UINT_PTR kToolTipTimerId = 0x4B54;
  static constexpr UINT kToolTipDelayMs = 450;
  UINT GetToolTipDelay() const { return tooltip_delay_ms_; }
  // At least 1 ms; takes effect from the next rest of the pointer.
  void SetToolTipDelay(UINT uDelayMs) { tooltip_delay_ms_ = uDelayMs > 0 ? uDelayMs : 1; }
  // A tip that shows is shown again with its control's present text (for texts that change while
  // they are read); nothing when none shows.
  void RefreshToolTip();
  // The control whose tip shows; null when none does.
  CControlUI* GetToolTipControl() const { return tooltip_control_; }

  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return hwnd_; }
  // The window's DC (for device queries such as LOGPIXELSX); null before Init.
  HDC GetPaintDC() const { return paint_dc_; }
  POINT GetMousePos() const { return last_mouse_; }
  bool AttachDialog(CControlUI* pControl);
  CControlUI* GetRoot() const { return root_.get(); }
  // Gives the subtree its manager and parent, registers names and option groups, and runs Init.
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  // Forgets a control that leaves the tree (names, groups, hover, capture, focus).
  void ReapObjects(CControlUI* pControl);
  // Takes a control removed from the tree; deleted once the current message or the outermost
  // notification is done (at once when neither runs).
  void AddDelayedCleanup(std::unique_ptr<CControlUI> pControl);
  // While one exists, controls removed from the tree stay alive; the last one to end deletes
  // them. Message handling and notifications open one; so does a control that sends a
  // notification and still uses itself afterwards (a handler may remove it).
  class CleanupScope {
   public:
    explicit CleanupScope(CPaintManagerUI* manager);
    ~CleanupScope();
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;

   private:
    CPaintManagerUI* manager_;
  };

  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl,
                  LPCTSTR pstrMessage,
                  WPARAM wParam = 0,
                  LPARAM lParam = 0,
                  bool bAsync = false);

  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  // Called by controls when their name changes while they are in the tree.
  void RenameControl(CControlUI* pControl, const CDuiString& oldName);

  // The window's message handling for its controls: message filters first (in the order they
  // were added), then painting, sizing, mouse and keyboard. True when the message was taken;
  // lRes then holds its result.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Scale. Layouts are written at 96 dpi, and the values a control is given (fixed size, padding,
  // border, text padding...) stay as written. Everything placed in the window is in window
  // pixels at every DPI: control rectangles (GetPos, and the rectangle SetPos receives), the
  // points of events and notifications, FindControl by point, and the messages filters see. So a
  // native child window placed at a control's rectangle lands where the control is drawn, and a
  // filter hit-tests the message's point against control rectangles as they are. The layout
  // scales the written values by GetScale (Scale below), and painting draws at that size.
  void SetDPI(int iDPI);
  int GetDPI() const { return dpi_; }
  double GetScale() const { return dpi_ / 96.0; }
  // A value written at 96 dpi in window pixels at this window's DPI.
  int Scale(int value) const;
  RECT Scale(RECT rc) const;
  SIZE Scale(SIZE sz) const;

  // ---- The layout's window values.
  SIZE GetInitSize() const { return init_size_; }
  void SetInitSize(int cx, int cy);
  const RECT& GetSizeBox() const { return size_box_; }
  void SetSizeBox(const RECT& rcSizeBox) { size_box_ = rcSizeBox; }
  const RECT& GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const RECT& rcCaption) { caption_ = rcCaption; }
  SIZE GetRoundCorner() const { return round_corner_; }
  void SetRoundCorner(int cx, int cy) { round_corner_ = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return min_info_; }
  void SetMinInfo(int cx, int cy) { min_info_ = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return max_info_; }
  void SetMaxInfo(int cx, int cy) { max_info_ = SIZE{cx, cy}; }
  bool HasWindowShadow() const { return has_shadow_; }
  void SetWindowShadow(bool bShadow) { has_shadow_ = bShadow; }
  // bktrans: the window is drawn with per-pixel alpha as a layered window (WS_EX_LAYERED is set
  // when the layout is attached). Where no compositor runs such a window shows nothing.
  bool IsLayered() const { return layered_; }
  void SetLayered(bool bLayered) { layered_ = bLayered; }
  // The shadow image a layered shadow window draws: corner pieces are x,y,width,height of the
  // image; the edges between them are stretched and the middle stays clear.
  struct ShadowImage {
    bool enabled = false;
    CDuiString image;
    RECT top_left{};
    RECT top_right{};
    RECT bottom_left{};
    RECT bottom_right{};
  };
  const ShadowImage& GetShadowImage() const { return shadow_; }
  ShadowImage& MutableShadowImage() { return shadow_; }
  // Window-level attributes of a layout's <Window> element.
  void SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);

  // ---- Fonts, default styles, images.
  void AddFont(int id, const TFontInfo& font, bool bDefault = false);
  // The font with that id (at its written size); the default font for -1 or an unknown id.
  const PangoFontDescription* GetFont(int id) const;
  // The same font at this window's DPI, as text is drawn.
  const PangoFontDescription* GetScaledFont(int id);
  PangoContext* GetPangoContext() const { return pango_context_; }
  // Draws text with a font of this window; shaped texts are kept for the next paint.
  void DrawText(cairo_t* cr, RECT& rc, const CDuiString& text, DWORD argb, int font, UINT style);
  DWORD GetDefaultFontColor() const { return default_font_color_; }
  void SetDefaultFontColor(DWORD dwColor) { default_font_color_ = dwColor; }
  DWORD GetDefaultDisabledColor() const { return default_disabled_color_; }
  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
  // A decoded image from the resources (cached per window); null when missing or undecodable.
  const TImageInfo* GetImageEx(const CDuiString& name, DWORD mask = 0);

  // ---- Option groups: the options of one group, in the order they joined.
  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  const std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName) const;
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);

  // ---- Focus, capture.
  CControlUI* GetFocus() const { return focus_; }
  void SetFocus(CControlUI* pControl);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return captured_; }

  // ---- Painting.
  void Invalidate(const RECT& rcItem);
  // The tree's layout changed: lay out again and repaint the whole window at the next paint
  // (controls may have moved anywhere).
  void NeedUpdate();
  bool IsUpdateNeeded() const { return update_needed_; }
  // Lays the tree out for a client area of that size (in window pixels) when anything changed.
  void UpdateLayout(const RECT& rcClient);
  // Lays out if needed and paints the part rcPaint of the client area rcClient on cr.
  void Render(cairo_t* cr, const RECT& rcClient, const RECT& rcPaint);

  // Edits with a native entry window report through WM_COMMAND; they register here.
  void RegisterEdit(HWND hwnd, CRichEditUI* pEdit);
  void UnregisterEdit(HWND hwnd);

 private:
  void SendEvent(CControlUI* pControl, int type, POINT pt, WPARAM wParam, LPARAM lParam);
  static POINT PointOf(LPARAM lParam);
  void PaintLayered(const RECT& rcClient);
  void MakeLayered();
  void PaintShadowImage(cairo_t* cr, const RECT& rcClient);
  void FlushAsyncNotify();
  void RegisterNames(CControlUI* pControl);
  // Starts (or restarts) the tooltip delay for the hovered control, unless its tip already shows.
  void ArmToolTip();
  void ShowToolTip();
  void HideToolTip();

  HWND hwnd_ = nullptr;
  HDC paint_dc_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  std::map<CDuiString, CControlUI*> names_;
  std::map<CDuiString, std::vector<CControlUI*>> option_groups_;
  std::map<CDuiString, CDuiString> default_attributes_;
  // Keyed by the name as written plus the mask, so lookups in paint need no conversions.
  std::unordered_map<std::u16string, std::unique_ptr<TImageInfo>> images_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> pre_filters_;
  std::vector<IMessageFilterUI*> filters_;
  std::vector<TNotifyUI> async_notify_;
  std::vector<std::unique_ptr<CControlUI>> delayed_cleanup_;
  std::map<HWND, CRichEditUI*> edits_;

  CControlUI* hover_ = nullptr;
  CControlUI* click_ = nullptr;
  CControlUI* focus_ = nullptr;
  bool captured_ = false;
  bool mouse_tracking_ = false;
  POINT last_mouse_{};
  std::unique_ptr<CToolTipWindow> tooltip_;
  CControlUI* tooltip_control_ = nullptr;  // the control whose tip shows
  POINT tooltip_cursor_{};                 // last pointer position, client window pixels
  UINT tooltip_delay_ms_ = kToolTipDelayMs;
  int handler_depth_ = 0;

  bool update_needed_ = true;
  RECT last_layout_{};
  int dpi_ = 96;

  SIZE init_size_{};
  RECT size_box_{};
  RECT caption_{};
  SIZE round_corner_{};
  SIZE min_info_{};
  SIZE max_info_{};
  bool has_shadow_ = false;
  bool layered_ = false;
  ShadowImage shadow_;

  struct FontEntry {
    TFontInfo info;
    PangoFontDescriptionPtr desc;
  };
  std::map<int, FontEntry> fonts_;
  std::map<int, PangoFontDescriptionPtr> scaled_fonts_;  // by id as the text cache keys them
  struct TextKey {
    std::u16string text;
    int font;
    int width;
    UINT style;
    bool operator==(const TextKey& o) const = default;
  };
  struct TextKeyHash {
    size_t operator()(const TextKey& k) const {
      size_t h = std::hash<std::u16string>()(k.text);
      h ^= std::hash<long long>()((static_cast<long long>(k.font) << 40) ^
                                  (static_cast<long long>(k.width) << 20) ^ k.style) +
           0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return h;
    }
  };
  std::unordered_map<TextKey, PangoLayoutPtr, TextKeyHash> text_layouts_;
  guint pango_serial_ = 0;
  PangoFontDescriptionPtr default_font_;
  PangoContext* pango_context_ = nullptr;
  DWORD default_font_color_ = 0xFF000000;
  DWORD default_disabled_color_ = 0xFFA7A6AA;
};
