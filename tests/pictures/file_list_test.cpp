// The file list: which files it lists and in what order, and loading the
// selected entry from the folder it shows.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <tuple>

#include "pictures/pictures.h"
#include "pictures/window_fixture.h"
#include "runtime/errors.h"
#include "runtime/file_list_box.h"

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

TEST(FileList, AFolderThatDoesNotExistFailsAndKeepsTheListing) {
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

namespace {

TEST(FileNames, ShownAsUtf8WhereTheyAreElseAsLatin1) {
  struct Case {
    const char* bytes;
    const char* shown;
    const char* dialogText;
  };
  const Case cases[] = {
      {"cat.bmp", "cat.bmp", "cat.bmp"},
      {"caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp"},
      {"caf\xe9.bmp", "caf\xc3\xa9.bmp", "caf\xef\xbf\xbd.bmp"},
      // One byte that breaks UTF-8 makes the whole name Latin-1.
      {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9", "\xc3\xa9\xef\xbf\xbd"},
      // Cut, over-long and surrogate sequences: one U+FFFD per byte.
      {"\xe2\x82", "\xc3\xa2\xc2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc0\xaf", "\xc3\x80\xc2\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::ShownName(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(rt::TextWithReplacements(c.bytes), c.dialogText) << c.bytes;
  }
}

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

// Follows the list as the front end's event loop does until it shows
// `listed`; false where it does not by the deadline, which only ends a
// failing test.
bool AwaitListing(rt::FileListBox& list, const std::vector<std::string>& listed) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(10);
  while (list.Entries() != listed) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{list.ChangeHandle(), POLLIN, 0};
    if (list.Busy() || ::poll(&ready, 1, static_cast<int>(left)) > 0) list.TakeChanges();
  }
  return true;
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

// The folder holding the listed one is watched for its name where it can
// be: one that may be passed but not read (mode 711) cannot, and the listed
// folder is followed all the same. Root reads every folder, so the check
// runs in a child process as "nobody" where the tests run as root.
TEST(FileList, AFolderInsideOneThatCanBePassedButNotReadIsFollowed) {
  using testing_support::BecomeNobody;
  if (::geteuid() == 0 && !testing_support::CanBecomeNobody())
    GTEST_SKIP() << "running as root without the right to become an unprivileged user";
  const fs::path base =
      ::geteuid() == 0 ? testing_support::ReachableByNobody() : fs::temp_directory_path();
  if (base.empty()) GTEST_SKIP() << "no folder for scratch files that \"nobody\" can reach";
  ScratchFolder files(base);
  files.Junk("passable/pics/a.bmp");
  const std::string folder = files.Folder("passable/pics");
  const fs::path passable = files.Path("passable");
  ASSERT_EQ(::chmod(passable.parent_path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(passable.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const auto check = [&] {
    if (::geteuid() == 0 && !BecomeNobody()) std::_Exit(2);
    rt::FileListBox list("File1");
    list.SetPattern(pictures::kPicturePattern);
    list.SetPath(folder);
    std::ofstream(folder + "b.bmp") << "x";
    std::_Exit(AwaitListing(list, {"a.bmp", "b.bmp"}) ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
  ::chmod(passable.c_str(), 0755);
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

namespace {

// The event loop's part, as the front end plays it: the handle waited on,
// TakeChanges at each turn while the list has work carried over, until
// `done` holds. After each change of the listing `check` gets the listing
// before it. The deadline only ends a failing test instead of hanging it.
bool FollowUntil(rt::FileListBox& list, const std::function<bool()>& done,
                 const std::function<void(const std::vector<std::string>&)>& check) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(60);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    pollfd ready{list.ChangeHandle(), POLLIN, 0};
    if (!list.Busy() && ::poll(&ready, 1, 100) <= 0) continue;
    const std::vector<std::string> before = list.Entries();
    const auto version = list.Version;
    list.TakeChanges();
    if (list.Version != version) check(before);
  }
  return true;
}

// The listing before, with the rows the list says it removed taken out and
// the ones it says it inserted put in, must be the listing now: what the
// front end does with them.
void ExpectEditsLeadFromTo(const std::vector<std::string>& before, const rt::FileListBox& list) {
  const rt::FileListBox::Edits& edits = list.LastEdits();
  ASSERT_FALSE(edits.whole);
  std::vector<std::string> replayed = before, removedNames;
  for (const int row : edits.removed) removedNames.push_back(before.at(row));
  EXPECT_EQ(edits.removedNames, removedNames);
  for (auto row = edits.removed.rbegin(); row != edits.removed.rend(); ++row)
    replayed.erase(replayed.begin() + *row);
  for (const int row : edits.inserted) replayed.insert(replayed.begin() + row, list.List(row));
  EXPECT_EQ(replayed, list.Entries());
}

std::vector<std::string> ListedNow(const std::string& folder) {
  rt::FileListBox fresh("Fresh");
  fresh.SetPattern(pictures::kPicturePattern);
  fresh.SetPath(folder);
  return fresh.Entries();
}

void Touch(const fs::path& file) {
  std::ofstream{file};
}

TEST(FileList, AStormOfChangesComesInBoundedBatchesThatEachSayWhichRowsChanged) {
  ScratchFolder files;
  const fs::path dir = files.Folder("pics");
  for (int i = 0; i < 1500; ++i) Touch(dir / ("Bild_" + std::to_string(i) + ".jpg"));
  rt::FileListBox list("File1");
  list.SetPattern(pictures::kPicturePattern);
  list.SetPath(dir.string());
  list.MarkSelected("Bild_1001.jpg");

  // Thousands made among the listed ones, a third of the old ones removed,
  // and names the list does not show.
  for (int i = 0; i < 4500; ++i) Touch(dir / ("Bild_" + std::to_string(i) + "a.GIF"));
  for (int i = 0; i < 1500; i += 3) fs::remove(dir / ("Bild_" + std::to_string(i) + ".jpg"));
  for (int i = 0; i < 300; ++i) Touch(dir / ("notiz_" + std::to_string(i) + ".txt"));
  const std::vector<std::string> expected = ListedNow(dir.string());
  ASSERT_EQ(expected.size(), 5500u);

  int batches = 0;
  const bool followed = FollowUntil(
      list, [&] { return list.Entries() == expected && !list.Busy(); },
      [&](const std::vector<std::string>& before) {
        ++batches;
        ExpectEditsLeadFromTo(before, list);
        const auto& edits = list.LastEdits();
        EXPECT_LE(edits.removed.size() + edits.inserted.size(), rt::FileListBox::kNamesPerTurn);
        EXPECT_EQ(list.FileName(), "Bild_1001.jpg");
      });
  ASSERT_TRUE(followed);
  // 5,300 names changed: no batch checks more than its share.
  EXPECT_GE(batches, 5000 / static_cast<int>(rt::FileListBox::kNamesPerTurn));
  EXPECT_EQ(list.FileName(), "Bild_1001.jpg");
}

TEST(FileList, LostNotificationsReadTheFolderAgainInPartsKeepingTheSelection) {
  int queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued <= 0 || queued > 100000) GTEST_SKIP() << "a queue of " << queued << " events";
  ScratchFolder files;
  const fs::path dir = files.Folder("pics");
  const int listed = 2 * static_cast<int>(rt::FileListBox::kNamesPerTurn) + 100;
  for (int i = 0; i < listed; ++i) Touch(dir / ("alt_" + std::to_string(i) + ".bmp"));
  rt::FileListBox list("File1");
  list.SetPattern(pictures::kPicturePattern);
  list.SetPath(dir.string());
  list.MarkSelected("alt_50.bmp");

  // More changes than the system queues (a rename is two): it then only
  // says that some were lost.
  Touch(dir / "hin.ico");
  for (int i = 0; i < queued / 2 + 100; ++i)
    fs::rename(dir / (i % 2 ? "her.ico" : "hin.ico"), dir / (i % 2 ? "hin.ico" : "her.ico"));
  fs::remove(dir / "alt_7.bmp");
  const std::vector<std::string> expected = ListedNow(dir.string());

  int calls = 0;
  const bool followed = FollowUntil(
      list,
      [&] {
        ++calls;
        return list.Entries() == expected && !list.Busy();
      },
      [&](const std::vector<std::string>& before) {
        ExpectEditsLeadFromTo(before, list);
        EXPECT_EQ(list.FileName(), "alt_50.bmp");
      });
  ASSERT_TRUE(followed);
  // The names queued before the loss, then the folder read whole, each
  // call taking a bounded number of names.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(listed));
  EXPECT_GE(calls, static_cast<int>(queued / rt::FileListBox::kNamesPerTurn + 2));
}

}  // namespace
