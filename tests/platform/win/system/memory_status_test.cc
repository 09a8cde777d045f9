/*
 * Checks how a memory record is filled from text in the /proc/meminfo format and from the running
 * machine. The table feeds fixed text to MemoryStatusFromMeminfo, while GlobalMemoryStatusEx is
 * held to relations that do not depend on the machine, such as available not exceeding total.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/win/system/memory_status.h"

namespace {

TEST(MemoryStatus, LoadIsTotalMinusAvailable) {
  struct Case {
    const char* meminfo;
    BOOL ok;
    DWORD load;
    DWORDLONG total;
    DWORDLONG avail;
  } cases[] = {
      {"MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\n", TRUE, 75, 1024000, 256000},
      {"MemAvailable:    0 kB\nMemTotal:  400 kB\n", TRUE, 100, 409600, 0},
      {"MemTotal: 100 kB\nMemAvailable: 500 kB\n", TRUE, 0, 102400, 102400},  // Clamped.
      {"MemTotal: 1000 kB\n", FALSE, 0, 0, 0},
      {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", FALSE, 0, 0, 0},
      {"MemTotalX: 5 kB\nMemAvailable: 1 kB\n", FALSE, 0, 0, 0},
      {"MemTotal: lots\nMemAvailable: 1 kB\n", FALSE, 0, 0, 0},
      {"MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n", FALSE, 0, 0, 0},
      {"", FALSE, 0, 0, 0},
  };
  // With 1000 kB total and 250 kB available, 750 of 1000 are in use, a load of 75, and 1000 * 1024
  // gives 1024000 bytes.
  for (const Case& c : cases) {
    MEMORYSTATUSEX status;
    EXPECT_EQ(MemoryStatusFromMeminfo(c.meminfo, &status), c.ok) << c.meminfo;
    if (c.ok) {
      EXPECT_EQ(status.dwMemoryLoad, c.load) << c.meminfo;
      EXPECT_EQ(status.ullTotalPhys, c.total) << c.meminfo;
      EXPECT_EQ(status.ullAvailPhys, c.avail) << c.meminfo;
    }
  }
}

TEST(MemoryStatus, ReadsThisMachineAndChecksTheRecordLength) {
  // dwLength is not set here, so the record's initial value must already be the accepted length.
  MEMORYSTATUSEX status;
  ASSERT_EQ(GlobalMemoryStatusEx(&status), TRUE);
  EXPECT_GT(status.ullTotalPhys, 0U);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100U);
  MEMORYSTATUSEX wrong;
  wrong.dwLength = 12;
  EXPECT_EQ(GlobalMemoryStatusEx(&wrong), FALSE);
  EXPECT_EQ(GlobalMemoryStatusEx(nullptr), FALSE);
}

}  // namespace
