#include "desktop/widgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <vector>

#include "desktop/dialog_host.h"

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
    : QWidget(parent),
      ControlView(image),
      image_(image),
      screen_(screen),
      afterEvent_(std::move(afterEvent)) {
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

ToolButtonWidget::ToolButtonWidget(rt::CommandButton& button, std::function<void()> afterEvent,
                                   QWidget* parent)
    : QPushButton(QString::fromStdString(button.Caption), parent),
      ControlView(button),
      button_(button) {
  setGeometry(qRound(button.Left), qRound(button.Top), qRound(button.Width), qRound(button.Height));
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this, after = std::move(afterEvent)] {
    button_.RaiseClick();
    if (after) after();
  });
}

void ToolButtonWidget::Sync() {
  const QString caption = QString::fromStdString(button_.Caption);
  if (text() != caption) setText(caption);
}

void ToolButtonWidget::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}

TextBoxWidget::TextBoxWidget(rt::TextBox& box, QWidget* parent)
    : QLineEdit(parent), ControlView(box), box_(box) {
  setGeometry(qRound(box.Left), qRound(box.Top), qRound(box.Width), qRound(box.Height));
  setText(QString::fromStdString(box.Text));
  // What the user types is the control's text, and what the widget shows.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    box_.Text = text.toStdString();
    AlreadyShown();
  });
}

void TextBoxWidget::Sync() {
  const QString text = QString::fromStdString(box_.Text);
  if (this->text() != text) setText(text);
}

void TextBoxWidget::contextMenuEvent(QContextMenuEvent* e) {
  EnsureGermanTranslations();
  QLineEdit::contextMenuEvent(e);
}

