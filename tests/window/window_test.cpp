// The window as it starts, tool selection and the pointer path from the zoom
// view to the canvas handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "window/test_window.h"
#include "zoom/zoom_view.h"

using testing_support::TestWindow;
using testing_support::Twips;

// Starts a headless window per test, raises events on its controls and compares tool state,
// control properties and canvas pixels with fixed values. Pointer events enter at Image1 in twips,
// are mapped to canvas units an eighth the size of view pixels, and end in the canvas handlers,
// which leave their traces in State, Picture1 and the refresh count of Image1. A press opens the
// canvas for drawing and a release closes it again, so the tests check the state between the two
// as well as after. Exceptions from handlers collect in the sink of the window's own platform. The
// last tests follow the change counters that tell which controls an event altered.
TEST(Startup, LoadLeavesTheWindowIdleWithTheViewEightTimesTheCanvas) {
  TestWindow t;
  EXPECT_EQ(t.w.State.ToolCode, 10);
  EXPECT_EQ(t.w.Picture1.Width, 71);
  EXPECT_EQ(t.w.Picture1.Height, 61);
  // Eight view pixels for each canvas pixel: 71 * 8 = 568 and 61 * 8 = 488.
  EXPECT_EQ(t.w.Image1.Width, 568);
  EXPECT_EQ(t.w.Image1.Height, 488);
  EXPECT_EQ(t.w.Image1.Left, 0);
  EXPECT_EQ(t.w.Image1.Top, 0);
  // The view holds the canvas at its own 71 by 61 pixels; the enlargement comes from the size of
  // the control, not from a scaled bitmap.
  EXPECT_EQ(t.w.Image1.Picture->region, t.Canvas());
  EXPECT_EQ(t.w.Picture1.MousePointer, 1);
  // The marker has its working look but stays hidden at its layout place.
  EXPECT_FALSE(t.w.shpArea.Visible);
  EXPECT_EQ(t.w.shpArea.BorderStyle, 0);
  EXPECT_EQ(t.w.shpArea.DrawMode, 13);
  EXPECT_EQ(t.w.shpArea.FillStyle, 0);
  EXPECT_EQ(t.w.shpArea.Left, 0);
  EXPECT_EQ(t.w.shpArea.Top, 3);
  EXPECT_EQ(t.w.shpArea.Width, 14);
  // Readouts keep their layout texts; Text4 is empty until the first tick.
  EXPECT_EQ(t.w.Text1.Text, "Text1");
  EXPECT_EQ(t.w.Text2.Text, "Text2");
  EXPECT_EQ(t.w.Text3.Text, "Text3");
  EXPECT_EQ(t.w.Text4.Text, "");
  // The tool code reaches Text4 through the timer, so the readout lags behind State.ToolCode until
  // a tick has run.
  t.Tick();
  EXPECT_EQ(t.w.Text4.Text, "10");
  // The canvas starts blank in the window background colour.
  EXPECT_EQ(t.Pixel(0, 0), t.Resolve(rt::kColorWindowBackground));
}

TEST(Startup, ResizeKeepsTheViewSize) {
  TestWindow t;
  t.w.Width = 300;
  // Resizing twice shows that the size does not build up from call to call: a handler that scaled
  // the current size would fail at the second one.
  t.w.Resize();
  t.w.Resize();
  EXPECT_EQ(t.w.Image1.Width, 568);
  EXPECT_EQ(t.w.Image1.Height, 488);
  EXPECT_EQ(t.w.Image1.Left, 0);
}

TEST(Layout, ControlsStandWhereTheLayoutPutsThem) {
  TestWindow t;
  struct Row {
    const rt::Control* c;
    float left, top, width, height;
    int tab;
  };
  auto& w = t.w;
  // Each row gives left, top, width, height and tab index. Neighbouring tool buttons overlap by
  // one pixel: Command1(0) spans 0 to 61 and Command1(1) begins at 60.
  const Row rows[] = {
      {&w.Text4, 360, 0, 19, 19, 16},      {&w.Command1(5), 288, 0, 70, 16, 15},
      {&w.Picture2, 30, 456, 73, 64, 12},  {&w.Picture1, 0, 0, 71, 61, 13},
      {&w.Text3, 3, 21, 145, 19, 11},      {&w.PicFrame, 153, 24, 634, 502, 10},
      {&w.Text2, 513, 0, 55, 19, 7},       {&w.Text1, 438, 0, 55, 19, 6},
      {&w.Command1(4), 231, 0, 58, 16, 5}, {&w.File1, 3, 45, 145, 383, 4},
      {&w.Command1(3), 174, 0, 58, 16, 3}, {&w.Command1(2), 117, 0, 58, 16, 2},
      {&w.Command1(1), 60, 0, 58, 16, 1},  {&w.Command1(0), 0, 0, 61, 16, 0},
      {&w.Label5, 501, 3, 13, 16, 18},     {&w.Label4, 426, 3, 10, 19, 17},
      {&w.Label3, 6, 441, 136, 13, 14},    {&w.Label2, 663, 3, 64, 19, 9},
      {&w.Label1, 597, 3, 64, 19, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.c->Name);
    EXPECT_EQ(r.c->Left, r.left);
    EXPECT_EQ(r.c->Top, r.top);
    EXPECT_EQ(r.c->Width, r.width);
    EXPECT_EQ(r.c->Height, r.height);
    EXPECT_EQ(r.c->TabIndex, r.tab);
  }
  EXPECT_EQ(w.ClientWidth, 792);
  EXPECT_EQ(w.ClientHeight, 531);
  EXPECT_EQ(w.Picture1.Container, &w.Picture2);
  EXPECT_EQ(w.Image1.Container, &w.PicFrame);
  EXPECT_EQ(w.shpArea.Container, &w.PicFrame);
  // The canvas is disabled, and strokes are driven through Image1 instead.
  EXPECT_FALSE(w.Picture1.Enabled);
}

