// The picture box's drawing model and the rasteriser behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "runtime/picture_box.h"
#include "runtime/raster.h"

namespace {

// A canvas as the window lays it out, with a patterned picture so that
// inverting shows on every pixel.
struct Canvas {
  // The picture is exactly the box's size, so none of BackColor shows through. x * 3 reaches 210
  // and y * 4 reaches 240, both within a byte; the product is masked because 70 * 60 = 4200 does
  // not fit.
  Canvas() {
    box.Move(0, 0, 71, 61);
    rt::Bitmap bm(71, 61);
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) bm.at(x, y) = rt::RGB(x * 3, y * 4, (x * y) & 0xFF);
    box.SetPicture(rt::MakePicture(bm));
    box.SetAutoRedraw(true);
  }
  // Refers into the box's current image. A test that needs the state before a call has to copy the
  // bitmap.
  const rt::Bitmap& pixels() const { return box.Image()->region; }
  // Declared before the box, which is constructed with it and destroyed first.
  rt::Platform platform;
  rt::PictureBox box{"Picture1", platform};
};

// Walks by the size of `a`, so both bitmaps must have the same dimensions.
int CountDiffering(const rt::Bitmap& a, const rt::Bitmap& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

}  // namespace

TEST(Raster, DrawingAShapeTwiceInInvertModeRestoresTheCanvas) {
  struct Case {
    bool circle;
    float x1, y1, x2, y2;  // box corners, or centre and a point on the circle
    short width;
    bool filled;
    // Whether any painted pixel falls on the canvas. The box from (-40, -40) to (-10, -10) with
    // width 5 reaches only two pixels further, to -8, so it must change nothing.
    bool touchesCanvas;
  };
  const Case cases[] = {
      {false, 5, 5, 30, 20, 1, false, true},      {false, 5, 5, 30, 20, 5, true, true},
      {false, 30, 20, 5, 5, 5, false, true},      {false, 10, 10, 10, 10, 5, true, true},
      {false, -20, -10, 90, 80, 5, true, true},   {false, -40, -40, -10, -10, 5, true, false},
      {false, 68, 58, 120, 99, 1, true, true},    {false, 0.5f, 0.5f, 70.4f, 60.4f, 5, false, true},
      {true, 35, 30, 45, 30, 1, false, true},     {true, 35, 30, 45, 38, 5, true, true},
      {true, 35, 30, 35, 30, 5, false, true},     {true, 0, 0, 90, 0, 5, true, true},
      {true, -30, -30, -20, -20, 5, true, false}, {true, 70, 60, 70, 62.5f, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.circle ? "circle " : "box ") << c.x1 << "," << c.y1 << " " << c.x2 << ","
                 << c.y2 << " w" << c.width << (c.filled ? " filled" : ""));
    Canvas cv;
    cv.box.DrawWidth = c.width;
    cv.box.FillStyle = c.filled ? 0 : 1;
    // Mode 6 flips the colour bits of what is already there, so neither ForeColor nor FillColor is
    // set here.
    cv.box.DrawMode = 6;
    const rt::Bitmap before = cv.pixels();
    auto draw = [&] {
      if (c.circle)
        cv.box.Circle(c.x1, c.y1, std::hypot(c.x2 - c.x1, c.y2 - c.y1));
      else
        cv.box.Line(c.x1, c.y1, c.x2, c.y2, true);
    };
    draw();
    // An inverted pixel always differs from what it was, so a count of 0 means that no pixel was
    // left inverted.
    const int changed = CountDiffering(before, cv.pixels());
    EXPECT_EQ(changed > 0, c.touchesCanvas);
    // Every changed pixel is exactly inverted.
    for (std::size_t i = 0; i < before.pixels.size(); ++i)
      if (before.pixels[i] != cv.pixels().pixels[i]) {
        ASSERT_EQ(before.pixels[i] ^ 0xFFFFFFu, cv.pixels().pixels[i]);
      }
    // The same arguments must reach the same pixels again, and flipping the same bits a second
    // time gives back the first value.
    draw();
    EXPECT_EQ(cv.pixels(), before);
  }
}

TEST(Raster, BoxOutlineIsCentredOnThePathWithTheInteriorByFillStyle) {
  Canvas cv;
  cv.box.DrawWidth = 5;
  cv.box.ForeColor = 0x0000FF;
  cv.box.FillColor = 0x00FF00;
  cv.box.FillStyle = 0;
  // Width 5 puts two pixels on each side of the path: the left edge at 10 covers columns 8 to 12
  // and the right edge at 30 covers 28 to 32. The interior is left with columns 13 to 27 and rows
  // 13 to 17.
  cv.box.Line(10, 10, 30, 20, true);
  const rt::Bitmap& p = cv.pixels();
  EXPECT_EQ(p.at(8, 8), 0x0000FFu);    // two pixels outside the corner
  EXPECT_EQ(p.at(12, 12), 0x0000FFu);  // two inside
  EXPECT_EQ(p.at(13, 13), 0x00FF00u);  // interior
  EXPECT_EQ(p.at(32, 22), 0x0000FFu);
  EXPECT_NE(p.at(33, 22), 0x0000FFu);
  EXPECT_NE(p.at(7, 10), 0x0000FFu);
}

