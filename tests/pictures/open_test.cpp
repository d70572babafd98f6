// The Open command: the dialog it asks for, the picture it loads, the folder
// it points the file list and the path box at, and the cases where it must
// change nothing; the Open filter it asks with.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "pictures/pictures.h"
#include "pictures/window_fixture.h"
#include "runtime/errors.h"

namespace {

using testing_support::BecomeNobody;
using testing_support::CanBecomeNobody;
using testing_support::PicturesWindow;
using testing_support::ReachableByNobody;
namespace fs = std::filesystem;

constexpr rt::Color kRed = rt::RGB(255, 0, 0);
constexpr rt::Color kBlue = rt::RGB(0, 0, 255);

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
  EXPECT_EQ(std::strlen(pictures::kOpenFilter), 630u);
  const auto pairs = rt::ParseFilter(pictures::kOpenFilter);
  ASSERT_EQ(pairs.size(), 10u);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = table[i];
    EXPECT_EQ(pairs[i].description,
              p.name + std::string(static_cast<std::size_t>(p.spaces), ' ') + p.bracket)
        << "pair " << i + 1;
    EXPECT_EQ(pairs[i].pattern, p.pattern) << "pair " << i + 1;
  }
}

TEST(DirName, GivesAllBeforeTheLastSeparatorAndTheFolderStringEndsInIt) {
  struct Case {
    const char* path;
    const char* dir;
    const char* folder;
  };
  const Case cases[] = {
      {"/pics/cat.bmp", "/pics", "/pics/"},
      {"/cat.gif", "", "/"},
      // No point four characters from the end: still the folder.
      {"/pics/photo.jpeg", "/pics", "/pics/"},
      {"/pics/README", "/pics", "/pics/"},
      {"/home/anna/Bilder.alt/Urlaub 2024/IMG_0001.JPEG", "/home/anna/Bilder.alt/Urlaub 2024",
       "/home/anna/Bilder.alt/Urlaub 2024/"},
      {"/a.b/c", "/a.b", "/a.b/"},
      {"", "", "/"},
  };
  for (const Case& c : cases) {
    const std::string path = c.path;
    EXPECT_EQ(pictures::DirName(path), c.dir) << c.path;
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(pictures::FolderString(path), c.folder) << c.path;
  }
  // Beyond what a 16-bit counter could walk.
  const std::string deep = "/" + std::string(40000, 'd') + "/x.bmp";
  EXPECT_EQ(pictures::DirName(deep), deep.substr(0, 40001));
}

TEST_F(PicturesWindow, OpenLoadsThePictureAndPointsTheListAndPathBoxAtItsFolder) {
  const std::string cat = files.Bitmap("pics/cat.bmp", kRed);
  files.Bitmap("pics/Dog.BMP", kBlue);
  files.Junk("pics/brush.pcx");
  // The view keeps whatever size it has: opening only refreshes it.
  w().Image1.Width = 100;
  const auto refreshes = w().Image1.RefreshCount;

  dialogs.ChooseFile(cat);
  Open();

  EXPECT_TRUE(Failures().empty());
  EXPECT_EQ(CanvasAt(0, 0), kRed);
  EXPECT_EQ(ViewAt(3, 2), kRed);
  EXPECT_GT(w().Image1.RefreshCount, refreshes);
  EXPECT_EQ(w().Image1.Width, 100);
  const std::string folder = files.Folder("pics");
  EXPECT_EQ(w().File1.Path(), folder);
  EXPECT_EQ(w().File1.Entries(), (std::vector<std::string>{"cat.bmp", "Dog.BMP"}));
  EXPECT_EQ(w().Text3.Text, folder);
  EXPECT_EQ(fs::current_path(), fs::path(folder).parent_path());
}

