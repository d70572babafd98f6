// Undo and redo of the canvas: sequences of user actions against the canvas
// each one leaves, the bound of the history, and what undo leaves alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/history.h"
#include "pictures/window_fixture.h"

namespace {

using testing_support::PicturesWindow;
using testing_support::TestWindow;

constexpr short kLeft = editor::kButtonLeft, kRight = editor::kButtonRight,
                kMiddle = editor::kButtonMiddle;

// View pixel of the middle of canvas pixel k.
int C(int k) {
  return TestWindow::Cell(k);
}

class UndoRedo : public PicturesWindow {
 protected:
  // Performs one action of a sequence; the k-th action of a kind (k from 0)
  // works at its own place or with its own file, so that actions of one
  // kind do not repeat each other's pixels.
  void Act(const std::string& action) {
    const int k = count_[action]++;
    TestWindow& t = tw();
    if (action == "draw") {
      t.Tool(editor::kToolDraw);
      t.Press(kLeft, C(5), C(5 + 4 * k));
      t.Move(kLeft, C(20), C(7 + 4 * k));
      t.Release(kLeft, C(20), C(7 + 4 * k));
    } else if (action == "rect") {
      t.Tool(editor::kToolRect);
      t.Press(kLeft, C(10), C(20 + 3 * k));
      t.Move(kLeft, C(35), C(40 + 3 * k));  // a larger band first
      t.Move(kLeft, C(25), C(30 + 3 * k));
      t.Release(kLeft, C(25), C(30 + 3 * k));
    } else if (action == "circle") {
      t.Tool(editor::kToolCircle);
      t.Press(kRight, C(45), C(35), editor::kShiftMask);  // filled yellow
      t.Move(kRight, C(52 + k), C(35));
      t.Release(kRight, C(52 + k), C(35));
    } else if (action == "fill") {
      t.Tool(editor::kToolFill);
      t.Press(kLeft, C(2), C(2));
      t.Release(kLeft, C(2), C(2));
    } else if (action == "spray") {
      t.Tool(editor::kToolSpray);
      t.Press(kRight, C(55), C(45));
      t.Move(kRight, C(58), C(48));
      t.Release(kRight, C(58), C(48));
    } else if (action == "probe") {
      // The right button: the Fill swatch takes the colour, no pixel changes.
      t.Tool(editor::kToolProbe);
      t.Press(kRight, C(3), C(3));
      t.Release(kRight, C(3), C(3));
    } else if (action == "idle") {
      // A stroke with no tool chosen.
      w().State.ToolCode = editor::kToolNone;
      t.Press(kLeft, C(30), C(30));
      t.Move(kLeft, C(40), C(40));
      t.Release(kLeft, C(40), C(40));
    } else if (action == "middle") {
      t.Tool(editor::kToolDraw);
      t.Press(kMiddle, C(30), C(10));
      t.Move(kMiddle, C(40), C(12));
      t.Release(kMiddle, C(40), C(12));
    } else if (action == "down") {
      // The start of a Draw stroke that "up" ends.
      t.Tool(editor::kToolDraw);
      t.Press(kLeft, C(60), C(50));
      t.Move(kLeft, C(62), C(52));
    } else if (action == "up") {
      t.Release(kLeft, C(66), C(55));
    } else if (action == "load") {
      last_ = files.Bitmap("start/open" + std::to_string(k) + ".bmp", rt::RGB(40 * k, 200, 90));
      dialogs.ChooseFile(last_);
      Open();
    } else if (action == "same") {
      dialogs.ChooseFile(last_);
      Open();
    } else if (action == "bad") {
      dialogs.ChooseFile(files.Junk("start/broken.bmp"));
      Open();
      EXPECT_EQ(Failures().size(), 1u);
      Failures().clear();
    } else if (action == "list") {
      SelectEntry("list" + std::to_string(k) + ".bmp");
    } else if (action == "undo") {
      w().Undo();
    } else if (action == "redo") {
      w().Redo();
    } else {
      FAIL() << "no action " << action;
    }
  }

