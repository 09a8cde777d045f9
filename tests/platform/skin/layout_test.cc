// The four layouts of the skin package: they build, the controls the windows look up exist with
// their starting state, and the layout engine places them where the designs put them.
#include <gtest/gtest.h>

#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::BuiltLayout;
using skin_test::Rect;

// Answers the custom tag of the main window's layout, as the main window does.
class BrowserTagCallback : public IDialogBuilderCallback {
 public:
  // Returns a control for CEF3Browser alone and nullptr for other class names. The unique_ptr is
  // released, so nothing here deletes the control and the raw pointer belongs to whoever receives
  // it.
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (CDuiString(pstrClass) != u"CEF3Browser")
      return nullptr;
    // Recorded so a test can tell that the builder really came to this callback for the tag,
    // rather than getting the control some other way.
    asked = true;
    return std::make_unique<CControlUI>().release();
  }
  bool asked = false;
};

class SkinLayoutTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on to
  // build a layout without its package.
  void SetUp() override {
    ASSERT_TRUE(package_.ok()) << "packed skin missing: " KELVO_SKIN_ZIP_PATH;
  }
  // GoogleTest makes a new fixture for each test, so each one opens the package afresh. As a
  // fixture member it also outlives the layouts, which are locals of the test bodies.
  skin_test::ScopedSkinPackage package_;
};

// Builds the four layouts in turn and compares the window values each leaves in its paint manager.
// Each root is asserted non-null first, because the checks after it mean nothing when the build
// has failed.
TEST_F(SkinLayoutTest, EveryLayoutBuildsWithItsWindowValues) {
  BrowserTagCallback callback;
  BuiltLayout main_wnd(u"mainWnd.xml", &callback);
  ASSERT_NE(main_wnd.root, nullptr);
  EXPECT_TRUE(callback.asked);
  CControlUI* browser = main_wnd.Find(u"BrowserTag");
  ASSERT_NE(browser, nullptr);
  // The callback hands back a plain control and sets no colour on it, so this value shows that
  // attributes are still applied to a control that came from the callback.
  EXPECT_EQ(browser->GetBkColor(), 0xFF112233U);
  CPaintManagerUI& m = *main_wnd.manager;
  EXPECT_EQ(m.GetInitSize().cx, 1100);
  EXPECT_EQ(m.GetMinInfo().cy, 750);
  EXPECT_EQ(Rect(m.GetSizeBox()), "10,10,12,12");
  EXPECT_EQ(Rect(m.GetCaptionRect()), "0,0,0,0");
  EXPECT_TRUE(m.HasWindowShadow());
  EXPECT_EQ(m.GetRoundCorner().cx, 2);

  BuiltLayout game(u"Cef3Browser.xml");
  ASSERT_NE(game.root, nullptr);
  EXPECT_EQ(game.manager->GetMinInfo().cx, 1200);
  EXPECT_EQ(game.manager->GetMinInfo().cy, 800);
  EXPECT_EQ(Rect(game.manager->GetCaptionRect()), "0,0,0,40");
  EXPECT_TRUE(game.manager->HasWindowShadow());
  EXPECT_EQ(game.manager->GetRoundCorner().cx, 0);

  BuiltLayout dialog(u"modify_account.xml");
  ASSERT_NE(dialog.root, nullptr);
  EXPECT_EQ(dialog.manager->GetInitSize().cx, 548);
  EXPECT_EQ(dialog.manager->GetInitSize().cy, 378);
  EXPECT_FALSE(dialog.manager->IsLayered());
  EXPECT_TRUE(dialog.manager->HasWindowShadow());

  BuiltLayout shadow(u"shadow.xml");
  ASSERT_NE(shadow.root, nullptr);
  EXPECT_TRUE(shadow.manager->IsLayered());
  const auto& image = shadow.manager->GetShadowImage();
  EXPECT_TRUE(image.enabled);
  EXPECT_EQ(image.image, CDuiString(u"shadow.png"));
  EXPECT_EQ(Rect(image.top_right), "205,0,5,3");
  EXPECT_EQ(Rect(image.bottom_left), "0,136,5,7");
}

