// Controls under the mouse: hot, pushed and disabled states, clicks, option groups, the order of
// notifications and message filters, and containers changing while they are used. The paint
// manager here has no window; input messages reach it as a window would pass them on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::BuiltLayout;

LPARAM At(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// Records the notifications windows act on ("click", "selectchanged") as "type:name".
class Recorder : public INotifyUI {
 public:
  explicit Recorder(std::vector<std::string>* log, std::string tag = "")
      : log_(log), tag_(std::move(tag)) {}
  void Notify(TNotifyUI& msg) override {
    if (msg.sType != DUI_MSGTYPE_CLICK && msg.sType != DUI_MSGTYPE_SELECTCHANGED)
      return;
    log_->push_back(tag_ + msg.sType.ToUtf8() + ":" +
                    (msg.pSender != nullptr ? msg.pSender->GetName().ToUtf8() : ""));
  }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

constexpr const char16_t* kButtons =
    uR"(<Window><HorizontalLayout>
  <Button name="a" width="100" />
  <Button name="b" width="100" />
  <Button name="off" width="100" enabled="false" />
  <Option name="o1" width="50" group="g" selected="true" />
  <Option name="o2" width="50" group="g" />
  <Option name="o3" width="50" group="g" />
  <Option name="solo" width="50" />
</HorizontalLayout></Window>)";

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() : layout_(kButtons), recorder_(&log_) {
    layout_.manager->AddNotifier(&recorder_);
    layout_.Layout(600, 40);
  }
  void Send(UINT msg, int x, int y) {
    LRESULT result = 0;
    layout_.manager->MessageHandler(msg, 0, At(x, y), result);
  }
  void Click(int x, int y) {
    Send(WM_MOUSEMOVE, x, y);
    Send(WM_LBUTTONDOWN, x, y);
    Send(WM_LBUTTONUP, x, y);
  }
  COptionUI* Option(const char16_t* name) {
    return &skin_test::Must(layout_.FindAs<COptionUI>(name, DUI_CTR_OPTION));
  }
  UINT State(const char16_t* name) {
    return skin_test::Must(layout_.FindAs<CButtonUI>(name, DUI_CTR_BUTTON)).GetState();
  }

  BuiltLayout layout_;
  std::vector<std::string> log_;
  Recorder recorder_;
};

TEST_F(ControlsTest, ClickOnlyWhenReleasedOverThePressedControl) {
  Click(50, 20);
  EXPECT_EQ(log_, (std::vector<std::string>{"click:a"}));
  log_.clear();

  // Pressed on a, released on b: nobody is clicked.
  Send(WM_LBUTTONDOWN, 50, 20);
  EXPECT_NE(State(u"a") & UISTATE_PUSHED, 0U);
  Send(WM_MOUSEMOVE, 150, 20);
  EXPECT_EQ(State(u"a") & UISTATE_PUSHED, 0U);  // dragged off: no longer shown pushed
  Send(WM_LBUTTONUP, 150, 20);
  EXPECT_TRUE(log_.empty());

  // Dragged off and back before the release: a click after all.
  Send(WM_LBUTTONDOWN, 50, 20);
  Send(WM_MOUSEMOVE, 150, 20);
  Send(WM_MOUSEMOVE, 60, 20);
  Send(WM_LBUTTONUP, 60, 20);
  EXPECT_EQ(log_, (std::vector<std::string>{"click:a"}));
  log_.clear();

  Click(250, 20);  // disabled
  EXPECT_TRUE(log_.empty());
}

