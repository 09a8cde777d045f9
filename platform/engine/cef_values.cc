/*
 * Implements the dictionary and list that carry typed values, as trees of reference-counted
 * containers. Both store the same variant: setters end in Set, typed getters look the entry up
 * with Find or At and unpack it with Get, and TypeOf names what is stored. A container put into
 * another is shared, not copied, so later changes through either reference show in both places.
 * Copy ends that sharing by rebuilding the tree through CopyValue.
 */
#include "platform/engine/cef_values.h"

#include <map>
#include <type_traits>
#include <variant>

namespace {

// Marks an explicit null, so that a null entry reports VTYPE_NULL while a missing key or index
// reports VTYPE_INVALID.
struct NullValue {};
using Value = std::variant<std::monostate,
                           NullValue,
                           bool,
                           int,
                           double,
                           CefString,
                           CefRefPtr<CefDictionaryValue>,
                           CefRefPtr<CefListValue>>;

// The case numbers are positions in Value counted from 0, so an int is 3 and a list is 7.
// Reordering or inserting an alternative means renumbering them.
CefValueType TypeOf(const Value& v) {
  switch (v.index()) {
    case 1:
      return VTYPE_NULL;
    case 2:
      return VTYPE_BOOL;
    case 3:
      return VTYPE_INT;
    case 4:
      return VTYPE_DOUBLE;
    case 5:
      return VTYPE_STRING;
    case 6:
      return VTYPE_DICTIONARY;
    case 7:
      return VTYPE_LIST;
    default:
      return VTYPE_INVALID;
  }
}

// The stored type must match exactly, with no conversion: after SetInt(key, 5), GetDouble(key)
// gives 0.0. A missing entry (null v) and a mismatch both give T(), that is 0, false, an empty
// string or a null reference; GetType tells the cases apart.
template <typename T>
T Get(const Value* v) {
  if (v) {
    if (const T* p = std::get_if<T>(v))
      return *p;
  }
  return T();
}

// A container must not end up inside itself: the codec and Copy walk the tree.
template <typename T>
bool AcceptsChild(const void* self, const CefRefPtr<T>& child) {
  return child && static_cast<const void*>(child.get()) != self;
}

class DictionaryImpl;
class ListImpl;

class DictionaryImpl : public CefDictionaryValue {
 public:
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override;
  std::size_t GetSize() override { return values_.size(); }
  bool Clear() override {
    values_.clear();
    return true;
  }
  bool HasKey(const CefString& key) override { return values_.contains(key); }
  // Drops what the caller had in keys. The order is the map's, by UTF-16 unit, not that of
  // insertion: setting "b" and then "a" lists "a", "b".
  bool GetKeys(KeyList& keys) override {
    keys.clear();
    for (const auto& [k, v] : values_)
      keys.push_back(k);
    return true;
  }
  bool Remove(const CefString& key) override { return values_.erase(key) > 0; }
  CefValueType GetType(const CefString& key) override {
    const Value* v = Find(key);
    return v ? TypeOf(*v) : VTYPE_INVALID;
  }
  bool GetBool(const CefString& key) override { return Get<bool>(Find(key)); }
  int GetInt(const CefString& key) override { return Get<int>(Find(key)); }
  double GetDouble(const CefString& key) override { return Get<double>(Find(key)); }
  CefString GetString(const CefString& key) override { return Get<CefString>(Find(key)); }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override {
    return Get<CefRefPtr<CefDictionaryValue>>(Find(key));
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) override {
    return Get<CefRefPtr<CefListValue>>(Find(key));
  }
  bool SetNull(const CefString& key) override { return Set(key, NullValue{}); }
  bool SetBool(const CefString& key, bool value) override { return Set(key, value); }
  bool SetInt(const CefString& key, int value) override { return Set(key, value); }
  bool SetDouble(const CefString& key, double value) override { return Set(key, value); }
  bool SetString(const CefString& key, const CefString& value) override { return Set(key, value); }
  // A null value or this dictionary itself is refused before Set runs, so an entry already under
  // the key stays as it was.
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override {
    return AcceptsChild(this, value) && Set(key, value);
  }
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override {
    return AcceptsChild(this, value) && Set(key, value);
  }

 private:
  // The pointer leads into values_ and is good only while that entry exists; the getters copy from
  // it at once.
  const Value* Find(const CefString& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }
  bool Set(const CefString& key, Value v) {
    values_[key] = std::move(v);
    return true;
  }