TEST(ToolSelection, EachButtonSetsTheToolMarkerAndCrosshair) {
  struct Case {
    short index;
    bool markerShown;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{4, true},
                       Case{5, false}}) {
    SCOPED_TRACE(c.index);
    // A new window for each case, so neither the marker nor the crosshair can be left over from
    // the tool before.
    TestWindow t;
    t.Tool(c.index);
    EXPECT_EQ(t.w.State.ToolCode, c.index);
    EXPECT_EQ(t.w.shpArea.Visible, c.markerShown);
    EXPECT_EQ(t.w.Image1.MousePointer, 2);
    t.Tick();
    EXPECT_EQ(t.w.Text4.Text, std::to_string(c.index));
  }
}

// The tool buttons, one per tool in code order, each captioned with its tool.
TEST(ToolSelection, EachButtonBearsTheCaptionOfItsTool) {
  TestWindow t;
  const char* const captions[] = {"Draw", "Rect", "Circle", "Fill", "Spray", "Farb-Sonde"};
  // The count is asserted, not merely expected, because the loop below indexes the buttons by
  // position in the caption list.
  ASSERT_EQ(t.w.Command1.Elements().size(), std::size(captions));
  for (short i = 0; i < static_cast<short>(std::size(captions)); ++i)
    EXPECT_EQ(t.w.Command1(i).Caption, std::string(captions[i])) << "Command1(" << i << ")";
}

TEST(ToolSelection, ClickingAToolChangesNoStrokeState) {
  TestWindow t;
  // Values other than zero, so that a reset by the click would show as well as an overwrite.
  t.w.State.LastX = 3, t.w.State.UnDoX = 4, t.w.State.OutlineOnly = 1;
  const rt::Bitmap before = t.Canvas();
  t.Tool(1);
  t.Tool(3);
  // Choosing the tool that is already active must leave the stroke state alone too.
  t.Tool(3);
  EXPECT_EQ(t.w.State.LastX, 3);
  EXPECT_EQ(t.w.State.UnDoX, 4);
  EXPECT_EQ(t.w.State.OutlineOnly, 1);
  EXPECT_EQ(t.Canvas(), before);
}

TEST(PointerPath, PressesAndReleasesReachTheCanvasAtTheMappedPosition) {
  // Press multiplies by the twips per pixel and the mapping divides by them again, so both metrics
  // must give the same canvas positions.
  for (float tpp : {15.0f, 12.0f}) {
    TestWindow t(Twips(tpp, tpp));
    t.Tool(0);  // Draw stores the press position
    t.Press(1, 12, 20);
    // The mapping is v / 8 - 0.5: view x 12 gives 1.5 - 0.5 = 1 and y 20 gives 2.5 - 0.5 = 2. The
    // half makes the middle of a cell, 8k + 4, land exactly on k.
    EXPECT_EQ(t.w.State.LastX, 1.0f);
    EXPECT_EQ(t.w.State.LastY, 2.0f);
    t.Move(1, 567, 487);
    // Fractions are kept: 567 / 8 - 0.5 = 70.375.
    EXPECT_EQ(t.w.State.LastX, 70.375f);
    EXPECT_EQ(t.w.State.LastY, 60.375f);
    t.Move(1, -8, 8);
    // A drag beyond the view's edge is not clamped: -8 / 8 - 0.5 = -1.5.
    EXPECT_EQ(t.w.State.LastX, -1.5f);
    EXPECT_EQ(t.w.State.LastY, 0.5f);
    t.Release(1, 0, 0);
    EXPECT_TRUE(t.sink.failures.empty());
  }
}

