// The record of the open game windows: which windows are open (address, place, state) and the
// account of each of their tabs, in order, so that the next start can offer to reopen them. Kept
// in the data folder as "game_windows.json", out of the key records' reach (pages cannot read or
// replace it), replaced atomically on every change. Thread-safe; no state.
//
// The file is input like any other: a document that is not what Serialize writes, or holds no
// usable window, reads as no record. A damaged file is moved aside once ("game_windows.json:
// unreadable") so the next write cannot destroy what someone may want to look at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct SessionWindow {
  std::string url;  // the game's address, http or https
  int left = 0;
  int top = 0;
  int width = 0;  // 0: the window opens at its default place
  int height = 0;
  bool maximized = true;
  std::vector<int> tabs;  // the account of each tab in order (-1: a tab without account)

  bool operator==(const SessionWindow&) const = default;
};

class SessionRecord {
 public:
  static constexpr char kFileName[] = "game_windows.json";
  static constexpr std::size_t kMaxBytes = 1U << 20;
  static constexpr std::size_t kMaxWindows = 50;
  static constexpr std::size_t kMaxTabs = 100;
  static constexpr std::size_t kMaxUrlBytes = 8192;

  // The windows of the text; nullopt when it is damaged. Windows without a usable address or tab
  // are left out, sizes out of any screen's range read as the default place.
  static std::optional<std::vector<SessionWindow>> Parse(std::string_view text);
  static std::string Serialize(const std::vector<SessionWindow>& windows);

  // The stored windows; empty when there is no record, no window in it, or it is damaged (then
  // it is moved aside first).
  static std::vector<SessionWindow> Load();
  // Replaces the record; false (the old one left) when it could not be written.
  static bool Save(const std::vector<SessionWindow>& windows);
};

}  // namespace kelvo