TEST_F(ControlsTest, HotFollowsThePointer) {
  Send(WM_MOUSEMOVE, 50, 20);
  EXPECT_NE(State(u"a") & UISTATE_HOT, 0U);
  Send(WM_MOUSEMOVE, 150, 20);
  EXPECT_EQ(State(u"a") & UISTATE_HOT, 0U);
  EXPECT_NE(State(u"b") & UISTATE_HOT, 0U);
  Send(WM_MOUSEMOVE, 250, 20);
  EXPECT_EQ(State(u"off") & UISTATE_HOT, 0U);  // disabled controls never turn hot
  Send(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(State(u"b") & UISTATE_HOT, 0U);
}

TEST_F(ControlsTest, AGroupKeepsExactlyOneOptionSelected) {
  EXPECT_TRUE(Option(u"o1")->IsSelected());
  Click(375, 20);  // o2
  EXPECT_EQ(log_, (std::vector<std::string>{"click:o2", "selectchanged:o1", "selectchanged:o2"}));
  EXPECT_FALSE(Option(u"o1")->IsSelected());
  EXPECT_TRUE(Option(u"o2")->IsSelected());
  log_.clear();
  Click(375, 20);  // the selected option of a group stays selected
  EXPECT_EQ(log_, (std::vector<std::string>{"click:o2"}));
  EXPECT_TRUE(Option(u"o2")->IsSelected());
  log_.clear();
  // Selected from code: the others are cleared and the change is reported.
  Option(u"o3")->Selected(true);
  EXPECT_FALSE(Option(u"o2")->IsSelected());
  EXPECT_TRUE(Option(u"o3")->IsSelected());
  EXPECT_EQ(log_.back(), "selectchanged:o3");
  int selected = 0;
  for (const char16_t* name : {u"o1", u"o2", u"o3"})
    selected += Option(name)->IsSelected() ? 1 : 0;
  EXPECT_EQ(selected, 1);
}

TEST_F(ControlsTest, AnOptionWithoutGroupTogglesAfterItsClick) {
  COptionUI* solo = Option(u"solo");
  EXPECT_FALSE(solo->IsSelected());
  // A handler of "click" sees the state before the option flips (the mute option relies on it).
  struct StateAtClick : INotifyUI {
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == DUI_MSGTYPE_CLICK)
        seen = static_cast<COptionUI*>(msg.pSender)->IsSelected();
    }
    bool seen = true;
  } probe;
  layout_.manager->AddNotifier(&probe);
  Click(475, 20);
  EXPECT_FALSE(probe.seen);
  EXPECT_TRUE(solo->IsSelected());
  Click(475, 20);
  EXPECT_TRUE(probe.seen);
  EXPECT_FALSE(solo->IsSelected());
  layout_.manager->RemoveNotifier(&probe);
}

TEST_F(ControlsTest, NotifiersAndFiltersRunInTheOrderTheyWereAdded) {
  std::vector<std::string> order;
  Recorder second(&order, "2-");
  Recorder first(&order, "1-");
  layout_.manager->RemoveNotifier(&recorder_);
  layout_.manager->AddNotifier(&first);
  layout_.manager->AddNotifier(&second);
  EXPECT_FALSE(layout_.manager->AddNotifier(&first));  // once only

  struct Filter : IMessageFilterUI {
    Filter(std::vector<std::string>* o, std::string n, bool h)
        : order(o), name(std::move(n)), handle(h) {}
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override {
      if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONUP)
        order->push_back(name);
      bHandled = handle && uMsg == WM_LBUTTONUP;
      return 7;
    }
    std::vector<std::string>* order;
    std::string name;
    bool handle;
  };
  Filter f1(&order, "filter1", false);
  Filter f2(&order, "filter2", false);
  layout_.manager->AddMessageFilter(&f1);
  layout_.manager->AddMessageFilter(&f2);
  Click(50, 20);
  EXPECT_EQ(order, (std::vector<std::string>{"filter1", "filter2", "filter1", "filter2",
                                             "1-click:a", "2-click:a"}));

  // A filter that takes the release stops it: later filters and the button never see it.
  order.clear();
  Filter stopper(&order, "stopper", true);
  layout_.manager->RemoveMessageFilter(&f1);
  layout_.manager->RemoveMessageFilter(&f2);
  layout_.manager->AddMessageFilter(&stopper);
  layout_.manager->AddMessageFilter(&f1);
  Send(WM_LBUTTONDOWN, 50, 20);
  LRESULT result = 0;
  EXPECT_TRUE(layout_.manager->MessageHandler(WM_LBUTTONUP, 0, At(50, 20), result));
  EXPECT_EQ(result, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"stopper", "filter1", "stopper"}));
  layout_.manager->RemoveMessageFilter(&stopper);
  layout_.manager->RemoveMessageFilter(&f1);
  layout_.manager->RemoveNotifier(&first);
  layout_.manager->RemoveNotifier(&second);
}

