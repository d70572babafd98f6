#include "desktop/file_list_widget.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSocketNotifier>

namespace desktop {

FileListWidget::FileListWidget(rt::FileListBox& list, std::function<void()> afterEvent,
                               QWidget* parent)
    : QTableView(parent),
      ControlView(list, *this),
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
  const bool relisted = list_.Version != shownVersion_;
  // A change of what every control has (its place, its font) moves neither.
  if (!relisted && currentRow() == list_.ListIndex()) {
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
