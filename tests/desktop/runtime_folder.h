// Qt's runtime folder for a front-end test program where the session gives
// none: without XDG_RUNTIME_DIR, Qt makes TMPDIR/runtime-<user> and leaves it
// there. This one is private, under TMPDIR, and goes when the program ends.
#pragma once

#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace dt {

class RuntimeFolder {
 public:
  RuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillet-runtime-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;  // mode 0700, as Qt wants it
    path_ = pattern;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(path_));
  }
  ~RuntimeFolder() {
    if (path_.empty()) return;
    qunsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;

 private:
  std::string path_;
};

}  // namespace dt