// Captures the URL while the layout is being built: the callback supplies a control that stores
// the URL attribute instead of applying it, and the test then compares the stored text. No browser
// is needed.
TEST_F(SkinLayoutTest, TheLobbyAddressComesFromTheBuildSetting) {
  class UrlCatcher : public IDialogBuilderCallback {
   public:
    class Browser : public CControlUI {
     public:
      // Keeps only a pointer to the string in the catcher, so the catcher has to outlive the
      // build. It does, being declared before main_wnd and therefore destroyed after it.
      explicit Browser(CDuiString* url) : url_(url) {}
      void SetAttribute(LPCTSTR name, LPCTSTR value) override {
        // Only URL is diverted. Other attributes go on to the base class, so the control is
        // otherwise set up as usual.
        if (CDuiString(name) == u"URL")
          *url_ = value;
        else
          CControlUI::SetAttribute(name, value);
      }
      CDuiString* url_;
    };
    // Ignores the class name, so a Browser is returned for whatever tag the builder asks about.
    CControlUI* CreateControl(LPCTSTR) override {
      return std::make_unique<Browser>(&url).release();
    }
    CDuiString url;
  } catcher;
  BuiltLayout main_wnd(u"mainWnd.xml", &catcher);
  // The host is joined by literal concatenation, so KELVO_LOBBY_HOST must be a string literal
  // holding the bare host, without scheme or slash.
  EXPECT_EQ(catcher.url.ToUtf8(), "https://" KELVO_LOBBY_HOST "/veduz/index.html#/index");
}

TEST_F(SkinLayoutTest, GameWindowControlsExistWithTheirStartingState) {
  BuiltLayout game(u"Cef3Browser.xml");
  for (const TCHAR* name : {u"title_layout",
                            u"HLayout_Title_bar",
                            u"HLayout_TitleBar_Tab",
                            u"Btn_NewLabel",
                            u"minbtn",
                            u"maxbtn",
                            u"restorebtn",
                            u"closebtn",
                            u"method_layout",
                            u"trumpet_manager_btn",
                            u"refresh_btn",
                            u"mute_opt",
                            u"full_screen_btn",
                            u"boss_btn",
                            u"trumpet_navigation",
                            u"trumpet_navigation_title",
                            u"hide_trumpet_list_btn",
                            u"trumpet_list",
                            u"add_trumpet_account",
                            u"Tab_Browser"}) {
    // A non-fatal check with the name in its message, so one run lists all the missing controls
    // instead of stopping at the first.
    EXPECT_NE(game.Find(name), nullptr) << CDuiString(name).ToUtf8();
  }
  // The starting state is that of a window that is not maximised: maximise is shown and restore is
  // hidden. Exactly one of the two is expected to be visible.
  EXPECT_FALSE(game.Find(u"restorebtn")->IsVisible());
  EXPECT_TRUE(game.Find(u"maxbtn")->IsVisible());
  auto* mute = game.FindAs<COptionUI>(u"mute_opt", DUI_CTR_OPTION);
  ASSERT_NE(mute, nullptr);
  EXPECT_TRUE(mute->IsSelected());
  // GetInterface is used as a type check here: a non-null answer means the control is of the kind
  // asked for, which finding it by name does not prove.
  EXPECT_NE(game.Find(u"Tab_Browser")->GetInterface(DUI_CTR_TABLAYOUT), nullptr);
  EXPECT_NE(game.Find(u"trumpet_list")->GetInterface(DUI_CTR_VERTICALLAYOUT), nullptr);
  EXPECT_EQ(game.Find(u"boss_btn")->GetText(), CDuiString(u"老板键"));
  EXPECT_EQ(game.Find(u"trumpet_manager_btn")->GetText(), CDuiString(u"小号"));
  EXPECT_EQ(game.Find(u"add_trumpet_account")->GetText(), CDuiString(u"添加小号"));
  // The title text is an unnamed label: find it by where it sits.
  game.Layout(1200, 800);
  // Finding by point needs positions, hence the Layout call first. (100, 20) is halfway down the
  // 40-pixel title row and left of x = 230, where HLayout_Title_bar begins.
  CControlUI* title = game.manager->FindControl(POINT{100, 20});
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), CDuiString(u"Kelvo游戏大厅"));
}

