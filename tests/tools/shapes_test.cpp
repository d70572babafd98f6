// Rubber-band rectangles and circles, through the zoom view.
#include <cfloat>
#include <limits>

#include "editor/shapes.h"
#include "tools/tools_support.h"

namespace tools_test {
namespace {

constexpr rt::Color kInvert = 0x00FFFFFF;

// What a shape from S to P covers: outline pixels, interior pixels, and the
// pixels too close to the circle's boundaries to be judged.
struct Cover {
  PixelSet outline, interior, unsure;
};

Cover ShapeCover(short tool, Pixel s, Pixel p) {
  Cover c;
  if (tool == 1) {
    const BoxPixels b = BoxOf(s.first, s.second, p.first, p.second);
    c.outline = b.outline;
    c.interior = b.interior;
    return c;
  }
  const float sx = static_cast<float>(s.first), sy = static_cast<float>(s.second);
  const float px = static_cast<float>(p.first), py = static_cast<float>(p.second);
  const double r = editor::Radius(sx, sy, px, py);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      const double d = Distance(x, y, s.first, s.second);
      if (std::fabs(d - (r + 2.5)) < 0.05 || (r > 2.5 && std::fabs(d - (r - 2.5)) < 0.05))
        c.unsure.insert({x, y});
      else if (d < r + 2.5 && (r <= 2.5 || d > r - 2.5))
        c.outline.insert({x, y});
      else if (d < r - 2.5)
        c.interior.insert({x, y});
    }
  return c;
}

// Checks that `now` is `base` with exactly the band's pixels inverted.
void ExpectBand(const rt::Bitmap& base, const rt::Bitmap& now, short tool, bool filled, Pixel s,
                Pixel p) {
  const Cover c = ShapeCover(tool, s, p);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      const Pixel q{x, y};
      if (c.unsure.count(q)) {
        EXPECT_TRUE(now.at(x, y) == base.at(x, y) || now.at(x, y) == (base.at(x, y) ^ kInvert));
        continue;
      }
      const bool inBand = c.outline.count(q) || (filled && c.interior.count(q));
      const rt::Color want = inBand ? (base.at(x, y) ^ kInvert) : base.at(x, y);
      if (now.at(x, y) != want) {
        ADD_FAILURE() << "band pixel " << x << "," << y << (inBand ? " not inverted" : " changed");
        return;
      }
    }
}

// Checks the final shape's colours: outline `pen`, interior `fill` or, for an
// outlined shape, untouched; nothing else changed.
void ExpectShape(const rt::Bitmap& base, const rt::Bitmap& now, short tool, bool filled, Pixel s,
                 Pixel p, rt::Color pen, rt::Color fill) {
  const Cover c = ShapeCover(tool, s, p);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      const Pixel q{x, y};
      if (c.unsure.count(q)) continue;
      rt::Color want = base.at(x, y);
      if (c.outline.count(q))
        want = pen;
      else if (filled && c.interior.count(q))
        want = fill;
      if (now.at(x, y) != want) {
        ADD_FAILURE() << "shape pixel " << x << "," << y << " is " << std::hex << now.at(x, y)
                      << " not " << want;
        return;
      }
    }
}

// The same shape drawn by a click: press at S, release at P, no drag.
rt::Bitmap Oracle(short tool, short button, short shift, Pixel s, Pixel p) {
  auto t = Window(tool, true);
  t->Press(button, C(s.first), C(s.second), shift);
  t->Release(button, C(p.first), C(p.second), shift);
  return t->Canvas();
}

