// The metafile player's dispatch, its device-context stack and painting of
// masks; and the decoder that finds the frame and plays the records into it.
#include "runtime/loader/wmf_player.h"

#include <algorithm>

#include "runtime/loader/wmf_frame.h"

namespace rt::loader {

namespace wmf {

namespace {

// Bounds the memory taken by a metafile that saves without restoring; saves beyond this depth are
// ignored.
constexpr std::size_t kMaxSaveDepth = 256;

}  // namespace

Player::Player(Source& source, Target& target, int objects, Resolution resolution)
    : src_(source), tg_(target), res_(resolution), objects_(static_cast<std::size_t>(objects)) {}

// The groups are tried in turn and the first to return true ends the search, so a group must claim
// its own records even when it ignores their values.
void Player::Play(std::uint16_t fn, const Params& p, std::uint64_t paramsAt,
                  std::uint64_t paramsSize) {
  // Escapes, regions and the rest that no group takes draw nothing.
  PlayState(fn, p) || PlayMapping(fn, p) || PlayObjects(fn, p, paramsAt, paramsSize) ||
      PlayDrawing(fn, p) || PlayBitmaps(fn, p, paramsAt, paramsSize) || PlayText(fn, p);
}

bool Player::PlayState(std::uint16_t fn, const Params& p) {
  switch (fn) {
    case kSaveDC:
      Save();
      return true;
    case kRestoreDC:
      Restore(p.S(0));
      return true;
    case kSetBkColor:
      // The colour is looked up now, so selecting another palette later does not alter it.
      dc.bkColor = Resolve(p.U32(0));
      return true;
    case kSetBkMode:
      dc.bkMode = p.U(0);
      return true;
    case kSetRop2:
      // An operation out of range becomes the nearest valid one.
      dc.rop2 = std::clamp<int>(p.U(0), rop2::kBlack, rop2::kWhite);
      return true;
    case kSetPolyFillMode:
      dc.polyFill = p.U(0);
      return true;
    default:
      return false;
  }
}

void Player::Save() {
  if (saved_.size() < kMaxSaveDepth) saved_.push_back(dc);
}

void Player::Restore(int n) {
  // n < 0: that many levels back; n > 0: to that saved level.
  std::size_t target;
  if (n < 0) {
    // With three levels saved, -1 gives target 2, the newest, and -3 gives target 0, the same
    // level as n = 1. Going back further than the stack reaches changes nothing.
    const std::size_t back = static_cast<std::size_t>(-static_cast<long>(n));
    if (back > saved_.size()) return;
    target = saved_.size() - back;
  } else {
    if (n == 0 || static_cast<std::size_t>(n) > saved_.size()) return;
    target = static_cast<std::size_t>(n) - 1;
  }
  // The copy must come before the resize, which destroys the saved entry. The restored level goes
  // along with those above it, so it cannot be restored twice.
  dc = saved_[target];
  saved_.resize(target);
}

// Each use has one mask, allocated when first needed. Asking for the same use again clears the
// mask handed out before, so masks needed together must have different uses.
Mask& Player::Fresh(MaskUse which) {
  Mask& k = pool_[static_cast<std::size_t>(which)];
  if (k.m.empty()) k = tg_.NewMask();
  k.Clear();
  return k;
}

void Player::PaintBrush(const Mask& m) {
  if (BrushNull() || m.Empty()) return;
  // The mask's bounds are inclusive, hence the + 1: columns 2 to 5 are four. The cost is the whole
  // box, whether or not its pixels are set.
  tg_.Spend(static_cast<std::uint64_t>(m.x1 - m.x0 + 1) * (m.y1 - m.y0 + 1));
  for (int y = m.y0; y <= m.y1; ++y)
    for (int x = m.x0; x <= m.x1; ++x) {
      if (!m.At(x, y) || !Visible(x, y)) continue;
      Color c;
      // Where the brush gives no colour, in the gaps of a transparent hatch, the target is left as
      // it was.
      if (BrushAt(x, y, c)) Apply(x, y, c);
    }
}

void Player::PaintColor(const Mask& m, Color c) {
  if (m.Empty()) return;
  tg_.Spend(static_cast<std::uint64_t>(m.x1 - m.x0 + 1) * (m.y1 - m.y0 + 1));
  for (int y = m.y0; y <= m.y1; ++y)
    for (int x = m.x0; x <= m.x1; ++x)
      if (m.At(x, y) && Visible(x, y)) Apply(x, y, c);
}

// The order is fixed by what each step needs: the frame gives the size to describe, describing
// yields the sink, and the target and player are built on that.
void Decode(Source& source, PictureOut& out, PlayStats* stats) {
  const LoadRegion& region = out.region();
  const Header head = ReadHeader(source);
  // There are 1440 twips to an inch, so 15 twips a pixel gives 96 pixels an inch. The floor of 1
  // rules out a division by zero and caps the resolution at 1440.
  const Resolution res{1440.0 / std::max(1.0f, region.twipsPerPixelX),
                       1440.0 / std::max(1.0f, region.twipsPerPixelY)};
  const Frame frame = FindFrame(source, head, res);

  // Without a mapped frame the defaults stand: text mode, one logical unit to a pixel.
  Dc start;
  if (frame.mapped) {
    start.mapMode = map_mode::kAnisotropic;
    start.winOrgX = frame.winOrgX;
    start.winOrgY = frame.winOrgY;
    start.winExtX = frame.winExtX;
    start.winExtY = frame.winExtY;
    start.vpExtX = frame.vpExtX;
    start.vpExtY = frame.vpExtY;
  }
  RegionSink& sink = out.Describe({frame.width, frame.height});
  Target target(sink);
  Player player(source, target, head.objects, res);
  player.dc = start;
  std::uint64_t played = 0;
  WalkRecords(
      source, head.recordsAt,
      [&](std::uint16_t fn, const Params& p, std::uint64_t at, std::uint64_t size) {
        // Each record costs at least a little, its parameters more.
        target.Spend(64 + p.size * static_cast<std::uint64_t>(target.h()) / 4);
        // Returning false ends the walk; what is drawn so far stays, and this record is not
        // counted as played.
        if (target.Spent()) return false;  // the rest is not played
        player.Play(fn, p, at, size);
        ++played;
        return true;
      },
      [](std::uint16_t) { return true; });
  if (stats) {
    // Counts the records handed to the player, including those that no group took.
    stats->recordsPlayed = played;
    stats->operations = target.Operations();
  }
}

PicturePtr Decode(Source& source, LoadRegion region, PlayStats* stats) {
  PictureOut out(region);
  Decode(source, out, stats);
  return out.Finish();
}

}  // namespace wmf

void DecodeWmf(Source& source, PictureOut& out) {
  wmf::Decode(source, out, nullptr);
}

}  // namespace rt::loader