TEST_F(SkinLayoutTest, AccountDialogControlsAndFullWidthColons) {
  BuiltLayout dialog(u"modify_account.xml");
  for (const TCHAR* name : {u"nickname_edit", u"account_edit", u"password_edit",
                            u"start_game_option", u"ok_btn", u"cancel_btn", u"close_btn"}) {
    EXPECT_NE(dialog.Find(name), nullptr) << CDuiString(name).ToUtf8();
  }
  auto* password = dialog.FindAs<CRichEditUI>(u"password_edit", DUI_CTR_RICHEDIT);
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->IsPasswordMode());
  // The counter-check: password mode must belong to the password edit and not to rich edits in
  // general.
  EXPECT_FALSE(skin_test::Must(dialog.FindAs<CRichEditUI>(u"nickname_edit", DUI_CTR_RICHEDIT))
                   .IsPasswordMode());
  auto* option = dialog.FindAs<COptionUI>(u"start_game_option", DUI_CTR_OPTION);
  ASSERT_NE(option, nullptr);
  EXPECT_FALSE(option->IsSelected());
  EXPECT_EQ(option->GetText(), CDuiString(u"立即自动登录"));
  dialog.Layout(548, 378);
  // The captions have no names, so they are found by a point inside them. The first three points
  // lie in the 60-pixel label at the left of each row: the nickname row covers x 45 to 503 and y
  // 121 to 151, so its label ends at 105 and (60, 136) is inside it. The rows repeat every 60
  // pixels.
  struct Row {
    POINT at;
    const char16_t* text;
  } rows[] = {{{60, 136}, u"昵称："},
              {{60, 196}, u"账号："},
              {{60, 256}, u"密码："},
              {{100, 20}, u"游戏管理"},
              {{100, 65}, u"编辑小号"}};
  for (const Row& row : rows) {
    CControlUI* label = dialog.manager->FindControl(row.at);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), CDuiString(row.text));
  }
  // Index 2 follows two characters of one UTF-16 unit each. Checking the code unit by number keeps
  // the full-width colon from being swapped for the ASCII one, which looks much alike in an
  // editor.
  EXPECT_EQ(dialog.manager->FindControl(POINT{60, 136})->GetText().GetAt(2), u'\xFF1A');
}

TEST_F(SkinLayoutTest, GameWindowGeometryAt1200x800) {
  BuiltLayout game(u"Cef3Browser.xml");
  game.Layout(1200, 800);
  // Rectangles are written as left, top, right, bottom, so a width is right minus left: minbtn is
  // 1132 - 1118 = 14 wide. The three visible window buttons are 10 pixels apart and end 20 pixels
  // before the window's edge.
  struct Case {
    const char16_t* name;
    const char* rect;
  } cases[] = {
      {u"title_layout", "0,0,1200,40"},
      {u"HLayout_Title_bar", "230,0,1200,40"},
      {u"HLayout_TitleBar_Tab", "230,0,1098,40"},
      {u"Btn_NewLabel", "240,15,250,25"},
      {u"minbtn", "1118,15,1132,29"},
      {u"maxbtn", "1142,15,1156,29"},
      {u"closebtn", "1166,15,1180,29"},  // restorebtn is hidden and takes no room
      {u"method_layout", "1,40,1199,80"},
      {u"trumpet_manager_btn", "1,40,231,80"},
      {u"refresh_btn", "240,49,262,71"},
      {u"mute_opt", "271,49,293,71"},
      {u"full_screen_btn", "304,51,322,69"},
      {u"boss_btn", "1039,40,1199,80"},
      {u"trumpet_navigation", "1,80,231,800"},
      {u"trumpet_navigation_title", "1,80,231,115"},
      {u"hide_trumpet_list_btn", "221,95,231,105"},
      {u"trumpet_list", "6,120,229,760"},
      {u"add_trumpet_account", "1,765,231,800"},
      {u"Tab_Browser", "231,80,1200,800"},
  };
  for (const Case& c : cases) {
    CControlUI* control = game.Find(c.name);
    ASSERT_NE(control, nullptr) << CDuiString(c.name).ToUtf8();
    EXPECT_EQ(Rect(control->GetPos()), c.rect) << CDuiString(c.name).ToUtf8();
  }
  // Maximised: the restore button takes the maximise button's place.
  game.Find(u"maxbtn")->SetVisible(false);
  // Both visibilities change before the second Layout, which is what assigns the new positions.
  // With one button hidden and the other shown, the row holds as many buttons as before, so the
  // slot at 1142 to 1156 stays where it was.
  game.Find(u"restorebtn")->SetVisible(true);
  game.Layout(1200, 800);
  EXPECT_EQ(Rect(game.Find(u"restorebtn")->GetPos()), "1142,15,1156,29");
}