TEST_F(ControlsTest, AControlMayRemoveItselfWhileItsClickIsHandled) {
  struct Remover : INotifyUI {
    void Notify(TNotifyUI& msg) override {
      if (msg.sType != DUI_MSGTYPE_CLICK)
        return;
      auto* parent =
          static_cast<CContainerUI*>(msg.pSender->GetParent()->GetInterface(DUI_CTR_CONTAINER));
      removed = parent->Remove(msg.pSender);
    }
    bool removed = false;
  } remover;
  layout_.manager->AddNotifier(&remover);
  Click(150, 20);
  EXPECT_TRUE(remover.removed);
  EXPECT_EQ(layout_.Find(u"b"), nullptr);
  // The next message works on the tree without it.
  layout_.Layout(600, 40);
  Click(150, 20);
  EXPECT_EQ(layout_.Find(u"off")->GetPos().left, 100);
  layout_.manager->RemoveNotifier(&remover);
}

TEST(ContainerTest, AddInsertMoveRemove) {
  BuiltLayout layout(u"<Window><VerticalLayout name=\"list\" /></Window>");
  auto* list = layout.FindAs<CContainerUI>(u"list", DUI_CTR_CONTAINER);
  ASSERT_NE(list, nullptr);
  auto make = [](const char* name) {
    auto* c = std::make_unique<CControlUI>().release();
    c->SetName(CDuiString::FromUtf8(name));
    return c;
  };
  CControlUI* a = make("a");
  CControlUI* b = make("b");
  CControlUI* c = make("c");
  EXPECT_TRUE(list->Add(a));
  EXPECT_TRUE(list->Add(c));
  EXPECT_TRUE(list->AddAt(b, 1));
  std::unique_ptr<CControlUI> late(make("late"));
  EXPECT_FALSE(list->AddAt(late.get(), 9));  // out of range: refused, the caller keeps it
  EXPECT_FALSE(list->Add(a));                // already a child
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetItemIndex(b), 1);
  EXPECT_EQ(list->FindSubControl(u"c"), c);
  // Moving up and down, as the sidebar's move buttons do.
  EXPECT_TRUE(list->SetItemIndex(c, 0));
  EXPECT_EQ(list->GetItemAt(0), c);
  EXPECT_EQ(list->GetItemAt(1), a);
  EXPECT_FALSE(list->SetItemIndex(c, 3));
  EXPECT_EQ(list->GetItemAt(-1), nullptr);
  EXPECT_TRUE(list->Remove(a));
  EXPECT_EQ(layout.Find(u"a"), nullptr);
  EXPECT_EQ(list->GetCount(), 2);
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(layout.Find(u"b"), nullptr);
}

TEST(TabLayoutTest, ShowsOnlyTheSelectedPage) {
  BuiltLayout layout(u"<Window><TabLayout name=\"tabs\" /></Window>");
  auto* tabs = layout.FindAs<CTabLayoutUI>(u"tabs", DUI_CTR_TABLAYOUT);
  ASSERT_NE(tabs, nullptr);
  std::vector<CControlUI*> pages;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(std::make_unique<CControlUI>().release());
    tabs->Add(pages.back());
  }
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(pages[0]->IsVisible());
  EXPECT_FALSE(pages[2]->IsVisible());
  EXPECT_TRUE(tabs->SelectItem(2));
  EXPECT_EQ(tabs->GetCurSel(), 2);
  EXPECT_FALSE(pages[0]->IsVisible());
  EXPECT_TRUE(pages[2]->IsVisible());
  EXPECT_FALSE(tabs->SelectItem(3));
  EXPECT_EQ(tabs->GetCurSel(), 2);
  layout.Layout(300, 200);
  EXPECT_EQ(skin_test::Rect(pages[2]->GetPos()), "0,0,300,200");
  // Closing the shown page shows the one before it.
  EXPECT_TRUE(tabs->Remove(pages[2]));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(pages[1]->IsVisible());
  tabs->Remove(pages[0]);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(pages[1]->IsVisible());
}

