// The game window's account sidebar: building it from the account list, adding, opening, moving
// and removing its items.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "src/ui/modify_account_wnd.h"

namespace {

// The entry as the item keeps it: its password (protected or not) stays in the store.
std::string ItemRecord(const nlohmann::json& entry) {
  // Works on a copy, so the loaded document keeps its password. Erasing by key throws on anything
  // but an object; both callers check is_object first.
  nlohmann::json record = entry;
  record.erase("password");
  return record.dump();
}

}  // namespace

CContainerUI* CCefGameWnd::TrumpetList() const {
  return dynamic_cast<CContainerUI*>(paint_manager_.FindControl(u"trumpet_list"));
}

CTrumpetCtrl* CCefGameWnd::TrumpetItemAt(int index) const {
  CContainerUI* list = TrumpetList();
  return list != nullptr ? dynamic_cast<CTrumpetCtrl*>(list->GetItemAt(index)) : nullptr;
}

// The caller gets a borrowed pointer to an item that now sits in the list. Each item is named
// after its account id, and the list is made visible here because RemoveTrumpetItem hides it when
// it runs empty.
CTrumpetCtrl* CCefGameWnd::AppendTrumpetItem(const std::string& record) {
  CContainerUI* list = TrumpetList();
  if (list == nullptr)
    return nullptr;
  auto item = std::make_unique<CTrumpetCtrl>(this, record);
  item->SetFixedHeight(kItemHeight);
  item->SetName(CDuiString::FromUtf8(std::to_string(item->GetTrumpetId())));
  list->SetVisible(true);
  CTrumpetCtrl* added = item.get();
  if (!list->Add(item.release()))
    return nullptr;
  return added;
}

void CCefGameWnd::BuildSidebar() {
  if (!kelvo::TrumpetStore::LoadTrumpetList()) {
    // A first start: the window and its first tab do not wait for the new list's write; its
    // items follow when it landed. Only when the first account is one of them does the tab wait.
    seed_ = std::make_unique<kelvo::TrumpetSeed>(
        [hwnd = hwnd_] { ::PostMessageW(hwnd, kWmTrumpetSeeded, 0, 0); });
    const std::vector<int>& ids = seed_->ids();
    if (seed_->started() && std::find(ids.begin(), ids.end(), initial_account_id_) == ids.end()) {
      OpenTrumpet(initial_account_id_, true);
      return;
    }
    seed_.reset();
  }
  if (!AppendStoredItems(true))
    OpenTrumpet(initial_account_id_, true);
}

bool CCefGameWnd::AppendStoredItems(bool open_first_account) {
  const std::optional<nlohmann::json> document = kelvo::TrumpetStore::LoadTrumpetList();
  bool matched = false;
  if (document && document->is_array()) {
    for (const nlohmann::json& entry : *document) {
      // An element the store does not count as an entry ends the list.
      if (!kelvo::TrumpetStore::EntryId(entry))
        break;
      CTrumpetCtrl* item = AppendTrumpetItem(ItemRecord(entry));
      if (item == nullptr)
        break;
      if (open_first_account && item->GetTrumpetId() == initial_account_id_ && !matched) {
        matched = true;
        item->ShowOpened(true);
      }
    }
  }
  return matched;
}

void CCefGameWnd::FinishSeed() {
  if (!seed_)
    return;
  const std::unique_ptr<kelvo::TrumpetSeed> seed = std::move(seed_);
  // A list that could not be written shows no items, as when the store cannot be written at all.
  // The first tab is open already, with no item marked.
  if (seed->Wait())
    AppendStoredItems(false);
}

bool CCefGameWnd::AddTrumpetItem(int account_id) {
  FinishSeed();
  const std::optional<nlohmann::json> document = kelvo::TrumpetStore::LoadTrumpetList();
  if (!document)
    return false;
  if (!document->is_array())
    return true;
  for (const nlohmann::json& entry : *document) {
    if (kelvo::TrumpetStore::EntryId(entry) == account_id) {
      AppendTrumpetItem(ItemRecord(entry));
      break;
    }
  }
  return true;
}

