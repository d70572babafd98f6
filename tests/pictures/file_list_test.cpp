// The file list: which files it lists and in what order, and loading the
// selected entry from the folder it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "pictures/pictures.h"
#include "runtime/errors.h"
#include "runtime/file_list_box.h"
#include "window_fixture.h"

namespace {

using testing_support::PicturesWindow;
using testing_support::ScratchFolder;
namespace fs = std::filesystem;

constexpr rt::Color kRed = rt::RGB(255, 0, 0);
constexpr rt::Color kGreen = rt::RGB(0, 255, 0);
constexpr rt::Color kBlue = rt::RGB(0, 0, 255);

TEST(FileList, ListsThePicturesOfItsFolderByNameIgnoringCase) {
  ScratchFolder files;
  for (const char* name :
       {"b.Gif", "CAT.BMP", "a.jpe", "Zebra.cur", "m.WMF", "i.ico", "J.jpg", "d.DIB", "x.pcx",
        "Y.PCX", "notes.txt", "bmp", "photo.jpeg", "c.bmp.txt"})
    files.Junk(std::string("pics/") + name);
  fs::create_directories(files.Path("pics/folder.bmp"));
  rt::FileListBox list("File1");
  list.SetPattern(pictures::kPicturePattern);
  list.SetPath(files.Folder("pics"));
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a.jpe", "b.Gif", "CAT.BMP", "d.DIB", "i.ico",
                                                      "J.jpg", "m.WMF", "Zebra.cur"}));
}

TEST(FileList, AFolderThatCannotBeReadFailsAndKeepsTheListing) {
  ScratchFolder files;
  files.Junk("pics/a.bmp");
  rt::FileListBox list("File1");
  list.SetPattern(pictures::kPicturePattern);
  list.SetPath(files.Folder("pics"));
  const auto version = list.Version;
  EXPECT_THROW(list.SetPath(files.Path("missing") + "/"), rt::RuntimeError);
  EXPECT_EQ(list.Path(), files.Folder("pics"));
  EXPECT_EQ(list.Entries(), std::vector<std::string>{"a.bmp"});
  EXPECT_EQ(list.Version, version);
}

TEST_F(PicturesWindow, SteppingThroughTheListLoadsEachPictureInTurn) {
  // At start the list shows the current directory, the path box its own text.
  files.Bitmap("start/one.bmp", kRed);
  files.Bitmap("start/Three.bmp", kBlue);
  files.Bitmap("start/two.bmp", kGreen);
  EXPECT_EQ(w().Text3.Text, "Text3");
  ASSERT_EQ(w().File1.Entries(), (std::vector<std::string>{"one.bmp", "Three.bmp", "two.bmp"}));
  const auto version = w().File1.Version;

  const rt::Color expected[] = {kRed, kBlue, kGreen};
  for (int i = 0; i < 3; ++i) {
    w().Image1.Width = 1;  // the load re-sizes the view
    const auto refreshes = w().Image1.RefreshCount;
    w().File1.Select(i);  // as the down arrow does
    EXPECT_EQ(CanvasAt(1, 1), expected[i]) << i;
    EXPECT_EQ(ViewAt(1, 1), expected[i]) << i;
    EXPECT_GT(w().Image1.RefreshCount, refreshes);
    EXPECT_EQ(w().Image1.Width, 8 * w().Picture1.Width);
  }
  EXPECT_TRUE(Failures().empty());
  // Selecting is no new listing: the front end keeps its rows.
  EXPECT_EQ(w().File1.Version, version);
}

TEST_F(PicturesWindow, TheListLoadsFromTheFolderItShowsWhereverTheCurrentDirectoryIs) {
  files.Bitmap("a/cat.bmp", kRed);
  files.Bitmap("a/dog.bmp", kBlue);
  files.Bitmap("b/dog.bmp", kGreen);
  dialogs.ChooseFile(files.Path("a/cat.bmp"));
  Open();
  // A failed open leaves the list at a/ but the current directory at b/.
  dialogs.ChooseFile(files.Junk("b/broken.bmp"));
  Open();
  ASSERT_EQ(w().File1.Path(), files.Folder("a"));
  ASSERT_EQ(fs::current_path(), fs::path(files.Folder("b")).parent_path());

  SelectEntry("dog.bmp");
  EXPECT_EQ(CanvasAt(0, 0), kBlue);
  EXPECT_EQ(Failures().size(), 1u);  // the broken open only
}

TEST_F(PicturesWindow, AnEntryThatFailsToLoadChangesNothing) {
  files.Bitmap("start/good.bmp", kRed);
  files.Junk("start/bad.gif");
  SelectEntry("good.bmp");
  w().Image1.Width = 1;
  const auto before = Observed();

  SelectEntry("bad.gif");
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find("bad.gif\u201C kann nicht geladen werden."), std::string::npos)
      << Failures()[0];
  EXPECT_EQ(Observed(), before);  // neither re-sized nor refreshed
  EXPECT_EQ(CanvasAt(0, 0), kRed);
}

}  // namespace
