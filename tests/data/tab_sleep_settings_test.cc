// When tabs sleep by themselves: off unless the player turned it on, kept across starts, and a
// file that is not what the client writes reads as the defaults for whatever is not usable.
#include "src/data/tab_sleep_settings.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "src/data/data_directory.h"
#include "tests/data/data_test_env.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class TabSleepSettingsTest : public testing::DataFolderTest {};

TEST_F(TabSleepSettingsTest, OffUntilTurnedOnAndKeptAsSaved) {
  EXPECT_EQ(TabSleepSettings::Load(), TabSleepSettings{});
  EXPECT_FALSE(TabSleepSettings{}.auto_sleep);
  const TabSleepSettings on{true, 2.5};
  ASSERT_TRUE(TabSleepSettings::Save(on));
  EXPECT_EQ(TabSleepSettings::Load(), on);
  EXPECT_EQ(on.IdleTime(), std::chrono::milliseconds(150'000));
}

TEST_F(TabSleepSettingsTest, WhatIsNotASettingReadsAsTheDefault) {
  struct Case {
    const char* name;
    const char* text;
    TabSleepSettings settings;
  };
  const double kDefault = TabSleepSettings::kDefaultIdleMinutes;
  const Case cases[] = {
      {"not json", "{\"auto_sleep\":tr", {false, kDefault}},
      {"not an object", "[true, 3]", {false, kDefault}},
      {"a switch that is no boolean", R"({"auto_sleep":"true","idle_minutes":3})", {false, 3}},
      {"minutes that are no number", R"({"auto_sleep":true,"idle_minutes":"3"})", {true, kDefault}},
      {"no wait at all", R"({"auto_sleep":true,"idle_minutes":0})", {true, kDefault}},
      {"a negative wait", R"({"auto_sleep":true,"idle_minutes":-5})", {true, kDefault}},
      {"under a second", R"({"auto_sleep":true,"idle_minutes":0.01})", {true, kDefault}},
      {"a few seconds", R"({"auto_sleep":true,"idle_minutes":0.05})", {true, 0.05}},
      {"over a day", R"({"auto_sleep":true,"idle_minutes":1e9})", {true, kDefault}},
      {"members of its own", R"({"auto_sleep":true,"idle_minutes":7,"x":[1]})", {true, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TabSleepSettings::Parse(c.text), c.settings);
  }
  // A folder where the file should be is no setting either.
  fs::create_directories(GetDataDirectory() + "/" + TabSleepSettings::kFileName);
  EXPECT_EQ(TabSleepSettings::Load(), TabSleepSettings{});
  EXPECT_FALSE(TabSleepSettings::Save({true, 1}));
}

}  // namespace
}  // namespace kelvo