TEST(PointerPath, PrologueAndEpilogueRunForEveryButtonWithNoTool) {
  struct Case {
    short button;
    rt::Color pen;  // expected PenColor and ForeColor
    rt::Color shapeFill;
  };
  const rt::Color draw = 0x0000FF, fill = 0xC00000;
  for (const Case c : {Case{1, draw, 0x00FF00}, Case{2, fill, 0x00FFFF}, Case{4, 0, 0}}) {
    SCOPED_TRACE(c.button);
    TestWindow t;
    const rt::Bitmap before = t.Canvas();
    const auto refreshes = t.w.Image1.RefreshCount;
    t.Press(c.button, 100, 100);
    EXPECT_EQ(t.w.State.PenColor, c.pen);
    EXPECT_EQ(t.w.State.ShapeFillColor, c.shapeFill);
    EXPECT_EQ(t.w.shpArea.FillColor, c.pen);
    // Button 4 takes neither swatch: PenColor is 0 while ForeColor holds the window text colour,
    // so the two are not simply equal for every button.
    EXPECT_EQ(t.w.Picture1.ForeColor, c.button == 4 ? rt::kColorWindowText : c.pen);
    // AutoRedraw is on just from press to release; while it is on, drawing goes into the lasting
    // image and not only onto the screen.
    EXPECT_TRUE(t.w.Picture1.AutoRedraw());
    EXPECT_EQ(t.w.Image1.RefreshCount, refreshes + 1);
    t.Release(c.button, 100, 100);
    EXPECT_FALSE(t.w.Picture1.AutoRedraw());
    // The release makes the drawn image the canvas picture, so the two hold the same pixels
    // afterwards.
    EXPECT_EQ(t.w.Picture1.Picture()->region, t.w.Picture1.Image()->region);
    EXPECT_EQ(t.Canvas(), before) << "no tool draws nothing";
    EXPECT_EQ(t.w.Image1.RefreshCount, refreshes + 2);
    EXPECT_EQ(t.w.Image1.Picture->region, t.Canvas());
  }
}

TEST(PointerPath, RightPressAfterLeftSwitchesColoursBackAndForth) {
  TestWindow t;
  t.Press(1, 0, 0);
  t.Release(1, 0, 0);
  t.Press(2, 0, 0);
  EXPECT_EQ(t.w.State.PenColor, 0xC00000u);
  EXPECT_EQ(t.w.State.ShapeFillColor, 0x00FFFFu);
  t.Release(2, 0, 0);
  // Back to the left button, to show that the colours of the right press do not stick.
  t.Press(1, 0, 0);
  EXPECT_EQ(t.w.Picture1.ForeColor, 0x0000FFu);
  EXPECT_EQ(t.w.State.ShapeFillColor, 0x00FF00u);
}

