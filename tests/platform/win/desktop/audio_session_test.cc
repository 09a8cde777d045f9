#include "platform/win/desktop/audio_session.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/win/system/com.h"

namespace {

using kelvo::win::ProcessAudioSession;

TEST(AudioSessionTest, ObserversSeeEveryChangeUntilTheyUnsubscribe) {
  std::vector<bool> seen_by_first;
  std::vector<bool> seen_by_second;
  auto first = ProcessAudioSession::Subscribe([&](bool muted) {
    // The flag is already in place when observers run.
    EXPECT_EQ(ProcessAudioSession::GetMute(), muted);
    seen_by_first.push_back(muted);
  });
  ProcessAudioSession::SetMute(true);
  ProcessAudioSession::SetMute(true);  // no change, no call

  // A browser made while muted reads the flag, then follows the changes.
  ASSERT_TRUE(ProcessAudioSession::GetMute());
  auto second =
      ProcessAudioSession::Subscribe([&](bool muted) { seen_by_second.push_back(muted); });
  ProcessAudioSession::SetMute(false);

  first = ProcessAudioSession::Subscription();  // replacing a subscription ends it
  ProcessAudioSession::SetMute(true);
  second.Reset();
  ProcessAudioSession::SetMute(false);

  EXPECT_EQ(seen_by_first, (std::vector<bool>{true, false}));
  EXPECT_EQ(seen_by_second, (std::vector<bool>{false, true}));
}

TEST(ComTest, StartUpAndShutDownSucceed) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  OleUninitialize();
  CoUninitialize();
}

}  // namespace
