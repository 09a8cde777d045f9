// One frame of the game window at 1920 x 1080: layout plus a full paint of "Cef3Browser.xml" with
// 30 sidebar items (built like the client's account items: six children each) and 8 tab buttons.
// Side by side: a plain full-frame fill of the same surface (the floor of any full repaint) and
// the layout pass alone.
//   kelvo_skin_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/UIlib.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Lets unique_ptr release a cairo surface through cairo's own call, on early returns as well.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Reads the whole package into memory and hands it to the paint manager. A missing file and an
// empty one both leave no bytes, so either gives false before the manager is called.
bool LoadPackage() {
  std::ifstream in(KELVO_SKIN_ZIP_PATH, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return !bytes.empty() &&
         CPaintManagerUI::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Builds a control and applies its attribute string. release() gives up ownership, so the pointer
// returned belongs to nobody until the caller adds it to a container.
template <typename T>
T* Make(const char16_t* attributes) {
  auto* control = std::make_unique<T>().release();
  control->ApplyAttributeList(attributes);
  return control;
}

// One account row, with its id as the control name. The children are added in layout order: two
// image labels, the nickname, the edit button and the two move buttons.
CControlUI* SidebarItem(int id) {
  auto* item = Make<CHorizontalLayoutUI>(uR"(height="35" bkcolor="0xFFECF5FF")");
  item->SetName(CDuiString::FromUtf8(std::to_string(id)));
  // Raw strings keep the backslash in image paths as it is; in an ordinary literal it would start
  // an escape sequence.
  item->Add(Make<CLabelUI>(
      uR"(width="6" height="11" padding="20,13,0,0" bkimage="images\ico_img_03.png" visible="false")"));
  item->Add(Make<CLabelUI>(
      uR"(width="16" height="16" padding="33,12,0,0" bkimage="images\ico_img_11.png")"));
  auto* nickname = Make<CLabelUI>(uR"(width="70" padding="5,5,5,0")");
  nickname->SetText(CDuiString::FromUtf8("小号" + std::to_string(id)));
  item->Add(nickname);
  item->Add(Make<CButtonUI>(uR"(width="50" text="编辑" textcolor="0xFF3185FA")"));
  item->Add(Make<CButtonUI>(
      uR"(width="13" height="10" padding="5,12,0,0" bkimage="images\move_up.png")"));
  item->Add(Make<CButtonUI>(
      uR"(width="13" height="10" padding="5,12,0,0" bkimage="images\move_down.png")"));
  return item;
}

// One tab: an option that carries the title, and a floating close button placed by its own pos
// rectangle. The long title gives the endellipsis setting text to work on.
CControlUI* TabButton(int index) {
  auto* button = Make<CHorizontalLayoutUI>(uR"(maxwidth="280" height="40" padding="1")");
  auto* option = Make<COptionUI>(
      uR"(name="BrowserOption" float="false" group="TBGroup" height="40" selectedtextcolor="0xFF424242" textcolor="0xFFFFFFFF" bkcolor="0xFF2E69BE" selectedbkcolor="0xFFFFFFFF" align="left" textpadding="10,12,30" font="1" endellipsis="true")");
  option->SetText(
      CDuiString::FromUtf8("小号" + std::to_string(index) + " | 一个名字很长的游戏页面标题"));
  button->Add(option);
  button->Add(Make<CButtonUI>(
      uR"(name="CloseTabBtn" float="true" normalimage="images\ico_img_09.png" bordersize="0" pos="-20,15,-10,5" bordercolor="#FF000000" width="10" height="10")"));
  return button;
}

// Builds the window once, before any timing. A constructor cannot return a result, so each early
// exit leaves ok false, and the benchmarks must check it before they use the manager.
struct GameFrame {
  CPaintManagerUI manager;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface{
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)};
  bool ok = false;

  GameFrame() {
    if (!LoadPackage())
      return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(u"Cef3Browser.xml", nullptr, nullptr, &manager);
    if (root == nullptr)
      return;
    // The lookups below go through the manager, so the dialog is attached first.
    manager.AttachDialog(root);
    // GetInterface returns an untyped pointer, so the cast must name the same class as the
    // interface asked for.
    auto* list = static_cast<CContainerUI*>(
        manager.FindControl(u"trumpet_list")->GetInterface(DUI_CTR_CONTAINER));
    for (int i = 1; i <= 30; ++i)
      list->Add(SidebarItem(i));
    auto* strip = static_cast<CContainerUI*>(
        manager.FindControl(u"HLayout_TitleBar_Tab")->GetInterface(DUI_CTR_CONTAINER));
    for (int i = 0; i < 8; ++i)
      strip->AddAt(TabButton(i), strip->GetCount() - 2);
    ok = true;
  }
};

void BM_GameWindowFrame(benchmark::State& state) {
  GameFrame frame;
  if (!frame.ok) {
    state.SkipWithError("skin package missing");
    return;
  }
  const RECT client{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    // Marks the layout as out of date on every pass. Without it, only the first frame would be
    // sure to include the layout work, and later ones could time painting alone.
    frame.manager.NeedUpdate();
    cairo_t* cr = cairo_create(frame.surface.get());
    frame.manager.Render(cr, client, client);
    cairo_destroy(cr);
    // Completes any drawing cairo still holds back, so that its cost falls inside the timed pass
    // and before the pixels are touched.
    cairo_surface_flush(frame.surface.get());
    benchmark::DoNotOptimize(cairo_image_surface_get_data(frame.surface.get()));
  }
}
// Wall-clock time, not the thread's CPU time, decides how many passes are run.
BENCHMARK(BM_GameWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameWindowLayoutOnly(benchmark::State& state) {
  GameFrame frame;
  if (!frame.ok) {
    state.SkipWithError("skin package missing");
    return;
  }
  const RECT client{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    frame.manager.NeedUpdate();
    // Calls the layout directly, with no cairo context, so the gap between this figure and the
    // full frame's is roughly the cost of painting.
    frame.manager.UpdateLayout(client);
  }
}
BENCHMARK(BM_GameWindowLayoutOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: filling the whole frame once with cairo, which any full repaint costs at least.
void BM_ReferenceFullFrameFill(benchmark::State& state) {
  // Same format and size as the surface in GameFrame, so the figures compare directly. At 4 bytes
  // a pixel, one fill writes 1920 x 1080 x 4 = 8,294,400 bytes.
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0.16, 0.49, 0.98);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface.get()));
  }
}
BENCHMARK(BM_ReferenceFullFrameFill)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