TEST(PointerPath, DragGuardPassesOnlyExactlyOneOfLeftAndRight) {
  // The code is a mask of held buttons, 1 for left and 2 for right: 0 is a plain hover, 3 is both,
  // and 4 to 7 include a third button.
  for (short code : {0, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(code);
    TestWindow t;
    t.Tool(0);
    t.Press(1, TestWindow::Cell(5), TestWindow::Cell(5));
    const rt::Bitmap before = t.Canvas();
    const auto refreshes = t.w.Image1.RefreshCount;
    t.Move(code, TestWindow::Cell(30), TestWindow::Cell(30));
    EXPECT_EQ(t.Canvas(), before);
    EXPECT_EQ(t.w.Image1.RefreshCount, refreshes) << "no zoom view refresh";
    // Draw moves LastX with each drag it accepts, so the press position still standing proves that
    // no tool step ran.
    EXPECT_EQ(t.w.State.LastX, 5.0f);
  }
  for (short code : {1, 2}) {
    TestWindow t;
    t.Tool(0);
    // The press uses the same button as the drag, so the drag belongs to a stroke of that button.
    t.Press(code, TestWindow::Cell(5), TestWindow::Cell(5));
    const auto refreshes = t.w.Image1.RefreshCount;
    t.Move(code, TestWindow::Cell(30), TestWindow::Cell(30));
    EXPECT_EQ(t.w.State.LastX, 30.0f);
    EXPECT_EQ(t.w.Image1.RefreshCount, refreshes + 1);
  }
}

TEST(PointerPath, AFailingMappingEndsTheHandlerAndTheWindowGoesOn) {
  TestWindow t;
  t.Tool(0);
  // With zero twips per pixel the mapping has no valid divisor and throws. The metrics can be
  // swapped after the start because they are read from the platform at each event.
  t.platform.screen = Twips(0, 0);
  t.Press(1, 10, 10);
  t.platform.screen = Twips(15, 15);
  ASSERT_EQ(t.sink.failures.size(), 1u);
  EXPECT_FALSE(t.w.Picture1.AutoRedraw()) << "the canvas handler never ran";
  // The same press works once the metrics are restored, so the failure left nothing behind that
  // blocks later events.
  t.Press(1, 10, 10);
  EXPECT_TRUE(t.w.Picture1.AutoRedraw());
}

TEST(PointerPath, EachWindowReportsFailuresToItsOwnPlatform) {
  TestWindow sound;
  // Built second on purpose of the check: if windows shared the platform started last, the press
  // on the first window would meet these zero metrics and fail too.
  TestWindow broken(Twips(0, 0));  // every mapping fails
  sound.Tool(0);
  broken.Tool(0);
  broken.Press(1, 10, 10);
  sound.Press(1, 10, 10);
  EXPECT_EQ(broken.sink.failures.size(), 1u);
  EXPECT_TRUE(sound.sink.failures.empty());
  EXPECT_TRUE(sound.w.Picture1.AutoRedraw());
}

// What the front end renders after an event: the controls whose change
// counts moved on, and, where the window's count did not move, none.
TEST(ChangeCounts, OnlyControlsAnEventChangedCountAChange) {
  TestWindow t;
  // The first tick turns Text4 from empty to "10"; without it here, the tick expected to change
  // nothing would count a change.
  t.Tick();
  auto counts = [&] {
    std::vector<std::uint64_t> all;
    for (const rt::Control* c : t.w.Controls()) all.push_back(c->Changes());
    return all;
  };
  const std::vector<rt::Control*> controls = t.w.Controls();
  // Names come out in the order of Controls(), which the expected lists below must follow.
  auto changed = [&](const std::vector<std::uint64_t>& before) {
    std::vector<std::string> names;
    const std::vector<std::uint64_t> after = counts();
    for (std::size_t i = 0; i < controls.size(); ++i)
      if (after[i] != before[i]) names.push_back(controls[i]->Name);
    return names;
  };

  // A tick that writes the tool code shown already changes nothing.
  std::uint64_t all = t.w.AllChanges();
  std::vector<std::uint64_t> before = counts();
  t.Tick();
  EXPECT_EQ(t.w.AllChanges(), all);
  EXPECT_TRUE(changed(before).empty());

  // Choosing Rect: the marker shows, and the next tick the tool code.
  before = counts();
  t.Tool(1);
  // Image1 counts because its pointer becomes the crosshair, shpArea because it becomes visible.
  EXPECT_EQ(changed(before), (std::vector<std::string>{"Image1", "shpArea"}));
  before = counts();
  t.Tick();
  EXPECT_EQ(changed(before), std::vector<std::string>{"Text4"});

  // A move over the view: the marker and both readouts; a move to the
  // same cell's other pixel, only what the pointer's pixel moved.
  before = counts();
  // No button is held, so the canvas and the zoom view stay out of the list.
  t.Move(0, 100, 60);
  EXPECT_EQ(changed(before), (std::vector<std::string>{"shpArea", "Text1", "Text2"}));
  all = t.w.AllChanges();
  // An identical position writes equal values, and those do not count.
  t.Move(0, 100, 60);
  EXPECT_EQ(t.w.AllChanges(), all);

  // A Draw click: the canvas and the zoom view too.
  t.Tool(0);
  // Taken after the tool click, so that its own changes are not laid to the stroke.
  before = counts();
  t.Press(rt::kButtonLeft, TestWindow::Cell(20), TestWindow::Cell(20));
  t.Release(rt::kButtonLeft, TestWindow::Cell(20), TestWindow::Cell(20));
  const std::vector<std::string> drawn = changed(before);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Picture1"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Image1"), drawn.end());
  // Label1 supplies the pen colour but is only read.
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "Label1"), drawn.end());
}

TEST(ChangeCounts, ASettingCountsOnlyANewValueAndTheWindowCountsEveryControl) {
  TestWindow t;
  const std::uint64_t own = t.w.Label3.Changes(), all = t.w.AllChanges();
  // Assigning a property its own value goes through the setter but must not count.
  t.w.Label3.Caption = t.w.Label3.Caption;
  t.w.Label3.Left = t.w.Label3.Left;
  EXPECT_EQ(t.w.Label3.Changes(), own);
  t.w.Label3.Caption = "anders";
  t.w.Label3.Left = 7;
  // One count for each property that got a new value, here Caption and Left.
  EXPECT_EQ(t.w.Label3.Changes(), own + 2);
  EXPECT_EQ(t.w.AllChanges(), all + 2);
  t.w.Caption = "Titel";  // the window itself
  // The window's total holds its own changes besides those of its controls: two from Label3 and
  // one from the title.
  EXPECT_EQ(t.w.AllChanges(), all + 3);
}
