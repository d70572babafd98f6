// The file list in the window: loading the selected entry from the folder it
// shows, names that are no UTF-8, and following its folder while the canvas,
// the view and the path box stay. The list itself is tested in
// tests/runtime/file_list_box_test.cpp.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <tuple>

#include "pictures/pictures.h"
#include "pictures/window_fixture.h"
#include "runtime/errors.h"
#include "runtime/file_list_box.h"
#include "runtime/file_names.h"
#include "runtime/list_following.h"

namespace {

using testing_support::AwaitListing;
using testing_support::PicturesWindow;
using testing_support::ScratchFolder;
namespace fs = std::filesystem;

constexpr rt::Color kRed = rt::RGB(255, 0, 0);
constexpr rt::Color kGreen = rt::RGB(0, 255, 0);
constexpr rt::Color kBlue = rt::RGB(0, 0, 255);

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

namespace {

TEST_F(PicturesWindow, ANameThatIsNoUtf8IsListedByItsBytesAndOpensFromTheList) {
  // Two names that show alike: the list's rows stay tied to the bytes.
  files.Bitmap("start/caf\xe9.bmp", kRed);
  files.Bitmap("start/caf\xc3\xa9.bmp", kBlue);
  ASSERT_EQ(w().File1.Entries(), (std::vector<std::string>{"caf\xc3\xa9.bmp", "caf\xe9.bmp"}));
  SelectEntry("caf\xe9.bmp");
  EXPECT_EQ(CanvasAt(0, 0), kRed);
  SelectEntry("caf\xc3\xa9.bmp");
  EXPECT_EQ(CanvasAt(0, 0), kBlue);
  EXPECT_TRUE(Failures().empty());
}

TEST_F(PicturesWindow, TheOpenDialogsTextOfANameThatIsNoUtf8OpensTheOneFileItStandsFor) {
  files.Bitmap("pics/caf\xe9.bmp", kRed);
  files.Bitmap("pics/caf\xc3\xa9.bmp", kBlue);
  files.Bitmap("B\xe4ume/eiche.bmp", kGreen);
  files.Bitmap("two/x\xe9.bmp", kRed);
  files.Bitmap("two/x\xe8.bmp", kBlue);
  const std::string fffd = "\xef\xbf\xbd";
  // Paths spelt out, since files.Path() would make their folders.
  const std::string root = fs::path(files.Folder("pics")).parent_path().parent_path().string();
  struct Case {
    std::string chosen;
    rt::Color canvas;    // 0: the load fails
    std::string listed;  // the folder the list then shows
  };
  const Case cases[] = {
      {root + "/pics/caf" + fffd + ".bmp", kRed, files.Folder("pics")},
      {root + "/B" + fffd + "ume/eiche.bmp", kGreen, files.Folder("B\xe4ume")},
      // Two entries, or none, read as the same text: no file is meant.
      {root + "/two/x" + fffd + ".bmp", 0, ""},
      {root + "/pics/none" + fffd + ".bmp", 0, ""},
      {root + "/gone" + fffd + "/a.bmp", 0, ""},
  };
  for (const Case& c : cases) {
    Failures().clear();
    const auto before = Observed();
    dialogs.ChooseFile(c.chosen);
    Open();
    if (c.canvas == 0) {
      ASSERT_EQ(Failures().size(), 1u) << c.chosen;
      EXPECT_EQ(Failures()[0],
                "Das Bild \u201E" + c.chosen +
                    "\u201C kann nicht geladen werden.\nDer Dateiname ist ungültig.");
      auto after = Observed();
      after.cwd = before.cwd;
      EXPECT_EQ(after, before) << c.chosen;
      continue;
    }
    EXPECT_TRUE(Failures().empty()) << c.chosen << ": " << Failures()[0];
    EXPECT_EQ(CanvasAt(0, 0), c.canvas) << c.chosen;
    EXPECT_EQ(w().File1.Path(), c.listed);
    EXPECT_EQ(w().Text3.Text, rt::ShownName(c.listed));
  }
}

}  // namespace

namespace {

// Waits as the front end's event loop does: on the list's notification
// handle, then TakeChanges, until the list raises Changed. The deadline only
// ends a failing test instead of hanging it.
bool AwaitChange(rt::FileListBox& list, const rt::Platform& platform) {
  using namespace std::chrono;
  int changes = 0;
  list.Changed.Connect([&changes] { ++changes; }, platform);
  const auto deadline = steady_clock::now() + seconds(30);
  while (changes == 0) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) break;
    pollfd ready{list.ChangeHandle(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) > 0) list.TakeChanges();
  }
  list.Changed.Disconnect();
  return changes > 0;
}

