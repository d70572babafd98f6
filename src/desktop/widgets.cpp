#include "desktop/widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSocketNotifier>
#include <cmath>

namespace desktop {

QImage ToQImage(const rt::Bitmap& bm) {
  QImage img(bm.width, bm.height, QImage::Format_RGB32);
  for (int y = 0; y < bm.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < bm.width; ++x) {
      const rt::Color c = bm.at(x, y);
      line[x] = qRgb(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c));
    }
  }
  return img;
}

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
    : QWidget(parent), image_(image), screen_(screen), afterEvent_(std::move(afterEvent)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void ZoomViewWidget::Sync() {
  setGeometry(qRound(image_.Left), qRound(image_.Top), qRound(image_.Width), qRound(image_.Height));
  const Qt::CursorShape shape =
      image_.MousePointer == rt::kPointerCrosshair ? Qt::CrossCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
  if (image_.RefreshCount != shownRefresh_) {
    shownRefresh_ = image_.RefreshCount;
    shown_ = image_.Picture ? ToQImage(image_.Picture->region) : QImage();
    update();
  }
}

void ZoomViewWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (shown_.isNull()) {
    p.fillRect(rect(), palette().window());
    return;
  }
  // Stretched to the control's size; each source pixel a crisp block.
  p.drawImage(QRectF(0, 0, width(), height()), shown_, QRectF(shown_.rect()));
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

// Presses and releases of buttons other than left, right and middle (thumb
// buttons) raise nothing; moves still report the mask of those three.
void ZoomViewWidget::mousePressEvent(QMouseEvent* e) {
  held_ = e->buttons();
  if (const short code = ButtonCode(e->button())) Deliver(image_.MouseDown, code, e);
}

void ZoomViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  held_ = e->buttons();
  // A second press in quick succession is a press like any other.
  if (const short code = ButtonCode(e->button())) Deliver(image_.MouseDown, code, e);
}

void ZoomViewWidget::mouseMoveEvent(QMouseEvent* e) {
  Deliver(image_.MouseMove, ButtonMask(e->buttons()), e);
}

void ZoomViewWidget::mouseReleaseEvent(QMouseEvent* e) {
  held_ = e->buttons();
  if (const short code = ButtonCode(e->button())) Deliver(image_.MouseUp, code, e);
}

void ToolButtonWidget::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}

PictureBoxWidget::PictureBoxWidget(rt::PictureBox& box, QWidget* parent)
    : QWidget(parent), box_(box) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBoxWidget::Sync() {
  setGeometry(qRound(box_.Left), qRound(box_.Top), qRound(box_.Width), qRound(box_.Height));
  setEnabled(box_.Enabled);
  setAttribute(Qt::WA_TransparentForMouseEvents, !box_.Enabled);
  if (box_.ScreenVersion() != shownVersion_) {
    shownVersion_ = box_.ScreenVersion();
    const rt::Bitmap& screen = box_.ScreenImage();
    shown_ = screen.width > 0 ? ToQImage(screen) : QImage();
    update();
  }
}

void PictureBoxWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), PlainToQColor(box_.Resolve(box_.BackColor)));
  if (!shown_.isNull()) p.drawImage(QPoint(0, 0), shown_);
  if (box_.BorderStyle == 1) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

ShapeWidget::ShapeWidget(rt::Shape& shape, const rt::SystemPalette& palette, QWidget* parent)
    : QWidget(parent), shape_(shape), palette_(palette) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  raise();  // above its siblings, the zoom view among them
}

