/*
 * Drives the registry functions end to end and checks the files they leave behind. The fixture
 * points XDG_CONFIG_HOME at a temporary folder, so a value set under the Run key is checked as
 * autostart/<value name>.desktop there, while values of other keys go to kelvo/registry.json. Two
 * plain tests cover the quoting and splitting of command lines that those entries rest on. The
 * install test works outside the fixture: it installs the version record under a temporary prefix
 * and runs a separate probe program from several folders of it.
 */
#include "platform/win/system/registry.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/system/internal/autostart_entry.h"
#include "platform/win/system/program_identity.h"
#include "tests/platform/win/scoped_env.h"

namespace {

using kelvo::test::ScopedEnv;
using kelvo::test::TempFolder;
namespace fs = std::filesystem;

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// A file that cannot be opened reads as an empty string, so a missing marker shows up as a failed
// comparison with the expected text.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  // The order of these two members matters: env_ is built from config_.path(), so the folder must
  // exist first, and env_ is destroyed before the folder is.
  TempFolder config_;
  ScopedEnv env_{"XDG_CONFIG_HOME", config_.path().string()};
};

// Paths the Exec line must carry through unchanged, as the desktop parses it.
const std::vector<std::string> kAwkwardPaths = {
    "/opt/kelvo/bin/kelvo",
    "/home/user/My Games/Kelvo Client/" + std::string(120, 'x') + "/kelvo",
    "/tmp/quote\"d/back\\slash/dollar$HOME/tick`id`/percent%u%%/semi;amp&/kelvo",
    "/tmp/\xE6\xB8\xB8\xE6\x88\x8F/new\nline/tab\tkelvo",
};

TEST(ExecLineTest, RoundTripsAwkwardPaths) {
  for (const std::string& path : kAwkwardPaths) {
    const std::string line = kelvo::win::BuildExecLine({path, "--flag", "a b"});
    const auto argv = kelvo::win::ParseExecLine(line);
    ASSERT_TRUE(argv.has_value()) << line;
    // The arguments are compared as well as the path: "a b" must come back as one argument, not
    // two.
    EXPECT_EQ(*argv, (std::vector<std::string>{path, "--flag", "a b"})) << line;
  }
  // A space is enough to have the whole program path put in double quotes. An unclosed quote,
  // below, yields no value instead of a partial argument list.
  EXPECT_EQ(kelvo::win::BuildExecLine({"/opt/My Games/kelvo"}), "\"/opt/My Games/kelvo\"");
  EXPECT_FALSE(kelvo::win::ParseExecLine("\"unterminated").has_value());
}

TEST(ExecLineTest, SplitsRunValuesLikeWindows) {
  using V = std::vector<std::string>;
  // Without quotes the spaces belong to the path, so the value is one program with no arguments.
  // Once the program is quoted, the rest splits at spaces, and the double space after -min adds no
  // empty argument.
  EXPECT_EQ(kelvo::win::SplitRunCommand("/opt/My Games/kelvo"), V{"/opt/My Games/kelvo"});
  EXPECT_EQ(kelvo::win::SplitRunCommand("\"/opt/My Games/kelvo\" -min  \"x y\""),
            (V{"/opt/My Games/kelvo", "-min", "x y"}));
  EXPECT_TRUE(kelvo::win::SplitRunCommand("").empty());
}

