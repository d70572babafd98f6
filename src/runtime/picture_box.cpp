/*
 * Implements drawing on a picture box over two bitmaps: persistent_ takes the drawing while
 * autoRedraw_ is on, screen_ takes it otherwise. A drawing call gets its target from Surface,
 * rasterises into it and then calls SurfaceChanged, which drops the cached image in the first mode
 * and raises the screen version in the second. While autoRedraw_ is on, drawing reaches the screen
 * only through Refresh.
 */
#include "runtime/picture_box.h"

#include <cmath>
#include <utility>

#include "runtime/errors.h"
#include "runtime/raster.h"

namespace rt {

double NearestPixel(double v) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return std::nearbyint(v);
}

namespace {

std::int64_t Px(float v) {
  return raster::Whole(NearestPixel(v));
}

}  // namespace

PictureBox::PictureBox(std::string name, const rt::Platform& platform)
    : Control(std::move(name)), platform_(platform) {
  dc_.box = this;
}

void PictureBox::Fit(Bitmap& bm) const {
  const int w = PixelWidth(), h = PixelHeight();
  // A change of size discards the old drawing and starts a plain canvas, without the picture.
  if (bm.width != w || bm.height != h) bm = Bitmap(w, h, Resolve(BackColor));
}

bool PictureBox::OwnImageFits() const {
  // The flag is set only for a non-null picture, so testing it first guards the dereference.
  return pictureIsOwnImage_ && picture_->region.width == PixelWidth() &&
         picture_->region.height == PixelHeight();
}

Bitmap PictureBox::Composed() const {
  if (OwnImageFits()) return picture_->region;
  Bitmap bm(PixelWidth(), PixelHeight(), Resolve(BackColor));
  if (picture_) {
    const Bitmap& src = picture_->region;
    const int w = std::min(bm.width, src.width), h = std::min(bm.height, src.height);
    // Row by row, so that the common case, an opaque picture, is a plain copy.
    for (int y = 0; y < h && w > 0; ++y) {
      const Color* from = src.pixels.data() + src.index(0, y);
      Color* to = bm.pixels.data() + bm.index(0, y);
      if (picture_->alpha.empty()) {
        // The mask clears the top byte and leaves a plain 24-bit colour.
        for (int x = 0; x < w; ++x) to[x] = from[x] & 0x00FFFFFFu;
      } else {
        const std::uint8_t* alpha = picture_->alpha.data() + src.index(0, y);
        for (int x = 0; x < w; ++x) to[x] = BlendOver(from[x], alpha[x], to[x]);
      }
    }
  }
  return bm;
}

void PictureBox::ShowOnScreen(Bitmap bm) {
  screen_ = std::move(bm);
  ++screenVersion_;
  MarkChanged();
}

void PictureBox::SetAutoRedraw(bool on) {
  // Only the change from off to on composes afresh; setting True again keeps what was drawn.
  if (on && !autoRedraw_) persistent_ = Composed();
  autoRedraw_ = on;
  imageCache_.reset();
}

void PictureBox::SetPicture(PicturePtr picture) {
  // Must run before the next two lines, which move the argument away and clear the cache it is
  // compared with.
  pictureIsOwnImage_ = picture && picture == imageCache_;
  picture_ = std::move(picture);
  imageCache_.reset();
  if (autoRedraw_) {
    persistent_ = Composed();
  } else {
    ShowOnScreen(Composed());
  }
}

PicturePtr PictureBox::Image() const {
  // Shares the existing picture instead of copying its pixels.
  if (!imageCache_ && !autoRedraw_ && OwnImageFits()) imageCache_ = picture_;
  if (!imageCache_) imageCache_ = MakePicture(autoRedraw_ ? persistent_ : Composed());
  return imageCache_;
}

Bitmap& PictureBox::Surface() {
  if (autoRedraw_) {
    Fit(persistent_);
    return persistent_;
  }
  // After a resize the direct drawing is lost and the canvas is composed again from colour and
  // picture.
  if (screen_.width != PixelWidth() || screen_.height != PixelHeight()) screen_ = Composed();
  return screen_;
}

