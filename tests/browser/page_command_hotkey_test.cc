/*
 * Checks the hotkey functions without any window. A text is parsed to a Binding of modifier bits
 * and a key code, which PackBinding joins into one number for the message, while ActionId turns an
 * action's name into its id. UpdateHotkey combines these steps and also keeps the text of the boss
 * key.
 */
#include <string>

#include <gtest/gtest.h>

#include "src/browser/hotkey_binding.h"

namespace kelvo::hotkey {
namespace {

// Alt is 1, Ctrl 2 and Shift 4, so "Ctrl + Alt" gives 3. A letter keeps its case in the key code.
TEST(HotkeyBinding, TextsParseToModifiersAndKey) {
  struct Case {
    std::string text;
    std::optional<Binding> binding;
  } cases[] = {
      {"Ctrl + Alt + F1", Binding{3, 112}},
      {"shift+tab", Binding{4, 9}},
      {"ctrl++a", Binding{2, 0x61}},
      {"CTRL+A", Binding{2, 0x41}},
      {"alt+5", Binding{1, 0x35}},
      {"f12", Binding{0, 123}},
      {"F24", Binding{0, 135}},
      {"ctrl+alt", Binding{3, 0}},
      {"a+b", Binding{0, 'b'}},  // the last key wins
      {"+ctrl+", Binding{2, 0}},
      {"", Binding{0, 0}},
      {"ctrl+esc", std::nullopt},
      {"ctrl+   ", std::nullopt},  // a piece of spaces only
      {"F0", std::nullopt},
      {"F25", std::nullopt},
      {"F1x", std::nullopt},
      {"F-1", std::nullopt},
      {"Fabc", std::nullopt},
      {"F1234567890123", std::nullopt},
      {"ctrl+中", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseBinding(c.text), c.binding) << c.text;

  std::string unknown;
  EXPECT_FALSE(ParseBinding("ctrl + esc + a", &unknown));
  EXPECT_EQ(unknown, "esc");
}

TEST(HotkeyBinding, ActionNamesAreTheSixAndPackingMatchesTheMessage) {
  EXPECT_EQ(ActionId("小号多开"), 1);
  EXPECT_EQ(ActionId("隐藏游戏"), 2);
  EXPECT_EQ(ActionId("全屏切换"), 3);
  EXPECT_EQ(ActionId("刷新页面"), 4);
  EXPECT_EQ(ActionId("切换界面"), 5);
  EXPECT_EQ(ActionId("一键清理"), 6);
  EXPECT_EQ(ActionId("隐藏游戏 "), 0);
  EXPECT_EQ(ActionId(""), 0);
  // The modifiers fill the high word and the key the low one: 3 and 112 (0x70) give 0x00030070.
  EXPECT_EQ(PackBinding(Binding{3, 112}), 0x00030070);
}

TEST(HotkeyBinding, WithoutAMainWindowNothingIsPostedButTheBossTextIsKept) {
  SetBossKeyText("");
  EXPECT_FALSE(UpdateHotkey("隐藏游戏", "ctrl+B", nullptr));
  EXPECT_EQ(BossKeyText(), "ctrl+B");
  EXPECT_FALSE(UpdateHotkey("刷新页面", "ctrl+esc", nullptr));
  EXPECT_EQ(BossKeyText(), "ctrl+B");
}

}  // namespace
}  // namespace kelvo::hotkey
