// What a tab costs: the memory and processor time of the processes that run its account's pages
// in this window, as the tab's tooltip shows them.
#include <cstdio>

#include "platform/win/system/process_usage.h"
#include "src/ui/game_tab_set.h"

namespace {

// Samples older than this say little about the processor share now.
constexpr auto kCostSampleLife = std::chrono::seconds(10);
constexpr char16_t kAsleepLine[] = u"已休眠 · 不占用内存和CPU";
constexpr char16_t kOtherTabsPrefix[] = u"账号的其他标签：";

}  // namespace

CDuiString GameTabSet::CostLine(int browser_id, int account_id) {
  const CZURErudavuUI* own = FindTabPage(browser_id);
  const bool asleep = own != nullptr && own->IsAsleep();
  std::set<int> pids;
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option == nullptr)
      continue;
    const TabTag& tag = option->GetTabTag();
    if (tag.browser_id != browser_id && (account_id == -1 || tag.account_id != account_id))
      continue;
    CZURErudavuUI* page = FindTabPage(tag.browser_id);
    CefRefPtr<ZurErudavu> browser = page != nullptr ? page->GetBrowser() : nullptr;
    CefRefPtr<ZurErudavuHost> host = browser ? browser->GetHost() : nullptr;
    if (const int pid = host ? host->GetRenderProcessId() : 0; pid > 0)
      pids.insert(pid);
  }
  // A sleeping tab has no process: it costs nothing, and its account's other tabs cost what
  // they do.
  if (asleep && pids.empty())
    return kAsleepLine;
  if (pids.empty())
    return u"内存 -- · CPU --";
  const auto now = std::chrono::steady_clock::now();
  if (const auto fresh = cost_samples_.find(pids);
      fresh != cost_samples_.end() && now - fresh->second.at < kCostLineReuse) {
    return asleep ? CDuiString(kAsleepLine) + u"\n" + kOtherTabsPrefix + fresh->second.line
                  : fresh->second.line;
  }
  std::uint64_t memory = 0;
  std::uint64_t cpu = 0;
  for (const int pid : pids) {
    if (const std::optional<ProcessUsage> usage = QueryProcessUsage(static_cast<DWORD>(pid))) {
      memory += usage->memory_bytes;
      cpu += usage->cpu_time_ns;
    }
  }
  std::string share = "--";
  const auto it = cost_samples_.find(pids);
  if (it != cost_samples_.end() && now - it->second.at < kCostSampleLife && now > it->second.at &&
      cpu >= it->second.cpu_time_ns) {
    const double wall_ns = std::chrono::duration<double, std::nano>(now - it->second.at).count();
    const double percent = 100.0 * static_cast<double>(cpu - it->second.cpu_time_ns) / wall_ns;
    share = std::to_string(static_cast<int>(percent + 0.5)) + "%";
  }
  // Forget the samples of process sets that no tab has any more.
  if (cost_samples_.size() > 64)
    cost_samples_.clear();
  char mib[32];
  std::snprintf(mib, sizeof(mib), "%.0f MB", static_cast<double>(memory) / (1024.0 * 1024.0));
  const CDuiString line = CDuiString::FromUtf8("内存 " + std::string(mib) + " · CPU " + share);
  cost_samples_[pids] = CostSample{now, cpu, line};
  return asleep ? CDuiString(kAsleepLine) + u"\n" + kOtherTabsPrefix + line : line;
}

CDuiString GameTabSet::AccountCostLine(int account_id) {
  int chosen = 0;
  for (int i = 0; account_id != -1 && i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option == nullptr || option->GetTabTag().account_id != account_id)
      continue;
    const CZURErudavuUI* page = FindTabPage(option->GetTabTag().browser_id);
    // An awake tab speaks for all: its line covers every process of the account here.
    if (chosen == 0 || (page != nullptr && !page->IsAsleep()))
      chosen = option->GetTabTag().browser_id;
    if (page != nullptr && !page->IsAsleep())
      break;
  }
  if (chosen == 0)
    return {};
  const CZURErudavuUI* page = FindTabPage(chosen);
  // A sleeping tab's own line would speak of "the account's other tabs": here every tab is one.
  if (page != nullptr && page->IsAsleep())
    return kAsleepLine;
  return CostLine(chosen, account_id);
}
