// A stroke, from a press to the next release, keeps the tool of its press;
// drags and releases outside a stroke run no tool steps (canvas.cpp);
// with one button and no tool click during the stroke nothing differs from
// a dispatch on each event's tool code.
#include <climits>
#include <tuple>

#include "tools/tools_support.h"

namespace tools_test {
namespace {

rt::Bitmap ShapeClick(short tool, short button, short shift, int sx, int sy, int px, int py) {
  auto t = Window(tool, true);
  t->Press(button, C(sx), C(sy), shift);
  t->Release(button, C(px), C(py), shift);
  return t->Canvas();
}

// A tool button can be clicked with the keyboard while the mouse button is
// held. Were the release to run the new tool's steps, the
// band would stay inverted in the picture, UnDoX/UnDoY would stay set and
// the canvas would stay in invert mode for every later Draw stroke.
TEST(Stroke, AToolClickDuringAShapeStrokeTakesEffectAtTheNextPress) {
  for (const short shape : {1, 2})
    for (const short next : {0, 1, 2, 3, 4, 5}) {
      if (next == shape) continue;
      for (const short shift : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << "shape " << shape << " then tool " << next << " shift " << shift);
        auto t = Window(shape, true);
        t->Press(1, C(15), C(12), shift);
        t->Move(1, C(30), C(25));
        t->Tool(next);
        t->Move(1, C(45), C(40));
        t->Release(1, C(45), C(40));
        EXPECT_EQ(t->Canvas(), ShapeClick(shape, 1, shift, 15, 12, 45, 40));
        EXPECT_EQ(t->w.State.UnDoX, 0.0f);
        EXPECT_EQ(t->w.State.UnDoY, 0.0f);
        EXPECT_EQ(t->w.Picture1.DrawMode, 13);
        EXPECT_EQ(t->w.State.ToolCode, next);
        // The next press uses the new tool.
        t->Tool(0);
        t->Press(2, C(5), C(55));
        t->Move(2, C(9), C(55));
        t->Release(2, C(9), C(55));
        for (int x = 5; x <= 9; ++x) EXPECT_EQ(t->Pixel(x, 55), kFillColor) << "copy mode, " << x;
      }
    }
}

TEST(Stroke, AToolClickDuringAFillOrSprayStrokeDrawsNoShapeAtTheRelease) {
  for (const short first : {3, 4, 0})
    for (const short next : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "tool " << first << " then " << next);
      auto t = Window(first, true);
      t->Press(1, C(10), C(10));
      const rt::Bitmap afterPress = t->Canvas();
      t->Tool(next);
      t->Release(1, C(50), C(40));
      const PixelSet changed = Differing(afterPress, t->Canvas());
      // Draw adds its release dot, nothing else adds anything.
      EXPECT_EQ(changed, (first == 0 ? PixelSet{{50, 40}} : PixelSet{}));
    }
}

// A press of the second button during a stroke: the band of the first press
// is removed before the start point moves, so none of it stays.
TEST(Stroke, ASecondButtonPressedDuringAShapeStrokeStartsTheShapeAgain) {
  for (const short shape : {1, 2})
    for (const short shift : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " shift " << shift);
      auto t = Window(shape, true);
      t->Press(1, C(10), C(10), shift);
      t->Move(1, C(40), C(30));
      t->Press(2, C(20), C(25), shift);  // left still held
      t->Move(3, C(50), C(50));          // both held: no tool
      t->Release(1, C(35), C(45));       // right still held: the stroke ends here
      EXPECT_EQ(t->Canvas(), ShapeClick(shape, 2, shift, 20, 25, 35, 45));
      const rt::Bitmap done = t->Canvas();
      t->Move(2, C(60), C(55));  // after the stroke: nothing
      EXPECT_EQ(t->Canvas(), done);
      t->Release(2, C(60), C(55));
      EXPECT_EQ(t->Canvas(), done);
      EXPECT_EQ(t->w.State.UnDoX, 0.0f);
      EXPECT_FALSE(t->w.Picture1.AutoRedraw());
    }
}

