// The Open dialog: Qt's file dialog as a user knows it (the folder box and
// its buttons, the places, the list of the folder in detail or list view,
// the name box with its completion and the type box), listing the folder
// with the program's own model, which reads a folder of tens of thousands
// of pictures in a fraction of what Qt's file system model takes.
#pragma once

#include <QDialog>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

#include "runtime/common_dialog.h"

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace desktop {

class CompletionNames;
class FolderModel;
class PathCompleter;

class OpenDialog final : public QDialog {
  Q_OBJECT

 public:
  enum ViewMode { Detail, List };

  // `filterIndex` counts from 1, as the request does; one out of range
  // selects the first. With `mustExist`, a typed file must exist.
  OpenDialog(QWidget* parent, const QString& title, const std::vector<rt::FilterPair>& filters,
             int filterIndex, bool mustExist);
  ~OpenDialog() override;

  void setDirectory(const QString& folder);
  QDir directory() const;
  // The chosen file (after Open), the one the name box or the selection
  // names, or the shown folder where neither names one.
  QStringList selectedFiles() const;
  // The folders shown so far, the shown one last.
  QStringList history() const;
  QList<QUrl> sidebarUrls() const;
  ViewMode viewMode() const { return mode_; }
  void setViewMode(ViewMode mode);
  // The name box's text.
  void selectFile(const QString& name);

  // After Open: the chosen file's path as bytes, and the filter then
  // selected (from 1).
  const std::string& ChosenBytes() const { return chosen_; }
  int FilterIndex() const;

  FolderModel& Model() { return *model_; }
  CompletionNames& Completion() { return *names_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Build(const QString& title);
  // Shows `folder` (found from the shown one), noted in the history where
  // `remember`; false where it is no folder.
  bool Go(const QString& folder, bool remember);
  void Back();
  void Forward();
  void Up();
  void NewFolder();
  void ShowMenu(QAbstractItemView* view, const QPoint& at);
  void Delete(int row);
  void Activated(const QModelIndex& index);
  void SelectionChanged();
  void TextChanged(const QString& text);
  void UpdateButtons();
  void ApplyFilter(int index);
  int SelectedRow() const;
  void Choose(int row);
  // `text` as a path: a folder given is found from the shown one.
  QString Absolute(const QString& text) const;

  std::vector<rt::FilterPair> filters_;
  bool mustExist_;
  FolderModel* model_;
  CompletionNames* names_;
  PathCompleter* completer_ = nullptr;
  QStringList history_;
  int at_ = -1;  // the shown folder's place in history_
  ViewMode mode_ = Detail;
  std::string chosen_;

  QComboBox* lookIn_ = nullptr;
  QToolButton* backButton_ = nullptr;
  QToolButton* forwardButton_ = nullptr;
  QToolButton* parentButton_ = nullptr;
  QToolButton* listButton_ = nullptr;
  QToolButton* detailButton_ = nullptr;
  std::vector<QToolButton*> square_;
  QListView* sidebar_ = nullptr;
  QStandardItemModel* places_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QListView* list_ = nullptr;
  QTreeView* tree_ = nullptr;
  QLineEdit* box_ = nullptr;
  QComboBox* types_ = nullptr;
  QPushButton* open_ = nullptr;
};

}  // namespace desktop