void ShapeWidget::Sync() {
  const QRect g(qRound(shape_.Left), qRound(shape_.Top), qRound(shape_.Width),
                qRound(shape_.Height));
  if (geometry() != g) setGeometry(g);
  if (isVisibleTo(parentWidget()) != shape_.Visible) setVisible(shape_.Visible);
  const Look look{shape_.BackStyle, shape_.BackColor,   shape_.FillStyle,
                  shape_.FillColor, shape_.BorderStyle, shape_.BorderColor};
  if (!(look == shown_)) {
    shown_ = look;
    update();
  }
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (shape_.BackStyle == 1) p.fillRect(rect(), ToQColor(shape_.BackColor, palette_));
  if (shape_.FillStyle == rt::kFillSolid) p.fillRect(rect(), ToQColor(shape_.FillColor, palette_));
  if (shape_.BorderStyle != 0) {
    QPen pen(ToQColor(shape_.BorderColor, palette_));
    pen.setStyle(shape_.BorderStyle == 3 ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

LabelWidget::LabelWidget(rt::Label& label, const rt::SystemPalette& palette,
                         std::function<void()> afterEvent, QWidget* parent)
    : QLabel(parent), label_(label), palette_(palette), afterEvent_(std::move(afterEvent)) {
  setAutoFillBackground(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void LabelWidget::Sync() {
  setGeometry(qRound(label_.Left), qRound(label_.Top), qRound(label_.Width), qRound(label_.Height));
  const QString caption = QString::fromStdString(label_.Caption);
  if (text() != caption) setText(caption);
  // The single line is painted in paintEvent: a plain QFrame box would take
  // the text colour, which is white on the swatches.
  setContentsMargins(label_.BorderStyle == 1 ? QMargins(1, 1, 1, 1) : QMargins());
  if (label_.BackColor != shownBack_) {
    shownBack_ = label_.BackColor;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(label_.BackColor, palette_));
    pal.setColor(QPalette::WindowText, ToQColor(label_.ForeColor, palette_));
    setPalette(pal);
  }
}

void LabelWidget::paintEvent(QPaintEvent* e) {
  QLabel::paintEvent(e);
  if (label_.BorderStyle != 1) return;
  // The desktop's text colour, as a plain single line is drawn.
  QPainter p(this);
  p.setPen(QApplication::palette().color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LabelWidget::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->pos());
  pressed_ = false;
  if (!click) return;
  label_.Click();
  if (afterEvent_) afterEvent_();
}

FileListWidget::FileListWidget(rt::FileListBox& list, std::function<void()> afterEvent,
                               QWidget* parent)
    : QListWidget(parent), list_(list), afterEvent_(std::move(afterEvent)) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);  // long folders list fast
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { UserSelected(); });
  if (list_.ChangeHandle() >= 0) {
    auto* notifier = new QSocketNotifier(list_.ChangeHandle(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { FolderChanged(); });
  }
}

void FileListWidget::FolderChanged() {
  const std::uint64_t version = list_.Version;
  list_.TakeChanges();
  if (list_.Version == version) return;
  following_ = true;
  if (afterEvent_) afterEvent_();
  following_ = false;
}

void FileListWidget::Sync() {
  syncing_ = true;
  setGeometry(qRound(list_.Left), qRound(list_.Top), qRound(list_.Width), qRound(list_.Height));
  const bool relisted = list_.Version != shownVersion_;
  if (!relisted && currentRow() == list_.ListIndex()) {  // every pointer event ends here
    syncing_ = false;
    return;
  }
  // Rows inserted or removed, and the current row they move, scroll nothing
  // into view by themselves; only a selection made with a new listing (an
  // opened picture's entry) is brought into view.
  const bool autoScrolls = hasAutoScroll();
  setAutoScroll(false);
  if (relisted) {
    shownVersion_ = list_.Version;
    if (list_.Path() != shownPath_) {
      ShowAll();
    } else {
      ShowChanges();
    }
  }
  const int selected = list_.ListIndex();
  const bool moved = currentRow() != selected;
  if (moved) setCurrentRow(selected);
  setAutoScroll(autoScrolls);
  if ((relisted || moved) && !following_ && selected >= 0) scrollToItem(item(selected));
  syncing_ = false;
}

void FileListWidget::ShowAll() {
  shownPath_ = list_.Path();
  shownNames_ = list_.Entries();
  setUpdatesEnabled(false);
  clear();
  QStringList names;
  names.reserve(list_.ListCount());
  for (const std::string& name : shownNames_)
    names.push_back(QString::fromStdString(rt::ShownName(name)));
  addItems(names);
  setUpdatesEnabled(true);
}

void FileListWidget::ShowChanges() {
  // Both listings are sorted alike, so one walk finds the rows to remove and
  // the names to insert.
  const std::vector<std::string>& now = list_.Entries();
  const auto walk = [&](auto&& remove, auto&& insert) {
    int row = 0;
    std::size_t i = 0, j = 0;
    while (i < shownNames_.size() || j < now.size()) {
      if (i < shownNames_.size() && j < now.size() && shownNames_[i] == now[j]) {
        ++i, ++j, ++row;
      } else if (j == now.size() ||
                 (i < shownNames_.size() && rt::ListOrderLess(shownNames_[i], now[j]))) {
        remove(row);
        ++i;
      } else {
        insert(row, now[j]);
        ++j, ++row;
      }
    }
  };
  std::size_t edits = 0;
  walk([&](int) { ++edits; }, [&](int, const std::string&) { ++edits; });
  if (edits == 0) return;
  // Where most rows change (a folder read whole again), all rows are made
  // anew instead, at the same scroll position.
  if (edits > now.size() / 2 + 16) {
    const int scroll = verticalScrollBar()->value();
    ShowAll();
    doItemsLayout();
    verticalScrollBar()->setValue(scroll);
    return;
  }
  walk([&](int row) { delete takeItem(row); },
       [&](int row, const std::string& name) {
         insertItem(row, QString::fromStdString(rt::ShownName(name)));
       });
  shownNames_ = now;
}

void FileListWidget::focusInEvent(QFocusEvent* e) {
  QListWidget::focusInEvent(e);
  // Qt makes the first entry current when focus arrives at a list with none;
  // without a selection that would make the first arrow key skip it.
  if (selectedItems().isEmpty())
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void FileListWidget::mousePressEvent(QMouseEvent* e) {
  selectedDuringPress_ = false;
  QListWidget::mousePressEvent(e);
}

void FileListWidget::mouseReleaseEvent(QMouseEvent* e) {
  QListWidget::mouseReleaseEvent(e);
  // A click on the entry that was already selected is a click too.
  if (e->button() != Qt::LeftButton || selectedDuringPress_) return;
  const QListWidgetItem* hit = itemAt(e->position().toPoint());
  if (hit && hit->isSelected()) RaiseClick(row(hit));
}

void FileListWidget::UserSelected() {
  if (syncing_) return;
  const QList<QListWidgetItem*> chosen = selectedItems();
  if (chosen.isEmpty()) return;
  selectedDuringPress_ = true;
  RaiseClick(row(chosen.front()));
}

void FileListWidget::RaiseClick(int row) {
  list_.Select(row);
  if (afterEvent_) afterEvent_();
}

}  // namespace desktop
