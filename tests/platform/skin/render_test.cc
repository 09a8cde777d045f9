// Painting without a window: the layouts drawn into an image surface, checked at a few pixels,
// and the images of the package decoded at their sizes.
#include <gtest/gtest.h>

#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::BuiltLayout;
using skin_test::CountDiffering;
using skin_test::Pixel;
using skin_test::Rgb;

class SkinRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(package_.ok()); }
  skin_test::ScopedSkinPackage package_;
};

TEST_F(SkinRenderTest, ImagesDecodeAtTheirSizes) {
  CPaintManagerUI manager;
  struct Case {
    const char16_t* name;
    int width;
    int height;
  } cases[] = {
      {u"logosamll.png", 19, 15},
      {u"layerclose.png", 16, 16},
      {u"shadow.png", 210, 143},
      {u"images\\ico_img_03.png", 6, 11},
      {u"images\\ico_img_07.png", 10, 10},
      {u"images\\ico_img_09.png", 10, 10},
      {u"images\\ico_img_11.png", 16, 16},
      {u"images\\ico_img_13.png", 14, 14},
      {u"images\\ico_img_15.png", 14, 14},
      {u"images\\ico_img_19.png", 16, 16},
      {u"images\\ico_img_36.png", 22, 22},
      {u"images\\ico_img_38.png", 22, 22},
      {u"images\\ico_img_40.png", 22, 22},
      {u"images\\ico_img_51.png", 18, 18},
      {u"images\\ico_img_61.png", 16, 16},
      {u"images\\ico_img_81.png", 28, 22},
      {u"images\\ico_img_89.png", 20, 20},
      {u"images\\ico_img_add_trumpet.png", 10, 10},
      {u"images\\move_up.png", 13, 10},
      {u"images\\move_down.png", 13, 10},
      {u"images\\un_check.png", 16, 16},
      {u"images\\check.jpg", 16, 16},
      {u"images\\scrollbar.bmp", 70, 177},
      {u"images\\img_sidebar_offline_content_progressbar_normal.png", 2, 40},
  };
  for (const Case& c : cases) {
    const TImageInfo* image = manager.GetImageEx(c.name);
    ASSERT_NE(image, nullptr) << CDuiString(c.name).ToUtf8();
    EXPECT_EQ(image->nX, c.width) << CDuiString(c.name).ToUtf8();
    EXPECT_EQ(image->nY, c.height) << CDuiString(c.name).ToUtf8();
  }
  EXPECT_EQ(manager.GetImageEx(u"images\\missing.png"), nullptr);
  EXPECT_EQ(manager.GetImageEx(u"mainWnd.xml"), nullptr);  // not an image: no crash, no image
}

TEST_F(SkinRenderTest, MaskColourBecomesTransparent) {
  CPaintManagerUI manager;
  const TImageInfo* plain = manager.GetImageEx(u"images\\scrollbar.bmp");
  const TImageInfo* masked = manager.GetImageEx(u"images\\scrollbar.bmp", 0xFFFF00FF);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(Pixel(plain->surface.get(), 0, 0), 0xFFFF00FFU);  // the sprite's magenta ground
  EXPECT_EQ(Pixel(masked->surface.get(), 0, 0) >> 24, 0U);
  EXPECT_EQ(Pixel(masked->surface.get(), 60, 132) >> 24, 0xFFU);  // the disabled thumb stays
}

TEST_F(SkinRenderTest, GameWindowPaintsItsRowsAndText) {
  BuiltLayout game(u"Cef3Browser.xml");
  auto surface = skin_test::Render(*game.manager, 1200, 800);
  cairo_surface_t* s = surface.get();
  EXPECT_EQ(Rgb(Pixel(s, 700, 5)), 0x2A7EFAU);    // title row
  EXPECT_EQ(Rgb(Pixel(s, 700, 39)), 0xAABBCCU);   // the title bar's bottom border
  EXPECT_EQ(Rgb(Pixel(s, 600, 45)), 0xFFFFFFU);   // tool row
  EXPECT_EQ(Rgb(Pixel(s, 0, 60)), 0x2A7EFAU);     // the tool row's 1-pixel padding
  EXPECT_EQ(Rgb(Pixel(s, 100, 400)), 0xECF5FFU);  // sidebar
  EXPECT_EQ(Rgb(Pixel(s, 200, 770)), 0xE2EFFFU);  // add-account button
  // The title text is drawn in white over the blue: some pixels of its label are not blue.
  EXPECT_GT(CountDiffering(s, RECT{54, 0, 230, 40}, 0x2A7EFA), 40);
  // Chinese glyphs render (a missing CJK font would leave boxes or nothing).
  EXPECT_GT(CountDiffering(s, RECT{21, 80, 120, 115}, 0xECF5FF), 40);
  // Icons: the close button's white cross over the blue.
  EXPECT_GT(CountDiffering(s, RECT{1166, 15, 1180, 29}, 0x2A7EFA), 5);
  // The selected mute option shows its selected image (blue on white).
  EXPECT_GT(CountDiffering(s, RECT{271, 49, 293, 71}, 0xFFFFFF), 20);
}

