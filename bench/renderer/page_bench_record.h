// What both sides of the page bridge benchmark share: the record it reads and the plain C read of a
// file that loaddata is weighed against.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

inline constexpr char kBenchRecord[] = "{\"user\":\"玩家01\",\"volume\":80,\"tab\":3}";
inline constexpr char kBenchKey[] = "bench-key";

// Microseconds per open/read/close of `path`, over `n` reads; -1 when it cannot be read.
inline double ReadFileMicros(const std::string& path, int n) {
  char buffer[4096];
  std::size_t total = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return -1;
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
      total += static_cast<std::size_t>(got);
    close(fd);
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (total == 0)
    return -1;
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}
