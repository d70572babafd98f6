// Freehand drawing, through the zoom view.
#include <algorithm>
#include <queue>

#include "tools/tools_support.h"

namespace tools_test {
namespace {

// Drives tool 0, freehand drawing, by sending presses, moves and releases to a fresh window, then
// compares canvas snapshots taken before and after. Most checks collect the pixels that differ
// between two snapshots and compare that set with an expected one, so stray paint fails as surely
// as missing paint. The drag test can't list its pixels in advance, so it relies on two geometric
// helpers, one for connectedness and one for distance from the path.
struct ButtonCase {
  short button;
  rt::Color colour;
};
const ButtonCase kButtons[] = {{1, kDrawColor}, {2, kFillColor}};

TEST(Draw, AClickPaintsOnePixelAtTheReleasePointInTheButtonsColour) {
  struct Case {
    int px, py, rx, ry;  // press and release, canvas pixels
  };
  // The last case releases away from its press: only (40, 30) may change, so a dot or line
  // starting at (5, 5) would fail.
  const Case cases[] = {{10, 20, 10, 20}, {0, 0, 0, 0}, {70, 60, 70, 60}, {5, 5, 40, 30}};
  for (const ButtonCase b : kButtons) {
    for (const Case c : cases) {
      SCOPED_TRACE(testing::Message() << "button " << b.button << " press " << c.px << "," << c.py
                                      << " release " << c.rx << "," << c.ry);
      auto t = Window(0);
      const rt::Bitmap before = t->Canvas();
      t->Press(b.button, C(c.px), C(c.py));
      EXPECT_EQ(t->Canvas(), before) << "nothing is drawn at the press";
      t->Release(b.button, C(c.rx), C(c.ry));
      EXPECT_EQ(Differing(before, t->Canvas()), (PixelSet{{c.rx, c.ry}}));
      EXPECT_EQ(t->Pixel(c.rx, c.ry), b.colour);
      EXPECT_EQ(t->w.Image1.Picture->region, t->Canvas());
    }
  }
}

// Every pixel of `painted` can be reached from `from` through 8-neighbours.
bool Connected(const PixelSet& painted, Pixel from) {
  // Seeding with the start also makes the final comparison fail when the start itself was not
  // painted.
  PixelSet seen{from};
  std::queue<Pixel> todo;
  todo.push(from);
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Pixel n{x + dx, y + dy};
        // The insert succeeds once per pixel, so no pixel is queued twice and the loop ends.
        if (painted.count(n) && seen.insert(n).second) todo.push(n);
      }
  }
  return seen == painted;
}

double SegmentDistance(Pixel p, Pixel a, Pixel b) {
  const double vx = b.first - a.first, vy = b.second - a.second;
  const double len2 = vx * vx + vy * vy;
  // Projects p onto the line through a and b as a fraction of its length; a zero-length segment
  // uses a itself, avoiding a division by zero.
  double t = len2 > 0 ? ((p.first - a.first) * vx + (p.second - a.second) * vy) / len2 : 0;
  // Keeps the nearest point on the segment: for a (5, 5), b (5, 7) and p (5, 9), t is 2, becomes
  // 1, and the distance is 2.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.first - (a.first + t * vx), p.second - (a.second + t * vy));
}

TEST(Draw, ADragPaintsAConnectedPathThroughEveryReportedPositionAndTheReleaseDot) {
  const std::vector<Pixel> path = {{5, 5}, {20, 8}, {12, 30}, {12, 31}, {60, 50}, {3, 58}, {3, 3}};
  for (const ButtonCase b : kButtons) {
    SCOPED_TRACE(b.button);
    auto t = Window(0);
    const rt::Bitmap before = t->Canvas();
    t->Press(b.button, C(path[0].first), C(path[0].second));
    for (std::size_t i = 1; i < path.size(); ++i)
      t->Move(b.button, C(path[i].first), C(path[i].second));
    t->Release(b.button, C(40), C(40));  // the dot lands apart from the path
    PixelSet painted = Differing(before, t->Canvas());
    // The dot must leave the set here, since it lies nearly 2 pixels from the closest segment and
    // would fail the distance check below.
    ASSERT_TRUE(painted.erase({40, 40})) << "the release dot";
    for (const Pixel& p : path) EXPECT_TRUE(painted.count(p)) << p.first << "," << p.second;
    EXPECT_TRUE(Connected(painted, path[0]));
    for (const Pixel& p : painted) {
      double d = 1e9;
      for (std::size_t i = 1; i < path.size(); ++i)
        d = std::min(d, SegmentDistance(p, path[i - 1], path[i]));
      EXPECT_LE(d, 0.75) << "one pixel wide, on the path: " << p.first << "," << p.second;
      EXPECT_EQ(t->Pixel(p.first, p.second), b.colour);
    }
    EXPECT_EQ(t->Pixel(40, 40), b.colour);
  }
}

