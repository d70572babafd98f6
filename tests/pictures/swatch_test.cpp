// The colour swatches: the Color dialog on the swatch's colour, and the
// chosen colour in that swatch alone.
#include <gtest/gtest.h>

#include "pictures/window_fixture.h"
#include "runtime/errors.h"

namespace {

using testing_support::PicturesWindow;
using testing_support::TestWindow;

constexpr rt::Color kOlive = rt::RGB(0x80, 0x80, 0x00);

struct Swatch {
  const char* name;
  rt::Label window::frmQuillet::*self;
  rt::Label window::frmQuillet::*other;
  short button;  // the mouse button that paints with it
};
const Swatch kSwatches[] = {
    {"Draw", &window::frmQuillet::Label1, &window::frmQuillet::Label2, 1},
    {"Fill", &window::frmQuillet::Label2, &window::frmQuillet::Label1, 2},
};

// A press and release with the Draw tool on canvas pixel (5, 5).
rt::Color PaintAt55(TestWindow& t, short button) {
  t.Tool(0);
  t.Press(button, TestWindow::Cell(5), TestWindow::Cell(5));
  t.Release(button, TestWindow::Cell(5), TestWindow::Cell(5));
  return t.Pixel(5, 5);
}

TEST_F(PicturesWindow, ASwatchTakesTheConfirmedColourAndKeepsItsOwnOnCancel) {
  for (const Swatch& s : kSwatches) {
    rt::Label& self = w().*s.self;
    rt::Label& other = w().*s.other;
    const rt::Color start = self.BackColor;
    const rt::Color otherStart = other.BackColor;
    dialogs.colorRequests.clear();

    dialogs.ChooseColor(kOlive);
    self.Click();
    EXPECT_EQ(self.BackColor, kOlive) << s.name;
    EXPECT_EQ(other.BackColor, otherStart) << s.name;
    EXPECT_TRUE(w().Dialog1.CancelError) << s.name;

    dialogs.ChooseColor(kOlive);  // confirmed unchanged
    self.Click();
    EXPECT_EQ(self.BackColor, kOlive) << s.name;

    dialogs.CancelColor();
    self.Click();
    EXPECT_EQ(self.BackColor, kOlive) << s.name;
    EXPECT_EQ(other.BackColor, otherStart) << s.name;
    EXPECT_EQ(PaintAt55(tw(), s.button), kOlive) << s.name;

    // Each dialog opened on the swatch's colour of the moment, with flags 3.
    using Request = std::pair<rt::Color, std::int32_t>;
    EXPECT_EQ(dialogs.colorRequests, (std::vector<Request>{{start, 3}, {kOlive, 3}, {kOlive, 3}}))
        << s.name;
  }
}

TEST_F(PicturesWindow, TheColorDialogStartsOnAColourTheProbePutInTheSwatch) {
  dialogs.ChooseFile(files.Bitmap("pics/olive.bmp", kOlive));
  w().mnuOpen.Click();
  for (const Swatch& s : kSwatches) {
    tw().Tool(5);
    tw().Press(s.button, TestWindow::Cell(1), TestWindow::Cell(1));
    tw().Release(s.button, TestWindow::Cell(1), TestWindow::Cell(1));
    ASSERT_EQ((w().*s.self).BackColor, kOlive) << s.name;
    dialogs.CancelColor();
    (w().*s.self).Click();
    ASSERT_FALSE(dialogs.colorRequests.empty());
    EXPECT_EQ(dialogs.colorRequests.back().first, kOlive) << s.name;
  }
  // The two cancels, reported as such and nothing else.
  EXPECT_EQ(Failures(), std::vector<std::string>(2, rt::CancelError().what()));
}

}  // namespace
