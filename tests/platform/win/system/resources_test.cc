/*
 * Checks that files embedded in the program can be found by type and name and read back byte for
 * byte. A lookup gives a resource handle, which is then loaded, measured and locked to reach the
 * data; the tests compare that data with the source files named by build macros. Failed lookups
 * must tell an unknown type from an unknown name, and icon loading must reject data that is not an
 * image.
 */
#include "platform/win/system/resources.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/system/last_error.h"
#include "platform/win/windows/icon_resource.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Takes the length from SizeofResource, because embedded data may contain NUL bytes. A failed load
// gives a marker text, which then shows up in the failing comparison.
std::string Bytes(HRSRC resource) {
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  if (loaded == nullptr)
    return "<not loaded>";
  return std::string(static_cast<const char*>(LockResource(loaded)), size);
}

TEST(ResourcesTest, EmbeddedFilesAreFoundByTypeAndId) {
  HRSRC package = FindResourceW(nullptr, MAKEINTRESOURCEW(129), u"ZIPRES");
  ASSERT_NE(package, nullptr);
  const std::string zip = Bytes(package);
  EXPECT_EQ(zip, ReadFile(KELVO_RESOURCE_ZIP));
  // The explicit length of 4 compares exactly the four signature bytes that begin a ZIP file.
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(LockResource(LoadResource(nullptr, package))) % 16,
            0U);

  // The same resource by the other spellings Windows accepts.
  EXPECT_EQ(FindResourceA(nullptr, "#129", "zipres"), package);
  // Type names ignore letter case, and passing a language still yields the same handle.
  EXPECT_EQ(FindResourceExW(nullptr, u"ZipRes", MAKEINTRESOURCEW(129), 1033), package);

  HRSRC icon = FindResourceW(nullptr, MAKEINTRESOURCEW(131), RT_GROUP_ICON);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Bytes(icon), ReadFile(KELVO_RESOURCE_ICON));

  // An empty resource has a valid handle, so size 0 alone does not mean that the lookup failed.
  HRSRC empty = FindResourceA(nullptr, "empty", "RCDATA");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, empty), 0U);
}

TEST(ResourcesTest, MissingResourcesAreReported) {
  struct Case {
    const WCHAR* name;
    const WCHAR* type;
    DWORD error;
  };
  // The type is checked first: ZIPRES exists but has no 130, so the name is missing, while 129
  // under ZIPRESX or RT_ICON fails on the type.
  const Case cases[] = {
      {MAKEINTRESOURCEW(130), u"ZIPRES", ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(129), u"ZIPRESX", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(129), RT_ICON, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"#99999", u"ZIPRES", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Resetting the error keeps a code left by the previous case from satisfying the check.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindResourceW(nullptr, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  int not_a_resource = 0;
  // A non-null pointer that did not come from a lookup must be turned down, not read as a
  // resource.
  HRSRC forged = reinterpret_cast<HRSRC>(&not_a_resource);
  EXPECT_EQ(LoadResource(nullptr, forged), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, forged), 0U);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

TEST(ResourcesTest, IconsNeedAnImage) {
  // This program's icon 131 is a source file, not an image.
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(131)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(132)), nullptr);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(131), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(kelvo::win::IconPixbuf(nullptr), nullptr);
}

}  // namespace
