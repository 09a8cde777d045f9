/*
 * Turns process messages into GVariants and back, and measures their size. Encoding, measuring and
 * decoding each walk the argument tree with a pair of functions, one for lists and one for
 * dictionaries, that call each other. The walks start at depth 1 for the argument list and share
 * one depth limit, so what is counted matches what is sent and what is read back. Encoders return
 * floating references that the enclosing container takes over, while decoders own each reference
 * they unpack. No state is shared between calls.
 */
#include <glib.h>

#include <memory>
#include <string_view>

#include "platform/engine/engine_messages.h"
#include "platform/engine/origin.h"

namespace kelvo::engine {
namespace {

// The argument list exists from construction, so a new message can be filled at once. The source
// stays empty and 0 until SetSource, which DecodeProcessMessage calls for received messages.
class ProcessMessageImpl : public CefProcessMessage {
 public:
  explicit ProcessMessageImpl(CefString name) : name_(std::move(name)) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  // The list is copied through its own Copy; sharing the pointer would let a change made through
  // one message show in the other.
  CefRefPtr<CefProcessMessage> Copy() override {
    CefRefPtr<ProcessMessageImpl> copy = new ProcessMessageImpl(name_);
    copy->arguments_ = arguments_->Copy();
    copy->origin_ = origin_;
    copy->frame_id_ = frame_id_;
    return copy.get();
  }
  CefString GetName() override { return name_; }
  // Hands out the message's own list, not a copy: callers add arguments by changing it.
  CefRefPtr<CefListValue> GetArgumentList() override { return arguments_; }
  CefString GetSourceOrigin() override { return origin_; }
  std::int64_t GetSourceFrameId() override { return frame_id_; }

  void SetSource(CefString origin, std::int64_t frame_id) {
    origin_ = std::move(origin);
    frame_id_ = frame_id;
  }
  void SetArguments(CefRefPtr<CefListValue> arguments) { arguments_ = std::move(arguments); }

 private:
  CefString name_;
  CefRefPtr<CefListValue> arguments_ = CefListValue::Create();
  CefString origin_;
  std::int64_t frame_id_ = 0;
  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

// For full references, such as those the decoders receive. The encoders' results are floating and
// belong to the container they are added to.
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

GVariant* EncodeList(CefListValue& list, int depth);

// `depth` is the level of this dictionary, with the argument list at 1. A dictionary at depth 8
// still sends its plain values, but a list or dictionary inside it fails the test 8 < 8 and leaves
// `v` null.
GVariant* EncodeDictionary(CefDictionaryValue& dict, int depth) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  CefDictionaryValue::KeyList keys;
  dict.GetKeys(keys);
  for (const auto& key : keys) {
    GVariant* v = nullptr;
    switch (dict.GetType(key)) {
      case VTYPE_BOOL:
        v = g_variant_new_boolean(dict.GetBool(key));
        break;
      case VTYPE_INT:
        v = g_variant_new_int32(dict.GetInt(key));
        break;
      case VTYPE_DOUBLE:
        v = g_variant_new_double(dict.GetDouble(key));
        break;
      case VTYPE_STRING:
        v = g_variant_new_string(dict.GetString(key).ToString().c_str());
        break;
      case VTYPE_DICTIONARY:
        if (depth < kMaxValueDepth)
          v = EncodeDictionary(*dict.GetDictionary(key), depth + 1);
        break;
      case VTYPE_LIST:
        if (depth < kMaxValueDepth)
          v = EncodeList(*dict.GetList(key), depth + 1);
        break;
      default:
        break;
    }
    // Null entries, other value types and containers that are too deep all end here as the empty
    // tuple, so the key still crosses.
    if (!v)
      v = g_variant_new_tuple(nullptr, 0);
    // The builder copies the key and sinks the floating `v`, so neither needs releasing here.
    g_variant_builder_add(&builder, "{sv}", key.ToString().c_str(), v);
  }
  return g_variant_builder_end(&builder);
}

// Same rules as EncodeDictionary. Every index yields exactly one child, because a skipped entry
// would shift the ones after it.
GVariant* EncodeList(CefListValue& list, int depth) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < list.GetSize(); ++i) {
    GVariant* v = nullptr;
    switch (list.GetType(i)) {
      case VTYPE_BOOL:
        v = g_variant_new_boolean(list.GetBool(i));
        break;
      case VTYPE_INT:
        v = g_variant_new_int32(list.GetInt(i));
        break;
      case VTYPE_DOUBLE:
        v = g_variant_new_double(list.GetDouble(i));
        break;
      case VTYPE_STRING:
        v = g_variant_new_string(list.GetString(i).ToString().c_str());
        break;
      case VTYPE_DICTIONARY:
        if (depth < kMaxValueDepth)
          v = EncodeDictionary(*list.GetDictionary(i), depth + 1);
        break;
      case VTYPE_LIST:
        if (depth < kMaxValueDepth)
          v = EncodeList(*list.GetList(i), depth + 1);
        break;
      default:
        break;
    }
    if (!v)
      v = g_variant_new_tuple(nullptr, 0);
    g_variant_builder_add(&builder, "v", v);
  }
  return g_variant_builder_end(&builder);
}