TEST_F(PicturesWindow, AfterAnOpenTheListSelectsTheOpenedFileWithoutLoadingItAgain) {
  files.Bitmap("pics/cat.bmp", kRed);
  files.Bitmap("pics/Dog.BMP", kBlue);
  files.Bitmap("pics/caf\xe9.bmp", kBlue);
  files.Bitmap("pics/photo.png", kRed);  // opens, but the list does not show it
  const std::string pics = files.Folder("pics");
  struct Case {
    std::string chosen;
    const char* selected;
  };
  const Case cases[] = {
      {pics + "Dog.BMP", "Dog.BMP"},
      {pics + "cat.bmp", "cat.bmp"},
      {pics + "caf\xef\xbf\xbd.bmp", "caf\xe9.bmp"},
      {pics + "photo.png", ""},
  };
  for (const Case& c : cases) {
    w().Image1.Width = 100;  // a load by the list would re-size the view
    const auto refreshes = w().Image1.RefreshCount;
    dialogs.ChooseFile(c.chosen);
    Open();
    EXPECT_EQ(w().File1.FileName(), c.selected) << c.chosen;
    EXPECT_EQ(w().Image1.RefreshCount, refreshes + 1) << c.chosen;
    EXPECT_EQ(w().Image1.Width, 100) << c.chosen;
  }
  EXPECT_TRUE(Failures().empty());
  EXPECT_EQ(CanvasAt(0, 0), kRed);
  // The next entry is the one after the opened picture.
  dialogs.ChooseFile(pics + "cat.bmp");
  Open();
  w().File1.Select(w().File1.ListIndex() + 1);
  EXPECT_EQ(w().File1.FileName(), "Dog.BMP");
  EXPECT_EQ(CanvasAt(0, 0), kBlue);
}

TEST_F(PicturesWindow, EveryOpenDialogStartsTheSameWay) {
  dialogs.ChooseFile(files.Bitmap("pics/cat.bmp", kRed), 4);
  Open();
  dialogs.ChooseColor(kBlue);
  w().Label1.Click();  // leaves Flags at 3 and CancelError on
  dialogs.CancelOpen();
  Open();

  ASSERT_EQ(dialogs.openRequests.size(), 2u);
  for (const rt::OpenRequest& r : dialogs.openRequests) {
    EXPECT_EQ(r.title, "Datei öffnen");
    EXPECT_EQ(r.fileName, "");
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.flags, 0);
    ASSERT_EQ(r.filters.size(), 10u);
    EXPECT_EQ(r.filters[0].description, "Alle Bilddateien ");
    EXPECT_EQ(r.filters[9].pattern, " *.*");
  }
}

TEST_F(PicturesWindow, APathWithoutAThreeLetterExtensionStillPointsTheListAtItsFolder) {
  // The loader goes by content, so a bitmap may well be called .jpeg.
  dialogs.ChooseFile(files.Bitmap("camera/photo.jpeg", kBlue));
  Open();
  EXPECT_EQ(CanvasAt(0, 0), kBlue);
  EXPECT_EQ(w().File1.Path(), files.Folder("camera"));
  EXPECT_EQ(w().Text3.Text, files.Folder("camera"));
}

TEST_F(PicturesWindow, ACancelledOrEmptyOpenChangesNothingBeforeOrAfterASwatchClick) {
  dialogs.ChooseFile(files.Bitmap("pics/cat.bmp", kRed));
  Open();
  struct Case {
    const char* what;
    bool swatchFirst;
    bool cancel;
  };
  for (const Case c : {Case{"cancel before any swatch click", false, true},
                       Case{"empty name before any swatch click", false, false},
                       Case{"cancel after a swatch click", true, true},
                       Case{"empty name after a swatch click", true, false}}) {
    if (c.swatchFirst) {
      dialogs.ChooseColor(kBlue);
      w().Label2.Click();
    }
    // A folder elsewhere, so that a move of the current directory would show.
    tw().platform.currentDirectory.MoveTo(files.Folder("elsewhere"));
    const auto before = Observed();
    if (c.cancel) {
      dialogs.CancelOpen();
    } else {
      dialogs.ChooseFile("");
    }
    Open();
    EXPECT_EQ(Observed(), before) << c.what;
    EXPECT_EQ(w().Dialog1.CancelError, c.swatchFirst) << c.what;
  }
}

