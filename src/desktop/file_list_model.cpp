#include "desktop/file_list_model.h"

namespace desktop {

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

}  // namespace desktop