// The desktop itself (GIO's desktop-entry launcher, as session managers use it) must start the
// very program the Run value named, whatever characters its path holds.
TEST_F(RegistryTest, AutostartEntryStartsTheProgramTheValueNames) {
  const fs::path marker = config_.path() / "started";
  // GIO checks that the program exists without first turning "%%" back into "%", so a path with a
  // percent sign is left to the round-trip test above.
  const fs::path program =
      config_.path() / "My Games" / (std::string(100, 'p') + " \"q\" $x \\ `t`") / "kelvo run";
  fs::create_directories(program.parent_path());
  {
    // The inner block closes the stream before the launch. Until then the script may not be fully
    // written, and Linux refuses to execute a file that is still open for writing.
    std::ofstream script(program);
    // Written aside and renamed, so that the test never reads a half-written marker.
    script << "#!/bin/sh\necho \"$0|$#\" > '" << marker.string() << ".tmp'\nmv '" << marker.string()
           << ".tmp' '" << marker.string() << "'\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  // The part below the config folder alone has 133 characters: 9 for "/My Games", 114 for the
  // folder of p's with its slash and 10 for "/kelvo run". The check therefore holds however short
  // the temporary path is.
  ASSERT_GT(program.string().size(), 128U);

  HKEY run = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &run), ERROR_SUCCESS);
  const std::string value = program.string();
  // The value is passed unquoted although it contains spaces, so the whole string has to be taken
  // as the program. The size counts the terminating NUL.
  ASSERT_EQ(RegSetValueExA(run, "wrenfold", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);

  const fs::path entry = config_.path() / "autostart" / "wrenfold.desktop";
  ASSERT_TRUE(fs::exists(entry));
  std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
      g_desktop_app_info_new_from_filename(entry.c_str()), &g_object_unref);
  ASSERT_TRUE(info);
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, nullptr));
  // The launch returns without waiting for the script, so the marker is polled for up to 100 times
  // 50 ms, about 5 seconds.
  for (int i = 0; i < 100 && !fs::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The script wrote its own path ($0) and its argument count ($#). The 0 proves that no piece of
  // the path was split off as an argument.
  EXPECT_EQ(ReadFile(marker), value + "|0\n");

  char back[1024] = {};
  DWORD size = sizeof(back);
  DWORD type = 0;
  // The value was set as "wrenfold"; reading it as "WRENFOLD" shows that names match regardless of
  // letter case.
  ASSERT_EQ(RegQueryValueExA(run, "WRENFOLD", nullptr, &type, reinterpret_cast<BYTE*>(back), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::string(back), value);
  EXPECT_EQ(size, value.size() + 1);

  EXPECT_EQ(RegDeleteValueA(run, "wrenfold"), ERROR_SUCCESS);
  // Deleting the value removes the desktop entry itself, so a second delete finds nothing.
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(RegDeleteValueA(run, "wrenfold"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(run), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AutostartEntryShowsTheProgramsNameAndIcon) {
  struct Case {
    const char* name;
    kelvo::win::ProgramIdentity identity;
    const char* shown_name;
    // g_key_file_get_string answers null for a missing key, and EXPECT_STREQ treats two null
    // pointers as equal, so null here demands that the key be absent.
    const char* icon;  // null: no Icon key
  };
  const Case cases[] = {
      {"identity set",
       {"Kelvo\xE6\xB8\xB8\xE6\x88\x8F", "kelvo"},
       "Kelvo\xE6\xB8\xB8\xE6\x88\x8F",
       "kelvo"},
      {"none set: the value's name", {}, "wrenfold", nullptr},
      {"not UTF-8: the value's name", {"\xFF\xFE", ""}, "wrenfold", nullptr},
  };
  HKEY run = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &run), ERROR_SUCCESS);
  const std::string value = "/usr/games/kelvo";
  for (const Case& c : cases) {
    // The identity has to be set before the value is written, since the entry is read back
    // straight after that write. Each round rewrites the same entry, so the later cases also show
    // that the first one's Icon does not linger.
    kelvo::win::SetProgramIdentity(c.identity);
    ASSERT_EQ(
        RegSetValueExA(run, "wrenfold", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)),
        ERROR_SUCCESS)
        << c.name;
    const fs::path entry = config_.path() / "autostart" / "wrenfold.desktop";
    // The entry is parsed as a plain key file because GIO's launcher class would want
    // /usr/games/kelvo to exist on the test machine.
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), &g_key_file_free);
    ASSERT_TRUE(g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr))
        << c.name;
    gchar* name = g_key_file_get_string(file.get(), "Desktop Entry", "Name", nullptr);
    EXPECT_STREQ(name, c.shown_name) << c.name;
    g_free(name);
    gchar* icon = g_key_file_get_string(file.get(), "Desktop Entry", "Icon", nullptr);
    EXPECT_STREQ(icon, c.icon) << c.name;
    g_free(icon);
  }
  // The identity is set through a free function and outlives the fixture, so it is cleared for the
  // tests that follow.
  kelvo::win::SetProgramIdentity({});
  EXPECT_EQ(RegDeleteValueA(run, "wrenfold"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(run), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AutostartRefusesNamesThatAreNotFileNames) {
  HKEY run = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                          0, KEY_ALL_ACCESS, &run),
            ERROR_SUCCESS);
  const BYTE path[] = "/opt/kelvo";
  // The value name becomes a file name. "../escape" would otherwise land one level above
  // autostart, as escape.desktop in the config folder, which is checked below.
  for (const char* name : {"../escape", "a/b", ".hidden", ""}) {
    EXPECT_EQ(RegSetValueExA(run, name, 0, REG_SZ, path, sizeof(path)), ERROR_INVALID_PARAMETER)
        << name;
  }
  // The name and the bytes are acceptable here, so it is the REG_BINARY type that gets refused.
  EXPECT_EQ(RegSetValueExA(run, "bin", 0, REG_BINARY, path, sizeof(path)), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(fs::exists(config_.path() / "escape.desktop"));
  RegCloseKey(run);
}