// A tab button as the tab set builds it, inserted before Btn_NewLabel.
CControlUI* AddTabButton(CContainerUI* strip, int index, const TCHAR* caption) {
  // Each control is released from its unique_ptr because the container it is added to takes it
  // over: option and close go into button, and button goes into strip. The option is added first,
  // so it is item 0 and the close button, item 1, lies over it.
  auto* button = std::make_unique<CHorizontalLayoutUI>().release();
  button->ApplyAttributeList(uR"(maxwidth="280" height="40" padding="1")");
  auto* option = std::make_unique<COptionUI>().release();
  option->ApplyAttributeList(
      uR"(name="BrowserOption" float="false" group="TBGroup" height="40" selectedtextcolor="0xFF424242" textcolor="0xFFFFFFFF" bkcolor="0xFF2E69BE" selectedbkcolor="0xFFFFFFFF" align="left" textpadding="10,12,30" font="1" endellipsis="true")");
  option->SetText(caption);
  auto* close = std::make_unique<CButtonUI>().release();
  // Being floated, the close button takes no share of the row. Its negative pos values count from
  // the tab's right edge: for a tab ending at 511 it spans 491 to 501.
  close->ApplyAttributeList(
      uR"(name="CloseTabBtn" float="true" normalimage="images\ico_img_09.png" bordersize="0" pos="-20,15,-10,5" bordercolor="#FF000000" width="10" height="10")");
  button->Add(option);
  button->Add(close);
  strip->AddAt(button, index);
  return button;
}

TEST_F(SkinLayoutTest, TabButtonsShareTheStripAndTheirCloseButtonFloats) {
  BuiltLayout game(u"Cef3Browser.xml");
  auto* strip = game.FindAs<CContainerUI>(u"HLayout_TitleBar_Tab", DUI_CTR_CONTAINER);
  ASSERT_NE(strip, nullptr);
  // The strip starts with two items, Btn_NewLabel and one after it, so count - 2 is the index of
  // Btn_NewLabel. Inserting there puts each new tab after the earlier tabs and before that button.
  CControlUI* first = AddTabButton(strip, strip->GetCount() - 2, u"第一个游戏");
  game.Layout(1200, 800);
  // One tab: as wide as it may be (280), one pixel in from the strip's left edge.
  EXPECT_EQ(Rect(first->GetPos()), "231,0,511,40");
  // The type in the cast must match the key given to GetInterface.
  auto* first_container = static_cast<CContainerUI*>(first->GetInterface(DUI_CTR_CONTAINER));
  EXPECT_EQ(Rect(first_container->GetItemAt(0)->GetPos()), "231,0,511,40");
  EXPECT_EQ(Rect(first_container->GetItemAt(1)->GetPos()), "491,15,501,25");
  EXPECT_EQ(Rect(game.Find(u"Btn_NewLabel")->GetPos()), "521,15,531,25");
  // The point over the close button finds the close button, not the option under it.
  EXPECT_EQ(game.manager->FindControl(POINT{495, 20})->GetName(), CDuiString(u"CloseTabBtn"));
  EXPECT_EQ(game.manager->FindControl(POINT{300, 20})->GetName(), CDuiString(u"BrowserOption"));

  // Eight tabs share what the strip has: (858 - 8 padding - 20 new-tab button) / 9 sharers.
  for (int i = 1; i < 8; ++i)
    AddTabButton(strip, strip->GetCount() - 2, u"游戏");
  game.Layout(1200, 800);
  EXPECT_EQ(strip->GetCount(), 10);
  // 830 / 9 is 92.2, cut to 92. That is below maxwidth 280, so the cap that fixed the width of a
  // single tab no longer plays a part.
  EXPECT_EQ(first->GetWidth(), 92);
  CControlUI* last = strip->GetItemAt(7);
  EXPECT_EQ(last->GetWidth(), 92);
  auto* last_container = static_cast<CContainerUI*>(last->GetInterface(DUI_CTR_CONTAINER));
  // The close button keeps its distance from the right edge after the tab has shrunk from 280 to
  // 92, so its position follows the tab's actual width.
  EXPECT_EQ(last_container->GetItemAt(1)->GetPos().left, last->GetPos().right - 20);
  EXPECT_EQ(strip->GetItemAt(8), game.Find(u"Btn_NewLabel"));
}

TEST_F(SkinLayoutTest, AccountDialogGeometry) {
  BuiltLayout dialog(u"modify_account.xml");
  dialog.Layout(548, 378);
  struct Case {
    const char16_t* name;
    const char* rect;
  } cases[] = {
      {u"close_btn", "532,12,548,28"},
      {u"nickname_edit", "115,126,485,151"},
      {u"account_edit", "115,186,485,211"},
      {u"password_edit", "115,246,485,271"},
  };
  // The check box row and the buttons below it depend on the font's line height: see
  // SkinLooksTest for them.
  EXPECT_EQ(dialog.Find(u"ok_btn")->GetPos().left, 383);
  EXPECT_EQ(dialog.Find(u"cancel_btn")->GetPos().right, 528);
  for (const Case& c : cases) {
    EXPECT_EQ(Rect(dialog.Find(c.name)->GetPos()), c.rect) << CDuiString(c.name).ToUtf8();
  }
  // The framed box around each edit: the row less the 60-pixel label and 8 pixels on the right.
  EXPECT_EQ(Rect(dialog.Find(u"nickname_edit")->GetParent()->GetPos()), "105,121,495,151");
  EXPECT_EQ(Rect(dialog.Find(u"nickname_edit")->GetParent()->GetParent()->GetPos()),
            "45,121,503,151");
}

TEST_F(SkinLayoutTest, TheSidebarScrollsWhenItsItemsOverflow) {
  BuiltLayout game(u"Cef3Browser.xml");
  auto* list = game.FindAs<CContainerUI>(u"trumpet_list", DUI_CTR_CONTAINER);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 30; ++i) {
    // Thirty items of 35 pixels make 1050, against a list 640 high (120 to 760), so the content is
    // certain to overflow.
    auto* item = std::make_unique<CHorizontalLayoutUI>().release();
    item->SetFixedHeight(35);
    item->SetName(CDuiString::FromUtf8(std::to_string(i + 1)));
    list->Add(item);
  }
  game.Layout(1200, 800);
  CScrollBarUI* bar = list->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetFixedWidth(), 2);  // from the "VScrollBar" default style
  EXPECT_EQ(Rect(bar->GetPos()), "227,120,229,760");
  EXPECT_EQ(list->GetScrollRange().cy, 30 * 35 - 640);
  // The bar takes its 2 pixels from the items: their right edge is 227 while the list itself ends
  // at 229.
  EXPECT_EQ(Rect(game.Find(u"1")->GetPos()), "6,120,227,155");
  // Items added later are found by name (sidebar items are named after their account id).
  EXPECT_EQ(game.Find(u"30"), list->GetItemAt(29));

  // Scrolling moves the items at once, with no Layout call between. Item 1 goes from 120 to 50,
  // and item 3 from 120 + 2 * 35 = 190 to 120, the top of the list. Item 2 now covers y 85 to 120,
  // under the sidebar's title.
  list->SetScrollPos(SIZE{0, 70});
  EXPECT_EQ(game.Find(u"1")->GetPos().top, 50);
  EXPECT_EQ(game.Find(u"3")->GetPos().top, 120);
  // Scrolled out above the list: no longer hit by the mouse there.
  EXPECT_EQ(game.manager->FindControl(POINT{15, 100}), game.Find(u"trumpet_navigation_title"));
  // A position past the end is held to the scroll range, 1050 - 640 = 410.
  list->SetScrollPos(SIZE{0, 100000});
  EXPECT_EQ(list->GetScrollPos().cy, 410);

  // Removing items until they fit hides the bar again and gives the width back.
  while (list->GetCount() > 10)
    list->RemoveAt(list->GetCount() - 1);
  // Ten items need 350 of the 640 pixels. This layout also has to drop the scroll offset of 410
  // left from above, or item 1 would not be back at 120.
  game.Layout(1200, 800);
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(Rect(game.Find(u"1")->GetPos()), "6,120,229,155");
}

}  // namespace
