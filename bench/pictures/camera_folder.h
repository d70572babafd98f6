// What the file-list benchmarks share: names as a camera gives its pictures,
// empty files made without a stream, and the process's CPU time.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

}  // namespace bench
