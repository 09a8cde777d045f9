// How text and icons line up, and how icons a little larger than their place are drawn.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::BuiltLayout;
using skin_test::Pixel;
using skin_test::Rgb;

class SkinLooksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(package_.ok()); }
  skin_test::ScopedSkinPackage package_;
};

bool Differs(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        48)
      return true;
  }
  return false;
}

// The first and last rows in rc with a pixel unlike the background; {-1, -1} when none.
std::pair<int, int> InkRows(cairo_surface_t* s, RECT rc, std::uint32_t background) {
  std::pair<int, int> rows{-1, -1};
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      if (Differs(Pixel(s, x, y), background)) {
        if (rows.first < 0)
          rows.first = y;
        rows.second = y;
        break;
      }
    }
  }
  return rows;
}

double Centre(std::pair<int, int> rows) {
  return (rows.first + rows.second) / 2.0;
}

TEST_F(SkinLooksTest, LeftAlignedTextStartsAtItsPaddingTop) {
  // A tall button shows it best: centred in what the padding leaves, the text would sit far
  // below the 12 pixels the layout asks for.
  CPaintManagerUI manager;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      uR"(<Window size="200,60"><VerticalLayout bkcolor="0xFFFFFFFF">)"
      uR"(<Button name="left" height="60" text="小号" align="left" textpadding="30,12,0,0" />)"
      uR"(</VerticalLayout></Window>)",
      u"xml", nullptr, &manager);
  ASSERT_NE(root, nullptr);
  manager.AttachDialog(root);
  auto surface = skin_test::Render(manager, 200, 60);
  const auto rows = InkRows(surface.get(), RECT{30, 0, 200, 60}, 0xFFFFFF);
  ASSERT_GE(rows.first, 0);
  EXPECT_GE(rows.first, 12);
  EXPECT_LE(rows.first, 12 + 6);  // the font's space above its glyphs, no more
}

TEST_F(SkinLooksTest, GameWindowTextsShareTheLineOfTheirIcons) {
  BuiltLayout game(u"Cef3Browser.xml");
  game.Find(u"boss_btn")->SetText(u"老板键 (Ctrl+Q)");
  game.Layout(1200, 800);
  auto surface = skin_test::Render(*game.manager, 1200, 800);
  cairo_surface_t* s = surface.get();
  struct Case {
    const char16_t* name;
    int icon_left;  // the dest of the button's image, then where its text starts
    int icon_right;
    int text_left;
  } cases[] = {
      {u"trumpet_manager_btn", 20, 40, 50},
      {u"boss_btn", 0, 28, 32},
      {u"add_trumpet_account", 33, 43, 50},
  };
  for (const Case& c : cases) {
    const RECT rc = game.Find(c.name)->GetPos();
    const std::uint32_t background = Pixel(s, rc.right - 2, rc.top + 2);
    const auto icon = InkRows(
        s, RECT{rc.left + c.icon_left, rc.top, rc.left + c.icon_right, rc.bottom}, background);
    const auto text = InkRows(
        s, RECT{rc.left + c.text_left, rc.top, rc.left + c.text_left + 40, rc.bottom}, background);
    ASSERT_GE(icon.first, 0) << CDuiString(c.name).ToUtf8();
    ASSERT_GE(text.first, 0) << CDuiString(c.name).ToUtf8();
    EXPECT_LE(std::abs(Centre(text) - Centre(icon)), 5.0) << CDuiString(c.name).ToUtf8();
  }
}

TEST_F(SkinLooksTest, AccountDialogCheckBoxBesideItsTextAndRoomBelowTheButtons) {
  BuiltLayout dialog(u"modify_account.xml");
  dialog.Layout(548, 378);
  const RECT option = dialog.Find(u"start_game_option")->GetPos();
  // One line of the 12-pixel default font with a little air, not the column's rest.
  EXPECT_EQ(option.top, 281);
  EXPECT_GE(option.bottom - option.top, 16);
  EXPECT_LE(option.bottom - option.top, 28);
  const RECT ok = dialog.Find(u"ok_btn")->GetPos();
  EXPECT_EQ(ok.top, option.bottom + 30);
  EXPECT_EQ(ok.bottom - ok.top, 25);
  EXPECT_LT(ok.bottom, 378 - 10);  // the window's edge is not the buttons' edge
  EXPECT_EQ(dialog.Find(u"cancel_btn")->GetPos().bottom, ok.bottom);

  auto surface = skin_test::Render(*dialog.manager, 548, 378);
  cairo_surface_t* s = surface.get();
  const auto box = InkRows(s, RECT{option.left, 270, option.left + 20, 340}, 0xFFFFFF);
  const auto text = InkRows(s, RECT{option.left + 25, 276, option.right, 340}, 0xFFFFFF);
  ASSERT_GE(box.first, 0);
  ASSERT_GE(text.first, 0);
  EXPECT_LE(std::abs(Centre(text) - Centre(box)), 2.0);
}

TEST_F(SkinLooksTest, ASixteenPixelIconInAFourteenPixelButtonIsDrawnPixelForPixel) {
  CPaintManagerUI manager;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      uR"(<Window size="40,40"><HorizontalLayout>)"
      uR"(<Button name="close" width="14" height="14" padding="10,10,0,0" normalimage="images\ico_img_19.png" />)"
      uR"(</HorizontalLayout></Window>)",
      u"xml", nullptr, &manager);
  ASSERT_NE(root, nullptr);
  manager.AttachDialog(root);
  auto surface = skin_test::Render(manager, 40, 40);
  const TImageInfo* image = manager.GetImageEx(u"images\\ico_img_19.png");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->nX, 16);
  cairo_surface_t* icon = image->surface.get();
  cairo_surface_flush(icon);
  // The image's middle 14 by 14 lands unchanged on the button; its cut margin is transparent.
  int differing = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 14; ++x) {
      if (Pixel(surface.get(), 10 + x, 10 + y) != Pixel(icon, 1 + x, 1 + y))
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // And it still shows: the cross is there.
  EXPECT_GT(skin_test::CountDiffering(surface.get(), RECT{10, 10, 24, 24}, 0x000000), 20);
}

}  // namespace