void PictureBox::SurfaceChanged() {
  if (autoRedraw_)
    imageCache_.reset();
  else {
    ++screenVersion_;
    MarkChanged();
  }
}

namespace {

raster::Pen PenOf(const PictureBox& box, Color color) {
  raster::Pen pen;
  pen.width = box.DrawWidth;
  pen.color = box.Resolve(color);
  pen.mode = box.DrawMode == kDrawModeInvert ? raster::Mode::Invert : raster::Mode::Copy;
  pen.filled = box.FillStyle == kFillSolid;
  pen.fill = box.Resolve(box.FillColor);
  return pen;
}

}  // namespace

void PictureBox::Line(float x1, float y1, float x2, float y2, bool box) {
  const auto ax = Px(x1), ay = Px(y1);
  const auto bx = Px(x2), by = Px(y2);
  if (box)
    raster::Box(Surface(), ax, ay, bx, by, PenOf(*this, ForeColor));
  else {
    raster::Pen pen = PenOf(*this, ForeColor);
    // A plain line has no interior, so FillStyle must not affect it.
    pen.filled = false;
    raster::Segment(Surface(), ax, ay, bx, by, pen);
  }
  SurfaceChanged();
}

void PictureBox::Circle(float x, float y, float radius) {
  raster::Circle(Surface(), Px(x), Px(y), radius, PenOf(*this, ForeColor));
  SurfaceChanged();
}

void PictureBox::PSet(float x, float y, Color color) {
  raster::Pen pen = PenOf(*this, color);
  pen.filled = false;
  raster::Dot(Surface(), Px(x), Px(y), pen);
  SurfaceChanged();
}

Color PictureBox::Point(float x, float y) const {
  const auto px = Px(x), py = Px(y);
  const Bitmap& bm = autoRedraw_ ? persistent_ : screen_;
  if (px >= 0 && py >= 0 && px < bm.width && py < bm.height)
    return bm.at(static_cast<int>(px), static_cast<int>(py));
  // The screen bitmap may still have an older size, and this const method cannot replace it, so
  // the pixel is read from a temporary composition.
  if (!autoRedraw_ && px >= 0 && py >= 0 && px < PixelWidth() && py < PixelHeight())
    return Composed().at(static_cast<int>(px), static_cast<int>(py));
  return Resolve(BackColor);
}

void PictureBox::Refresh() {
  ShowOnScreen(autoRedraw_ ? persistent_ : Composed());
}

HDC PictureBox::hDC() {
  // Points into the box itself, so the handle is valid only as long as the box lives.
  return &dc_;
}

std::int32_t SetPixel(HDC hdc, int x, int y, Color color) {
  if (!hdc || !hdc->box) throw RuntimeError("Ungültiger Gerätekontext.");
  Bitmap& bm = hdc->box->Surface();
  // Outside the canvas nothing is written and no change is reported.
  if (!bm.contains(x, y)) return -1;
  bm.at(x, y) = hdc->box->Resolve(color);
  hdc->box->SurfaceChanged();
  return static_cast<std::int32_t>(bm.at(x, y));
}

std::int32_t ExtFloodFill(HDC hdc, int x, int y, Color color, unsigned fillType) {
  if (!hdc || !hdc->box) throw RuntimeError("Ungültiger Gerätekontext.");
  PictureBox& box = *hdc->box;
  // Only a surface fill with a solid FillStyle is carried out; other requests return 0 without
  // touching the surface.
  if (fillType != FLOODFILLSURFACE || box.FillStyle != kFillSolid) return 0;
  const bool filled =
      raster::FloodFill(box.Surface(), x, y, box.Resolve(color), box.Resolve(box.FillColor));
  if (filled) box.SurfaceChanged();
  return filled ? 1 : 0;
}

}  // namespace rt