TEST(Raster, ThinSegmentsIncludeBothEndsAndHaveNoGaps) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // Shallow, the same reversed, steep, corner to corner, both ends off the canvas, and a single
  // point.
  for (const Case c : {Case{2, 3, 60, 17}, Case{60, 17, 2, 3}, Case{5, 50, 9, 2},
                       Case{0, 0, 70, 60}, Case{-30, 10, 100, 40}, Case{7, 7, 7, 7}}) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    rt::Bitmap bm(71, 61, 0);
    rt::raster::Pen pen;
    // Only the colour is set; the checks for value 1 and for one pixel per step rely on the pen's
    // defaults for the rest.
    pen.color = 1;
    rt::raster::Segment(bm, c.x1, c.y1, c.x2, c.y2, pen);
    if (bm.contains(c.x1, c.y1)) {
      EXPECT_EQ(bm.at(c.x1, c.y1), 1u);
    }
    if (bm.contains(c.x2, c.y2)) {
      EXPECT_EQ(bm.at(c.x2, c.y2), 1u);
    }
    // Along the major axis there is exactly one pixel per step, and
    // neighbouring steps touch (8-connected).
    const bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
    // Stands for "no earlier step", so the first pixel found is not compared with anything.
    int prevMinor = -1000;
    // The major-axis range is cut to the canvas: the segment from x = -30 to 100 is checked over
    // columns 0 to 70.
    const int lo = std::max(0, std::min(steep ? c.y1 : c.x1, steep ? c.y2 : c.x2));
    const int hi = std::min(steep ? 60 : 70, std::max(steep ? c.y1 : c.x1, steep ? c.y2 : c.x2));
    for (int major = lo; major <= hi; ++major) {
      int count = 0, minor = -1;
      // Scans across the major axis: a whole row of 71 for a steep segment, a whole column of 61
      // otherwise.
      for (int k = 0; k < (steep ? 71 : 61); ++k)
        if ((steep ? bm.at(k, major) : bm.at(major, k)) == 1u) ++count, minor = k;
      if (count == 0) continue;  // the path is off the canvas there
      EXPECT_EQ(count, 1);
      if (prevMinor != -1000) {
        EXPECT_LE(std::abs(minor - prevMinor), 1);
      }
      prevMinor = minor;
    }
  }
}

TEST(Raster, FloodFillStaysInItsAreaAndEndsOnItsOwnColour) {
  // Two areas of colour 0 split by a wall of colour 9; a hole of 9 in the left one.
  auto make = [] {
    rt::Bitmap bm(20, 10, 0);
    // The wall takes the full height, so the fill has no way round it.
    for (int y = 0; y < 10; ++y) bm.at(10, y) = 9;
    bm.at(4, 4) = 9;
    return bm;
  };
  {
    rt::Bitmap bm = make();
    EXPECT_TRUE(rt::raster::FloodFill(bm, 2, 2, 0, 5));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        const rt::Color expected = x == 10 || (x == 4 && y == 4) ? 9 : (x < 10 ? 5 : 0);
        ASSERT_EQ(bm.at(x, y), expected) << x << "," << y;
      }
  }
  struct Refused {
    int x, y;
    rt::Color target, fill;
  };
  // In order: the fill equals the target, the start lies on the wall instead of the target colour,
  // and the start is just off the left, right and bottom edges.
  for (const Refused r : {Refused{2, 2, 0, 0}, Refused{10, 3, 0, 5}, Refused{-1, 3, 0, 5},
                          Refused{20, 3, 0, 5}, Refused{3, 10, 0, 5}}) {
    rt::Bitmap bm = make();
    EXPECT_FALSE(rt::raster::FloodFill(bm, r.x, r.y, r.target, r.fill));
    EXPECT_EQ(bm, make());
  }
  // A serpentine corridor through a large bitmap fills without recursion.
  rt::Bitmap big(2001, 2000, 0);
  // Walls stand in the odd columns, each with one gap, at the bottom for x = 1, at the top for x =
  // 3 and so on. The only way from (0, 0) to (2000, 0) runs down and up 1000 columns, about two
  // million pixels, which would be the depth of a naive recursive fill.
  for (int x = 1; x < 2001; x += 2) {
    const int gap = (x / 2) % 2 == 0 ? 1999 : 0;
    for (int y = 0; y < 2000; ++y)
      if (y != gap) big.at(x, y) = 9;
  }
  EXPECT_TRUE(rt::raster::FloodFill(big, 0, 0, 0, 5));
  EXPECT_EQ(big.at(2000, 0), 5u);
}

