#include "src/data/session_record.h"

#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/win/files/atomic_file.h"
#include "src/data/data_directory.h"

namespace kelvo {

namespace {

using nlohmann::json;

constexpr int kMaxCoordinate = 1 << 16;

std::optional<int> IntOf(const json& object, const char* member, int low, int high) {
  const auto it = object.find(member);
  if (it == object.end() || !it->is_number_integer())
    return std::nullopt;
  const auto value = it->get<long long>();
  if (value < low || value > high)
    return std::nullopt;
  return static_cast<int>(value);
}

bool IsWebAddress(const std::string& url) {
  return url.size() <= SessionRecord::kMaxUrlBytes &&
         (url.starts_with("https://") || url.starts_with("http://")) &&
         url.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

std::optional<SessionWindow> WindowOf(const json& element) {
  if (!element.is_object())
    return std::nullopt;
  SessionWindow window;
  const auto url = element.find("url");
  if (url == element.end() || !url->is_string() || !IsWebAddress(url->get<std::string>()))
    return std::nullopt;
  window.url = url->get<std::string>();
  const auto tabs = element.find("tabs");
  if (tabs == element.end() || !tabs->is_array())
    return std::nullopt;
  for (const json& tab : *tabs) {
    if (window.tabs.size() == SessionRecord::kMaxTabs)
      break;
    if (tab.is_number_integer() && tab.get<long long>() >= -1 &&
        tab.get<long long>() <= std::numeric_limits<int>::max()) {
      window.tabs.push_back(static_cast<int>(tab.get<long long>()));
    }
  }
  if (window.tabs.empty())
    return std::nullopt;
  const auto left = IntOf(element, "left", -kMaxCoordinate, kMaxCoordinate);
  const auto top = IntOf(element, "top", -kMaxCoordinate, kMaxCoordinate);
  const auto width = IntOf(element, "width", 1, kMaxCoordinate);
  const auto height = IntOf(element, "height", 1, kMaxCoordinate);
  if (left && top && width && height) {
    window.left = *left;
    window.top = *top;
    window.width = *width;
    window.height = *height;
  }
  const auto maximized = element.find("maximized");
  window.maximized = maximized == element.end() || !maximized->is_boolean() ||
                     maximized->get<bool>() || window.width == 0;
  return window;
}

std::string FilePath() {
  return GetDataDirectory() + "/" + SessionRecord::kFileName;
}

}  // namespace

std::optional<std::vector<SessionWindow>> SessionRecord::Parse(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object())
    return std::nullopt;
  const auto windows = document.find("windows");
  if (windows == document.end() || !windows->is_array())
    return std::nullopt;
  std::vector<SessionWindow> result;
  for (const json& element : *windows) {
    if (result.size() == kMaxWindows)
      break;
    if (std::optional<SessionWindow> window = WindowOf(element))
      result.push_back(std::move(*window));
  }
  return result;
}

std::string SessionRecord::Serialize(const std::vector<SessionWindow>& windows) {
  json list = json::array();
  for (const SessionWindow& window : windows) {
    list.push_back({{"url", window.url},
                    {"left", window.left},
                    {"top", window.top},
                    {"width", window.width},
                    {"height", window.height},
                    {"maximized", window.maximized},
                    {"tabs", window.tabs}});
  }
  // Addresses come from pages: bytes that are not UTF-8 are replaced rather than refused.
  return json{{"windows", list}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<SessionWindow> SessionRecord::Load() {
  ReadFailure failure = ReadFailure::kNone;
  const std::optional<std::string> text = ReadWholeFile(FilePath(), kMaxBytes, &failure);
  if (!text) {
    if (failure == ReadFailure::kTooLarge || failure == ReadFailure::kNotRegularFile) {
      const std::string path = FilePath();
      std::rename(path.c_str(), (path + ":unreadable").c_str());
    }
    return {};
  }
  std::optional<std::vector<SessionWindow>> windows = Parse(*text);
  if (!windows) {
    const std::string path = FilePath();
    std::rename(path.c_str(), (path + ":unreadable").c_str());
    return {};
  }
  return std::move(*windows);
}

bool SessionRecord::Save(const std::vector<SessionWindow>& windows) {
  const std::string folder = GetDataDirectory();
  if (folder.empty() || !EnsureDirectory(folder))
    return false;
  return ReplaceFileAtomically(folder, kFileName, Serialize(windows));
}

}  // namespace kelvo
