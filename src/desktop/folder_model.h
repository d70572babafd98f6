// The Open dialog's models: one folder's entries as the dialog lists them
// (name, size, type, date), read as the bytes the system gives and followed
// as they change, and the names of a folder for the name box's completion.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/name_order.h"
#include "runtime/folder_watch.h"

namespace desktop {

// A folder's entry. Size, date and type are looked up the first time they
// are needed (a shown row, a sort by their column); a listing needs only
// the names and whether each is a folder.
struct FolderEntry {
  std::string name;  // bytes
  bool folder = false;
  bool ascii = false;  // printable ASCII only
  bool utf8 = true;    // otherwise shown by its Latin-1 reading, after the others
  mutable bool looked = false;
  mutable std::int64_t size = 0;
  mutable std::int64_t modifiedMs = 0;
  mutable int type = -1;  // into the model's type texts
};

class FolderModel final : public QAbstractTableModel {
 public:
  enum Column { kName, kSize, kType, kModified, kColumns };

  explicit FolderModel(QObject* parent = nullptr);
  ~FolderModel() override;

  // Lists `folder` (a path as text) and follows it from then on. False
  // where it cannot be opened; it is then shown empty.
  bool SetFolder(const QString& folder);
  const QString& Folder() const { return folder_; }
  // The folder's path as bytes, ending in "/".
  const std::string& FolderBytes() const { return folderBytes_; }
  // The patterns (";"-separated) that files must match; folders always show.
  void SetPatterns(const std::string& patterns);

  const FolderEntry& Entry(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  QString ShownName(int row) const { return Shown(Entry(row)); }
  static QString Shown(const FolderEntry& entry);
  // The row of the entry whose bytes are `name`; -1 where none is shown.
  int RowOf(const std::string& name) const;
  // The rows whose names are no UTF-8 and shown as `text`.
  std::vector<int> RowsShownAs(const QString& text) const;

  // Lists the names that begin with a point too, or no longer.
  void SetHiddenShown(bool shown);
  bool HiddenShown() const { return hiddenShown_; }
  // Deletes the row's file, or its folder where that is empty; false where
  // the system refuses.
  bool Remove(int row);

  // Makes a folder of the name given (with a number added where the name
  // is taken); its row, or -1 where it could not be made.
  int MakeFolder(const QString& name);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;

  // How often data() was asked, for tests of what a key costs.
  std::uint64_t DataCalls() const { return dataCalls_; }

  // Called whenever rows were replaced or changed (the completion's names
  // are then stale).
  void OnNamesChanged(std::function<void()> call) { namesChanged_ = std::move(call); }
  // Called with the reason (German, for the user) where a rename is refused.
  void OnRenameRefused(std::function<void(const QString&)> call) { refused_ = std::move(call); }

 private:
  // The order of the rows; the keys, where given, are the collator's for
  // the two names.
  bool Less(const FolderEntry& a, const FolderEntry& b, const QCollatorSortKey* keyA = nullptr,
            const QCollatorSortKey* keyB = nullptr) const;
  int CompareNames(const FolderEntry& a, const FolderEntry& b, const QCollatorSortKey* keyA,
                   const QCollatorSortKey* keyB) const;
  void Look(const FolderEntry& entry) const;
  const QString& TypeText(const FolderEntry& entry) const;
  QIcon IconOf(const FolderEntry& entry) const;
  std::string TypeKey(const FolderEntry& entry) const;
  void Split(std::vector<FolderEntry> all);
  // Splits the entries already read again (other patterns or order).
  void SplitAgain();
  void Follow();
  // Brings the entry of `name` in line with the folder.
  void Recheck(const std::string& name);
  void Insert(FolderEntry entry);
  void NamesChanged() {
    if (namesChanged_) namesChanged_();
  }
  bool Matches(const FolderEntry& entry) const;

  QString folder_;
  std::string folderBytes_ = "/";  // folder_ encoded, made once per folder
  std::string patterns_ = "*.*";
  bool hiddenShown_ = false;
  std::vector<FolderEntry> rows_;    // shown, in order
  std::vector<FolderEntry> hidden_;  // files the patterns leave out
  int sortColumn_ = kName;
  Qt::SortOrder order_ = Qt::AscendingOrder;
  NameOrder names_;

  rt::FolderWatch watch_;
  std::unique_ptr<QSocketNotifier> notifier_;

  // Type texts and icons, looked up once per kind of name.
  QFileIconProvider icons_;
  mutable std::vector<QString> types_;
  mutable QHash<QByteArray, int> typeOfKey_;
  mutable QHash<int, QIcon> iconOfType_;
  mutable QIcon folderIcon_;
  mutable int folderType_ = -1;
  mutable std::uint64_t dataCalls_ = 0;
  std::function<void()> namesChanged_;
  std::function<void(const QString&)> refused_;
};

// The names of one folder for the name box's completion, sorted with letter
// case ignored as the completer compares them, so that it finds what a
// prefix matches by halving instead of reading every name: the shown
// folder's rows, or the names read from another folder (a typed path's).
class CompletionNames final : public QAbstractListModel {
 public:
  explicit CompletionNames(FolderModel& folder, QObject* parent = nullptr);

  // Completes in the shown folder, or in `folder` (a path as text).
  void UseShownFolder();
  void UseFolder(const QString& folder);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  std::uint64_t DataCalls() const { return dataCalls_; }

 private:
  void Stale();
  void Order() const;

  FolderModel& folder_;
  bool shown_ = true;
  QString other_;
  std::vector<QString> otherNames_;
  // The shown folder's rows in completion order, made when first asked.
  mutable std::vector<int> order_;
  mutable bool ordered_ = false;
  mutable std::uint64_t dataCalls_ = 0;
};

}  // namespace desktop
