// Opening a file by name: no name gives no picture, a bare name is looked up
// in the current directory, what is no regular file is refused before it is
// opened, and a name swapped between its check and its open is refused too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "loader/fixtures.h"
#include "loader/test_util.h"
#include "runtime/loader/loader_internal.h"

namespace {

namespace fs = std::filesystem;
using lt::LoadError;
using lt::TempPath;

// Counts LoadPicture's opens, and runs `before` just before each, between
// the check of the name and its open.
class CountedOpens {
 public:
  CountedOpens() : saved_(rt::loader::openForReading) {
    opens = 0;
    before = nullptr;
    original = saved_;
    rt::loader::openForReading = [](const char* name) {
      ++opens;
      if (before) before();
      return original(name);
    };
  }
  ~CountedOpens() { rt::loader::openForReading = saved_; }
  CountedOpens(const CountedOpens&) = delete;
  CountedOpens& operator=(const CountedOpens&) = delete;

  static inline int opens = 0;
  static inline std::function<void()> before;

 private:
  static inline int (*original)(const char*) = nullptr;
  int (*saved_)(const char*);
};

std::string Picture(const std::string& name) {
  const std::string path = TempPath(name);
  ::unlink(path.c_str());  // a named pipe a swap left there would block the write
  EXPECT_TRUE(fx::Pattern(8, 8).save(QString::fromStdString(path), "BMP"));
  return path;
}

std::string Fifo(const std::string& name) {
  const std::string path = TempPath(name);
  ::unlink(path.c_str());
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

std::string Link(const std::string& name, const std::string& to) {
  const std::string path = TempPath(name);
  ::unlink(path.c_str());
  EXPECT_EQ(::symlink(to.c_str(), path.c_str()), 0);
  return path;
}

// A named pipe read with no writer would block and a device's driver runs
// at its open: neither is opened at all, also not behind a symbolic link.
TEST(OpenByName, WhatIsNoRegularFileIsNeverOpened) {
  const std::string fifo = Fifo("pipe.bmp");
  const std::string folder = TempPath("folder.bmp");
  fs::create_directories(folder);
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"named pipe", fifo, "Das ist keine gewöhnliche Datei."},
      {"link to a named pipe", Link("to_pipe.bmp", fifo), "Das ist keine gewöhnliche Datei."},
      {"device", "/dev/null", "Das ist keine gewöhnliche Datei."},
      {"link to a device", Link("to_null.bmp", "/dev/null"), "Das ist keine gewöhnliche Datei."},
      {"folder", folder, "Das ist ein Ordner, keine Datei."},
      {"link to a folder", Link("to_folder.bmp", folder), "Das ist ein Ordner, keine Datei."},
      {"link to nothing", Link("dangling.bmp", TempPath("gone.bmp")),
       "Die Datei wurde nicht gefunden."},
  };
  CountedOpens counted;
  for (const Case& c : cases) {
    CountedOpens::opens = 0;
    EXPECT_EQ(LoadError(c.path), c.message) << c.what;
    EXPECT_EQ(CountedOpens::opens, 0) << c.what << " was opened";
  }
  // A regular file, also behind a link, is opened once.
  const std::string picture = Picture("plain.bmp");
  for (const std::string& path : {picture, Link("to_plain.bmp", picture)}) {
    CountedOpens::opens = 0;
    EXPECT_EQ(LoadError(path), lt::kLoaded) << path;
    EXPECT_EQ(CountedOpens::opens, 1) << path;
  }
}

TEST(OpenByName, ANameSwappedBetweenItsCheckAndItsOpenIsRefused) {
  struct Case {
    const char* what;
    std::function<std::string()> replacement;  // made just before the open
  };
  const Case cases[] = {
      {"for a named pipe", [] { return Fifo("swap_pipe"); }},
      {"for a link to a device", [] { return Link("swap_null", "/dev/null"); }},
      {"for another picture", [] { return Picture("swap_other.bmp"); }},
  };
  CountedOpens counted;
  for (const Case& c : cases) {
    const std::string name = Picture("swapped.bmp");
    CountedOpens::before = [&] {
      const std::string replacement = c.replacement();
      ASSERT_EQ(std::rename(replacement.c_str(), name.c_str()), 0);
    };
    EXPECT_EQ(LoadError(name), "Das ist keine gewöhnliche Datei.") << c.what;
    EXPECT_EQ(CountedOpens::opens, 1);
    CountedOpens::opens = 0;
  }
  // Left alone between the two, the same name opens.
  CountedOpens::before = nullptr;
  EXPECT_EQ(LoadError(Picture("swapped.bmp")), lt::kLoaded);
}

TEST(Load, EmptyNameGivesNoPicture) {
  EXPECT_EQ(rt::LoadPicture(""), nullptr);
}

TEST(Load, BareNameIsLookedUpInTheCurrentDirectory) {
  const std::string path = lt::SaveQt(fx::Pattern(20, 10), "bare.bmp", "bmp");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(lt::TempDir());
  auto p = rt::LoadPicture("bare.bmp");
  std::filesystem::current_path(old);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 20);
}

}  // namespace
