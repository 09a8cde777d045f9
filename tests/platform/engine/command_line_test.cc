/*
 * Checks CefCommandLine in both directions: switches appended in code and read back, and strings
 * parsed into a program, switches and plain arguments. The parameterized suite runs one parse per
 * ParseCase, and the last test feeds the generated string back into the parser.
 */
#include <gtest/gtest.h>

#include "platform/engine/cef_command_line.h"

namespace {

TEST(CommandLineTest, BothSpellingsNameTheSameSwitch) {
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->AppendSwitchWithValue("--ppapi-flash-version", "29.0.0.171");
  cl->AppendSwitch("no-proxy-server");
  EXPECT_TRUE(cl->HasSwitch("ppapi-flash-version"));
  EXPECT_TRUE(cl->HasSwitch("--no-proxy-server"));
  EXPECT_EQ(cl->GetSwitchValue("--ppapi-flash-version").ToString(), "29.0.0.171");
  EXPECT_EQ(cl->GetSwitchValue("no-proxy-server").ToString(), "");
  std::vector<CefString> argv;
  cl->GetArgv(argv);
  // The program's place comes first, so two switches make three entries.
  ASSERT_EQ(argv.size(), 3u);
  // Appended switches keep their order.
  EXPECT_EQ(argv[1].ToString(), "--ppapi-flash-version=29.0.0.171");
  EXPECT_EQ(argv[2].ToString(), "--no-proxy-server");
}

struct ParseCase {
  const char* line;
  const char* type;  // value of "type", or null when absent
  std::vector<std::string> arguments;
};

class InitFromStringTest : public testing::TestWithParam<ParseCase> {};

TEST_P(InitFromStringTest, SplitsLikeTheWindowsCommandLine) {
  const ParseCase& c = GetParam();
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString(c.line);
  EXPECT_EQ(cl->HasSwitch("type"), c.type != nullptr) << c.line;
  // Comparing a string with a null pointer is undefined, so the value is read only when a type is
  // expected.
  if (c.type) {
    EXPECT_EQ(cl->GetSwitchValue("type").ToString(), c.type) << c.line;
  }
  CefCommandLine::ArgumentList args;
  cl->GetArguments(args);
  // A wrong count must end the test here, or the loop could index past the expected arguments.
  ASSERT_EQ(args.size(), c.arguments.size()) << c.line;
  for (std::size_t i = 0; i < args.size(); ++i)
    EXPECT_EQ(args[i].ToString(), c.arguments[i]);
}

// Switch names match in either letter case. In the fifth case \" gives a literal quote, so c\"d
// reads as c"d, and the bare -- ends the switches: --type=x after it is a plain argument and
// "type" stays absent.
INSTANTIATE_TEST_SUITE_P(
    Lines,
    InitFromStringTest,
    testing::Values(
        ParseCase{"kelvo.exe", nullptr, {}},
        ParseCase{"\"C:\\Program Files\\kelvo.exe\" --type=renderer", "renderer", {}},
        // The value keeps its letter case: "Renderer" is another kind of process.
        ParseCase{"kelvo.exe --type=Renderer", "Renderer", {}},
        ParseCase{"kelvo.exe --TYPE=gpu-process x", "gpu-process", {"x"}},
        ParseCase{"kelvo.exe \"a b\" c\\\"d -- --type=x", nullptr, {"a b", "c\"d", "--type=x"}},
        ParseCase{"kelvo.exe \"--type=utility\"", "utility", {}},
        ParseCase{"", nullptr, {}}));

TEST(CommandLineTest, CommandLineStringQuotesWhatNeedsIt) {
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString("\"/opt/my app/kelvo\" --flag=\"x y\"");
  EXPECT_EQ(cl->GetSwitchValue("flag").ToString(), "x y");
  CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
  // The parsed values are compared, not the text, so any quoting passes that keeps the spaces in
  // the program path and in the flag's value.
  again->InitFromString(cl->GetCommandLineString());
  EXPECT_EQ(again->GetProgram().ToString(), "/opt/my app/kelvo");
  EXPECT_EQ(again->GetSwitchValue("flag").ToString(), "x y");
}

}  // namespace