CefRefPtr<CefListValue> DecodeList(GVariant* av, int depth);

// The type of each value picks the setter. The caller must already have checked that `asv` is an
// a{sv}; the depth test mirrors the encoder's.
CefRefPtr<CefDictionaryValue> DecodeDictionary(GVariant* asv, int depth) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  GVariantIter iter;
  g_variant_iter_init(&iter, asv);
  const char* key = nullptr;
  GVariant* raw = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &raw)) {
    // g_variant_iter_next, unlike g_variant_iter_loop, leaves the value's reference to the caller,
    // so it is owned before any branch. The key is borrowed from `asv` and needs no release.
    VariantPtr v(raw);
    const CefString k(key);
    if (g_variant_is_of_type(raw, G_VARIANT_TYPE_STRING)) {
      dict->SetString(k, g_variant_get_string(raw, nullptr));
    } else if (g_variant_is_of_type(raw, G_VARIANT_TYPE_INT32)) {
      dict->SetInt(k, g_variant_get_int32(raw));
    } else if (g_variant_is_of_type(raw, G_VARIANT_TYPE_DOUBLE)) {
      dict->SetDouble(k, g_variant_get_double(raw));
    } else if (g_variant_is_of_type(raw, G_VARIANT_TYPE_BOOLEAN)) {
      dict->SetBool(k, g_variant_get_boolean(raw));
    } else if (depth < kMaxValueDepth && g_variant_is_of_type(raw, G_VARIANT_TYPE("a{sv}"))) {
      dict->SetDictionary(k, DecodeDictionary(raw, depth + 1));
    } else if (depth < kMaxValueDepth && g_variant_is_of_type(raw, G_VARIANT_TYPE("av"))) {
      dict->SetList(k, DecodeList(raw, depth + 1));
    } else {
      // Reached by the empty tuple that stands for null, by unknown types and by containers past
      // the depth limit.
      dict->SetNull(k);
    }
  }
  return dict;
}

CefRefPtr<CefListValue> DecodeList(GVariant* av, int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const std::size_t n = g_variant_n_children(av);
  // Sizing first gives each child its slot, so an entry that no branch below sets keeps its
  // position as null.
  list->SetSize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A child of an av is itself a variant box, so two references are taken: one for the box and
    // one for its content. The dictionary's iterator format unboxes by itself.
    VariantPtr boxed(g_variant_get_child_value(av, i));
    VariantPtr v(g_variant_get_variant(boxed.get()));
    GVariant* raw = v.get();
    if (g_variant_is_of_type(raw, G_VARIANT_TYPE_STRING)) {
      list->SetString(i, g_variant_get_string(raw, nullptr));
    } else if (g_variant_is_of_type(raw, G_VARIANT_TYPE_INT32)) {
      list->SetInt(i, g_variant_get_int32(raw));
    } else if (g_variant_is_of_type(raw, G_VARIANT_TYPE_DOUBLE)) {
      list->SetDouble(i, g_variant_get_double(raw));
    } else if (g_variant_is_of_type(raw, G_VARIANT_TYPE_BOOLEAN)) {
      list->SetBool(i, g_variant_get_boolean(raw));
    } else if (depth < kMaxValueDepth && g_variant_is_of_type(raw, G_VARIANT_TYPE("a{sv}"))) {
      list->SetDictionary(i, DecodeDictionary(raw, depth + 1));
    } else if (depth < kMaxValueDepth && g_variant_is_of_type(raw, G_VARIANT_TYPE("av"))) {
      list->SetList(i, DecodeList(raw, depth + 1));
    }  // anything else stays the null entry SetSize made
  }
  return list;
}

constexpr std::size_t kValueSize = 8;

std::size_t StringSize(const CefString& text) {
  return text.length() * sizeof(char16_t);
}

