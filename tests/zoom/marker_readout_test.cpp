// The hover marker and the position readout, with the zoom view's move
// handler around them.
#include "tools/tools_support.h"
#include "zoom/zoom_view.h"

namespace tools_test {
namespace {

struct MarkerCase {
  int vx, vy;         // view pixel of the move
  float left, top;    // the marker afterwards
  const char *x, *y;  // the readout afterwards
};

// The marker and readout at 15 twips per pixel: cells, edges, outside.
const MarkerCase kMarkerCases[] = {
    {13, 27, 8, 24, "1", "3"},        {567, 487, 560, 480, "70", "60"},
    {0, 0, 0, 0, "0", "0"},           {-3, 5, 0, 0, "0", "0"},
    {-9, -9, -8, -8, "-1", "-1"},     {-8, -15, -8, -8, "-1", "-1"},
    {-16, -17, -16, -16, "-2", "-2"}, {7, 8, 0, 8, "0", "1"},
    {12, 20, 8, 16, "1", "2"},        {600, 520, 600, 520, "75", "65"},
    {C(0), C(60), 0, 480, "0", "60"}, {-7, 4, 0, 0, "0", "0"},
};

TEST(Marker, EveryMoveMovesTheMarkerAndFillsTheReadoutWhateverTheButtons) {
  for (const short buttons : {0, 1, 2, 3, 4, 5, 7}) {
    auto t = Window(0, false, Twips(15, 15));
    t->Press(1, C(30), C(30));  // a stroke in progress for the button cases
    for (const MarkerCase c : kMarkerCases) {
      SCOPED_TRACE(testing::Message() << "buttons " << buttons << " view " << c.vx << "," << c.vy);
      t->Move(buttons, c.vx, c.vy);
      EXPECT_EQ(t->w.shpArea.Left, c.left);
      EXPECT_EQ(t->w.shpArea.Top, c.top);
      EXPECT_EQ(t->w.shpArea.Width, 9);
      EXPECT_EQ(t->w.shpArea.Height, 9);
      EXPECT_EQ(t->w.Text1.Text, c.x);
      EXPECT_EQ(t->w.Text2.Text, c.y);
    }
    t->Release(1, C(30), C(30));
    EXPECT_TRUE(t->sink.failures.empty());
  }
}

TEST(Marker, TheSameAtTwelveTwipsPerPixel) {
  auto t = Window(2, false, Twips(12, 12));
  for (const MarkerCase c : kMarkerCases) {
    SCOPED_TRACE(testing::Message() << "view " << c.vx << "," << c.vy);
    t->Move(0, c.vx, c.vy);
    EXPECT_EQ(t->w.shpArea.Left, c.left);
    EXPECT_EQ(t->w.shpArea.Top, c.top);
    EXPECT_EQ(t->w.Text1.Text, c.x);
    EXPECT_EQ(t->w.Text2.Text, c.y);
  }
}

// With a fraction in the twips per pixel the marker divides by the exact
// value and the readout by the rounded one (halves to even), so the two can
// part: at 12.5 twips per pixel view pixel 200 is the marker's cell 25 and
// the readout's 26.
TEST(Marker, AFractionalTwipsPerPixelIsUsedUnroundedByTheMarkerRoundedByTheReadout) {
  auto t = Window(0, false, Twips(12.5f, 13.5f));
  t->w.Image1.MouseMove(0, 0, 2500.0f, 2700.0f);  // view pixel 200 both ways
  EXPECT_EQ(t->w.shpArea.Left, 200);
  EXPECT_EQ(t->w.shpArea.Top, 200);
  EXPECT_EQ(t->w.Text1.Text, "26");  // 2500 / 8 = 312, / 12 = 26
  EXPECT_EQ(t->w.Text2.Text, "24");  // 2700 / 8 = 337, / 14 = 24
  // A view pixel exactly halfway rounds to even for the marker: 7.5 -> 8.
  t->w.Image1.MouseMove(0, 0, 93.75f, 0);
  EXPECT_EQ(t->w.shpArea.Left, 8);
  EXPECT_EQ(t->w.Text1.Text, "0");  // 94 / 8 = 11, / 12 = 0
}

TEST(Marker, AHiddenMarkerMovesTooAndShowsWhereTheLastMovePutIt) {
  auto t = Window(3);
  EXPECT_FALSE(t->w.shpArea.Visible);
  t->Move(0, 133, 250);
  EXPECT_EQ(t->w.shpArea.Left, 128);
  EXPECT_EQ(t->w.shpArea.Top, 248);
  EXPECT_EQ(t->w.Text1.Text, "16");
  t->Tool(0);
  EXPECT_TRUE(t->w.shpArea.Visible);
  EXPECT_EQ(t->w.shpArea.Left, 128);
  EXPECT_EQ(t->w.shpArea.Top, 248);
  // The probe hides it as well, and the moves go on.
  t->Tool(5);
  t->Move(0, 20, 30);
  EXPECT_FALSE(t->w.shpArea.Visible);
  EXPECT_EQ(t->w.shpArea.Left, 16);
}

TEST(Marker, BeforeTheFirstMoveTheReadoutKeepsItsTextsAndTheMarkerItsLayoutPlace) {
  auto t = Window();
  EXPECT_EQ(t->w.Text1.Text, "Text1");
  EXPECT_EQ(t->w.Text2.Text, "Text2");
  t->Press(1, C(3), C(3));
  t->Release(1, C(3), C(3));
  EXPECT_EQ(t->w.Text1.Text, "Text1") << "presses and releases do not write the readout";
  t->Tool(1);
  EXPECT_TRUE(t->w.shpArea.Visible);
  EXPECT_EQ(t->w.shpArea.Left, 0);
  EXPECT_EQ(t->w.shpArea.Top, 3);
  EXPECT_EQ(t->w.shpArea.Width, 14);
  EXPECT_EQ(t->w.shpArea.Height, 14);
}

// The Load handler's two open look settings: BackStyle 1 (opaque) before
// BorderStyle, FillStyle 0 (solid) after DrawMode; with no border, a
// shown marker is a 9 x 9 block of its FillColor.
TEST(Marker, LooksLikeABorderlessBlockFilledSolidWithThePenColourOfTheLastPress) {
  auto t = Window(0);
  EXPECT_EQ(t->w.shpArea.BackStyle, 1);
  EXPECT_EQ(t->w.shpArea.BorderStyle, 0);
  EXPECT_EQ(t->w.shpArea.DrawMode, 13);
  EXPECT_EQ(t->w.shpArea.FillStyle, 0);
  EXPECT_EQ(t->w.shpArea.FillColor, 0u) << "black before any press";
  struct Step {
    short button;
    rt::Color fill;
  };
  for (const Step s :
       {Step{2, kFillColor}, Step{4, kFillColor}, Step{1, kDrawColor}, Step{4, kDrawColor}}) {
    SCOPED_TRACE(s.button);
    t->Press(s.button, C(10), C(10));
    EXPECT_EQ(t->w.shpArea.FillColor, s.fill);
    t->Release(s.button, C(10), C(10));
  }
}

TEST(Marker, AnOverflowingViewPixelEndsTheMoveBeforeAnythingIsWritten) {
  auto t = Window(0);
  t->Move(0, 13, 27);
  t->Move(0, 40000, 5);  // beyond the 16-bit range
  ASSERT_EQ(t->sink.failures.size(), 1u);
  EXPECT_EQ(t->w.shpArea.Left, 8);
  EXPECT_EQ(t->w.Text1.Text, "1");
  t->Move(0, 5, -40000);
  EXPECT_EQ(t->sink.failures.size(), 2u);
  EXPECT_EQ(t->w.shpArea.Left, 8);
  EXPECT_EQ(t->w.Text2.Text, "3");
}

TEST(AdjustToPixel, CutsTowardZeroToTheCellGrid) {
  struct Case {
    short in, out;
  };
  const Case cases[] = {{0, 0},     {7, 0},         {8, 8},           {15, 8},         {567, 560},
                        {-1, 0},    {-7, 0},        {-8, -8},         {-9, -8},        {-15, -8},
                        {-16, -16}, {32767, 32760}, {-32768, -32768}, {-32767, -32760}};
  for (const Case c : cases) {
    short a = c.in, b = static_cast<short>(-c.in == 32768 ? 0 : -c.in);
    const short bWant = static_cast<short>(-c.in == 32768 ? 0 : -c.out);
    zoom::AdjustToPixel(a, b);
    EXPECT_EQ(a, c.out) << c.in;
    EXPECT_EQ(b, bWant) << -c.in;
  }
}

TEST(Readout, FollowsItsIntegerRuleForEveryTwipsValue) {
  struct Case {
    float twips, tpp;
    int want;
  };
  const Case cases[] = {{195, 15, 1},    {405, 15, 3},    {8505, 15, 70},    {7305, 15, 60},
                        {-135, 15, -1},  {-45, 15, 0},    {-120, 15, -1},    {119.5f, 15, 1},
                        {116, 14.5f, 1}, {100, 12.5f, 1}, {2500, 12.5f, 26}, {-2500, 12.5f, -26}};
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.twips << " at " << c.tpp);
    EXPECT_EQ(zoom::ReadoutPixel(c.twips, c.tpp), c.want);
  }
}

}  // namespace
}  // namespace tools_test