TEST_F(PicturesWindow, AFailedLoadKeepsEverythingAndNamesTheFileAndTheReason) {
  dialogs.ChooseFile(files.Bitmap("pics/cat.bmp", kRed));
  Open();
  for (const std::string& chosen : {files.Junk("other/broken.bmp"), files.Path("other/gone.gif")}) {
    const auto before = Observed();
    Failures().clear();
    dialogs.ChooseFile(chosen);
    Open();

    ASSERT_EQ(Failures().size(), 1u) << chosen;
    const std::string& message = Failures()[0];
    EXPECT_EQ(message.find("Das Bild \u201E" + chosen + "\u201C kann nicht geladen werden.\n"), 0u)
        << message;
    EXPECT_GT(message.size(), message.find('\n') + 1) << "no reason given: " << message;
    auto after = Observed();
    // The dialog has moved the current directory already; all else stays.
    EXPECT_EQ(after.cwd, fs::path(files.Folder("other")).parent_path());
    after.cwd = before.cwd;
    EXPECT_EQ(after, before) << chosen;
  }
}

// Root lists every folder, so the check runs in a child process as the
// unprivileged user "nobody" where the tests run as root.
TEST_F(PicturesWindow, AFolderThatCanBeEnteredButNotListedOpensWithAnEmptyList) {
  if (::geteuid() == 0 && !CanBecomeNobody())
    GTEST_SKIP() << "running as root without the right to become an unprivileged user";
  const fs::path base = ::geteuid() == 0 ? ReachableByNobody() : fs::temp_directory_path();
  if (base.empty()) GTEST_SKIP() << "no folder for scratch files that \"nobody\" can reach";
  // The fixture's folder may lie where "nobody" cannot go.
  const testing_support::ScratchFolder scratch(base);
  fs::current_path(scratch.Folder("start"));
  const std::string cat = scratch.Bitmap("locked/cat.bmp", kRed);
  scratch.Bitmap("start/other.bmp", kBlue);
  const std::string locked = scratch.Folder("locked");
  const fs::path root = fs::path(locked).parent_path().parent_path();
  // Everybody may enter the folders and read the picture; nobody may list
  // the locked folder.
  for (const fs::path& open : {root, root / "start"}) ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0311), 0);
  ASSERT_EQ(::chmod(cat.c_str(), 0644), 0);
  const auto check = [&] {
    if (::geteuid() == 0 && !BecomeNobody()) std::_Exit(2);
    std::ostringstream problems;
    w();  // the window starts listing "start"
    dialogs.ChooseFile(cat);
    Open();
    if (!Failures().empty()) problems << "message: " << Failures()[0] << "\n";
    if (CanvasAt(0, 0) != kRed) problems << "the picture did not open\n";
    if (w().Text3.Text != locked) problems << "path box: " << w().Text3.Text << "\n";
    if (w().File1.Path() != locked) problems << "list folder: " << w().File1.Path() << "\n";
    if (w().File1.ListCount() != 0) problems << "list: " << w().File1.List(0) << "\n";
    std::fputs(problems.str().c_str(), stderr);
    std::_Exit(problems.str().empty() ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
  ::chmod(locked.c_str(), 0755);
}

}  // namespace

namespace {

// A placeable metafile framed 1 x 0.5 inch, with no records.
std::vector<std::uint8_t> InchWideMetafile() {
  std::vector<std::uint8_t> f;
  auto put16 = [&f](int v) {
    f.push_back(static_cast<std::uint8_t>(v & 0xFF));
    f.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 1440, 720, 1440, 0, 0, 0}) put16(v);
  for (int v : {1, 9, 0x0300, 12, 0, 0, 0, 0, 0}) put16(v);  // header, 12 words in all
  for (int v : {3, 0, 0}) put16(v);                          // end record
  return f;
}

TEST(LoadForCanvas, MetafilesAreSizedAtThePlatformsScreenResolution) {
  testing_support::ScratchFolder files;
  const std::string path = files.Path("inch.wmf");
  const auto bytes = InchWideMetafile();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  for (const auto& [twips, pixels] : std::vector<std::pair<float, int>>{{15, 96}, {10, 144}}) {
    rt::Platform platform;
    platform.screen.TwipsPerPixelX = twips;
    platform.screen.TwipsPerPixelY = twips;
    rt::PictureBox canvas("Picture1", platform);
    canvas.Move(0, 0, 71, 61);
    const rt::PicturePtr p = pictures::LoadForCanvas(path, canvas);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, pixels);
    EXPECT_EQ(p->height, pixels / 2);
  }
}

}  // namespace
