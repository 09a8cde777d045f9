/*
 * Drives the page functions in a fake lobby page and checks both what the page gets back and which
 * messages go to the browser process. Call runs a function by name, Gets turns its answer into
 * text, and Sent gives the messages recorded on the page's browser. Files written below the data
 * directory provide the cache contents, while saved values are made through the functions
 * themselves. SetUp opens the page and enters its scope before a test body runs, because V8
 * objects and arrays can be created only inside an entered context.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/browser_query.h"
#include "platform/engine/engine_messages.h"
#include "src/data/data_directory.h"
#include "src/renderer/page_messages.h"
#include "tests/renderer/renderer_test_env.h"

namespace kelvo::testing {
namespace {

using kelvo::engine::fake::Describe;
using kelvo::engine::fake::FakePage;

// Googletest builds a new fixture for each test, so the page, its scope and the recorded messages
// belong to one test alone.
class JsFunctionsTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    page_ = Open(LobbyUrl("/lobby.html"));
    scope_ = std::make_unique<FakePage::Scope>(*page_);
  }
  void TearDown() override {
    // The scope was made from the page object, so it is left first, then the page goes, and the
    // base class cleans up last.
    scope_.reset();
    page_.reset();
    RendererTest::TearDown();
  }

  FakePage::CallResult Call(const std::string& name, const CefV8ValueList& arguments = {}) {
    return page_->Call(name, arguments);
  }
  // What the page sees: undefined when the function answered without a value.
  static std::string Gets(const FakePage::CallResult& result) {
    // Describe puts strings in quotes and leaves numbers bare, so the string null shows as "null"
    // with quotes, and the number 350 as plain 350.
    return result.value ? Describe(result.value) : "undefined";
  }
  static CefRefPtr<CefV8Value> Str(const std::string& text) {
    return CefV8Value::CreateString(text);
  }
  // {action: action, argument: argument} (no "argument" member when null).
  static CefRefPtr<CefV8Value> Request(const std::string& action,
                                       CefRefPtr<CefV8Value> argument = nullptr) {
    CefRefPtr<CefV8Value> request = CefV8Value::CreateObject();
    request->SetValue("action", Str(action), V8_PROPERTY_ATTRIBUTE_NONE);
    if (argument)
      request->SetValue("argument", argument, V8_PROPERTY_ATTRIBUTE_NONE);
    return request;
  }
  static std::string CacheFolder() { return kelvo::GetDataDirectory() + "/cacheData"; }
  // Parent folders are made first because ofstream doesn't create them. The stream is a temporary
  // and closes at the end of the statement, so the full size is on disk before the next call
  // measures it.
  static void WriteBytes(const std::string& path, std::size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  }
  // The list covers every call since the page was opened. A test that expects a count has to
  // reckon with all its earlier calls, not just the last one.
  std::vector<CefRefPtr<CefProcessMessage>>& Sent() { return page_->browser()->sent; }

  std::unique_ptr<FakePage> page_;
  std::unique_ptr<FakePage::Scope> scope_;
};

TEST_F(JsFunctionsTest, SavedValuesLoadBackAndIncompleteCallsChangeNothing) {
  // The value mixes a non-ASCII character, a space and a letter, so the round trip also shows that
  // UTF-8 text survives being stored.
  auto saved = Call("savedata", {Str("k"), Str("值 v")});
  EXPECT_TRUE(saved.handled);
  EXPECT_EQ(Gets(saved), "true");
  EXPECT_EQ(Gets(Call("loaddata", {Str("k")})), "\"值 v\"");
  // A key that was never saved still gets an answer, the empty string. Only a call without any
  // key, at the end of this test, yields undefined.
  EXPECT_EQ(Gets(Call("loaddata", {Str("missing")})), "\"\"");

  auto only_key = Call("savedata", {Str("k")});
  EXPECT_FALSE(only_key.handled);
  EXPECT_EQ(Gets(only_key), "undefined");
  // The earlier value is still there, so the call without a value neither emptied nor removed the
  // entry.
  EXPECT_EQ(Gets(Call("loaddata", {Str("k")})), "\"值 v\"");

  // A refused key writes nothing and reaches the page as undefined; no key reads nothing.
  EXPECT_EQ(Gets(Call("savedata", {Str("../escape"), Str("x")})), "undefined");
  // Saved values lie in the recordData folder of the data directory, so the key "../escape" would
  // come out one level higher, at the path checked here.
  EXPECT_FALSE(std::filesystem::exists(kelvo::GetDataDirectory() + "/escape"));
  EXPECT_EQ(Gets(Call("loaddata")), "undefined");
}

TEST_F(JsFunctionsTest, CacheSizeIsTheTotalBelowTheCacheFolder) {
  // With no cache file written yet the answer is the number 0 and not undefined.
  EXPECT_EQ(Gets(Call("getcachesize")), "0");
  WriteBytes(CacheFolder() + "/a", 100);
  WriteBytes(CacheFolder() + "/sub/b", 250);
  // 100 bytes in the folder itself plus 250 in its subfolder make 350, so the count goes down into
  // subfolders.
  EXPECT_EQ(Gets(Call("getcachesize")), "350");
}

// Which cache folders live browsers use only the browser process knows: it clears (tests of
// browser_cache_folder.h), the web process only asks.
TEST_F(JsFunctionsTest, ClearCacheAsksTheBrowserProcessAndDeletesNothingItself) {
  WriteBytes(CacheFolder() + "/a", 100);
  WriteBytes(CacheFolder() + "/sub/b", 100);
  auto result = Call("clearcache");
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(Gets(result), "undefined");
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]->GetName().ToString16(), kelvo::page::kClearCache);
  EXPECT_EQ(Sent()[0]->GetArgumentList()->GetSize(), 0u);
  // No script runs in the page either, because progress is reported by the browser process while
  // it deletes.
  EXPECT_TRUE(page_->frame()->scripts.empty());
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/a"));
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/sub/b"));
}

TEST_F(JsFunctionsTest, MemoryFiguresAndTrimming) {
  auto memory = Call("getusememory");
  // This stops the test when there is no value, since the next lines call through the pointer.
  ASSERT_TRUE(memory.value && memory.value->IsInt());
  // The figure depends on the machine, so only its type and its range, 0 to 100 with both ends
  // allowed, can be checked.
  EXPECT_GE(memory.value->GetIntValue(), 0);
  EXPECT_LE(memory.value->GetIntValue(), 100);

  // The sandboxed web process sees no other process: the browser process trims.
  EXPECT_EQ(Gets(Call("clearmemory")), "true");
  // One message after two calls: reading the memory figure sent nothing, and "true" came back
  // without waiting for the trimming to be done.
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]->GetName().ToString16(), kelvo::page::kClearMemory);
}

TEST_F(JsFunctionsTest, PrimaryAccountIsNullWithoutAList) {
  // The quotes show that the page receives the four-letter string null, not a null value.
  EXPECT_EQ(Gets(Call("getprimaryaccount")), "\"null\"");
}

// The browser process answers for the page (only it reaches a keyring-sealed password); its
// answer is what the page gets, asked on behalf of the page's own origin. Without an answer the
// list is read here.
TEST_F(JsFunctionsTest, PrimaryAccountIsTheBrowserProcessAnswerWhenThereIsOne) {
  std::vector<std::string> asked;
  kelvo::engine::SetBrowserQueryHandler(
      [&](const std::string& question, const std::string& origin) -> std::optional<std::string> {
        asked.push_back(question + " " + origin);
        // The first question gets an answer and later ones get none, so one handler covers both
        // the passed-on answer and the fallback.
        if (asked.size() == 1)
          return std::string(R"({"password":"from the keyring"})");
        return std::nullopt;
      });
  // The outer quotes come from Gets. What lies between them is the handler's text, unchanged.
  EXPECT_EQ(Gets(Call("getprimaryaccount")), R"("{"password":"from the keyring"}")");
  EXPECT_EQ(Gets(Call("getprimaryaccount")), "\"null\"");
  // The handler holds a reference to the local vector, so it has to be removed before the test
  // returns.
  kelvo::engine::SetBrowserQueryHandler(nullptr);
  const std::string origin = kelvo::engine::OriginOf(LobbyUrl("/lobby.html"));
  // Two equal entries show that the second call asked again and did not reuse the first answer.
  EXPECT_EQ(asked, (std::vector<std::string>(
                       2, std::string(kelvo::page::kPrimaryAccountQuery) + " " + origin)));
}

TEST_F(JsFunctionsTest, StarterActionSendsTheActionWithItsPlainMembers) {
  CefRefPtr<CefV8Value> argument = CefV8Value::CreateObject();
  argument->SetValue("n", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("t", Str("s"), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("f", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("g", CefV8Value::CreateBool(false), V8_PROPERTY_ATTRIBUTE_NONE);
  // Zero, like false above, counts as false in JavaScript. Both are here to show that a member
  // isn't dropped merely for having such a value.
  argument->SetValue("zero", CefV8Value::CreateInt(0), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("z", CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("l", CefV8Value::CreateArray(2), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("o", CefV8Value::CreateObject(), V8_PROPERTY_ATTRIBUTE_NONE);
  argument->SetValue("u", CefV8Value::CreateUndefined(), V8_PROPERTY_ATTRIBUTE_NONE);
  auto result = Call("starterAction", {Request("Custom.Thing", argument)});
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(Gets(result), "undefined");
  ASSERT_EQ(Sent().size(), 1u);
  // The action becomes the message name with its letter case kept.
  EXPECT_EQ(Sent()[0]->GetName().ToString(), "Custom.Thing");
  CefRefPtr<CefDictionaryValue> d = Sent()[0]->GetArgumentList()->GetDictionary(0);
  ASSERT_TRUE(d);
  // An integer arrives as a double, 1 as 1.0, so whoever receives the message must read numbers
  // with GetDouble.
  EXPECT_EQ(d->GetType("n"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetDouble("n"), 1.0);
  EXPECT_EQ(d->GetType("zero"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetString("t").ToString(), "s");
  EXPECT_EQ(d->GetType("f"), VTYPE_BOOL);
  EXPECT_TRUE(d->GetBool("f"));
  EXPECT_FALSE(d->GetBool("g"));
  // A null member keeps its key and arrives as null, whereas an undefined one loses its key
  // altogether.
  EXPECT_EQ(d->GetType("z"), VTYPE_NULL);
  EXPECT_FALSE(d->HasKey("l"));
  EXPECT_FALSE(d->HasKey("o"));
  EXPECT_FALSE(d->HasKey("u"));
  // Nine members went in. The array, the object and the undefined one are left out, which leaves
  // six.
  EXPECT_EQ(d->GetSize(), 6u);
}

TEST_F(JsFunctionsTest, StarterActionWithoutAnArgumentSendsAnEmptyList) {
  Call("starterAction", {Request("update")});
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]->GetName().ToString(), "update");
  // The list is really empty and has no empty dictionary at index 0, so a receiver can't count on
  // finding one there.
  EXPECT_EQ(Sent()[0]->GetArgumentList()->GetSize(), 0u);
}

TEST_F(JsFunctionsTest, MalformedStarterActionCallsSendNothing) {
  // The function takes exactly one argument: none and two are both refused as not handled.
  EXPECT_FALSE(Call("starterAction").handled);
  EXPECT_FALSE(Call("starterAction", {Request("a"), Request("b")}).handled);
  for (CefRefPtr<CefV8Value> odd :
       {Str("update"), CefV8Value::CreateNull(), CefV8Value::CreateUndefined(),
        CefV8Value::CreateArray(0), CefV8Value::CreateInt(3)}) {
    // With one argument of the wrong type only the answer is checked, not the handled flag.
    EXPECT_EQ(Gets(Call("starterAction", {odd})), "undefined");
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(JsFunctionsTest, GetVersionIsAnsweredHereInAnyLetterCase) {
  for (const char* name : {"getVersion", "GETVERSION", "getversion"}) {
    auto result = Call("starterAction", {Request(name)});
    EXPECT_TRUE(result.handled);
    ASSERT_TRUE(result.value);
    // Only the type is checked here. The real page test compares the text, because it supplies a
    // known version.
    EXPECT_TRUE(result.value->IsString()) << name;
  }
  // Other actions leave as messages, so an empty list shows that this one was caught before the
  // general path.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(JsFunctionsTest, OpenDefaultBrowserTakesOnlyWebAddresses) {
  auto url = [](const std::string& u) {
    CefRefPtr<CefV8Value> a = CefV8Value::CreateObject();
    a->SetValue("url", CefV8Value::CreateString(u), V8_PROPERTY_ATTRIBUTE_NONE);
    return a;
  };
  // What the browser process would refuse: a NUL would cut the address short on its way there,
  // and blanks or control characters make it more than one address.
  const std::string bad_addresses[] = {"/usr/bin/xterm",
                                       "file:///etc/passwd",
                                       "javascript:alert(1)",
                                       "",
                                       "  https://x.example/",
                                       "httpsx://x",
                                       std::string("https://x.example/") + '\0' + " --new-window",
                                       "https://x.example/a b",
                                       "https://x.example/a\tb",
                                       "https://x.example/\n",
                                       "https://x.example/\x7f",
                                       "https://x.example/\u00a0",
                                       "https://x.example/\u2028",
                                       "https://",
                                       "https:///path",
                                       "http://%41.example/"};
  for (const std::string& bad : bad_addresses) {
    EXPECT_EQ(Gets(Call("starterAction", {Request("openDefaultBrowser", url(bad))})), "undefined")
        << bad;
  }
  // A missing argument and a string in place of the object are turned down the same way as a bad
  // address.
  EXPECT_EQ(Gets(Call("starterAction", {Request("openDefaultBrowser")})), "undefined");
  EXPECT_EQ(Gets(Call("starterAction", {Request("openDefaultBrowser", Str("x"))})), "undefined");
  EXPECT_TRUE(Sent().empty());

  EXPECT_EQ(
      Gets(Call("starterAction", {Request("OPENDEFAULTBROWSER", url("HTTPS://x.example/a"))})),
      "true");
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]->GetName().ToString16(), kelvo::page::kOpenDefaultBrowser);
  // Action and scheme are matched in any letter case, but the address is passed on exactly as the
  // page wrote it, capitals included.
  EXPECT_EQ(Sent()[0]->GetArgumentList()->GetDictionary(0)->GetString("url").ToString(),
            "HTTPS://x.example/a");
}

}  // namespace
}  // namespace kelvo::testing
