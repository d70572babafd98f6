// The common dialog: properties that keep their values between uses, the
// cancel reported as a failure once CancelError is on, the current directory
// after a confirmed Open.
#include <gtest/gtest.h>

#include <filesystem>

#include "pictures/picture_files.h"
#include "runtime/common_dialog.h"
#include "runtime/errors.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::ScriptedDialogs;
namespace fs = std::filesystem;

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
  EXPECT_EQ(host.colorRequests[2], (std::pair<rt::Color, std::int32_t>{0x123456, 3}));
}

TEST(CommonDialog, AConfirmedOpenMovesTheCurrentDirectoryUnlessAskedToKeepIt) {
  ScratchFolder files;
  ScriptedDialogs host;
  rt::Platform platform;
  platform.dialogHost = &host;
  rt::CommonDialog d("Dialog1", platform);
  const fs::path start = fs::path(files.Folder("start")).parent_path();
  platform.currentDirectory.MoveTo(start.string());

  d.Flags = rt::cdlOFNNoChangeDir;
  host.ChooseFile(files.Path("kept/a.bmp"), 2);
  d.ShowOpen();
  EXPECT_EQ(d.FileName, files.Path("kept/a.bmp"));
  EXPECT_EQ(d.FilterIndex, 2);
  EXPECT_EQ(fs::current_path(), start);

  d.Flags = 0;
  host.ChooseFile(files.Path("moved/b.bmp"));
  d.ShowOpen();
  const fs::path moved = fs::path(files.Folder("moved")).parent_path();
  EXPECT_EQ(fs::current_path(), moved);

  // Each dialog starts in the current directory of its moment.
  host.CancelOpen();
  d.ShowOpen();
  ASSERT_EQ(host.openRequests.size(), 3u);
  EXPECT_EQ(host.openRequests[0].folder, start.string());
  EXPECT_EQ(host.openRequests[1].folder, start.string());
  EXPECT_EQ(host.openRequests[2].folder, moved.string());
}

TEST(CurrentDirectory, MovesToAFilesFolderAndIsPutBackWhenThePlatformGoes) {
  ScratchFolder files;
  const fs::path before = fs::current_path();
  const fs::path moved = fs::path(files.Folder("moved")).parent_path();
  {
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
  EXPECT_THROW(d.ShowOpen(), rt::RuntimeError);
  EXPECT_THROW(d.ShowColor(), rt::RuntimeError);
}

}  // namespace