void AddListSize(CefListValue& list, int depth, std::size_t limit, std::size_t& total);

// Adds to the running `total` shared by the whole walk. An int under the key "id" costs 2 * 2 + 8
// = 12. The limit is tested before each entry, so the total can pass it by one entry's key and
// text, and then the enclosing loops stop too.
void AddDictionarySize(CefDictionaryValue& dict, int depth, std::size_t limit, std::size_t& total) {
  CefDictionaryValue::KeyList keys;
  dict.GetKeys(keys);
  for (const auto& key : keys) {
    if (total > limit)
      return;
    total += StringSize(key) + kValueSize;
    switch (dict.GetType(key)) {
      case VTYPE_STRING:
        total += StringSize(dict.GetString(key));
        break;
      case VTYPE_DICTIONARY:
        // A container past the depth limit costs just its eight bytes, as the encoder sends null
        // in its place.
        if (depth < kMaxValueDepth)
          AddDictionarySize(*dict.GetDictionary(key), depth + 1, limit, total);
        break;
      case VTYPE_LIST:
        if (depth < kMaxValueDepth)
          AddListSize(*dict.GetList(key), depth + 1, limit, total);
        break;
      default:
        break;
    }
  }
}

// A total equal to `limit` does not stop the loop; it has to be exceeded.
void AddListSize(CefListValue& list, int depth, std::size_t limit, std::size_t& total) {
  for (std::size_t i = 0; i < list.GetSize() && total <= limit; ++i) {
    total += kValueSize;
    switch (list.GetType(i)) {
      case VTYPE_STRING:
        total += StringSize(list.GetString(i));
        break;
      case VTYPE_DICTIONARY:
        if (depth < kMaxValueDepth)
          AddDictionarySize(*list.GetDictionary(i), depth + 1, limit, total);
        break;
      case VTYPE_LIST:
        if (depth < kMaxValueDepth)
          AddListSize(*list.GetList(i), depth + 1, limit, total);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// The name costs its text plus one value. For a message "ping" with the arguments "ab" and true: 4
// * 2 + 8 = 16, then 8 + 4 = 12, then 8, which makes 36.
std::size_t ProcessMessageSize(CefProcessMessage& message, std::size_t limit) {
  std::size_t total = StringSize(message.GetName()) + kValueSize;
  if (CefRefPtr<CefListValue> args = message.GetArgumentList())
    AddListSize(*args, 1, limit, total);
  return total;
}

// The source comes from the parameters, not from the message's own source fields, so a received
// message that is sent on carries the source given here.
GVariant* EncodeProcessMessage(CefProcessMessage& message,
                               const std::string& source_origin,
                               std::int64_t source_frame_id) {
  CefRefPtr<CefListValue> args = message.GetArgumentList();
  // An empty array has no child to infer its type from, so the element type is named.
  GVariant* list =
      args ? EncodeList(*args, 1) : g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0);
  return g_variant_new("(ssx@av)", message.GetName().ToString().c_str(), source_origin.c_str(),
                       static_cast<gint64>(source_frame_id), list);
}

// The type is checked first because g_variant_get requires a value that matches its format string.
// The size test comes before any value is built and allows 8388608 / 2 * 3 + 4096 = 12587008
// bytes.
CefRefPtr<CefProcessMessage> DecodeProcessMessage(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kProcessMessageType))) {
    return nullptr;
  }
  // Strings travel as UTF-8, at most three bytes for each UTF-16 unit the cap counts as two.
  if (g_variant_get_size(parameters) > kMaxProcessMessageSize / 2 * 3 + 4096)
    return nullptr;
  const char* name = nullptr;
  const char* origin = nullptr;
  gint64 frame_id = 0;
  GVariant* raw_args = nullptr;
  // `name` and `origin` point into `parameters` and are not freed; `raw_args` comes with a
  // reference, which `args` releases.
  g_variant_get(parameters, "(&s&sx@av)", &name, &origin, &frame_id, &raw_args);
  VariantPtr args(raw_args);
  CefRefPtr<ProcessMessageImpl> message = new ProcessMessageImpl(CefString(name));
  message->SetSource(CefString(origin), frame_id);
  message->SetArguments(DecodeList(args.get(), 1));
  return message.get();
}

std::string OriginOf(const std::string& url) {
  return Origin::FromUrl(url).Serialize();
}

}  // namespace kelvo::engine

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new kelvo::engine::ProcessMessageImpl(name);
}