TEST(PictureBox, PictureIsDrawnFromTheTopLeftAndCutToTheCanvas) {
  rt::Platform platform;
  rt::PictureBox box("Picture1", platform);
  box.Move(0, 0, 71, 61);
  box.BackColor = 0x123456;
  // Covers columns 0 to 9 and rows 0 to 4; the next column and the next row show BackColor.
  box.SetPicture(rt::MakePicture(rt::Bitmap(10, 5, 0xABCDEF)));
  EXPECT_EQ(box.Image()->region.at(9, 4), 0xABCDEFu);
  EXPECT_EQ(box.Image()->region.at(10, 4), 0x123456u);
  EXPECT_EQ(box.Image()->region.at(9, 5), 0x123456u);
  box.SetPicture(rt::MakePicture(rt::Bitmap(200, 100, 0x00FF00)));
  box.SetAutoRedraw(true);
  // Image has the canvas's size, so this replaces the 200 x 100 picture with one of 71 x 61.
  box.SetPicture(box.Image());
  box.SetAutoRedraw(false);
  EXPECT_EQ(box.Picture()->region.width, 71);
  EXPECT_EQ(box.Picture()->region.height, 61);
}

TEST(PictureBox, PointAndTheGraphicsCalls) {
  rt::Platform platform;
  rt::PictureBox box("Picture1", platform);
  box.Move(0, 0, 71, 61);
  box.BackColor = 0x80000005;
  box.SetAutoRedraw(true);
  // A colour with the high bit set names a system colour; Point must return the resolved colour,
  // not the stored value.
  EXPECT_EQ(box.Point(3, 3), platform.Resolve(0x80000005));
  EXPECT_EQ(box.Point(-5, 3), platform.Resolve(0x80000005)) << "off the canvas: the background";
  rt::SetPixel(box.hDC(), 3, 4, 0x0000FF);
  // 3.4 goes to 3 and 3.5 to 4, so this reads the pixel just set.
  EXPECT_EQ(box.Point(3.4f, 3.5f), 0x0000FFu) << "halves round upward";
  // Column 71 is one past the last, and the call reports that with -1.
  EXPECT_EQ(rt::SetPixel(box.hDC(), 71, 0, 1), -1);
  box.FillStyle = 0;
  box.FillColor = 0x00FF00;
  // A surface fill spreads over the colour passed in, here the one under the start, and paints
  // with FillColor. The pixel at (3, 4) has another colour and stays.
  EXPECT_EQ(rt::ExtFloodFill(box.hDC(), 0, 0, box.Point(0, 0), rt::FLOODFILLSURFACE), 1);
  EXPECT_EQ(box.Point(70, 60), 0x00FF00u);
  EXPECT_EQ(box.Point(3, 4), 0x0000FFu);
}

// Every graphics call takes a position to the same pixel: the nearest, halves
// to the even neighbour, so that Point reads where PSet, a one-pixel Line or
// a zero Circle paint and where a device-context call on the converted
// position starts.
TEST(PictureBox, EveryCallTakesAPositionToTheSamePixel) {
  struct Case {
    float v;
    int pixel;
  };
  // The value serves as both x and y. 69.5 gives (70, 70), below the 61 rows, and -1.5 gives (-2,
  // -2): there nothing may be painted and Point returns the background.
  const Case cases[] = {{2.5f, 2},  {3.5f, 4},  {0.5f, 0},   {-0.5f, 0}, {-1.5f, -2},
                        {2.49f, 2}, {2.51f, 3}, {3.375f, 3}, {4.0f, 4},  {69.5f, 70}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(rt::NearestPixel(c.v), c.pixel);
    // Each call gets a fresh canvas, and the whole bitmap is compared, so a stray second pixel
    // fails too.
    const auto paints = [&](const char* call, auto draw) {
      Canvas cv;
      const rt::Bitmap before = cv.pixels();
      cv.box.DrawWidth = 1;
      cv.box.ForeColor = 0x0000FF;
      draw(cv.box);
      rt::Bitmap want = before;
      if (want.contains(c.pixel, c.pixel)) want.at(c.pixel, c.pixel) = 0x0000FF;
      EXPECT_EQ(cv.pixels(), want) << call;
      EXPECT_EQ(cv.box.Point(c.v, c.v),
                want.contains(c.pixel, c.pixel) ? 0x0000FFu : cv.box.Resolve(cv.box.BackColor))
          << call << ": Point reads where it painted";
    };
    paints("PSet", [&](rt::PictureBox& b) { b.PSet(c.v, c.v, 0x0000FF); });
    paints("Line", [&](rt::PictureBox& b) { b.Line(c.v, c.v, c.v, c.v); });
    paints("Circle", [&](rt::PictureBox& b) { b.Circle(c.v, c.v, 0); });
    paints("SetPixel", [&](rt::PictureBox& b) {
      // SetPixel takes whole numbers, so the position is rounded first; a bare cast would cut 2.51
      // to 2 instead of 3.
      rt::SetPixel(b.hDC(), static_cast<int>(rt::NearestPixel(c.v)),
                   static_cast<int>(rt::NearestPixel(c.v)), 0x0000FF);
    });
  }
}
