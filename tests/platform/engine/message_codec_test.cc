/*
 * Checks the conversion of CefProcessMessage to a GVariant and back, and the size count that
 * limits it. RoundTrip takes the full path through serialized bytes, while other tests hand
 * crafted variants straight to the decoder. A wrong shape or an oversized message yields no
 * message; an unsupported value or too deep a list yields a null entry in a message that otherwise
 * arrives.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine_messages.h"

namespace kelvo::engine {
namespace {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

CefRefPtr<CefProcessMessage> RoundTrip(CefProcessMessage& message,
                                       const std::string& origin = "",
                                       std::int64_t frame = 0) {
  // New variants carry a floating reference; sinking it gives the pointer a real one, which its
  // deleter later drops.
  VariantPtr wire(g_variant_ref_sink(EncodeProcessMessage(message, origin, frame)));
  // Through bytes, as WebKit carries it between processes.
  GBytes* bytes = g_variant_get_data_as_bytes(wire.get());
  // FALSE marks the bytes as untrusted, so GLib does not assume they are in normal form. The
  // variant keeps its own reference to the bytes, which is why the local one can go right after.
  VariantPtr received(g_variant_ref_sink(
      g_variant_new_from_bytes(G_VARIANT_TYPE(kProcessMessageType), bytes, FALSE)));
  g_bytes_unref(bytes);
  return DecodeProcessMessage(received.get());
}

TEST(MessageCodecTest, EveryValueKindCrossesIntact) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("setprimaryaccount");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("account", "名字 \"quoted\"");
  // A whole number on purpose: it must come back as a double and not turn into an int, which the
  // type check below verifies.
  dict->SetDouble("n", 1.0);
  dict->SetBool("auto_login", true);
  dict->SetNull("z");
  dict->SetInt("i", -5);
  args->SetDictionary(0, dict);
  // An empty string must stay a string and not become null.
  args->SetString(1, "");
  args->SetInt(2, 2147483647);
  args->SetDouble(3, -0.25);
  args->SetBool(4, false);
  args->SetNull(5);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetString(0, "deep");
  args->SetList(6, nested);

  CefRefPtr<CefProcessMessage> got = RoundTrip(*message, "https://127.0.0.1:47443", 42);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetName().ToString(), "setprimaryaccount");
  EXPECT_EQ(got->GetSourceOrigin().ToString(), "https://127.0.0.1:47443");
  EXPECT_EQ(got->GetSourceFrameId(), 42);
  CefRefPtr<CefListValue> a = got->GetArgumentList();
  // Entries 0 to 6 were set. A fatal check, because the lines below read them by index.
  ASSERT_EQ(a->GetSize(), 7u);
  CefRefPtr<CefDictionaryValue> d = a->GetDictionary(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetString("account").ToString(), "名字 \"quoted\"");
  EXPECT_EQ(d->GetType("n"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetDouble("n"), 1.0);
  EXPECT_TRUE(d->GetBool("auto_login"));
  EXPECT_EQ(d->GetType("z"), VTYPE_NULL);
  EXPECT_EQ(d->GetInt("i"), -5);
  EXPECT_EQ(a->GetType(1), VTYPE_STRING);
  EXPECT_EQ(a->GetInt(2), 2147483647);
  EXPECT_EQ(a->GetDouble(3), -0.25);
  EXPECT_EQ(a->GetType(4), VTYPE_BOOL);
  EXPECT_EQ(a->GetType(5), VTYPE_NULL);
  EXPECT_EQ(a->GetList(6)->GetString(0).ToString(), "deep");
}

TEST(MessageCodecTest, HostileParametersDecodeSafely) {
  // Wrong shape: no message at all.
  VariantPtr wrong(g_variant_ref_sink(g_variant_new("(s)", "x")));
  EXPECT_EQ(DecodeProcessMessage(wrong.get()), nullptr);
  EXPECT_EQ(DecodeProcessMessage(nullptr), nullptr);

  // Values of kinds the engine does not carry become null entries; the rest survive.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&list, "v", g_variant_new_uint64(7));
  g_variant_builder_add(&list, "v", g_variant_new_string("ok"));
  // The shape is name, origin, 64-bit frame id and a list of variants. The braces give the frame
  // id the full 64 bits that "x" reads from the variable arguments, and the call consumes the
  // builder.
  VariantPtr odd(g_variant_ref_sink(g_variant_new("(ssxav)", "n", "", gint64{0}, &list)));
  CefRefPtr<CefProcessMessage> got = DecodeProcessMessage(odd.get());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetArgumentList()->GetType(0), VTYPE_NULL);
  EXPECT_EQ(got->GetArgumentList()->GetString(1).ToString(), "ok");
}

TEST(MessageCodecTest, NestingDeeperThanTheLimitArrivesAsNull) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("deep");
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetString(0, "bottom");
  // Each pass wraps the list once more, so kMaxValueDepth + 4 lists surround the one holding
  // "bottom", deeper than the limit whatever its value.
  for (int i = 0; i < kMaxValueDepth + 4; ++i) {
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    outer->SetList(0, inner);
    inner = outer;
  }
  message->GetArgumentList()->SetList(0, inner);
  CefRefPtr<CefProcessMessage> got = RoundTrip(*message);
  ASSERT_NE(got, nullptr);
  int depth = 0;
  CefRefPtr<CefListValue> walk = got->GetArgumentList();
  // Follows first entries down while they are lists. Stopping at a null rather than at the string
  // "bottom" shows that the excess nesting was replaced, not passed on.
  while (walk && walk->GetType(0) == VTYPE_LIST) {
    walk = walk->GetList(0);
    ++depth;
  }
  EXPECT_LE(depth, kMaxValueDepth);
  EXPECT_EQ(walk->GetType(0), VTYPE_NULL);
}

}  // namespace
}  // namespace kelvo::engine

namespace kelvo::engine {
namespace {

TEST(MessageSizeTest, CountsTextAndValuesAndStopsPastTheLimit) {
  auto message = CefProcessMessage::Create("save");  // 4 units + 8
  EXPECT_EQ(ProcessMessageSize(*message), 16u);
  message->GetArgumentList()->SetString(0, "账号");  // 8 + 2 units
  message->GetArgumentList()->SetInt(1, 7);          // 8
  auto dict = CefDictionaryValue::Create();
  dict->SetString("k", "vv");                          // 8 + 1 unit key + 2 units
  message->GetArgumentList()->SetDictionary(2, dict);  // 8
  // Text counts 2 bytes per UTF-16 unit: the name is 4 * 2 + 8 = 16, the two-character string 8 +
  // 4 = 12, the int 8, the dictionary 8, and its entry 8 + 2 + 4 = 14, together 58.
  EXPECT_EQ(ProcessMessageSize(*message), 16u + 12u + 8u + 8u + 14u);

  auto big = CefProcessMessage::Create("big");
  for (std::size_t i = 0; i < 1000; ++i)
    big->GetArgumentList()->SetString(i, std::string(10000, 'x'));
  // At these costs the name takes 14 bytes and each string 20008, so the fifth string brings the
  // count to 100054, just past the limit. Counting all 1000 would give about 20 million.
  const std::size_t size = ProcessMessageSize(*big, 100000);
  EXPECT_GT(size, 100000u);
  EXPECT_LT(size, 200000u);  // counting stopped soon after the limit
}

TEST(MessageSizeTest, OversizedParametersAreNotDecoded) {
  auto message = CefProcessMessage::Create("big");
  // The text alone is about one and a half times the limit at one byte per character, so it is too
  // large whether bytes or two-byte units are counted.
  message->GetArgumentList()->SetString(0, std::string(kMaxProcessMessageSize / 2 * 3 + 8192, 'x'));
  GVariant* params = g_variant_ref_sink(EncodeProcessMessage(*message, "", 0));
  EXPECT_EQ(DecodeProcessMessage(params), nullptr);
  g_variant_unref(params);
}

}  // namespace
}  // namespace kelvo::engine