TEST_F(RegistryTest, HiddenAutostartEntryReadsAsAbsent) {
  fs::create_directories(config_.path() / "autostart");
  // The temporary stream is closed at the end of this statement, so the entry is complete before
  // the registry reads it.
  std::ofstream(config_.path() / "autostart" / "wrenfold.desktop")
      << "[Desktop Entry]\nType=Application\nExec=/opt/kelvo\nHidden=true\n";
  HKEY run = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &run), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(run, "wrenfold", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  const BYTE path[] = "/opt/kelvo";
  // The handle was opened with KEY_READ alone, which does not allow setting values.
  EXPECT_EQ(RegSetValueExA(run, "wrenfold", 0, REG_SZ, path, sizeof(path)), ERROR_ACCESS_DENIED);
  RegCloseKey(run);
}

TEST_F(RegistryTest, StoreKeepsValuesOfOtherKeys) {
  HKEY key = nullptr;
  // Opening never creates a key: it is reported missing until RegCreateKeyExA makes it.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelvo\\Test", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kelvo\\Test", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

  const DWORD number = 0x01020304;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof(number)),
            ERROR_SUCCESS);
  const std::u16string text = u"\u6e38\u620f";
  ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The mask keeps only the group and other bits: mode 0600 gives none, while 0644 would leave 044
  // and fail.
  EXPECT_EQ(fs::status(config_.path() / "kelvo" / "registry.json").permissions() &
                (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);

  // Another handle, other letter case, both string forms and the size protocol.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\\\kelvo\\TEST\\", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD read_number = 0;
  DWORD size = sizeof(read_number);
  DWORD type = 0;
  EXPECT_EQ(
      RegQueryValueExA(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&read_number), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read_number, number);

  size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7U);  // two 3-byte characters and the terminator
  char narrow[4] = {};
  size = sizeof(narrow);
  // Four bytes cannot hold the seven needed, so the call fails but still reports the full size,
  // letting a caller allocate and retry.
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7U);
  char16_t wide[8] = {};
  size = sizeof(wide);
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wide), text);
  // The wide form counts bytes, not characters: two UTF-16 units and the terminator, 3 times 2.
  EXPECT_EQ(size, 6U);

  // A read-only handle cannot change anything.
  EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof(number)),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key, "Count"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  ASSERT_EQ(
      RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelvo\\Test", 0, KEY_WRITE | KEY_READ, &key),
      ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "COUNT"), ERROR_SUCCESS);
  size = sizeof(read_number);
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&read_number),
                             &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle must be recognised as invalid, both when closed again and when used for a
  // query.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD dummy = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, nullptr, &dummy),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, UnreadableStoreCountsAsEmpty) {
  fs::create_directories(config_.path() / "kelvo");
  // The JSON breaks off in the middle of an array. Opening a key then reports it missing, and
  // creating a key and setting a value must still succeed.
  std::ofstream(config_.path() / "kelvo" / "registry.json") << "{\"keys\": [1, 2";
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelvo", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kelvo", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const BYTE text[] = "v";
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_SZ, text, sizeof(text)), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The version record goes through `cmake --install`, and a program installed beside it reads it
// as the uninstall entry.
TEST(InstallRecordTest, InstalledVersionIsReadBack) {
  TempFolder prefix;
  // Only the record's component is installed, so the test needs no other install output. The
  // single quotes keep the shell from splitting the paths.
  const std::string install = std::string("cmake --install '") + KELVO_BINARY_DIR +
                              "' --component kelvo_install_record --prefix '" +
                              prefix.path().string() + "' > /dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  // The program folders a package uses: one folder below the prefix, or lib/kelvo; a folder of
  // another name below lib/ is not one of them.
  const struct {
    const char* folder;
    bool finds_record;
  } cases[] = {{"bin", true}, {"games", true}, {"lib/kelvo", true}, {"lib/other", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(prefix.path() / c.folder);
    const fs::path probe = prefix.path() / c.folder / "kelvo";
    // The probe is copied into each folder because the record is looked up from where the running
    // program lies.
    fs::copy_file(KELVO_VERSION_PROBE, probe);
    std::unique_ptr<FILE, decltype(&pclose)> out(popen(probe.c_str(), "r"), &pclose);
    ASSERT_TRUE(out);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof(line), out.get()), nullptr);
    // The numbers are the results of opening, querying and opening for writing. With the record
    // they are 0, 0 and 5 (access denied), then the version. Without it both opens give 2 (file
    // not found), -1 marks the query that was not made, and the empty version leaves a trailing
    // space.
    EXPECT_EQ(std::string(line),
              c.finds_record ? "0 0 5 " KELVO_PROJECT_VERSION "\n" : "2 -1 2 \n");
  }

  // Without the record the entry is missing, as on a machine where the client is not installed.
  fs::remove(prefix.path() / "share" / "kelvo" / "install-record.ini");
  // This same copy found the record in the loop above, so the removed file is the only difference.
  const fs::path probe = prefix.path() / "bin" / "kelvo";
  std::unique_ptr<FILE, decltype(&pclose)> missing(popen(probe.c_str(), "r"), &pclose);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof(line), missing.get()), nullptr);
  EXPECT_EQ(std::string(line), "2 -1 2 \n");
}

}  // namespace
