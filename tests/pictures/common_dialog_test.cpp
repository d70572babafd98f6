// The common dialog: properties that keep their values between uses, the
// cancel reported as a failure once CancelError is on, the current directory
// after a confirmed Open; the Open filter and its case-insensitive patterns.
#include <gtest/gtest.h>

#include <cstring>

#include "pictures/picture_files.h"
#include "pictures/pictures.h"
#include "runtime/errors.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::ScriptedDialogs;
namespace fs = std::filesystem;

// Drives the dialog wrapper, the current directory and the filter helpers directly, without a
// window. Where a dialog is to appear, a ScriptedDialogs is set as the platform's dialogHost, its
// answer is scripted just before the Show call that uses it, and its request lists afterwards tell
// what the dialog passed on. The working directory belongs to the whole process, so tests that
// move it depend on the platform putting it back when destroyed. The filter tests need no
// platform: they check the filter text, its parsing and the matching separately.
TEST(CommonDialog, KeepsEveryPropertyAndReportsCancelsOnlyOnceCancelErrorIsOn) {
  ScratchFolder files;
  ScriptedDialogs host;
  rt::Platform platform;
  platform.dialogHost = &host;
  rt::CommonDialog d("Dialog1", platform);
  d.Color = 0x123456;
  d.FileName = "/x/y.bmp";
  d.FilterIndex = 3;

  host.CancelColor();
  d.ShowColor();  // CancelError off: an ordinary return
  host.CancelOpen();
  d.ShowOpen();
  EXPECT_EQ(d.Color, 0x123456u);
  EXPECT_EQ(d.FileName, "/x/y.bmp");
  EXPECT_EQ(d.FilterIndex, 3);

  d.CancelError = true;
  d.Flags = 3;
  host.CancelColor();
  EXPECT_THROW(d.ShowColor(), rt::CancelError);
  host.ChooseColor(0x00ABCDEF);
  d.ShowColor();
  host.CancelOpen();
  EXPECT_THROW(d.ShowOpen(), rt::CancelError);
  EXPECT_TRUE(d.CancelError);
  EXPECT_EQ(d.Flags, 3);
  EXPECT_EQ(d.Color, 0x00ABCDEFu);
  EXPECT_EQ(d.FileName, "/x/y.bmp");
  // What was asked: the start colour of the moment and the flags as set.
  ASSERT_EQ(host.colorRequests.size(), 3u);
  // Index 2 is the confirmed call, since the two cancelled ones are recorded too. It starts from
  // 0x123456 because neither cancel touched Color.
  EXPECT_EQ(host.colorRequests[2], (std::pair<rt::Color, std::int32_t>{0x123456, 3}));
}

TEST(CommonDialog, AConfirmedOpenMovesTheCurrentDirectoryUnlessAskedToKeepIt) {
  ScratchFolder files;
  ScriptedDialogs host;
  rt::Platform platform;
  platform.dialogHost = &host;
  rt::CommonDialog d("Dialog1", platform);
  // Folder() ends its result in a separator; parent_path() strips it, so that the value compares
  // equal to fs::current_path().
  const fs::path start = fs::path(files.Folder("start")).parent_path();
  platform.currentDirectory.MoveTo(start.string());

  d.Flags = rt::cdlOFNNoChangeDir;
  host.ChooseFile(files.Path("kept/a.bmp"), 2);
  d.ShowOpen();
  EXPECT_EQ(d.FileName, files.Path("kept/a.bmp"));
  EXPECT_EQ(d.FilterIndex, 2);
  EXPECT_EQ(fs::current_path(), start);

  d.Flags = 0;
  // Only the folder has to exist: the picture itself is never created, as the dialog loads
  // nothing.
  host.ChooseFile(files.Path("moved/b.bmp"));
  d.ShowOpen();
  const fs::path moved = fs::path(files.Folder("moved")).parent_path();
  EXPECT_EQ(fs::current_path(), moved);

  // Each dialog starts in the current directory of its moment.
  host.CancelOpen();
  // CancelError is still off here, so the cancel returns normally, yet its request is recorded.
  d.ShowOpen();
  ASSERT_EQ(host.openRequests.size(), 3u);
  EXPECT_EQ(host.openRequests[0].folder, start.string());
  // Still the start folder: the second dialog was asked for before its own answer moved the
  // directory.
  EXPECT_EQ(host.openRequests[1].folder, start.string());
  EXPECT_EQ(host.openRequests[2].folder, moved.string());
}