  std::map<std::string, int> count_;
  std::string last_;
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Each action of a sequence and the canvas it leaves, named by a label: "0"
// is the canvas at start; a label's first appearance is a canvas that
// differs from every one before it, and each later appearance must be that
// canvas again, pixel for pixel.
TEST_F(UndoRedo, EachSequenceLeavesTheExpectedCanvasAfterEveryAction) {
  struct Case {
    const char* actions;
    const char* canvases;
  };
  const Case cases[] = {
      {"draw undo redo", "A 0 A"},
      {"draw rect circle undo undo undo", "A B C B A 0"},
      {"draw rect undo undo redo redo redo", "A B A 0 A B B"},
      {"undo redo", "0 0"},
      {"undo draw undo undo", "0 A 0 0"},
      // A new change after undoing drops what could be redone.
      {"draw undo rect redo undo redo", "A 0 B B 0 B"},
      {"draw rect undo undo fill redo undo", "A B A 0 C C 0"},
      // Actions that leave every pixel as it was are no step.
      {"fill fill undo", "A A 0"},
      {"draw probe idle middle undo", "A A A A 0"},
      {"circle rect fill spray undo undo undo undo redo redo redo redo", "A B C D C B A 0 A B C D"},
      // Loads, by the dialog and by the list, are steps; a failed load, or
      // a load that gives the same pixels again, is none.
      {"load draw undo undo redo", "A B A 0 A"},
      {"load same undo", "A A 0"},
      {"draw load bad undo undo", "A B B A 0"},
      {"list draw load undo undo undo redo", "A B C B A 0 A"},
      // Undo does nothing while a stroke is in progress; a load during the
      // stroke is part of its step.
      {"down undo up undo redo", "A A B 0 B"},
      {"draw down undo up undo redo", "A B B C A C"},
      {"draw down list up undo redo", "A B C D A D"},
  };
  for (int i = 0; i < 2; ++i)
    files.Bitmap("start/list" + std::to_string(i) + ".bmp", rt::RGB(10, 60 * i, 250));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    win.reset();
    count_.clear();
    const std::vector<std::string> actions = Words(c.actions), labels = Words(c.canvases);
    ASSERT_EQ(actions.size(), labels.size());
    std::map<std::string, rt::Bitmap> seen{{"0", tw().Canvas()}};
    for (std::size_t i = 0; i < actions.size(); ++i) {
      SCOPED_TRACE("after " + std::to_string(i + 1) + ": " + actions[i]);
      Act(actions[i]);
      const rt::Bitmap now = tw().Canvas();
      EXPECT_EQ(w().Image1.Picture->region, now) << "the zoom view shows the canvas";
      const auto known = seen.find(labels[i]);
      if (known != seen.end()) {
        EXPECT_EQ(now, known->second) << "expected canvas " << labels[i];
      } else {
        for (const auto& [label, canvas] : seen)
          EXPECT_NE(now, canvas) << "a new canvas, not " << label;
        seen.emplace(labels[i], now);
      }
    }
    EXPECT_TRUE(Failures().empty());
  }
}

// Undo and redo change the canvas image and show it, and nothing else: not
// the canvas's drawing attributes, the window's variables, the tool, the
// swatches, the list, the path box or the current directory.
TEST_F(UndoRedo, TakesBackOnlyTheCanvasImageAndRefreshesCanvasAndZoomView) {
  files.Bitmap("start/list0.bmp", rt::RGB(10, 0, 250));
  Act("load");
  Act("rect");
  dialogs.ChooseColor(rt::RGB(1, 2, 3));
  w().Label2.Click();
  Act("circle");
  SelectEntry("list0.bmp");
  Act("rect");
  tw().Tool(editor::kToolFill);
  const rt::Bitmap before = tw().Canvas();

  struct Everything {
    editor::EditorState s;
    rt::Color fore, fillColor, draw, fill;
    short width, mode, style;
    std::string listPath, pathBox;
    int listIndex;
    std::filesystem::path cwd;
    float viewWidth, viewHeight;

    bool operator==(const Everything&) const = default;
  };
  auto everything = [&] {
    const auto& c = w().Picture1;
    return Everything{w().State,
                      c.ForeColor,
                      c.FillColor,
                      w().Label1.BackColor,
                      w().Label2.BackColor,
                      c.DrawWidth,
                      c.DrawMode,
                      c.FillStyle,
                      w().File1.Path(),
                      w().Text3.Text,
                      w().File1.ListIndex(),
                      std::filesystem::current_path(),
                      w().Image1.Width,
                      w().Image1.Height};
  };
  const Everything kept = everything();

  for (int i = 0; i < 5; ++i) {
    const auto refreshes = w().Image1.RefreshCount;
    w().Undo();
    EXPECT_TRUE(everything() == kept) << "undo " << i + 1;
    EXPECT_EQ(w().Image1.RefreshCount, refreshes + 1);
    EXPECT_EQ(w().Picture1.ScreenImage(), tw().Canvas()) << "the canvas is refreshed";
  }
  EXPECT_EQ(tw().Canvas(), rt::Bitmap(71, 61, tw().Resolve(rt::kColorWindowBackground)));
  for (int i = 0; i < 5; ++i) w().Redo();
  EXPECT_TRUE(everything() == kept);
  EXPECT_EQ(tw().Canvas(), before);
  EXPECT_EQ(w().Picture1.ScreenImage(), before);
}

// Escape while a button is held (CancelStroke): the canvas goes back to the
// image of the press, whatever the tool drew or a load put there since; no
// step is made and the step to redo stays; later moves and the release draw
// nothing; and the tools' state and the canvas's drawing attributes are
// those that a release at the same place leaves.
TEST_F(UndoRedo, CancelledStrokesLeaveTheCanvasOfThePressAndTheStateOfARelease) {
  struct Case {
    const char* name;
    short tool, button, shift;
    bool load;  // a picture opened from the list during the stroke
  };
  const Case cases[] = {
      {"draw", editor::kToolDraw, kLeft, 0, false},
      {"rect outlined", editor::kToolRect, kLeft, 0, false},
      {"rect filled", editor::kToolRect, kRight, editor::kShiftMask, false},
      {"circle outlined", editor::kToolCircle, kRight, 0, false},
      {"circle filled", editor::kToolCircle, kLeft, editor::kCtrlMask, false},
      {"spray", editor::kToolSpray, kRight, 0, false},
      {"fill", editor::kToolFill, kLeft, 0, false},
      {"rect with a load", editor::kToolRect, kLeft, 0, true},
  };
  files.Bitmap("start/list0.bmp", rt::RGB(10, 60, 250));

  struct Kept {
    editor::EditorState s;
    rt::Color fore, fillColor;
    short width, mode, style;
    bool autoRedraw;
    bool operator==(const Kept&) const = default;
  };
  auto kept = [&] {
    const auto& c = w().Picture1;
    return Kept{w().State,  c.ForeColor, c.FillColor,   c.DrawWidth,
                c.DrawMode, c.FillStyle, c.AutoRedraw()};
  };
  // A drawn stroke, another taken back, and then the case's stroke, ended
  // by Escape or by a release at its last place; what that leaves.
  auto stroke = [&](const Case& c, bool cancel) {
    win.reset();
    count_.clear();
    Act("draw");
    const rt::Bitmap drawn = tw().Canvas();
    Act("rect");
    const rt::Bitmap redone = tw().Canvas();
    Act("undo");
    EXPECT_FALSE(w().CancelStroke()) << "no stroke in progress";
    tw().Tool(c.tool);
    tw().Press(c.button, C(30), C(30), c.shift);
    tw().Move(c.button, C(40), C(36));
    if (c.load) SelectEntry("list0.bmp");
    tw().Move(c.button, C(44), C(20));
    if (!cancel) {
      tw().Release(c.button, C(44), C(20));
      return kept();
    }
    EXPECT_NE(tw().Canvas(), drawn) << "the stroke drew";
    EXPECT_TRUE(w().CancelStroke());
    const Kept after = kept();
    EXPECT_EQ(tw().Canvas(), drawn);
    EXPECT_EQ(w().Picture1.ScreenImage(), drawn) << "the canvas shows it";
    EXPECT_EQ(w().Image1.Picture->region, drawn) << "and the zoom view";
    EXPECT_FALSE(w().CancelStroke());
    tw().Move(c.button, C(50), C(50));
    tw().Release(c.button, C(50), C(50));
    EXPECT_EQ(tw().Canvas(), drawn) << "nothing drawn after it";
    EXPECT_TRUE(kept() == after);
    EXPECT_EQ(w().History().UndoSteps(), 1u);
    EXPECT_EQ(w().History().RedoSteps(), 1u);
    w().Redo();
    EXPECT_EQ(tw().Canvas(), redone);
    w().Undo();
    w().Undo();
    EXPECT_EQ(tw().Canvas(), rt::Bitmap(71, 61, tw().Resolve(rt::kColorWindowBackground)));
    EXPECT_TRUE(Failures().empty());
    return after;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Kept cancelled = stroke(c, true);
    const Kept released = stroke(c, false);
    EXPECT_TRUE(cancelled == released);
    EXPECT_FALSE(cancelled.autoRedraw);
    EXPECT_EQ(cancelled.s.UnDoX, 0.0f);
    EXPECT_EQ(cancelled.mode, rt::kDrawModeCopyPen);
  }
}

// The history keeps the newest kHistorySteps steps; each keeps only the
// rectangle it changed, so a canvas-sized step is the most one step holds.
TEST_F(UndoRedo, KeepsTheNewestStepsEachAtMostOneCanvasOfPixels) {
  const std::size_t n = editor::kHistorySteps;
  ASSERT_GE(n, 500u);
  editor::History& h = w().History();
  tw().Tool(editor::kToolDraw);
  std::vector<rt::Bitmap> after;  // the canvas after each click
  for (std::size_t i = 0; i < n + 100; ++i) {
    const int x = static_cast<int>(i % 71), y = static_cast<int>(i / 71);
    tw().Press(kLeft, C(x), C(y));
    tw().Release(kLeft, C(x), C(y));
    if (i + 1 >= 100) after.push_back(tw().Canvas());
  }
  EXPECT_EQ(h.UndoSteps(), n);
  EXPECT_EQ(h.PixelBytes(), n * sizeof(rt::Color));  // one pixel each

  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(h.Undo()) << i;
  EXPECT_FALSE(h.Undo());
  EXPECT_EQ(tw().Canvas(), after.front()) << "back to the canvas after the 100th click";
  EXPECT_EQ(h.RedoSteps(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(h.Redo());
  EXPECT_EQ(tw().Canvas(), after.back());

  // Whole-canvas fills, the two buttons taking turns.
  tw().Tool(editor::kToolFill);
  for (std::size_t i = 0; i < n + 10; ++i) {
    const short button = i % 2 ? kRight : kLeft;
    tw().Press(button, C(35), C(30));
    tw().Release(button, C(35), C(30));
  }
  EXPECT_EQ(h.UndoSteps(), n);
  EXPECT_EQ(h.PixelBytes(), n * 71 * 61 * sizeof(rt::Color));
}

// Random strokes of every tool and button, with random undos and redos,
// against a model that keeps whole canvases: the history of the canvases
// that the changes left and the place of the current one in it.
TEST_F(UndoRedo, RandomStrokesUndosAndRedosFollowAModelOfWholeCanvases) {
  for (const std::uint64_t seed : {1ull, 2ull, 3ull}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    win.reset();
    std::mt19937_64 rng(seed);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // Mostly inside the view, sometimes beyond its edges.
    auto at = [&](int cells) { return below(8 * cells + 80) - 40; };
    std::vector<rt::Bitmap> model{tw().Canvas()};
    std::size_t current = 0;
    for (int step = 0; step < 300; ++step) {
      const int kind = below(10);
      if (kind < 2) {
        w().Undo();
        if (current > 0) --current;
      } else if (kind < 4) {
        w().Redo();
        if (current + 1 < model.size()) ++current;
      } else {
        tw().Tool(static_cast<short>(below(5)));  // Draw to Spray
        const short button = below(4) == 0 ? kRight : kLeft;
        tw().Press(button, at(71), at(61), below(3) == 0 ? editor::kShiftMask : 0);
        for (int moves = below(4); moves > 0; --moves) tw().Move(button, at(71), at(61));
        tw().Release(button, at(71), at(61));
        if (tw().Canvas() != model[current]) {
          model.resize(current + 1);
          model.push_back(tw().Canvas());
          ++current;
        }
      }
      ASSERT_EQ(tw().Canvas(), model[current]) << "after step " << step;
      ASSERT_EQ(w().History().UndoSteps(), current);
      ASSERT_EQ(w().History().RedoSteps(), model.size() - 1 - current);
    }
  }
}

}  // namespace
