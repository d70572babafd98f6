// The file list's widget.
#pragma once

#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "desktop/control_view.h"
#include "desktop/file_list_model.h"
#include "runtime/file_list_box.h"

class QSocketNotifier;

namespace desktop {

// The file list. The user's selecting an entry, by a click or by moving the
// selection with the keyboard, raises the list's Click, and so does a click
// on the entry already selected; keyboard focus arriving selects nothing.
// Changes of the listed folder reach the list through its notification
// handle, a bounded batch a turn of the event loop with a short pause after
// each batch, so that a storm of changes comes in few batches and never
// holds up input; rows are then inserted and removed in place, so that the
// scroll position and the selected row stay where they are.
//
// A one-column table without headers or grid: it looks and steps as a list
// box does, and, unlike a list view, takes rows inserted and removed
// without laying out every row again.
class FileListWidget : public QTableView, public ControlView {
 public:
  FileListWidget(rt::FileListBox& list, std::function<void()> afterEvent, QWidget* parent);

  // The rows as the user sees them, for tests that drive the list.
  int count() const { return model_->rowCount(); }
  int currentRow() const;
  void setCurrentRow(int row);
  QString RowText(int row) const;
  QRect RowRect(int row) const;
  bool IsRowSelected(int row) const;
  bool HasSelection() const;

 protected:
  void Sync() override;
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void UserSelected();
  void RaiseClick(int row);
  void FolderChanged();
  void ShowChanges();

  rt::FileListBox& list_;
  std::function<void()> afterEvent_;
  FileListModel* model_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer pause_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  std::string shownPath_;
  bool following_ = false;
  bool syncing_ = false;
  bool selectedDuringPress_ = false;
};

}  // namespace desktop