// The selection follows its page through removals and moves; a page removed while shown gives
// way to a neighbour, and selecting by index works afterwards.
TEST(TabLayoutTest, TheSelectionFollowsRemovalsAndMoves) {
  BuiltLayout layout(u"<Window><TabLayout name=\"tabs\" /></Window>");
  auto& tabs = skin_test::Must(layout.FindAs<CTabLayoutUI>(u"tabs", DUI_CTR_TABLAYOUT));
  std::vector<CControlUI*> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(std::make_unique<CControlUI>().release());
    tabs.Add(pages.back());
  }
  auto shown = [&] {
    std::string out;
    for (int i = 0; i < tabs.GetCount(); ++i)
      out += tabs.GetItemAt(i)->IsVisible() ? "1" : "0";
    return out;
  };
  ASSERT_TRUE(tabs.SelectItem(2));  // pages: 0 1 [2] 3

  // Moving the shown page, or another page across it, keeps the same page shown.
  EXPECT_TRUE(tabs.SetItemIndex(pages[2], 0));  // [2] 0 1 3
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_TRUE(tabs.SetItemIndex(pages[3], 0));  // 3 [2] 0 1
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_EQ(tabs.GetItemAt(tabs.GetCurSel()), pages[2]);
  EXPECT_EQ(shown(), "0100");
  // Selecting another page after the moves shows exactly that page.
  EXPECT_TRUE(tabs.SelectItem(3));
  EXPECT_EQ(shown(), "0001");
  EXPECT_TRUE(tabs.SelectItem(1));  // 3 [2] 0 1

  // RemoveAt of the shown page: the page before shows.
  EXPECT_TRUE(tabs.RemoveAt(1));  // [3] 0 1
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_EQ(shown(), "100");
  // RemoveAt before the shown page keeps it shown.
  EXPECT_TRUE(tabs.SelectItem(2));  // 3 0 [1]
  EXPECT_TRUE(tabs.RemoveAt(0));    // 0 [1]
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_EQ(tabs.GetItemAt(1), pages[1]);
  // The first page removed while shown: the new first page shows, and the old index selects.
  EXPECT_TRUE(tabs.SelectItem(0));  // [0] 1
  EXPECT_TRUE(tabs.RemoveAt(0));    // [1]
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_EQ(shown(), "1");
  CControlUI* added = std::make_unique<CControlUI>().release();
  tabs.Add(added);  // [1] new
  EXPECT_TRUE(tabs.SelectItem(1));
  EXPECT_EQ(shown(), "01");
  // The last page removed: nothing is selected; the next page added shows.
  tabs.RemoveAt(1);
  tabs.RemoveAt(0);
  EXPECT_EQ(tabs.GetCurSel(), -1);
  CControlUI* fresh = std::make_unique<CControlUI>().release();
  tabs.Add(fresh);
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_TRUE(fresh->IsVisible());
}

// A container's own scroll bar style wins over the window's default for every scroll bar;
// what the own style leaves out still comes from the default.
TEST(ContainerTest, AnExplicitScrollBarStyleWinsOverTheDefault) {
  BuiltLayout layout(
      uR"(<Window><Default name="VScrollBar" value="width=&quot;2&quot; linesize=&quot;7&quot;" />
  <HorizontalLayout>
    <VerticalLayout name="plain" vscrollbar="true" />
    <VerticalLayout name="own" vscrollbar="true" vscrollbarstyle="width=&quot;9&quot;" />
  </HorizontalLayout></Window>)");
  auto bar = [&](const char16_t* name) -> CScrollBarUI& {
    auto& list = skin_test::Must(layout.FindAs<CContainerUI>(name, DUI_CTR_CONTAINER));
    return skin_test::Must(list.GetVerticalScrollBar());
  };
  EXPECT_EQ(bar(u"plain").GetFixedWidth(), 2);
  EXPECT_EQ(bar(u"own").GetFixedWidth(), 9);
  EXPECT_EQ(bar(u"own").GetLineSize(), 7);
}