// Drags after the first release of a two-button press would otherwise
// draw with AutoRedraw False, onto the screen only, and be lost.
TEST(Stroke, DragsAndReleasesAfterTheStrokeEndedDrawNothing) {
  for (const short tool : {0, 1, 2, 4}) {
    SCOPED_TRACE(tool);
    auto t = Window(tool, true);
    t->Press(1, C(10), C(10));
    t->Press(2, C(12), C(12));
    t->Release(2, C(12), C(12));
    const rt::Bitmap done = t->Canvas();
    const auto screens = t->w.Picture1.ScreenVersion();
    t->Move(1, C(40), C(40));
    t->Move(1, C(50), C(30));
    EXPECT_EQ(t->w.Picture1.ScreenVersion(), screens) << "not even on the screen";
    t->Release(1, C(50), C(30));
    EXPECT_EQ(t->Canvas(), done);
    EXPECT_EQ(t->w.Picture1.ScreenImage(), done);
    EXPECT_EQ(t->w.State.UnDoX, 0.0f);
  }
}

TEST(Stroke, AProbeWorksOnceAlsoForASecondButtonOfItsStroke) {
  auto t = Window(5);
  rt::Bitmap bm(71, 61, Blank());
  bm.at(3, 3) = 0x111111;
  bm.at(4, 4) = 0x222222;
  SetCanvas(*t, bm);
  t->Press(1, C(3), C(3));
  t->Press(2, C(4), C(4));
  t->Release(2, C(4), C(4));
  t->Release(1, C(4), C(4));
  EXPECT_EQ(t->w.Label1.BackColor, 0x111111u);
  EXPECT_EQ(t->w.Label2.BackColor, kFillColor);
  EXPECT_EQ(t->w.State.ToolCode, 10);
}

TEST(Stroke, ASecondDrawButtonStartsANewSegmentFromItsPress) {
  auto t = Window(0);
  t->Press(1, C(5), C(5));
  t->Move(1, C(10), C(5));
  t->Press(2, C(5), C(20));
  t->Release(1, C(5), C(20));
  // Left: the segment 5..10 on row 5; the left release dot at (5, 20) in the
  // right press's colour, which the prologue of that press took.
  for (int x = 5; x <= 10; ++x) EXPECT_EQ(t->Pixel(x, 5), kDrawColor);
  EXPECT_EQ(t->Pixel(5, 20), kFillColor);
  EXPECT_EQ(t->Pixel(5, 12), Blank()) << "no segment joins the two presses";
}

// A code that names no tool (10 after a probe or at the start, and any other
// value outside 0..5) runs no tool step at any event of a stroke, a second
// button and an Escape included: only the press prologue and the release
// epilogue change anything.
TEST(Stroke, ACodeThatNamesNoToolRunsNoToolSteps) {
  for (const short code : {SHRT_MIN, -1, 6, 9, 10, 11, SHRT_MAX}) {
    SCOPED_TRACE(code);
    auto t = Window(-1, true);
    auto& w = t->w;
    w.State.ToolCode = code;
    editor::EditorState want = w.State;
    const auto attributes = [&w] {
      const rt::PictureBox& p = w.Picture1;
      return std::tuple(p.DrawWidth, p.DrawMode, p.FillStyle, p.FillColor);
    };
    const auto before = attributes();
    t->Press(1, C(10), C(10));
    t->Move(1, C(40), C(30));
    t->Press(2, C(20), C(25));
    t->Move(2, C(50), C(50));
    t->Release(2, C(50), C(50));
    t->Release(1, C(55), C(45));
    want.PenColor = kFillColor, want.ShapeFillColor = kYellow, want.StrokeTool = code;
    EXPECT_EQ(w.State, want);
    EXPECT_EQ(t->Canvas(), Pattern());
    EXPECT_EQ(attributes(), before) << "DrawWidth, DrawMode, FillStyle, FillColor";

    t->Press(1, C(10), C(10));
    t->Move(1, C(40), C(30));
    EXPECT_TRUE(w.CancelStroke());
    EXPECT_FALSE(w.Picture1.AutoRedraw());
    EXPECT_EQ(t->Canvas(), Pattern());
    EXPECT_EQ(w.State.UnDoX, 0.0f);
    EXPECT_TRUE(t->sink.failures.empty());
  }
}

}  // namespace
}  // namespace tools_test
