// A long seeded random sequence of tool clicks, presses, moves, releases and
// timer ticks through the headless window, with what must always hold
// checked after every event. The seed is fixed and printed; another one can
// be tried with QUILLET_PROPERTY_SEED=<number>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/shapes.h"
#include "tools/tools_support.h"
#include "zoom/zoom_view.h"

namespace tools_test {
namespace {

constexpr std::uint64_t kDefaultSeed = 0x51C0FFEE2024ull;

std::uint64_t Seed() {
  if (const char* s = std::getenv("QUILLET_PROPERTY_SEED")) return std::strtoull(s, nullptr, 0);
  return kDefaultSeed;
}

// The generator's draws, independent of the standard library's
// distributions so that a seed means the same sequence everywhere.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }
  template <typename T, std::size_t N>
  T Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  std::mt19937_64 rng_;
};

// A view coordinate: mostly inside the view, some outside, and often one
// of the places where the mapping gives a whole pixel (the middle of a
// cell, canvas 0 among them) or a half (a cell's first pixel).
int Coordinate(Draw& d, int size) {
  switch (d.Below(6)) {
    case 0:
      return 8 * d.Range(-3, size / 8 + 3) + 4;
    case 1:
      return 8 * d.Range(-3, size / 8 + 3);
    case 2:
      return d.Below(4) == 0 ? 4 : d.Range(-2, 12);
    case 3:
      return d.Range(-300, size + 300);
    default:
      return d.Range(0, size - 1);
  }
}

// A band counts as shown unless its end has X or Y exactly 0.
bool BandShown(const editor::EditorState& s) {
  return s.UnDoX != 0 && s.UnDoY != 0;
}

// The ends of the bands of this stroke still on the canvas, oldest first:
// each drag removes the previous band only when it counted as shown.
using BandEnds = std::vector<std::pair<float, float>>;

// The canvas with the given bands of the stroke inverted on `base`, from
// the shapes' geometry rather than the runtime's drawing: the ends are
// rounded to whole pixels; a Rect band is the box between them widened by
// the 5-pixel pen centred on its path, a Circle band the pixels whose
// centres lie less than 2.5 from the circle; a filled band takes its
// interior with it. A pixel under two bands is inverted back.
rt::Bitmap WithBands(const rt::Bitmap& base, const editor::EditorState& s, const BandEnds& ends) {
  rt::Bitmap out = base;
  const bool filled = s.OutlineOnly != 1;
  const double sx = std::nearbyint(s.LastX), sy = std::nearbyint(s.LastY);
  for (const auto& [ex, ey] : ends) {
    const double px = std::nearbyint(ex), py = std::nearbyint(ey);
    const double l = std::min(sx, px), r = std::max(sx, px);
    const double t = std::min(sy, py), b = std::max(sy, py);
    const double radius = editor::Radius(s.LastX, s.LastY, ex, ey);
    const double outer = radius + 2.5, inner = radius - 2.5;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        bool covered, interior;
        if (s.StrokeTool == 1) {
          covered = x >= l - 2 && x <= r + 2 && y >= t - 2 && y <= b + 2;
          interior = x >= l + 3 && x <= r - 3 && y >= t + 3 && y <= b - 3;
        } else {
          const double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
          covered = d2 < outer * outer;
          interior = inner > 0 && d2 < inner * inner;
        }
        if (covered && (filled || !interior)) out.at(x, y) ^= 0x00FFFFFFu;
      }
  }
  return out;
}