void CCefGameWnd::AddAccountTab() {
  FinishSeed();
  // Twice at most: the second round finds the account the first one added.
  for (int round = 0; round < 2; ++round) {
    CContainerUI* list = TrumpetList();
    if (list == nullptr)
      return;
    CTrumpetCtrl* first_unopened = nullptr;
    for (int i = list->GetCount() - 1; i >= 0; --i) {
      CTrumpetCtrl* item = TrumpetItemAt(i);
      if (item == nullptr || item->IsOpened())
        break;
      first_unopened = item;
    }
    if (first_unopened != nullptr) {
      first_unopened->ShowOpened(false);
      return;
    }
    const int id = kelvo::TrumpetStore::AppendNewDefaultTrumpet();
    if (id == -1) {
      ShowTrumpetFailure(kAddFailedText);
      return;
    }
    if (!AddTrumpetItem(id))
      return;
  }
}

void CCefGameWnd::ShowTrumpetFailure(const char16_t* text) {
  MessageBoxW(hwnd_, text, CModifyAccountWnd::kCheckCaption, MB_OK);
}

void CCefGameWnd::OpenTrumpet(int account_id, bool first_tab) {
  tab_set_.OpenTab(account_id, first_tab);
}

void CCefGameWnd::RemoveTrumpetItem(int account_id) {
  FinishSeed();
  CContainerUI* list = TrumpetList();
  if (list == nullptr)
    return;
  for (int i = 0; i < list->GetCount(); ++i) {
    CTrumpetCtrl* item = TrumpetItemAt(i);
    if (item != nullptr && item->GetTrumpetId() == account_id) {
      list->RemoveAt(i);
      break;
    }
  }
  if (list->GetCount() == 0)
    list->SetVisible(false);
}

void CCefGameWnd::KeepStoredOrder(CTrumpetCtrl* item, int index, int a, int b) {
  // An account the store no longer holds cannot be swapped: the sidebar keeps its own order then.
  // When both are there, the list could not be written, and the sidebar must not show an order
  // that the next window will not.
  bool has_a = false;
  bool has_b = false;
  for (const kelvo::TrumpetAccount& account : kelvo::TrumpetStore::ListTrumpets()) {
    has_a = has_a || account.id == a;
    has_b = has_b || account.id == b;
  }
  if (!has_a || !has_b)
    return;
  if (CContainerUI* list = TrumpetList())
    list->SetItemIndex(item, index);
  ShowTrumpetFailure(kMoveFailedText);
}

void CCefGameWnd::MoveTrumpetUp(int account_id) {
  FinishSeed();
  CContainerUI* list = TrumpetList();
  if (list == nullptr || account_id == -1)
    return;
  for (int i = 0; i < list->GetCount(); ++i) {
    CTrumpetCtrl* item = TrumpetItemAt(i);
    if (item == nullptr || item->GetTrumpetId() != account_id)
      continue;
    if (i > 0) {
      const int previous =
          TrumpetItemAt(i - 1) != nullptr ? TrumpetItemAt(i - 1)->GetTrumpetId() : -1;
      list->SetItemIndex(item, i - 1);
      if (!kelvo::TrumpetStore::SwapTrumpets(previous, account_id))
        KeepStoredOrder(item, i, previous, account_id);
    }
    return;
  }
}

void CCefGameWnd::MoveTrumpetDown(int account_id) {
  FinishSeed();
  CContainerUI* list = TrumpetList();
  if (list == nullptr || account_id == -1)
    return;
  for (int i = list->GetCount() - 1; i >= 0; --i) {
    CTrumpetCtrl* item = TrumpetItemAt(i);
    if (item == nullptr || item->GetTrumpetId() != account_id)
      continue;
    if (i < list->GetCount() - 1) {
      const int next = TrumpetItemAt(i + 1) != nullptr ? TrumpetItemAt(i + 1)->GetTrumpetId() : -1;
      list->SetItemIndex(item, i + 1);
      if (!kelvo::TrumpetStore::SwapTrumpets(next, account_id))
        KeepStoredOrder(item, i, next, account_id);
    }
    return;
  }
}