TEST(Shapes, BandThenReleaseForEveryToolKindButtonAndDrag) {
  const Pixel s{20, 20};
  const std::vector<std::vector<Pixel>> dragLists = {
      {}, {{30, 25}}, {{30, 25}, {50, 40}, {12, 50}, {40, 35}}, {{8, 8}, {68, 58}, {40, 35}}};
  for (const short tool : {1, 2})
    for (const short shift : {0, 1, 2, 4, 7})
      for (const short button : {1, 2})
        for (const auto& drags : dragLists) {
          const bool filled = shift != 0;
          const Pixel p = drags.empty() ? Pixel{40, 35} : drags.back();
          SCOPED_TRACE(testing::Message() << (tool == 1 ? "Rect" : "Circle") << " shift " << shift
                                          << " button " << button << " drags " << drags.size());
          auto t = Window(tool, true);
          const rt::Bitmap base = t->Canvas();
          t->Press(button, C(s.first), C(s.second), shift);
          EXPECT_EQ(t->Canvas(), base) << "nothing is drawn at the press";
          EXPECT_EQ(t->w.Picture1.DrawWidth, 5);
          EXPECT_EQ(t->w.State.OutlineOnly, filled ? 0 : 1);
          for (const Pixel& d : drags) {
            t->Move(button, C(d.first), C(d.second), shift);
            ExpectBand(base, t->Canvas(), tool, filled, s, d);
            EXPECT_EQ(t->w.Image1.Picture->region, t->Canvas()) << "the zoom view shows the band";
            EXPECT_EQ(t->w.State.UnDoX, static_cast<float>(d.first));
            EXPECT_EQ(t->w.Picture1.DrawMode, 6);
          }
          t->Release(button, C(p.first), C(p.second), shift);
          const rt::Color pen = button == 1 ? kDrawColor : kFillColor;
          const rt::Color inside = button == 1 ? kGreen : kYellow;
          ExpectShape(base, t->Canvas(), tool, filled, s, p, pen, inside);
          if (!drags.empty()) {
            EXPECT_EQ(t->Canvas(), Oracle(tool, button, shift, s, p)) << "no trace of a band";
          }
          EXPECT_EQ(t->w.State.UnDoX, 0.0f);
          EXPECT_EQ(t->w.State.UnDoY, 0.0f);
          EXPECT_EQ(t->w.Picture1.DrawMode, 13);
          EXPECT_EQ(t->w.Picture1.DrawWidth, 5);
          EXPECT_EQ(t->w.Picture1.FillStyle, filled ? 0 : 1);
          EXPECT_EQ(t->w.Picture1.FillColor, filled ? inside : 0u);
          EXPECT_EQ(t->w.Image1.Picture->region, t->Canvas());
          EXPECT_TRUE(t->sink.failures.empty());
        }
}

// Canvas X (or Y) is exactly 0 at view pixel 4, the middle of the first
// column (row). (0, 0) stands for "no band", so a band whose end has X or Y
// exactly 0 counts as not shown: the next drag does not invert it again and
// the release does not paint it, and it stays as it was drawn.
TEST(Shapes, ABandEndingAtXOrYExactlyZeroIsNotShownAndNotInvertedAgain) {
  struct Case {
    int vx, vy;  // the band's end, view pixels
  };
  const Case ends[] = {{4, C(40)}, {C(50), 4}, {4, 4}};
  for (const short tool : {1, 2})
    for (const short shift : {0, 1})
      for (const Case e : ends) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << tool << " shift " << shift << " end " << e.vx << "," << e.vy);
        auto t = Window(tool, true);
        const rt::Bitmap base = t->Canvas();
        t->Press(1, C(25), C(20), shift);
        t->Move(1, e.vx, e.vy);
        ASSERT_TRUE(t->w.State.UnDoX == 0 || t->w.State.UnDoY == 0);
        const Pixel zeroEnd{e.vx == 4 ? 0 : (e.vx - 4) / 8, e.vy == 4 ? 0 : (e.vy - 4) / 8};
        ExpectBand(base, t->Canvas(), tool, shift != 0, {25, 20}, zeroEnd);
        const rt::Bitmap withZeroBand = t->Canvas();
        t->Move(1, C(40), C(35));
        // The zero-end band stays and the new band is inverted over it.
        ExpectBand(withZeroBand, t->Canvas(), tool, shift != 0, {25, 20}, {40, 35});
        t->Release(1, C(40), C(35));
        // The release paints the last band and the shape over what the
        // zero-end band left: outside the final shape that band still shows.
        const rt::Bitmap plain = Oracle(tool, 1, shift, {25, 20}, {40, 35});
        rt::Bitmap want = withZeroBand;
        for (int y = 0; y < 61; ++y)
          for (int x = 0; x < 71; ++x)
            if (plain.at(x, y) != base.at(x, y)) want.at(x, y) = plain.at(x, y);
        EXPECT_EQ(t->Canvas(), want);
        EXPECT_NE(t->Canvas(), plain);
        // A release on the zero end itself gives the shape to that end alone.
        auto u = Window(tool, true);
        u->Press(1, C(25), C(20), shift);
        u->Move(1, C(40), C(35));
        u->Move(1, e.vx, e.vy);
        u->Release(1, e.vx, e.vy);
        auto o = Window(tool, true);
        o->Press(1, C(25), C(20), shift);
        o->Release(1, e.vx, e.vy);
        EXPECT_EQ(u->Canvas(), o->Canvas());
      }
}

