// The runtime's picture box: a control with a background colour, an optional
// picture, and drawing operations. While AutoRedraw is True all drawing goes
// into its persistent image, made from BackColor with Picture on top when
// AutoRedraw turns True; otherwise drawing goes straight to the screen.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/bitmap.h"
#include "runtime/controls.h"
#include "runtime/picture.h"
#include "runtime/platform.h"

namespace rt {

class PictureBox;

// The device context of a picture box, for the graphics calls.
struct DeviceContext {
  PictureBox* box = nullptr;
};
using HDC = DeviceContext*;

class PictureBox : public Control {
 public:
  // System colours resolve through the platform's palette.
  PictureBox(std::string name, const rt::Platform& platform);
  ControlKind Kind() const override { return ControlKind::PictureBox; }

  Shown<Color> BackColor{this, kColorButtonFace};
  Color ForeColor = kColorWindowText;
  Shown<short> BorderStyle{this, 1};
  short DrawWidth = 1;
  short DrawMode = kDrawModeCopyPen;
  short FillStyle = kFillTransparent;
  Color FillColor = 0;

  bool AutoRedraw() const { return autoRedraw_; }
  void SetAutoRedraw(bool on);

  const PicturePtr& Picture() const { return picture_; }
  void SetPicture(PicturePtr picture);

  // The persistent image while AutoRedraw is True; otherwise BackColor with
  // Picture on top. Canvas-sized, fully opaque.
  PicturePtr Image() const;

  void Line(float x1, float y1, float x2, float y2, bool box = false);
  void Circle(float x, float y, float radius);
  void PSet(float x, float y, Color color);
  Color Point(float x, float y) const;
  void Refresh();
  HDC hDC();

  // What the screen shows of the box; the front end paints it.
  const Bitmap& ScreenImage() const { return screen_; }
  std::uint64_t ScreenVersion() const { return screenVersion_; }

  // The bitmap that drawing goes into now; the graphics calls use it.
  Bitmap& Surface();
  void SurfaceChanged();

  // The plain colour of a colour value, system colours included.
  Color Resolve(Color c) const { return platform_.Resolve(c); }
  // The platform the box draws on.
  const rt::Platform& Platform() const { return platform_; }

  int PixelWidth() const { return static_cast<int>(Width); }
  int PixelHeight() const { return static_cast<int>(Height); }

  Event<short, short, float, float> MouseDown, MouseMove, MouseUp;

 private:
  Bitmap Composed() const;
  void Fit(Bitmap& bm) const;
  void ShowOnScreen(Bitmap bm);

  bool autoRedraw_ = false;
  PicturePtr picture_;
  Bitmap persistent_;
  Bitmap screen_;
  std::uint64_t screenVersion_ = 0;
  mutable PicturePtr imageCache_;
  // Picture is a snapshot that Image() handed out (Picture := Image, as
  // every release does): canvas-sized, opaque and of plain colours, so that
  // composing it over BackColor gives its own pixels again.
  bool pictureIsOwnImage_ = false;
  bool OwnImageFits() const;
  DeviceContext dc_;
  const rt::Platform& platform_;
};

// The one rule by which every graphics call of a picture box and of its
// device context takes a position in pixels to a whole pixel: the nearest,
// halves to the even neighbour. Line, Circle, PSet and Point round by it, and
// callers of SetPixel and ExtFloodFill convert their positions by it, so that
// Point reads the very pixel a flood at the same position starts from (a
// zoom cell's first pixel maps exactly halfway between two pixels).
double NearestPixel(double v);

// Graphics calls on a device context. Results as the platform gives them:
// SetPixel the colour set or -1, ExtFloodFill non-zero when it filled.
inline constexpr unsigned FLOODFILLBORDER = 0;
inline constexpr unsigned FLOODFILLSURFACE = 1;
std::int32_t SetPixel(HDC hdc, int x, int y, Color color);
std::int32_t ExtFloodFill(HDC hdc, int x, int y, Color color, unsigned fillType);

}  // namespace rt
