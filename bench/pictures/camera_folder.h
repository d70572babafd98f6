// What the folder benchmarks share: names as a camera gives its pictures,
// empty files made without a stream, the process's CPU time and memory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// "Urlaub_2026_000042.jpg"; suffix ".gif" puts each between two ".jpg" ones.
inline std::string CameraName(int i, const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "Urlaub_2026_%06d%s", i, suffix);
  return name;
}

inline void Touch(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// User and system time of this process so far.
inline double CpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 if none.
inline long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

}  // namespace bench