TEST(Shapes, AClickInPlaceDrawsAZeroSizeShapeAtThePressPoint) {
  for (const short tool : {1, 2})
    for (const short shift : {0, 4}) {
      SCOPED_TRACE(testing::Message() << "tool " << tool << " shift " << shift);
      auto t = Window(tool, true);
      const rt::Bitmap base = t->Canvas();
      t->Press(2, C(30), C(30), shift);
      t->Release(2, C(30), C(30), shift);
      ExpectShape(base, t->Canvas(), tool, shift != 0, {30, 30}, {30, 30}, kFillColor, kYellow);
      EXPECT_FALSE(Differing(base, t->Canvas()).empty());
    }
}

// The release draws the last band once more in copy mode, then
// the final shape. When the release comes at another place than the last
// drag (the front end's releases come where the last move was), both show.
TEST(Shapes, AReleaseAwayFromTheLastDragAlsoPaintsTheLastBand) {
  for (const short shift : {0, 1}) {
    SCOPED_TRACE(shift);
    auto t = Window(1, true);
    const rt::Bitmap base = t->Canvas();
    t->Press(1, C(10), C(10), shift);
    t->Move(1, C(60), C(50));
    t->Release(1, C(30), C(25));
    const BoxPixels band = BoxOf(10, 10, 60, 50), last = BoxOf(10, 10, 30, 25);
    const rt::Bitmap now = t->Canvas();
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) {
        const Pixel q{x, y};
        rt::Color want = base.at(x, y);
        if (last.outline.count(q))
          want = kDrawColor;
        else if (shift && last.interior.count(q))
          want = kGreen;
        else if (band.outline.count(q))
          want = kDrawColor;
        else if (shift && band.interior.count(q))
          want = 0;  // the band's fill: FillColor as before the release
        ASSERT_EQ(now.at(x, y), want) << x << "," << y;
      }
  }
}

TEST(Shapes, ShiftCtrlOrAltAtThePressDecideAndLaterKeysChangeNothing) {
  for (const short tool : {1, 2}) {
    SCOPED_TRACE(tool);
    auto t = Window(tool, true);
    t->Press(1, C(15), C(15), 0);
    t->Move(1, C(30), C(30), 1);
    t->Move(1, C(40), C(32), 7);
    t->Release(1, C(40), C(32), 2);
    EXPECT_EQ(t->Canvas(), Oracle(tool, 1, 0, {15, 15}, {40, 32}));
    auto f = Window(tool, true);
    f->Press(1, C(15), C(15), 2);
    f->Move(1, C(40), C(32), 0);
    f->Release(1, C(40), C(32), 0);
    EXPECT_EQ(f->Canvas(), Oracle(tool, 1, 4, {15, 15}, {40, 32}));
  }
}

TEST(Shapes, TheMiddleButtonShowsNoBandAndDrawsInTheLastPressColours) {
  for (const short tool : {1, 2}) {
    SCOPED_TRACE(tool);
    auto t = Window(-1, true);
    t->Press(2, C(1), C(1));  // no tool yet: takes the Fill swatch and yellow
    t->Release(2, C(1), C(1));
    t->Tool(tool);
    const rt::Bitmap base = t->Canvas();
    t->Press(4, C(20), C(20), 1);
    t->Move(4, C(35), C(30), 1);
    t->Move(5, C(35), C(30), 1);
    EXPECT_EQ(t->Canvas(), base) << "no band";
    t->Release(4, C(35), C(30), 1);
    EXPECT_EQ(t->Canvas(), Oracle(tool, 2, 1, {20, 20}, {35, 30}));
  }
}