// A notification raised by the program itself (not from within a window message) whose handler
// removes controls: they are gone when the notification returns, not at some later message.
TEST(ContainerTest, ControlsRemovedInAnOutsideNotificationGoWhenItEnds) {
  BuiltLayout layout(u"<Window><VerticalLayout name=\"list\" /></Window>");
  auto& list = skin_test::Must(layout.FindAs<CContainerUI>(u"list", DUI_CTR_CONTAINER));
  struct Tracked : CControlUI {
    explicit Tracked(bool* gone) : gone_(gone) {}
    ~Tracked() override { *gone_ = true; }
    bool* gone_;
  };
  bool first_gone = false;
  bool second_gone = false;
  auto* first = std::make_unique<Tracked>(&first_gone).release();
  auto* second = std::make_unique<Tracked>(&second_gone).release();
  list.Add(first);
  list.Add(second);
  struct Remover : INotifyUI {
    CContainerUI* list = nullptr;
    CControlUI* victim = nullptr;
    bool* gone = nullptr;
    bool alive_inside = false;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType != u"remove")
        return;
      list->Remove(victim);
      // Deleted only once the notification is over: its sender may still be in use.
      alive_inside = !*gone;
    }
  } remover;
  remover.list = &list;
  layout.manager->AddNotifier(&remover);

  remover.victim = first;
  remover.gone = &first_gone;
  layout.manager->SendNotify(first, u"remove");
  EXPECT_TRUE(remover.alive_inside);
  EXPECT_TRUE(first_gone);

  // Nested: the outer notification's end is what counts.
  struct Outer : INotifyUI {
    CPaintManagerUI* manager = nullptr;
    CControlUI* sender = nullptr;
    bool* gone = nullptr;
    bool alive_after_inner = false;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType != u"outer")
        return;
      manager->SendNotify(sender, u"remove");
      alive_after_inner = !*gone;
    }
  } outer;
  outer.manager = layout.manager.get();
  outer.sender = second;
  outer.gone = &second_gone;
  remover.victim = second;
  remover.gone = &second_gone;
  layout.manager->AddNotifier(&outer);
  layout.manager->SendNotify(second, u"outer");
  EXPECT_TRUE(outer.alive_after_inner);
  EXPECT_TRUE(second_gone);
  EXPECT_EQ(list.GetCount(), 0);
  layout.manager->RemoveNotifier(&outer);
  layout.manager->RemoveNotifier(&remover);
}

// A control taken out of a hidden container and put into a shown one shows.
TEST(ContainerTest, AControlMovedOutOfAHiddenContainerShows) {
  BuiltLayout layout(
      uR"(<Window><VerticalLayout>
    <VerticalLayout name="hidden" visible="false"><Button name="b" height="20" /></VerticalLayout>
    <VerticalLayout name="shown" />
  </VerticalLayout></Window>)");
  auto& hidden = skin_test::Must(layout.FindAs<CContainerUI>(u"hidden", DUI_CTR_CONTAINER));
  auto& shown = skin_test::Must(layout.FindAs<CContainerUI>(u"shown", DUI_CTR_CONTAINER));
  CControlUI& button = skin_test::Must(layout.Find(u"b"));
  EXPECT_FALSE(button.IsVisible());
  ASSERT_TRUE(hidden.Remove(&button, true));
  ASSERT_TRUE(shown.Add(&button));
  EXPECT_TRUE(button.IsVisible());
  // And back into the hidden one: hidden again.
  ASSERT_TRUE(shown.Remove(&button, true));
  ASSERT_TRUE(hidden.Add(&button));
  EXPECT_FALSE(button.IsVisible());
}

TEST(DialogBuilderTest, UntrustedLayoutsGiveADefinedAnswer) {
  CPaintManagerUI manager;
  CDialogBuilder builder;
  EXPECT_EQ(builder.Create(u"<Window><VerticalLayout>", nullptr, nullptr, &manager), nullptr);
  EXPECT_EQ(builder.Create(u"no_such_layout.xml", nullptr, nullptr, &manager), nullptr);
  EXPECT_EQ(builder.Create(u"", nullptr, nullptr, &manager), nullptr);
  // Unknown tags are skipped with their children; the rest builds.
  std::unique_ptr<CControlUI> root(builder.Create(
      u"<Window><VerticalLayout><Mystery><Button name=\"inner\"/></Mystery><Label name=\"x\" "
      u"width=\"abc\" padding=\"1,2,3,4,5,6\" bkcolor=\"nonsense\"/></VerticalLayout></Window>",
      nullptr, nullptr, &manager));
  ASSERT_NE(root, nullptr);
  auto* container = static_cast<CContainerUI*>(root->GetInterface(DUI_CTR_CONTAINER));
  ASSERT_EQ(container->GetCount(), 1);
  EXPECT_EQ(container->GetItemAt(0)->GetName(), CDuiString(u"x"));
  // Nesting far deeper than any layout stops building there instead of exhausting the stack.
  std::u16string deep = u"<Window>";
  for (int i = 0; i < 5000; ++i)
    deep += u"<VerticalLayout>";
  for (int i = 0; i < 5000; ++i)
    deep += u"</VerticalLayout>";
  deep += u"</Window>";
  std::unique_ptr<CControlUI> deep_root(builder.Create(deep.c_str(), nullptr, nullptr, &manager));
  EXPECT_NE(deep_root, nullptr);
}

}  // namespace
