#include <gtest/gtest.h>

#include "platform/engine/cef_values.h"

namespace {

TEST(ListValueTest, TypedEntriesAndMismatchedGettersGiveEmptyValues) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "text");
  list->SetInt(1, -7);
  list->SetDouble(2, 2.5);
  list->SetBool(3, true);
  list->SetNull(4);
  EXPECT_EQ(list->GetSize(), 5u);
  EXPECT_EQ(list->GetType(0), VTYPE_STRING);
  EXPECT_EQ(list->GetType(4), VTYPE_NULL);
  EXPECT_EQ(list->GetType(5), VTYPE_INVALID);
  EXPECT_EQ(list->GetString(0).ToString(), "text");
  EXPECT_EQ(list->GetInt(1), -7);
  EXPECT_EQ(list->GetDouble(2), 2.5);
  EXPECT_TRUE(list->GetBool(3));
  // Asking for the wrong type (or past the end) answers the empty value, never a conversion.
  EXPECT_EQ(list->GetInt(0), 0);
  EXPECT_EQ(list->GetInt(2), 0);
  EXPECT_TRUE(list->GetString(1).empty());
  EXPECT_EQ(list->GetDictionary(0), nullptr);
  EXPECT_EQ(list->GetString(99).ToString(), "");
}

TEST(ListValueTest, SizeGrowsWithNullsAndSettingPastTheEndFills) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetSize(2);
  EXPECT_EQ(list->GetType(1), VTYPE_NULL);
  list->SetInt(4, 1);
  EXPECT_EQ(list->GetSize(), 5u);
  EXPECT_EQ(list->GetType(3), VTYPE_NULL);
  list->SetSize(1);
  EXPECT_EQ(list->GetSize(), 1u);
  // A wild index is refused rather than allocating without bound.
  EXPECT_FALSE(list->SetInt(std::size_t{1} << 40, 1));
  EXPECT_TRUE(list->Remove(0));
  EXPECT_FALSE(list->Remove(0));
}

TEST(ListValueTest, ContainerCannotHoldItself) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  EXPECT_FALSE(list->SetList(0, list));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  EXPECT_FALSE(dict->SetDictionary("self", dict));
  EXPECT_FALSE(dict->SetList("none", nullptr));
}

TEST(DictionaryValueTest, SetGetKeysAndReplace) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("b", "x");
  dict->SetDouble("a", 1.0);
  dict->SetBool("c", false);
  dict->SetNull("d");
  dict->SetInt("e", 3);
  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].ToString(), "a");
  EXPECT_EQ(dict->GetType("d"), VTYPE_NULL);
  EXPECT_EQ(dict->GetType("missing"), VTYPE_INVALID);
  EXPECT_EQ(dict->GetDouble("a"), 1.0);
  EXPECT_EQ(dict->GetInt("a"), 0);  // a double is not an integer
  dict->SetString("a", "now text");
  EXPECT_EQ(dict->GetType("a"), VTYPE_STRING);
  EXPECT_TRUE(dict->HasKey("e"));
  EXPECT_TRUE(dict->Remove("e"));
  EXPECT_FALSE(dict->HasKey("e"));
}

TEST(DictionaryValueTest, CopyIsDeep) {
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetInt("n", 1);
  CefRefPtr<CefDictionaryValue> outer = CefDictionaryValue::Create();
  outer->SetDictionary("inner", inner);
  outer->SetList("empty", CefListValue::Create());
  CefRefPtr<CefDictionaryValue> copy = outer->Copy(true);
  inner->SetInt("n", 2);
  EXPECT_EQ(copy->GetDictionary("inner")->GetInt("n"), 1);
  EXPECT_FALSE(copy->HasKey("empty"));
  EXPECT_EQ(outer->GetDictionary("inner")->GetInt("n"), 2);
}

}  // namespace
