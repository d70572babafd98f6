// The file list box: which files of its folder it lists and in what order,
// a folder it cannot list, and following the folder as another program
// changes it (bounded batches that say which rows changed, lost
// notifications, a folder inside one that cannot be read).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/picture_files.h"
#include "pictures/pictures.h"
#include "runtime/errors.h"
#include "runtime/file_list_box.h"
#include "runtime/list_following.h"

namespace {

using testing_support::AwaitListing;
using testing_support::FollowUntil;
using testing_support::ScratchFolder;
namespace fs = std::filesystem;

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

// Names that differ in letter case only, or where one is a case-variant of
// the beginning of another, in the list's order; half of them listed at
// once, the others made afterwards and followed into their rows.
TEST(FileList, ListsCaseVariantsInTheListOrderWhetherReadOrFollowed) {
  const std::vector<std::string> ordered = {"b",   "B.gif",   "b.Gif",   "CAT",     "Cat",
                                            "cat", "CAT.BMP", "Cat.bmp", "cat.bmp", "catalog.bmp"};
  ScratchFolder files;
  const std::string folder = files.Folder("pics");
  std::vector<std::string> first;
  for (std::size_t i = 0; i < ordered.size(); i += 2) {
    files.Junk("pics/" + ordered[i]);
    first.push_back(ordered[i]);
  }
  rt::FileListBox list("File1");
  list.SetPath(folder);
  EXPECT_EQ(list.Entries(), first);
  for (std::size_t i = 1; i < ordered.size(); i += 2) files.Junk("pics/" + ordered[i]);
  EXPECT_TRUE(AwaitListing(list, ordered));
  EXPECT_EQ(list.Entries(), ordered);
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