PictureBoxWidget::PictureBoxWidget(rt::PictureBox& box, QWidget* parent)
    : QWidget(parent), ControlView(box), box_(box) {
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
    : QWidget(parent), ControlView(shape), shape_(shape), palette_(palette) {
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
    : QLabel(parent),
      ControlView(label),
      label_(label),
      palette_(palette),
      afterEvent_(std::move(afterEvent)) {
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

FileListModel::FileListModel(const rt::FileListBox& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), rows_(list.ListCount()) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
  return QString::fromStdString(rt::ShownName(NameAt(index.row())));
}

const std::string& FileListModel::NameAt(int row) const {
  if (!telling_) return list_.List(row);
  if (removedTold_ < removed_.size()) {
    // The listing before, less the removal runs told (the last ones).
    int old = row;
    for (std::size_t k = removed_.size() - removedTold_; k < removed_.size(); ++k) {
      if (removed_[k].first > old) break;
      old += removed_[k].Size();
    }
    // A row still to go has its name in the change; a row that stays is
    // where the core has it, past the rows inserted before it.
    int below = 0;
    for (const Run& run : removed_) {
      if (old < run.first) break;
      if (old <= run.last)
        return telling_->removedNames[static_cast<std::size_t>(below + old - run.first)];
      below += run.Size();
    }
    int now = old - below;
    for (const Run& run : inserted_) {
      if (run.first > now) break;
      now += run.Size();
    }
    return list_.List(now);
  }
  // The listing after, less the insertion runs not told yet (the last ones).
  int now = row;
  for (std::size_t k = insertedTold_; k < inserted_.size(); ++k) {
    if (inserted_[k].first > now) break;
    now += inserted_[k].Size();
  }
  return list_.List(now);
}

void FileListModel::Relist() {
  beginResetModel();
  rows_ = list_.ListCount();
  endResetModel();
}

bool FileListModel::Apply(const rt::FileListBox::Edits& edits) {
  // Runs of neighbouring rows, each told as one removal or insertion.
  const auto runsOf = [](const std::vector<int>& rows) {
    std::vector<Run> runs;
    for (const int row : rows) {
      if (!runs.empty() && runs.back().last + 1 == row) {
        runs.back().last = row;
      } else {
        runs.push_back({row, row});
      }
    }
    return runs;
  };
  // Each run costs the views a pass over their row positions; beyond this
  // many, all rows anew cost less.
  constexpr std::size_t kMostRuns = 32;
  removed_ = runsOf(edits.removed);
  inserted_ = runsOf(edits.inserted);
  if (removed_.size() + inserted_.size() > kMostRuns) return false;
  // Removed from the last, so that each run's rows are still numbered as
  // before; then inserted from the first, numbered as they are now.
  telling_ = &edits;
  removedTold_ = insertedTold_ = 0;
  for (auto run = removed_.rbegin(); run != removed_.rend(); ++run) {
    beginRemoveRows(QModelIndex(), run->first, run->last);
    rows_ -= run->Size();
    ++removedTold_;
    endRemoveRows();
  }
  for (const Run& run : inserted_) {
    beginInsertRows(QModelIndex(), run.first, run.last);
    rows_ += run.Size();
    ++insertedTold_;
    endInsertRows();
  }
  telling_ = nullptr;
  return true;
}

FileListWidget::FileListWidget(rt::FileListBox& list, std::function<void()> afterEvent,
                               QWidget* parent)
    : QTableView(parent),
      ControlView(list),
      list_(list),
      afterEvent_(std::move(afterEvent)),
      model_(new FileListModel(list, this)) {
  // The headers are hidden before the model comes, so that the table does
  // not measure them (in a bold font of their own) for its layout.
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setModel(model_);
  shownVersion_ = list_.Version;
  shownPath_ = list_.Path();
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);  // Tab moves the focus on, as from a list box
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows as high as a list box's items.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.text = QStringLiteral("Xg");
  option.features |= QStyleOptionViewItem::HasDisplay;
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(
      style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UserSelected(); });
  pause_.setSingleShot(true);
  connect(&pause_, &QTimer::timeout, this, [this] {
    if (notifier_) notifier_->setEnabled(true);
    if (list_.Busy()) FolderChanged();
  });
  if (list_.ChangeHandle() >= 0) {
    notifier_ = new QSocketNotifier(list_.ChangeHandle(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { FolderChanged(); });
  }
}

void FileListWidget::FolderChanged() {
  const std::uint64_t version = list_.Version;
  list_.TakeChanges();
  const bool changed = list_.Version != version;
  if (changed) {
    following_ = true;
    if (afterEvent_) afterEvent_();
    following_ = false;
  }
  // What did not fit into this turn waits for the next; after a change the
  // next batch gathers for a moment first.
  if (changed || list_.Busy()) {
    if (notifier_) notifier_->setEnabled(false);
    pause_.start(changed ? rt::FileListBox::kFollowPauseMs : 0);
  }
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
  if (relisted) ShowChanges();
  const int selected = list_.ListIndex();
  const bool moved = currentRow() != selected;
  if (moved) setCurrentRow(selected);
  setAutoScroll(autoScrolls);
  if ((relisted || moved) && !following_ && selected >= 0) scrollTo(model_->index(selected));
  syncing_ = false;
}

void FileListWidget::ShowChanges() {
  // The core tells how its listing changed since the one shown, where that
  // is just its last change of the same folder.
  const bool samePath = list_.Path() == shownPath_;
  const bool next = samePath && list_.Version == shownVersion_ + 1 && !list_.LastEdits().whole;
  shownVersion_ = list_.Version;
  shownPath_ = list_.Path();
  if (next && model_->Apply(list_.LastEdits())) return;
  const int scroll = verticalScrollBar()->value();
  model_->Relist();
  if (!samePath) return;
  // The same folder read anew (or changed in many places) stays where the
  // user left it.
  updateGeometries();
  verticalScrollBar()->setValue(scroll);
}

int FileListWidget::currentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void FileListWidget::setCurrentRow(int row) {
  if (row < 0 || row >= count()) {
    selectionModel()->clear();
    return;
  }
  selectionModel()->setCurrentIndex(
      model_->index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString FileListWidget::RowText(int row) const {
  return model_->data(model_->index(row), Qt::DisplayRole).toString();
}

QRect FileListWidget::RowRect(int row) const {
  return visualRect(model_->index(row));
}

bool FileListWidget::IsRowSelected(int row) const {
  return selectionModel()->isRowSelected(row, QModelIndex());
}

bool FileListWidget::HasSelection() const {
  return selectionModel()->hasSelection();
}

QModelIndex FileListWidget::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Home and End go to the first and last entry, as in a list box (a table
  // would stay in the row).
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  return QTableView::moveCursor(action, modifiers);
}

void FileListWidget::focusInEvent(QFocusEvent* e) {
  QTableView::focusInEvent(e);
  // Qt makes the first entry current when focus arrives at a list with none;
  // without a selection that would make the first arrow key skip it.
  if (!HasSelection())
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void FileListWidget::mousePressEvent(QMouseEvent* e) {
  selectedDuringPress_ = false;
  QTableView::mousePressEvent(e);
}

void FileListWidget::mouseReleaseEvent(QMouseEvent* e) {
  QTableView::mouseReleaseEvent(e);
  // A click on the entry that was already selected is a click too.
  if (e->button() != Qt::LeftButton || selectedDuringPress_) return;
  const QModelIndex hit = indexAt(e->position().toPoint());
  if (hit.isValid() && IsRowSelected(hit.row())) RaiseClick(hit.row());
}

void FileListWidget::UserSelected() {
  if (syncing_) return;
  const QModelIndexList chosen = selectionModel()->selectedRows();
  if (chosen.isEmpty()) return;
  selectedDuringPress_ = true;
  RaiseClick(chosen.front().row());
}

void FileListWidget::RaiseClick(int row) {
  list_.Select(row);
  if (afterEvent_) afterEvent_();
}

}  // namespace desktop