TEST_F(SkinRenderTest, AccountDialogPaintsHeaderButtonsAndPasswordDots) {
  BuiltLayout dialog(u"modify_account.xml");
  auto* password = dialog.FindAs<CRichEditUI>(u"password_edit", DUI_CTR_RICHEDIT);
  password->SetText(u"secret");
  auto surface = skin_test::Render(*dialog.manager, 548, 378);
  cairo_surface_t* s = surface.get();
  EXPECT_EQ(Rgb(Pixel(s, 300, 5)), 0x444343U);  // header bar
  EXPECT_EQ(Rgb(Pixel(s, 300, 120)), 0xFFFFFFU);
  EXPECT_EQ(Rgb(Pixel(s, 300, 123)), 0xF7F7F7U);  // edit box ground
  EXPECT_EQ(Rgb(Pixel(s, 300, 121)), 0xD5E6FDU);  // its border
  const RECT ok = dialog.Find(u"ok_btn")->GetPos();
  EXPECT_EQ(Rgb(Pixel(s, 415, ok.top + 12)), 0x31A1FDU);             // ok button
  EXPECT_NE(Rgb(Pixel(s, 383, ok.top)), 0x31A1FDU);                  // ...with rounded corners
  EXPECT_EQ(Rgb(Pixel(s, 495, ok.top + 12)), 0xE5E5E5U);             // cancel button
  EXPECT_GT(CountDiffering(s, RECT{20, 0, 200, 40}, 0x444343), 40);  // "游戏管理"
  // The password shows as dots; its text never reaches the screen.
  EXPECT_GT(CountDiffering(s, RECT{115, 246, 200, 271}, 0xF7F7F7), 10);
  EXPECT_EQ(password->GetText(), CDuiString(u"secret"));
}

TEST_F(SkinRenderTest, ShadowWindowDrawsOnlyItsEdges) {
  BuiltLayout shadow(u"shadow.xml");
  auto surface = skin_test::Render(*shadow.manager, 1210, 810);
  cairo_surface_t* s = surface.get();
  EXPECT_EQ(Pixel(s, 600, 400) >> 24, 0U);  // clear in the middle, where the owner is
  EXPECT_GT(Pixel(s, 4, 400) >> 24, 0U);    // left edge
  EXPECT_GT(Pixel(s, 600, 806) >> 24, 0U);  // bottom edge (7 pixels)
  EXPECT_EQ(Pixel(s, 600, 4) >> 24, 0U);    // the top piece is only 3 pixels high
  EXPECT_GT(Pixel(s, 600, 2) >> 24, 0U);
}

