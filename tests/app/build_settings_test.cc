/*
 * Checks the generated build settings for form rather than for fixed values: the folder name must
 * unscramble to a usable file name, and the addresses must have the shape their users expect.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "build_settings.h"

namespace {

using namespace kelvo::settings;

TEST(BuildSettings, DataFolderNameIsScrambledAndNotStoredPlain) {
  std::string name;
  // The first element is the key for all the others, so the array is one longer than the name.
  const unsigned char key = kScrambledDataFolderName[0];
  for (std::size_t i = 1; i < kScrambledDataFolderName.size(); ++i) {
    name.push_back(static_cast<char>(kScrambledDataFolderName[i] ^ key));
  }
  ASSERT_EQ(name.size(), kDataFolderNameLength);
  // A usable single file name: printable, no separators.
  EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
    // The bounds leave out the space and DEL as well as control characters.
    return c > 0x20 && c < 0x7F && c != '/' && c != '\\' && c != ':';
  })) << name;
  // The stored bytes differ from the name itself.
  EXPECT_NE(std::string_view(reinterpret_cast<const char*>(&kScrambledDataFolderName[1]), 11),
            name);
}

TEST(BuildSettings, HostsAreHostAndOptionalPort) {
  for (std::string_view host : {std::string_view(LobbyHost), std::string_view(PortalHost),
                                std::string_view(ExternalBrowserHost)}) {
    EXPECT_FALSE(host.empty());
    // A slash would mean that a scheme or path had slipped in.
    EXPECT_EQ(host.find('/'), std::string_view::npos) << host;
  }
  EXPECT_TRUE(std::string_view(DefaultStartAddress).starts_with("https://"));
}

}  // namespace