TEST_F(PicturesWindow, TheListFollowsItsFolderKeepingTheSelectedEntryWhileItExists) {
  files.Bitmap("start/a.bmp", kRed);
  files.Bitmap("start/c.bmp", kBlue);
  SelectEntry("c.bmp");
  const fs::path dir = files.Folder("start");
  const auto touch = [&](const char* name) { std::ofstream(dir / name) << "x"; };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> listed;
    std::string selected;
  };
  const Step steps[] = {
      {"a picture and a text file added",
       [&] {
         touch("notes.txt");
         touch("B.gif");
       },
       {"a.bmp", "B.gif", "c.bmp"},
       "c.bmp"},
      {"a picture renamed, a folder that looks like one made",
       [&] {
         fs::create_directory(dir / "folder.bmp");
         fs::rename(dir / "a.bmp", dir / "z.bmp");
       },
       {"B.gif", "c.bmp", "z.bmp"},
       "c.bmp"},
      {"a picture renamed to a name the list does not show",
       [&] { fs::rename(dir / "B.gif", dir / "B.gif.txt"); },
       {"c.bmp", "z.bmp"},
       "c.bmp"},
      {"the selected picture removed", [&] { fs::remove(dir / "c.bmp"); }, {"z.bmp"}, ""},
      {"a picture written over another by renaming",
       [&] {
         touch("new.tmp");
         fs::rename(dir / "new.tmp", dir / "z.bmp");
         touch("y.jpg");
       },
       {"y.jpg", "z.bmp"},
       ""},
  };
  for (const Step& step : steps) {
    const auto before = Observed();
    step.change();
    ASSERT_TRUE(AwaitChange(w().File1, tw().platform)) << step.what;
    EXPECT_EQ(w().File1.Entries(), step.listed) << step.what;
    EXPECT_EQ(w().File1.FileName(), step.selected) << step.what;
    // A refresh loads nothing: canvas, view and path box stay.
    auto after = Observed();
    after.listed = before.listed;
    EXPECT_EQ(after, before) << step.what;
  }
  EXPECT_EQ(CanvasAt(0, 0), kBlue);
  EXPECT_TRUE(Failures().empty());
}

TEST_F(PicturesWindow, WhenTheListedFolderGoesAwayTheListIsEmptyAndThePathStays) {
  files.Bitmap("pics/cat.bmp", kRed);
  files.Bitmap("pics/dog.bmp", kBlue);
  dialogs.ChooseFile(files.Path("pics/cat.bmp"));
  Open();
  SelectEntry("dog.bmp");
  const std::string folder = files.Folder("pics");
  tw().platform.currentDirectory.MoveTo(files.Folder("start"));
  for (const char* how : {"moved", "removed"}) {
    if (std::string(how) == "moved") {
      fs::rename(folder, files.Path("elsewhere"));
    } else {
      fs::create_directories(folder);
      files.Bitmap("pics/eel.bmp", kRed);
      w().File1.SetPath(folder);
      ASSERT_EQ(w().File1.ListCount(), 1);
      fs::remove_all(folder);
    }
    ASSERT_TRUE(AwaitChange(w().File1, tw().platform)) << how;
    EXPECT_EQ(w().File1.ListCount(), 0) << how;
    EXPECT_EQ(w().File1.ListIndex(), -1) << how;
    EXPECT_EQ(w().File1.Path(), folder) << how;
    EXPECT_EQ(w().Text3.Text, folder) << how;
  }
  EXPECT_EQ(CanvasAt(0, 0), kBlue);
}