TEST(CurrentDirectory, MovesToAFilesFolderAndIsPutBackWhenThePlatformGoes) {
  ScratchFolder files;
  const fs::path before = fs::current_path();
  const fs::path moved = fs::path(files.Folder("moved")).parent_path();
  {
    // The inner scope destroys the platform before the last check, which needs its destructor to
    // have run.
    rt::Platform platform;
    platform.currentDirectory.MoveToFolderOf(files.Path("moved/a.bmp"));
    EXPECT_EQ(fs::current_path(), moved);
    EXPECT_EQ(platform.currentDirectory.Path(), moved.string());
    // A folder that cannot be entered, and a bare name, move nothing.
    platform.currentDirectory.MoveTo(files.Path("missing"));
    platform.currentDirectory.MoveToFolderOf("a.bmp");
    EXPECT_EQ(fs::current_path(), moved);
  }
  EXPECT_EQ(fs::current_path(), before);
}

TEST(CommonDialog, WithoutAHostEveryShowFails) {
  rt::Platform platform;
  rt::CommonDialog d("Dialog1", platform);
  // CancelError is off, so this exception is no cancel: a missing host is an error of its own.
  EXPECT_THROW(d.ShowOpen(), rt::RuntimeError);
  EXPECT_THROW(d.ShowColor(), rt::RuntimeError);
}

TEST(OpenFilter, HoldsTheTenPairsExactly) {
  struct Pair {
    const char* name;
    int spaces;
    const char* bracket;
    const char* pattern;
  };
  const Pair table[] = {
      {"Alle Bilddateien ", 0, "", "*.bmp;*.wmf;*.ico;*.jpg;*.jpe;*.gif;*.cur;*.dib;*.jpe"},
      {"Windows Bitmap", 32, "(*.BMP)", " *.bmp"},
      {" Windows Metafile", 29, "(*.WMF)", " *.wmf"},
      {" Windows Icons - Symbole", 18, "(*.ICO)", " *.ico"},
      {"JPEG File Interchange", 24, "(*.JPG)", " *.jpg"},
      {"JPEG WebFile", 36, "(*.JPE)", " *.jpe"},
      {"CompuServe Gif-File", 27, "(*.GIF)", " *.gif"},
      {" PC Paint Brush", 34, "(*.PCX)", " *.pcx"},
      {" DIB-Bitmap", 40, "(*.DIB)", " *.dib"},
      {" Alle Dateien", 40, "(* . *)", " *.*"},
  };
  // The twenty fields hold 611 characters and the 19 separators between them make 630, so one lost
  // padding space already shows here.
  EXPECT_EQ(std::strlen(pictures::kOpenFilter), 630u);
  const auto pairs = rt::ParseFilter(pictures::kOpenFilter);
  // Must stop the test on a mismatch, as the loop indexes the ten-row table by the parsed count.
  ASSERT_EQ(pairs.size(), 10u);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = table[i];
    // Padding is spelt as a count: "Windows Bitmap" is 14 characters, plus 32 spaces and 7 for
    // "(*.BMP)", 53 in all.
    EXPECT_EQ(pairs[i].description,
              p.name + std::string(static_cast<std::size_t>(p.spaces), ' ') + p.bracket)
        << "pair " << i + 1;
    EXPECT_EQ(pairs[i].pattern, p.pattern) << "pair " << i + 1;
  }
}

TEST(OpenFilter, PatternsMatchIgnoringCase) {
  struct Case {
    const char* name;
    const char* patterns;
    bool matches;
  };
  // A pattern must cover the whole name, so "*.jpe" refuses "photo.jpeg"; its leading space is
  // ignored. "*.*" also takes names without a point, while "?" stands for exactly one character.
  const Case cases[] = {
      {"CAT.BMP", " *.bmp", true},
      {"Cat.Bmp", pictures::kPicturePattern, true},
      {"sketch.CUR", pictures::kPicturePattern, true},
      {"brush.pcx", pictures::kPicturePattern, false},
      {"brush.PCX", " *.pcx", true},
      {"photo.jpeg", " *.jpe", false},
      {"photo.jpe", " *.jpe", true},
      {"bmp", " *.bmp", false},
      {"a.bmp.txt", pictures::kPicturePattern, false},
      {"README", " *.*", true},
      {"a.b", "?.?", true},
      {"ab.b", "?.?", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::MatchesPattern(c.name, c.patterns), c.matches) << c.name << " ~ " << c.patterns;
}

}  // namespace