  std::map<CefString, Value> values_;
  IMPLEMENT_REFCOUNTING(DictionaryImpl);
};

class ListImpl : public CefListValue {
 public:
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefListValue> Copy() override;
  // Growing adds explicit nulls and shrinking drops the items at the end.
  bool SetSize(std::size_t size) override {
    values_.resize(size, Value(NullValue{}));
    return true;
  }
  std::size_t GetSize() override { return values_.size(); }
  bool Clear() override {
    values_.clear();
    return true;
  }
  // Later items move down by one, so a caller removing several should go from the highest index to
  // the lowest.
  bool Remove(std::size_t index) override {
    if (index >= values_.size())
      return false;
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  CefValueType GetType(std::size_t index) override {
    return index < values_.size() ? TypeOf(values_[index]) : VTYPE_INVALID;
  }
  bool GetBool(std::size_t index) override { return Get<bool>(At(index)); }
  int GetInt(std::size_t index) override { return Get<int>(At(index)); }
  double GetDouble(std::size_t index) override { return Get<double>(At(index)); }
  CefString GetString(std::size_t index) override { return Get<CefString>(At(index)); }
  CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) override {
    return Get<CefRefPtr<CefDictionaryValue>>(At(index));
  }
  CefRefPtr<CefListValue> GetList(std::size_t index) override {
    return Get<CefRefPtr<CefListValue>>(At(index));
  }
  bool SetNull(std::size_t index) override { return Set(index, NullValue{}); }
  bool SetBool(std::size_t index, bool value) override { return Set(index, value); }
  bool SetInt(std::size_t index, int value) override { return Set(index, value); }
  bool SetDouble(std::size_t index, double value) override { return Set(index, value); }
  bool SetString(std::size_t index, const CefString& value) override { return Set(index, value); }
  bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value) override {
    return AcceptsChild(this, value) && Set(index, value);
  }
  bool SetList(std::size_t index, CefRefPtr<CefListValue> value) override {
    return AcceptsChild(this, value) && Set(index, value);
  }

 private:
  // An index this far past the end is a caller's mistake, not a request for gigabytes.
  static constexpr std::size_t kMaxSize = 1 << 20;

  const Value* At(std::size_t index) const {
    return index < values_.size() ? &values_[index] : nullptr;
  }
  // Writing past the end grows the list and fills the gap with nulls: on an empty list, SetInt(3,
  // 7) leaves four items, the first three VTYPE_NULL. An index of 1048576 or more is refused and
  // changes nothing.
  bool Set(std::size_t index, Value v) {
    if (index >= kMaxSize)
      return false;
    if (index >= values_.size())
      values_.resize(index + 1, Value(NullValue{}));
    values_[index] = std::move(v);
    return true;
  }

  std::vector<Value> values_;
  IMPLEMENT_REFCOUNTING(ListImpl);
};

// Copying the variant alone would copy only the reference, so containers are copied through their
// own Copy, which comes back here for each child. The pointers need no null test because
// AcceptsChild keeps null children out.
Value CopyValue(const Value& v) {
  if (auto d = std::get_if<CefRefPtr<CefDictionaryValue>>(&v))
    return (*d)->Copy(false);
  if (auto l = std::get_if<CefRefPtr<CefListValue>>(&v))
    return (*l)->Copy();
  return v;
}

// The flag applies to this level only, as CopyValue passes false further down: with it set, {a:
// {}, b: {c: {}}} becomes {b: {c: {}}}. Explicit nulls and empty strings are kept either way.
CefRefPtr<CefDictionaryValue> DictionaryImpl::Copy(bool exclude_empty_children) {
  CefRefPtr<DictionaryImpl> copy = new DictionaryImpl();
  for (const auto& [k, v] : values_) {
    if (exclude_empty_children) {
      if (auto d = std::get_if<CefRefPtr<CefDictionaryValue>>(&v); d && (*d)->GetSize() == 0)
        continue;
      if (auto l = std::get_if<CefRefPtr<CefListValue>>(&v); l && (*l)->GetSize() == 0)
        continue;
    }
    copy->values_[k] = CopyValue(v);
  }
  // The returned reference is taken from the raw pointer before the local one is released, so the
  // object survives the return.
  return copy.get();
}

// Empty children are kept, so each item has the same index in the copy.
CefRefPtr<CefListValue> ListImpl::Copy() {
  CefRefPtr<ListImpl> copy = new ListImpl();
  for (const auto& v : values_)
    copy->values_.push_back(CopyValue(v));
  return copy.get();
}

}  // namespace

// The implementing class is local to this source, so other code gets one of these dictionaries
// here or from Copy, and sees only the interface.
CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new DictionaryImpl();
}
CefRefPtr<CefListValue> CefListValue::Create() {
  return new ListImpl();
}