// Layouts are input: absurd sizes, paddings, corners and positions are held to sane bounds, so
// laying out and painting them neither crashes nor runs away.
TEST_F(SkinRenderTest, HugeAndNegativeValuesAreHeldToSaneBounds) {
  const char16_t* cases[] = {
      uR"(<Control bkcolor="#FFFF0000" bordercolor="#FF000000" bordersize="22222222" />)",
      uR"(<Control bordercolor="#FF000000" bordersize="-5,99999999,2147483647,3" />)",
      uR"(<Control bordercolor="#FF000000" leftbordersize="99999999" topbordersize="-99999999" />)",
      uR"(<Control bkcolor="#FF00FF00" bordercolor="#FF000000" bordersize="3" borderround="99999999,99999999" />)",
      uR"(<Control bkcolor="#FF00FF00" borderround="-7,-9" bordersize="4" bordercolor="#FF000000" />)",
      uR"(<Control width="99999999" height="99999999" minwidth="99999999" maxheight="-4" />)",
      uR"(<Control padding="99999999,-99999999,99999999,99999999" bkcolor="#FF0000FF" />)",
      uR"(<Control float="true" pos="-99999999,-99999999,99999999,99999999" bkcolor="#FF0000FF" />)",
      uR"(<Label text="Kelvo 文字" textpadding="-99999999,0,-99999999,0" bkcolor="#FF0000FF" />)",
      uR"(<Label text="Kelvo" width="99999999" endellipsis="true" align="center" />)",
      uR"(<Button bkimage="file='logosamll.png' dest='-99999999,-99999999,99999999,99999999' corner='99999999,1,99999999,1'" />)",
      uR"(<Button foreimage="file='logosamll.png' source='-5,-5,99999999,99999999' fade='99999'" />)",
      uR"(<VerticalLayout inset="99999999,99999999,-99999999,-99999999" childpadding="99999999" vscrollbar="true">
            <Control height="99999999" /><Control height="99999999" /><Control height="99999999" />
          </VerticalLayout>)",
      uR"(<HorizontalLayout childpadding="-99999999"><Control width="99999999" /><Control width="99999999" /></HorizontalLayout>)",
      uR"(<VerticalLayout vscrollbar="true" vscrollbarstyle="width=&quot;99999999&quot; linesize=&quot;99999999&quot;">
            <Control height="30000" /><Control height="30000" /><Control height="30000" />
          </VerticalLayout>)",
  };
  for (const char16_t* body : cases) {
    const std::u16string text =
        u"<Window size=\"99999999,99999999\" sizebox=\"99999999,-1,2,3\" "
        u"roundcorner=\"99999999,-99999999\">" +
        std::u16string(body) + u"</Window>";
    SCOPED_TRACE(CDuiString(body).ToUtf8());
    BuiltLayout layout(text.c_str());
    ASSERT_NE(layout.root, nullptr);
    CPaintManagerUI& m = *layout.manager;
    for (LONG v : {m.GetInitSize().cx, m.GetInitSize().cy, m.GetSizeBox().left, m.GetSizeBox().top,
                   m.GetRoundCorner().cx, m.GetRoundCorner().cy}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 32767);
    }
    auto surface = skin_test::Render(m, 200, 150);
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    CControlUI& root = *layout.root;
    EXPECT_LE(root.GetFixedWidth(), 32767);
    EXPECT_GE(root.GetMaxHeight(), 0);
    const RECT pad = root.GetPadding();
    for (LONG v : {pad.left, pad.top, pad.right, pad.bottom}) {
      EXPECT_GE(v, -32767);
      EXPECT_LE(v, 32767);
    }
    EXPECT_LE(root.GetBorderSize(), 32767);
    // Every control's rectangle stays in a range cairo and pixman handle.
    struct Walk {
      static CControlUI* Check(CControlUI* c, LPVOID) {
        const RECT rc = c->GetPos();
        for (LONG v : {rc.left, rc.top, rc.right, rc.bottom}) {
          EXPECT_GE(v, -(1 << 20));
          EXPECT_LE(v, 1 << 20);
        }
        return nullptr;
      }
    };
    root.FindControl(&Walk::Check, nullptr, UIFIND_ALL);
  }
}

TEST_F(SkinRenderTest, ScaledWindowLaysOutAndDrawsInWindowPixels) {
  BuiltLayout game(u"Cef3Browser.xml");
  game.manager->SetDPI(144);
  auto surface = skin_test::Render(*game.manager, 1800, 1200);
  // The layout's 96-dpi values become window pixels, half as large again.
  EXPECT_EQ(skin_test::Rect(game.Find(u"title_layout")->GetPos()), "0,0,1800,60");
  EXPECT_EQ(game.Find(u"title_layout")->GetFixedHeight(), 40);  // as written
  EXPECT_EQ(Rgb(Pixel(surface.get(), 100, 600)), 0xECF5FFU);    // sidebar at 1.5x
  EXPECT_EQ(Rgb(Pixel(surface.get(), 1000, 58)), 0xAABBCCU);    // border rows 38-40 -> 57-60
  EXPECT_EQ(Rgb(Pixel(surface.get(), 1000, 55)), 0x2A7EFAU);
}

}  // namespace