TEST_F(PicturesWindow, AListedFolderThatComesBackIsListedAgainWhereverItsPathLeads) {
  // The current directory in the folder, as the Open command leaves it (a
  // folder in use tells nothing itself when it is deleted), or elsewhere.
  for (const std::string where : {"inside", "elsewhere"}) {
    SCOPED_TRACE(where);
    const auto at = [&](const std::string& relative) { return where + "/" + relative; };
    files.Bitmap(at("box/pics/cat.bmp"), kRed);
    files.Bitmap(at("box/pics/dog.bmp"), kBlue);
    files.Bitmap(at("other/eel.bmp"), kGreen);
    files.Bitmap(at("other/fox.bmp"), kGreen);
    dialogs.ChooseFile(files.Path(at("box/pics/cat.bmp")));
    Open();
    const std::string folder = files.Folder(at("box/pics"));
    if (where == "elsewhere") tw().platform.currentDirectory.MoveTo(files.Folder("start"));
    const fs::path pics = files.Path(at("box/pics")), box = files.Path(at("box"));
    const auto link = [&](const std::string& to) {
      // Made beside and renamed over the name, as `ln -sfn` and file
      // managers replace a link in one step.
      fs::create_directory_symlink(files.Path(at(to)), files.Path(at("box/link.tmp")));
      fs::rename(files.Path(at("box/link.tmp")), pics);
    };
    struct Step {
      const char* what;
      std::function<void()> change;
      std::vector<std::string> listed;
    };
    const Step steps[] = {
        {"deleted", [&] { fs::remove_all(pics); }, {}},
        {"made again with two pictures",
         [&] {
           fs::create_directory(pics);
           files.Bitmap(at("box/pics/ant.bmp"), kRed);
           files.Bitmap(at("box/pics/bee.bmp"), kRed);
         },
         {"ant.bmp", "bee.bmp"}},
        {"renamed away", [&] { fs::rename(pics, files.Path(at("box/old"))); }, {}},
        {"replaced by a link to another folder of pictures",
         [&] { fs::create_directory_symlink(files.Path(at("other")), pics); },
         {"eel.bmp", "fox.bmp"}},
        {"the link now leading elsewhere", [&] { link("box/old"); }, {"ant.bmp", "bee.bmp"}},
        {"a picture added where the link leads",
         [&] { files.Bitmap(at("box/old/cow.bmp"), kRed); },
         {"ant.bmp", "bee.bmp", "cow.bmp"}},
        {"the link removed, the folder it led to kept", [&] { fs::remove(pics); }, {}},
        {"made again, then the folder above deleted",
         [&] {
           files.Bitmap(at("box/pics/yak.bmp"), kBlue);
           ASSERT_TRUE(AwaitListing(w().File1, {"yak.bmp"}));
           fs::remove_all(box);
         },
         {}},
        {"the folder above made again with the folder",
         [&] {
           fs::create_directory(box);
           fs::create_directory(pics);
           files.Bitmap(at("box/pics/zebu.bmp"), kBlue);
         },
         {"zebu.bmp"}},
    };
    // Following loads nothing: canvas, view, path box and folder stay.
    const auto shown = [&] {
      return std::make_tuple(w().Picture1.Picture(), w().Image1.Picture, w().Image1.RefreshCount,
                             std::string(w().Text3.Text), w().File1.Path());
    };
    const auto before = shown();
    for (const Step& step : steps) {
      step.change();
      EXPECT_TRUE(AwaitListing(w().File1, step.listed)) << step.what;
      EXPECT_EQ(w().File1.Entries(), step.listed) << step.what;
      EXPECT_EQ(w().File1.ListIndex(), -1) << step.what;
      EXPECT_TRUE(shown() == before) << step.what;
      EXPECT_EQ(w().File1.Path(), folder) << step.what;
    }
    EXPECT_EQ(CanvasAt(0, 0), kRed);
    EXPECT_TRUE(Failures().empty());
  }
}

TEST_F(PicturesWindow, TheListFollowsTheFolderItShowsNowAndNotTheOneBefore) {
  files.Bitmap("start/one.bmp", kRed);
  files.Bitmap("pics/cat.bmp", kBlue);
  dialogs.ChooseFile(files.Path("pics/cat.bmp"));
  Open();
  // A folder that cannot be listed fails, and the list goes on following
  // the one it shows.
  EXPECT_THROW(w().File1.SetPath(files.Path("missing") + "/"), rt::RuntimeError);
  files.Bitmap("start/two.bmp", kRed);
  files.Bitmap("pics/dog.bmp", kRed);
  ASSERT_TRUE(AwaitChange(w().File1, tw().platform));
  EXPECT_EQ(w().File1.Entries(), (std::vector<std::string>{"cat.bmp", "dog.bmp"}));
}

}  // namespace