void RunSequence(std::uint64_t seed, float tpp, int events) {
  Draw d(seed);
  auto t = Window(-1, true, Twips(tpp, tpp));
  auto& w = t->w;
  std::deque<std::string> recent;  // the last events, shown on a failure
  rt::Bitmap strokeBase = t->Canvas();
  BandEnds bands;

  for (int i = 0; i < events; ++i) {
    std::ostringstream what;
    const int kind = d.Below(100);
    const int vx = Coordinate(d, 568), vy = Coordinate(d, 488);
    const short shift = static_cast<short>(d.Below(3) == 0 ? d.Range(1, 7) : 0);
    const auto refreshes = w.Image1.RefreshCount;
    const rt::PicturePtr shownBefore = w.Image1.Picture;
    const bool bandShownBefore = BandShown(w.State);
    enum { kClick, kPress, kMove, kRelease, kTick } ev;
    short button = 0;
    if (kind < 6) {
      ev = kClick;
      button = static_cast<short>(d.Below(6));
      what << "Tool(" << button << ")";
      t->Tool(button);
    } else if (kind < 9) {
      ev = kTick;
      what << "Tick()";
      t->Tick();
    } else if (kind < 22) {
      ev = kPress;
      const short buttons[] = {1, 1, 2, 2, 4};
      button = d.Pick(buttons);
      what << "Press(" << button << ", " << vx << ", " << vy << ", " << shift << ")";
      t->Press(button, vx, vy, shift);
    } else if (kind < 35) {
      ev = kRelease;
      const short buttons[] = {1, 1, 2, 2, 4};
      button = d.Pick(buttons);
      what << "Release(" << button << ", " << vx << ", " << vy << ", " << shift << ")";
      t->Release(button, vx, vy, shift);
    } else {
      ev = kMove;
      const short masks[] = {0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7};
      button = d.Pick(masks);
      what << "Move(" << button << ", " << vx << ", " << vy << ", " << shift << ")";
      t->Move(button, vx, vy, shift);
    }
    recent.push_back(what.str());
    if (recent.size() > 12) recent.pop_front();

    std::ostringstream trace;
    trace << "seed " << seed << " (QUILLET_PROPERTY_SEED=" << seed << "), " << tpp
          << " twips per pixel, event " << i << ": " << what.str() << "\nlast events:";
    for (const std::string& e : recent) trace << "\n  " << e;
    SCOPED_TRACE(trace.str());

    ASSERT_TRUE(t->sink.failures.empty()) << t->sink.failures.front();
    const auto& s = w.State;
    const rt::Bitmap& canvas = t->Canvas();
    if (ev == kRelease) {
      ASSERT_FALSE(w.Picture1.AutoRedraw());
      ASSERT_EQ(s.UnDoX, 0.0f);
      ASSERT_EQ(s.UnDoY, 0.0f);
      ASSERT_EQ(w.Picture1.Picture()->region, canvas);
      ASSERT_EQ(w.Picture1.DrawMode, 13) << "no invert mode outlives a stroke";
    }
    const bool forwarded = ev == kMove && (button == 1 || button == 2);
    if (ev == kPress || ev == kRelease || forwarded) {
      ASSERT_EQ(w.Image1.RefreshCount, refreshes + 1);
      ASSERT_EQ(w.Image1.Picture->region, canvas) << "the zoom view shows the canvas image";
    } else {
      ASSERT_EQ(w.Image1.RefreshCount, refreshes);
      ASSERT_EQ(w.Image1.Picture, shownBefore) << "the zoom view keeps its picture";
    }
    if (ev == kPress) {
      ASSERT_TRUE(w.Picture1.AutoRedraw());
      ASSERT_FALSE(BandShown(s)) << "a press leaves no band shown";
      strokeBase = canvas;
      bands.clear();
    }
    // During a Rect or Circle stroke the canvas is what it was after the
    // last press with the bands still on it inverted: the last one, and any
    // earlier one that ended at X or Y exactly 0 and so was not removed.
    if (forwarded && w.Picture1.AutoRedraw() && (s.StrokeTool == 1 || s.StrokeTool == 2)) {
      if (bandShownBefore && !bands.empty()) bands.pop_back();
      bands.emplace_back(s.UnDoX, s.UnDoY);
      ASSERT_EQ(canvas, WithBands(strokeBase, s, bands)) << "the canvas holds exactly its bands";
    }
    if (ev == kMove) {
      // The marker covers the cell of the pointer's view pixel, the cells
      // counted from the view's corner toward zero (a pixel left of the
      // view lies in cell -1 only from -8 on), and the readout names it.
      const auto cell = [](int v) { return static_cast<int>(std::trunc(v / 8.0)); };
      ASSERT_EQ(w.shpArea.Left, 8 * cell(vx));
      ASSERT_EQ(w.shpArea.Top, 8 * cell(vy));
      ASSERT_EQ(w.shpArea.Width, 9);
      ASSERT_EQ(w.shpArea.Height, 9);
      ASSERT_EQ(w.Text1.Text, std::to_string(cell(vx)));
      ASSERT_EQ(w.Text2.Text, std::to_string(cell(vy)));
      // The mapping puts the middle of canvas pixel k at view pixel 8k + 4:
      // canvas X + 0.5 = view pixel / 8, exactly at these sizes.
      ASSERT_EQ(zoom::CanvasMapping(static_cast<float>(vx) * tpp, tpp), vx / 8.0f - 0.5f);
      ASSERT_EQ(zoom::CanvasMapping(static_cast<float>(vy) * tpp, tpp), vy / 8.0f - 0.5f);
    }
    if (ev == kClick) {
      ASSERT_EQ(s.ToolCode, button);
      ASSERT_EQ(w.shpArea.Visible, button != 3 && button != 5);
    }
    if (ev == kTick) {
      ASSERT_EQ(w.Text4.Text, std::to_string(s.ToolCode));
    }
  }
}

TEST(Property, RandomEventSequencesKeepTheInvariants) {
  const std::uint64_t seed = Seed();
  std::cout << "[ property ] seed " << seed << " (set QUILLET_PROPERTY_SEED to try another)"
            << std::endl;
  RunSequence(seed, 15.0f, 40000);
  RunSequence(seed + 1, 12.0f, 10000);
}

}  // namespace
}  // namespace tools_test