// The canvas attributes carry over from one stroke to the next: each step
// sets only what it needs.
TEST(Shapes, CanvasAttributesCarryOverFromStrokeToStroke) {
  auto t = Window(1);
  auto& c = t->w.Picture1;
  EXPECT_EQ(c.FillStyle, 1);
  EXPECT_EQ(c.FillColor, 0u);
  // A filled left Rect: FillStyle solid and FillColor green stay.
  t->Press(1, C(5), C(5), 1);
  t->Move(1, C(15), C(15), 1);
  EXPECT_EQ(c.FillStyle, 0);
  EXPECT_EQ(c.FillColor, 0u) << "the drag sets no FillColor";
  t->Release(1, C(15), C(15), 1);
  EXPECT_EQ(c.FillStyle, 0);
  EXPECT_EQ(c.FillColor, kGreen);
  // An outlined Rect: the drag sets FillStyle again from OutlineOnly; the
  // release sets no FillColor.
  t->Press(2, C(40), C(40));
  EXPECT_EQ(c.FillStyle, 0) << "the press sets no FillStyle";
  t->Move(2, C(50), C(50));
  EXPECT_EQ(c.FillStyle, 1);
  t->Release(2, C(50), C(50));
  EXPECT_EQ(c.FillColor, kGreen);
  EXPECT_EQ(c.DrawWidth, 5);
  // Fill: FillColor the pen colour, FillStyle transparent again.
  t->Tool(3);
  t->Press(2, C(60), C(5));
  EXPECT_EQ(c.FillStyle, 1);
  EXPECT_EQ(c.FillColor, kFillColor);
  t->Release(2, C(60), C(5));
  EXPECT_EQ(c.DrawWidth, 5) << "Fill sets no width";
  EXPECT_EQ(c.DrawMode, 13);
  // Draw: width 1, nothing else.
  t->Tool(0);
  t->Press(1, C(30), C(55));
  t->Release(1, C(30), C(55));
  EXPECT_EQ(c.DrawWidth, 1);
  EXPECT_EQ(c.FillStyle, 1);
  EXPECT_EQ(c.FillColor, kFillColor);
  // A filled right Circle without a drag: the band step is skipped, the
  // interior is yellow.
  t->Tool(2);
  t->Press(2, C(35), C(30), 4);
  t->Release(2, C(38), C(34), 4);
  EXPECT_EQ(c.FillColor, kYellow);
  EXPECT_EQ(c.FillStyle, 0);
  EXPECT_EQ(t->Pixel(35, 30), kYellow);
}

TEST(Radius, IsTheDistanceInFloatStepsWithADoubleSum) {
  EXPECT_EQ(editor::Radius(0, 0, 3, 4), 5.0f);
  EXPECT_EQ(editor::Radius(3, 4, 0, 0), 5.0f);
  struct Case {
    float x1, y1, x2, y2;
  };
  const Case cases[] = {{0.5f, -0.5f, 70.375f, 60.375f}, {-1.5f, 2.25f, 3.125f, -8.0f},
                        {0.1f, 0.2f, 0.3f, 0.7f},        {1e-30f, 0, 0, 1e-30f},
                        {16777216.0f, 0, 1.0f, 3.0f},    {1e19f, 1e19f, -1e19f, 0}};
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    const float a = std::fabs(c.x1 - c.x2), b = std::fabs(c.y1 - c.y2);
    const float want =
        static_cast<float>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
    EXPECT_EQ(editor::Radius(c.x1, c.y1, c.x2, c.y2), want);
    EXPECT_EQ(editor::Radius(c.x2, c.y2, c.x1, c.y1), want) << "symmetric";
    EXPECT_EQ(editor::Radius(c.y1, c.x1, c.y2, c.x2), want) << "the axes swapped";
  }
  // 1e19 squared does not fit a float but does fit the double sum.
  EXPECT_EQ(editor::Radius(0, 0, 1e19f, 0), 1e19f);
}

// Radius never raises: a step whose value does not fit a float is skipped
// and leaves its variable at 0, so the result is always finite.
TEST(Radius, NeverRaisesAndAFaultingStepLeavesZero) {
  const float big = FLT_MAX, inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x1, y1, x2, y2, want;
  };
  const Case cases[] = {
      {big, 0, -big, 0, 0},  // a overflows: a stays 0
      {big, 3, -big, 7, 4},  // a overflows, b = 4
      {0, 0, big, big, 0},   // the root overflows: the result stays 0
      {inf, 0, 0, 4, 4},     // |inf - 0| is no float value: a stays 0
      {nan, 3, nan, 0, 3},   // not a number: a stays 0
      {0, nan, 4, 0, 4},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    float r = -1;
    EXPECT_NO_THROW(r = editor::Radius(c.x1, c.y1, c.x2, c.y2));
    EXPECT_EQ(r, c.want);
  }
}

}  // namespace
}  // namespace tools_test
