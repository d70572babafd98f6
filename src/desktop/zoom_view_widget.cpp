#include "desktop/zoom_view_widget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "desktop/bitmap_image.h"

namespace desktop {

short ButtonCode(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return rt::kButtonLeft;
    case Qt::RightButton:
      return rt::kButtonRight;
    case Qt::MiddleButton:
      return rt::kButtonMiddle;
    default:
      return 0;
  }
}

short ButtonMask(Qt::MouseButtons b) {
  return static_cast<short>((b & Qt::LeftButton ? rt::kButtonLeft : 0) |
                            (b & Qt::RightButton ? rt::kButtonRight : 0) |
                            (b & Qt::MiddleButton ? rt::kButtonMiddle : 0));
}

short ShiftMask(Qt::KeyboardModifiers m) {
  return static_cast<short>((m & Qt::ShiftModifier ? rt::kShiftMask : 0) |
                            (m & Qt::ControlModifier ? rt::kCtrlMask : 0) |
                            (m & Qt::AltModifier ? rt::kAltMask : 0));
}

ZoomViewWidget::ZoomViewWidget(rt::Image& image, const rt::ScreenMetrics& screen,
                               std::function<void()> afterEvent, QWidget* parent)
    : QWidget(parent),
      ControlView(image, *this),
      image_(image),
      screen_(screen),
      afterEvent_(std::move(afterEvent)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void ZoomViewWidget::Sync() {
  if (image_.RefreshCount != shownRefresh_) {
    shownRefresh_ = image_.RefreshCount;
    shown_ = image_.Picture ? ToQImage(image_.Picture->region) : QImage();
    update();
  }
}

void ZoomViewWidget::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (shown_.isNull()) {
    p.fillRect(rect(), palette().window());
    return;
  }
  if (FillBlocks(p, e->rect())) return;
  // Stretched to the control's size; each source pixel a crisp block.
  p.drawImage(QRectF(0, 0, width(), height()), shown_, QRectF(shown_.rect()));
}

bool ZoomViewWidget::FillBlocks(QPainter& p, const QRect& area) const {
  // Beyond this many blocks, one scaled copy costs less than the fills.
  constexpr std::size_t kMostBlocks = 64;
  const int w = shown_.width(), h = shown_.height();
  if (shown_.format() != QImage::Format_RGB32 || width() % w != 0 || height() % h != 0)
    return false;
  const int cw = width() / w, ch = height() / h;
  const QRect cells = QRect(area.left() / cw, area.top() / ch, 0, 0)
                          .adjusted(0, 0, area.right() / cw - area.left() / cw + 1,
                                    area.bottom() / ch - area.top() / ch + 1)
                          .intersected(shown_.rect());
  // Runs of one colour along each row; a row that repeats the one above
  // makes the blocks above it taller.
  struct Block {
    QRect cells;
    QRgb color;
  };
  std::vector<Block> blocks;
  blocks.reserve(kMostBlocks);
  std::size_t rowStart = 0;
  for (int y = cells.top(); y <= cells.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shown_.constScanLine(y)) + cells.left();
    if (y > cells.top()) {
      const auto* above = reinterpret_cast<const QRgb*>(shown_.constScanLine(y - 1)) + cells.left();
      if (std::equal(row, row + cells.width(), above)) {
        for (std::size_t b = rowStart; b < blocks.size(); ++b) blocks[b].cells.setBottom(y);
        continue;
      }
    }
    rowStart = blocks.size();
    for (int x = 0; x < cells.width();) {
      int end = x + 1;
      while (end < cells.width() && row[end] == row[x]) ++end;
      if (blocks.size() == kMostBlocks) return false;
      blocks.push_back({QRect(cells.left() + x, y, end - x, 1), row[x]});
      x = end;
    }
  }
  for (const Block& b : blocks)
    p.fillRect(
        QRect(b.cells.left() * cw, b.cells.top() * ch, b.cells.width() * cw, b.cells.height() * ch),
        QColor::fromRgb(b.color));
  return true;
}

void ZoomViewWidget::Deliver(rt::Event<short, short, float, float>& event, short button,
                             QMouseEvent* e) {
  const QPointF pos = e->position();
  const float x = static_cast<float>(std::floor(pos.x())) * screen_.TwipsPerPixelX;
  const float y = static_cast<float>(std::floor(pos.y())) * screen_.TwipsPerPixelY;
  event(button, ShiftMask(e->modifiers()), x, y);
  if (afterEvent_) afterEvent_();
}

bool ZoomViewWidget::ButtonsHeld() const {
  // The application's own state too, in case a release never arrived here
  // (the grab broken by a window that popped up).
  return held_ != Qt::NoButton && QGuiApplication::mouseButtons() != Qt::NoButton;
}

void ZoomViewWidget::StrokeCancelled() {
  cancelled_ = ButtonsHeld();
}

// Presses and releases of buttons other than left, right and middle (thumb
// buttons) raise nothing; moves still report the mask of those three.
void ZoomViewWidget::mousePressEvent(QMouseEvent* e) {
  held_ = e->buttons();
  // A press with no other button held starts anew, even where the release
  // that ended a cancelled stroke never arrived here.
  if (cancelled_ && (held_ & ~e->button()) == Qt::NoButton) cancelled_ = false;
  if (cancelled_) return;
  if (const short code = ButtonCode(e->button())) Deliver(image_.MouseDown, code, e);
}

void ZoomViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  // A second press in quick succession is a press like any other.
  mousePressEvent(e);
}

void ZoomViewWidget::mouseMoveEvent(QMouseEvent* e) {
  Deliver(image_.MouseMove, cancelled_ ? short{0} : ButtonMask(e->buttons()), e);
}

void ZoomViewWidget::mouseReleaseEvent(QMouseEvent* e) {
  held_ = e->buttons();
  if (cancelled_) {
    if (held_ == Qt::NoButton) cancelled_ = false;
    return;
  }
  if (const short code = ButtonCode(e->button())) Deliver(image_.MouseUp, code, e);
}

}  // namespace desktop
