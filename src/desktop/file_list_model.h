// The file list's rows, and how a change of the listing reaches them.
#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/file_list_box.h"

namespace desktop {

// The file list's rows: the core's listing itself, no copy of it; a name
// becomes text only when its row is shown.
class FileListModel : public QAbstractListModel {
 public:
  FileListModel(const rt::FileListBox& list, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // All rows anew.
  void Relist();
  // The core's last change of the listing as rows removed and inserted, so
  // that the views keep their selection and scroll position; false, and
  // nothing done, where the change is too scattered for that to pay (the
  // caller then relists).
  bool Apply(const rt::FileListBox::Edits& edits);

 private:
  struct Run {
    int first, last;
    int Size() const { return last - first + 1; }
  };
  // The name of a row as the views know the rows: while a change is told
  // run by run, the core's listing is already the one after it, and the
  // rows are mapped through the runs not told yet.
  const std::string& NameAt(int row) const;

  const rt::FileListBox& list_;
  int rows_ = 0;  // the rows the views have been told of
  // While Apply tells a change: its runs, and how many of them are told
  // (removals from the last, then insertions from the first).
  const rt::FileListBox::Edits* telling_ = nullptr;
  std::vector<Run> removed_, inserted_;
  std::size_t removedTold_ = 0, insertedTold_ = 0;
};

}  // namespace desktop
