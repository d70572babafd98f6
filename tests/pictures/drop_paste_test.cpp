// Pictures that come in by other ways than the Open dialog and the list: a
// file named by its bytes (a drop, a pasted file, the command line), and
// picture bytes pasted from the clipboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "pictures/window_fixture.h"

namespace {

using testing_support::PicturesWindow;
namespace fs = std::filesystem;

constexpr rt::Color kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr char kFromClipboard[] = "Das Bild aus der Zwischenablage kann nicht geladen werden.\n";

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PicturesWindow, ADroppedNameOpensByItsBytesAndOnlyADialogsNameIsMapped) {
  // Beside a folder whose name is Latin-1 ("café"), one whose name holds a
  // real U+FFFD: as text both read "caf\uFFFD".
  const std::string latin1 = files.Bitmap("caf\xe9/pic.bmp", kRed);
  const std::string literal = files.Bitmap("caf\xef\xbf\xbd/pic.bmp", kBlue);

  for (const auto& [path, colour] : {std::pair{literal, kBlue}, std::pair{latin1, kRed}}) {
    SCOPED_TRACE(path);
    std::string dropped = path;
    w().FileDropped(dropped);
    EXPECT_TRUE(Failures().empty()) << (Failures().empty() ? "" : Failures().back());
    EXPECT_EQ(CanvasAt(0, 0), colour);
    const std::string folder = fs::path(path).parent_path().string() + "/";
    EXPECT_EQ(w().File1.Path(), folder);
    EXPECT_EQ(w().File1.FileName(), "pic.bmp");
    EXPECT_EQ(fs::current_path(), fs::path(folder).parent_path());
  }

  // The dialog's text stands for either folder: no file is guessed.
  dialogs.ChooseFile(literal);
  Open();
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures().back().find("Der Dateiname ist ungültig."), std::string::npos);
  EXPECT_EQ(CanvasAt(0, 0), kRed);
}

TEST_F(PicturesWindow, APastedPictureBecomesTheCanvasPictureAsAnOpenedFileDoes) {
  std::string bluePath = files.Bitmap("elsewhere/blue.bmp", kBlue);
  const std::vector<std::uint8_t> blue = Bytes(bluePath);
  std::string red = files.Bitmap("pics/red.bmp", kRed);
  w().FileDropped(red);
  const auto before = Observed();
  const auto steps = w().History().UndoSteps();

  w().PictureBytesPasted(std::span<const std::uint8_t>(blue));
  EXPECT_TRUE(Failures().empty());
  EXPECT_EQ(CanvasAt(3, 2), kBlue);
  EXPECT_EQ(ViewAt(3, 2), kBlue);
  EXPECT_EQ(w().Image1.RefreshCount, before.viewRefreshes + 1);
  // The list, the path box and the current directory stay.
  const auto after = Observed();
  EXPECT_EQ(after.listPath, before.listPath);
  EXPECT_EQ(after.pathBox, before.pathBox);
  EXPECT_EQ(after.cwd, before.cwd);
  EXPECT_EQ(w().File1.FileName(), "red.bmp");
  // One undo step, which takes the paste back.
  EXPECT_EQ(w().History().UndoSteps(), steps + 1);
  const rt::Bitmap pasted = w().Picture1.Image()->region;
  w().Undo();
  EXPECT_EQ(CanvasAt(3, 2), kRed);
  // The same pixels as the file opened, the canvas's background beyond it.
  w().FileDropped(bluePath);
  EXPECT_EQ(w().Picture1.Image()->region, pasted);
}

TEST_F(PicturesWindow, PastedBytesTheLoaderRefusesChangeNothingAndGiveItsMessage) {
  std::string red = files.Bitmap("pics/red.bmp", kRed);
  w().FileDropped(red);
  const auto before = Observed();
  const auto steps = w().History().UndoSteps();
  std::vector<std::uint8_t> cut = Bytes(red);
  cut.resize(40);
  const std::string junk = "no picture at all";
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {cut, "Die Datei ist unvollständig."},
      {{junk.begin(), junk.end()}, "Das Dateiformat wird nicht unterstützt."},
      {{}, "Die Datei ist leer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Failures().clear();
    w().PictureBytesPasted(std::span<const std::uint8_t>(c.bytes));
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_EQ(Failures().back(), std::string(kFromClipboard) + c.reason);
    EXPECT_EQ(Observed(), before);
    EXPECT_EQ(w().History().UndoSteps(), steps);
  }
}

}  // namespace