TEST(Draw, ADragBeyondTheCanvasEdgeIsCutOffWithoutFailure) {
  auto t = Window(0);
  t->Press(1, C(10), C(10));
  t->Move(1, -40, C(10));  // canvas X -5.5
  t->Move(1, -40, 700);    // far below the view
  t->Release(1, -40, 700);
  EXPECT_TRUE(t->sink.failures.empty());
  // The first move runs along row 10, so its visible part must reach column 0; the later positions
  // lie wholly off the canvas.
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(t->Pixel(x, 10), kDrawColor) << x;
}

TEST(Draw, TheMiddleButtonDrawsNothingButSetsWidthAndStartAndTheEpilogueRuns) {
  auto t = Window(1);
  // A rectangle first leaves the pen 5 wide.
  t->Press(1, C(2), C(2));
  t->Release(1, C(6), C(6));
  // Without this width the later check for 1 could pass with nothing having set it.
  ASSERT_EQ(t->w.Picture1.DrawWidth, 5);
  t->Tool(0);
  const rt::Bitmap before = t->Canvas();
  t->Press(4, C(30), C(20));
  EXPECT_EQ(t->w.Picture1.DrawWidth, 1);
  EXPECT_EQ(t->w.State.LastX, 30.0f);
  EXPECT_EQ(t->w.State.LastY, 20.0f);
  t->Move(4, C(40), C(25));
  // Mask 5 is left and middle held together, and it must not count as a left drag.
  t->Move(5, C(40), C(25));
  t->Release(4, C(40), C(25));
  EXPECT_EQ(t->Canvas(), before);
  EXPECT_FALSE(t->w.Picture1.AutoRedraw());
  EXPECT_EQ(t->w.Picture1.Picture()->region, t->Canvas());
}

TEST(Draw, AfterARectangleTheNextStrokeIsOnePixelWideAgain) {
  for (const short shape : {1, 2}) {
    SCOPED_TRACE(shape);
    auto t = Window(shape);
    t->Press(1, C(60), C(50));
    t->Move(1, C(65), C(55));
    t->Release(1, C(65), C(55));
    t->Tool(0);
    // Taken after the shape, so that only the stroke's own pixels count as differences.
    const rt::Bitmap before = t->Canvas();
    t->Press(2, C(5), C(20));
    t->Move(2, C(30), C(20));
    t->Release(2, C(30), C(20));
    // A pen still 5 wide would also change rows next to row 20.
    const PixelSet expected =
        Where(before, [](int x, int y) { return y == 20 && x >= 5 && x <= 30; });
    EXPECT_EQ(Differing(before, t->Canvas()), expected);
    EXPECT_EQ(t->Pixel(17, 20), kFillColor);
  }
}

TEST(Draw, AStrokeNeverJoinsTheLastOne) {
  auto t = Window(0);
  t->Press(1, C(5), C(5));
  t->Move(1, C(10), C(5));
  t->Release(1, C(10), C(5));
  const rt::Bitmap before = t->Canvas();
  t->Press(1, C(10), C(40));
  t->Release(1, C(10), C(40));
  // A line from the previous end (10, 5) would add pixels down column 10.
  EXPECT_EQ(Differing(before, t->Canvas()), (PixelSet{{10, 40}}));
}

}  // namespace
}  // namespace tools_test
