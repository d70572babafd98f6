/*
 * Lists one folder as a table sorted by name, size, type or date. Entries read from disk are split
 * into rows_, which the views see, and hidden_, which the patterns reject. Size, date, type and
 * icon are looked up when first needed and kept with the entry or its kind. Renames, removals, new
 * folders and small batches of watched changes go through Recheck, which drops a name and files it
 * again as the disk now has it. NamesChanged follows each change, and CompletionNames then orders
 * the names anew for completion.
 */
#include "desktop/folder_model.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollatorSortKey>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "runtime/file_names.h"

namespace desktop {

namespace {

bool IsUtf8(const std::string& name) {
  return QUtf8StringView(name).isValidUtf8();
}

// More changes at once than this are read as the folder read whole again:
// each single one costs a look through the listing.
constexpr std::size_t kChangesOneByOne = 64;

// What a name in a folder is, following links; nothing for what the dialog
// does not list (the system's special files, links that lead nowhere).
std::optional<bool> IsFolderAt(int dir, const char* name, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type == DT_REG) return false;
  if (type != DT_LNK && type != DT_UNKNOWN) return std::nullopt;
  // Links and entries without a reported type need a look at the disk. The flags of 0 make fstatat
  // follow a link, so a link to a folder counts as a folder.
  struct stat st {};
  if (::fstatat(dir, name, &st, 0) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return true;
  if (S_ISREG(st.st_mode)) return false;
  return std::nullopt;
}

// The entry for `name` where the dialog lists it: no hidden names (a
// leading point) unless they are asked for, never "." and "..", and no
// folder whose name is no UTF-8, which no path as text can enter.
std::optional<FolderEntry> MakeEntry(std::string name, bool folder, bool hidden) {
  if (name.empty() || name == "." || name == ".." || (name[0] == '.' && !hidden))
    return std::nullopt;
  FolderEntry entry;
  entry.utf8 = IsUtf8(name);
  if (folder && !entry.utf8) return std::nullopt;
  entry.folder = folder;
  entry.ascii = NameOrder::IsPlainAscii(name);
  // Moved last, since the tests above still read the name.
  entry.name = std::move(name);
  return entry;
}

// The entries of `folder` (bytes) the dialog lists; false where it cannot
// be opened.
bool ReadEntries(const std::string& folder, bool hidden, std::vector<FolderEntry>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent* d = ::readdir(dir)) {
    // Tested here as well as in MakeEntry, which spares hidden names the look at the disk that
    // IsFolderAt may take.
    if (d->d_name[0] == '.' && !hidden) continue;
    const std::optional<bool> folderHere = IsFolderAt(::dirfd(dir), d->d_name, d->d_type);
    if (!folderHere) continue;
    if (auto entry = MakeEntry(d->d_name, *folderHere, hidden))
      entries.push_back(std::move(*entry));
  }
  ::closedir(dir);
  return true;
}

}  // namespace

FolderModel::FolderModel(QObject* parent) : QAbstractTableModel(parent) {
  // Without a handle no notifier is made, and nothing here calls Follow.
  if (watch_.Handle() >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(watch_.Handle(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Follow(); });
  }
}

FolderModel::~FolderModel() = default;

QString FolderModel::Shown(const FolderEntry& entry) {
  // The result is for display. File operations on a listed entry use its bytes in entry.name, not
  // this text.
  if (entry.utf8) return QString::fromStdString(entry.name);
  return QString::fromStdString(rt::ShownName(entry.name));
}

bool FolderModel::SetFolder(const QString& folder) {
  beginResetModel();
  folder_ = folder;
  folderBytes_ = QFile::encodeName(folder_).toStdString();
  // The closing slash lets a path be made by appending a name: "/tmp" becomes "/tmp/", while "/"
  // stays as it is.
  if (folderBytes_.empty() || folderBytes_.back() != '/') folderBytes_ += '/';
  // Watched before it is read, so that no change in between is missed.
  watch_.Watch(FolderBytes());
  std::vector<FolderEntry> all;
  // A folder that cannot be opened still becomes the current one. It is shown empty, and the
  // caller gets false.
  const bool read = ReadEntries(FolderBytes(), hiddenShown_, all);
  Split(std::move(all));
  endResetModel();
  // Told after the reset has ended, so that listeners already find the new rows.
  NamesChanged();
  return read;
}

void FolderModel::SetPatterns(const std::string& patterns) {
  beginResetModel();
  patterns_ = patterns;
  SplitAgain();
  endResetModel();
  NamesChanged();
}

void FolderModel::SetHiddenShown(bool shown) {
  if (shown == hiddenShown_) return;
  hiddenShown_ = shown;
  // Read from disk again, because ReadEntries leaves out names with a leading point altogether.
  // They are not waiting in hidden_, which holds what the patterns reject.
  SetFolder(folder_);
}

bool FolderModel::Remove(int row) {
  const FolderEntry& entry = Entry(row);
  // A copy, since Recheck erases the entry that the reference points to.
  const std::string name = entry.name;
  const std::string path = FolderBytes() + name;
  // rmdir takes an empty folder only. One with contents stays, and the caller gets false with the
  // rows unchanged.
  if ((entry.folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) return false;
  Recheck(name);
  NamesChanged();
  return true;
}

bool FolderModel::Matches(const FolderEntry& entry) const {
  // The patterns apply to files; a folder stays listed whatever they are.
  return entry.folder || rt::MatchesPattern(entry.name, patterns_);
}

// Fills rows_ and hidden_ anew from `all` and sorts rows_. It sends no signals itself, so callers
// wrap it in a model reset or a layout change.
void FolderModel::Split(std::vector<FolderEntry> all) {
  rows_.clear();
  hidden_.clear();
  for (FolderEntry& entry : all) (Matches(entry) ? rows_ : hidden_).push_back(std::move(entry));
  // Sorted through their places, with the collator's keys made once for
  // names that are not plain ASCII (only where there are such names).
  std::vector<std::size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<QCollatorSortKey> keys;
  // A single name beyond ASCII makes keys for all rows, because comparing it with an ASCII name
  // needs the keys of both.
  if (!std::all_of(rows_.begin(), rows_.end(), [](const FolderEntry& e) { return e.ascii; })) {
    keys.reserve(rows_.size());
    for (const FolderEntry& e : rows_) keys.push_back(names_.SortKey(Shown(e)));
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys.empty()) return Less(rows_[a], rows_[b]);
    return Less(rows_[a], rows_[b], &keys[a], &keys[b]);
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(rows_.size());
  // Up to here only the places were sorted, so keys[a] kept belonging to rows_[a]. An order of {2,
  // 0, 1} now brings the third entry to the front.
  for (const std::size_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
}

void FolderModel::SplitAgain() {
  // Works on the entries at hand without reading the folder, so sizes, dates and types already
  // looked up are kept.
  std::vector<FolderEntry> all = std::move(rows_);
  all.insert(all.end(), std::make_move_iterator(hidden_.begin()),
             std::make_move_iterator(hidden_.end()));
  Split(std::move(all));
}

// Compares with keys where both are given, as in Split, and otherwise by text, as for Insert. Both
// ways have to give the same order, since Insert searches rows that Split has sorted.
int FolderModel::CompareNames(const FolderEntry& a, const FolderEntry& b,
                              const QCollatorSortKey* keyA, const QCollatorSortKey* keyB) const {
  if (a.ascii && b.ascii) return names_.Compare(a.name, true, {}, b.name, true, {});
  if (!keyA || !keyB) return names_.Compare(a.name, a.ascii, Shown(a), b.name, b.ascii, Shown(b));
  const int c = keyA->compare(*keyB);
  // Names that the collator holds equal are told apart by their bytes, which gives them a fixed
  // order.
  return c != 0 ? c : a.name.compare(b.name);
}

// Folders first by name (and by size), as a file manager lists them; by
// type and by date folders and files go together. Names that are no UTF-8
// come after the others in any order.
bool FolderModel::Less(const FolderEntry& x, const FolderEntry& y, const QCollatorSortKey* keyX,
                       const QCollatorSortKey* keyY) const {
  // Decided before the sides are swapped below, which is what keeps these names last when
  // descending too.
  if (x.utf8 != y.utf8) return x.utf8;
  const bool up = order_ == Qt::AscendingOrder;
  // Descending is the ascending test with its sides swapped. Negating the result instead would
  // make equal entries each less than the other, which std::sort does not allow. The swap covers
  // the folder test too, so descending by name puts files before folders.
  const FolderEntry& a = up ? x : y;
  const FolderEntry& b = up ? y : x;
  switch (sortColumn_) {
    case kSize:
      if (a.folder != b.folder) return a.folder;
      // Look asks the disk once for each entry, so a sort by size costs one stat per entry and not
      // one per comparison. Equal sizes fall through to the names.
      Look(a);
      Look(b);
      if (a.size != b.size) return a.size < b.size;
      break;
    case kType: {
      const int c = QString::compare(TypeText(a), TypeText(b));
      if (c != 0) return c < 0;
      break;
    }
    case kModified:
      Look(a);
      Look(b);
      if (a.modifiedMs != b.modifiedMs) return a.modifiedMs < b.modifiedMs;
      break;
    default:
      if (a.folder != b.folder) return a.folder;
      break;
  }
  // The keys change sides along with the entries: when descending, a is y and needs keyY.
  return up ? CompareNames(a, b, keyX, keyY) < 0 : CompareNames(a, b, keyY, keyX) < 0;
}

void FolderModel::Look(const FolderEntry& entry) const {
  if (entry.looked) return;
  // Set before the stat, so that a failed look is not repeated; the entry then keeps the values it
  // was made with. A later change on disk is seen because Recheck makes a new entry.
  entry.looked = true;
  struct stat st {};
  const std::string path = FolderBytes() + entry.name;
  if (::stat(path.c_str(), &st) != 0) return;
  entry.size = st.st_size;
  // Whole milliseconds: 12 s and 345,678,901 ns give 12,345.
  entry.modifiedMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec / 1'000'000);
}

// Files of one kind (the same ending) have the same type and icon, looked
// up for the first of them by its name and, where the name says too
// little, its contents.
std::string FolderModel::TypeKey(const FolderEntry& entry) const {
  // The ending starts after the first point, so "a.tar.GZ" gives "tar.gz". A file named "txt"
  // gives "/txt"; as no file name contains a slash, it cannot be mistaken for the ending of
  // "a.txt".
  const auto dot = entry.name.find('.');
  std::string key;
  if (dot == std::string::npos) {
    key = '/' + entry.name;  // no ending: the name alone
  } else {
    key = entry.name.substr(dot + 1);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return key;
}

const QString& FolderModel::TypeText(const FolderEntry& entry) const {
  // A negative type means not looked up yet; otherwise it is the place of the text in types_. All
  // folders share one type, taken from the listed folder itself. The first file of each key
  // supplies the text and icon for the later ones.
  if (entry.type < 0) {
    if (entry.folder) {
      if (folderType_ < 0) {
        folderType_ = static_cast<int>(types_.size());
        types_.push_back(icons_.type(QFileInfo(folder_)));
      }
      entry.type = folderType_;
    } else {
      const QByteArray key = QByteArray::fromStdString(TypeKey(entry));
      auto it = typeOfKey_.constFind(key);
      if (it == typeOfKey_.constEnd()) {
        const QFileInfo info(
            QFile::decodeName(QByteArray::fromStdString(FolderBytes() + entry.name)));
        const int type = static_cast<int>(types_.size());
        types_.push_back(icons_.type(info));
        iconOfType_.insert(type, icons_.icon(info));
        it = typeOfKey_.insert(key, type);
      }
      entry.type = *it;
    }
  }
  return types_[static_cast<std::size_t>(entry.type)];
}

QIcon FolderModel::IconOf(const FolderEntry& entry) const {
  if (entry.folder) {
    if (folderIcon_.isNull()) folderIcon_ = icons_.icon(QAbstractFileIconProvider::Folder);
    return folderIcon_;
  }
  // Called for its effect: it sets entry.type and stores the icon under that number, which the
  // next line relies on.
  TypeText(entry);
  return iconOfType_.value(entry.type);
}

int FolderModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FolderModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
  ++dataCalls_;
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FolderEntry& entry = Entry(index.row());
  const int column = index.column();
  if (role == Qt::TextAlignmentRole && column == kSize)
    return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
  if (role == Qt::DecorationRole && column == kName) return IconOf(entry);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (column) {
    case kName:
      return Shown(entry);
    case kSize:
      // Folders show no size, though sorting by size still orders them among themselves by what
      // stat reports.
      if (entry.folder) return QString();
      Look(entry);
      return QLocale::system().formattedDataSize(entry.size);
    case kType:
      return TypeText(entry);
    case kModified:
      Look(entry);
      return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(entry.modifiedMs),
                                        QLocale::ShortFormat);
    default:
      return {};
  }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DecorationRole && section == kName) {
    // Room before the heading, so that it stands above the names rather
    // than above their icons.
    QImage room(16, 1, QImage::Format_ARGB32_Premultiplied);
    room.fill(Qt::transparent);
    return room;
  }
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft);
  if (role != Qt::DisplayRole) return {};
  // Qt's own headings, in Qt's own translations.
  switch (section) {
    case kName:
      return QCoreApplication::translate("QFileSystemModel", "Name");
    case kSize:
      return QCoreApplication::translate("QFileSystemModel", "Size");
    case kType:
      // Context and source text are the keys of the lookup. If either is altered, no translation
      // is found and the English text comes back.
      return QCoreApplication::translate("QFileSystemModel", "Type", "All other platforms");
    case kModified:
      return QCoreApplication::translate("QFileSystemModel", "Date Modified");
    default:
      return {};
  }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  if (index.column() == kName) flags |= Qt::ItemIsEditable;
  return flags;
}

// Renames the file on disk when a name cell is edited. A refusal is reported through refused_, if
// that is set, and leaves disk and rows as they were.
bool FolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kName || role != Qt::EditRole) return false;
  const std::string now = Entry(index.row()).name;
  const QString text = value.toString();
  const std::string wanted = text.toStdString();
  // An unchanged name counts as done. Further down, lstat would find the file itself and refuse
  // it.
  if (wanted == now) return true;
  const auto refuse = [&](const QString& why) {
    if (refused_) refused_(why);
    return false;
  };
  if (wanted.empty() || wanted.find('/') != std::string::npos || wanted == "." || wanted == "..")
    return refuse(QStringLiteral("„%1“ ist kein gültiger Name.").arg(text));
  const std::string& folder = FolderBytes();
  struct stat st {};
  // rename would replace an existing file without asking. lstat does not follow links, so a link
  // that leads nowhere also counts as taken.
  if (::lstat((folder + wanted).c_str(), &st) == 0)  // never over another
    return refuse(QStringLiteral("„%1“ gibt es in diesem Ordner schon.").arg(text));
  if (std::rename((folder + now).c_str(), (folder + wanted).c_str()) != 0)
    return refuse(QStringLiteral("„%1“ kann nicht in „%2“ umbenannt werden.")
                      .arg(Shown(Entry(index.row())), text));
  // The old name has to leave the rows and the new one to enter at its sorted place. After this
  // `index` no longer stands for the renamed entry.
  Recheck(now);
  Recheck(wanted);
  NamesChanged();
  return true;
}

// Finds a row by the exact bytes of its name. The result is -1 also for an entry in hidden_, which
// is not searched.
int FolderModel::RowOf(const std::string& name) const {
  for (std::size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row].name == name) return static_cast<int>(row);
  return -1;
}

// Finds entries whose bytes cannot be typed as text. UTF-8 names are passed over, since their text
// is their name and RowOf can find them.
std::vector<int> FolderModel::RowsShownAs(const QString& text) const {
  std::vector<int> found;
  for (std::size_t row = 0; row < rows_.size(); ++row)
    if (!rows_[row].utf8 && Shown(rows_[row]) == text) found.push_back(static_cast<int>(row));
  return found;
}

int FolderModel::MakeFolder(const QString& name) {
  const std::string& folder = FolderBytes();
  std::string made = name.toStdString();
  struct stat st {};
  // Tries the plain name, then numbers from 2: where "Neu" and "Neu2" exist, "Neu3" is made. Any
  // failure of lstat ends the search and leaves the verdict to mkdir.
  for (int number = 2; ::lstat((folder + made).c_str(), &st) == 0; ++number)
    made = name.toStdString() + std::to_string(number);
  if (::mkdir((folder + made).c_str(), 0777) != 0) return -1;
  Recheck(made);
  NamesChanged();
  // This is -1 as well when the folder was made but is not listed, as with a leading point while
  // hidden names are left out.
  return RowOf(made);
}

void FolderModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumns) return;
  if (column == sortColumn_ && order == order_) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(before.size()));
  // Row numbers lose their meaning in the sort, so the views' persistent indexes are remembered by
  // name, which is unique within a folder, and found again afterwards.
  for (const QModelIndex& index : before) names.push_back(Entry(index.row()).name);
  sortColumn_ = column;
  order_ = order;
  SplitAgain();
  QModelIndexList after;
  for (int i = 0; i < before.size(); ++i) {
    const int row = RowOf(names[static_cast<std::size_t>(i)]);
    after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
  }
  // Both lists have the same length and order, so each old index is matched with its new one. This
  // lets the selection follow its entries.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  NamesChanged();
}

void FolderModel::Follow() {
  const rt::FolderWatch::Changes changes = watch_.Take();
  if (!changes.Any()) return;
  if (changes.rescan || changes.gone || changes.back || changes.names.size() > kChangesOneByOne) {
    // Read whole: the selection and the view's place go with the rows.
    beginResetModel();
    std::vector<FolderEntry> all;
    // A folder that is gone and not back is shown empty instead of being read.
    if (!changes.gone || changes.back) ReadEntries(FolderBytes(), hiddenShown_, all);
    Split(std::move(all));
    endResetModel();
  } else {
    // Touches just the rows named, so the views keep their place and the selection of the others.
    for (const std::string& name : changes.names) Recheck(name);
  }
  NamesChanged();
}

// Goes by what the disk holds now, not by what is said to have happened, so checking a name twice
// ends in the same listing. That matters because the watch may also report the model's own
// changes. `name` must not refer into rows_ or hidden_, whose entry is erased before the name is
// last used. Callers send NamesChanged themselves, once for a whole batch.
void FolderModel::Recheck(const std::string& name) {
  const int row = RowOf(name);
  if (row >= 0) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  hidden_.erase(std::remove_if(hidden_.begin(), hidden_.end(),
                               [&](const FolderEntry& e) { return e.name == name; }),
                hidden_.end());
  const std::string& folder = FolderBytes();
  struct stat st {};
  // stat follows links as IsFolderAt does, so a single check and a full read list the same
  // entries. A name that no longer exists simply stays out.
  if (::stat((folder + name).c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
  if (auto entry = MakeEntry(name, S_ISDIR(st.st_mode), hiddenShown_)) Insert(std::move(*entry));
}

void FolderModel::Insert(FolderEntry entry) {
  if (!Matches(entry)) {
    hidden_.push_back(std::move(entry));
    return;
  }
  // The search needs rows_ sorted by the current column and direction. Ascending by name, a file
  // "b" among folder "z" and files "a" and "c" gets row 2.
  const auto at =
      std::lower_bound(rows_.begin(), rows_.end(), entry,
                       [this](const FolderEntry& a, const FolderEntry& b) { return Less(a, b); });
  const int row = static_cast<int>(at - rows_.begin());
  beginInsertRows({}, row, row);
  rows_.insert(at, std::move(entry));
  endInsertRows();
}

// --- CompletionNames ---

namespace {

// Sorts `order` (places of entries, `entryAt` gives each) in the
// completion's order: letter case ignored as the completer compares, names
// of plain ASCII by their bytes, any other by its text, made once per name.
template <typename EntryAt>
void SortForCompletion(std::vector<int>& order, const EntryAt& entryAt) {
  // Indexed by the entry's place, so `order` must hold each number from 0 to its size less one.
  std::vector<QString> texts(order.size());
  for (const int i : order)
    if (!entryAt(i).ascii) texts[static_cast<std::size_t>(i)] = FolderModel::Shown(entryAt(i));
  const auto text = [&](int i) {
    const FolderEntry& e = entryAt(i);
    return e.ascii ? QString::fromLatin1(e.name) : texts[static_cast<std::size_t>(i)];
  };
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const FolderEntry &x = entryAt(a), &y = entryAt(b);
    // One sort mixes both comparisons, so CompareFolded has to order ASCII names just as the
    // comparison of texts below would.
    if (x.ascii && y.ascii) return CompareFolded(x.name, y.name) < 0;
    return QString::compare(text(a), text(b), Qt::CaseInsensitive) < 0;
  });
}

}  // namespace

CompletionNames::CompletionNames(FolderModel& folder, QObject* parent)
    : QAbstractListModel(parent), folder_(folder) {
  // The callback refers to this object, which must therefore still exist when the folder's names
  // change. While another folder's names are offered, changes are passed over; UseShownFolder
  // calls Stale on the way back.
  folder_.OnNamesChanged([this] {
    if (shown_) Stale();
  });
}

void CompletionNames::Stale() {
  beginResetModel();
  ordered_ = false;
  // Emptied within the reset, because its row numbers belong to the listing before.
  order_.clear();
  endResetModel();
  // Ordered once the events at hand are handled, rather than at the key
  // that first asks for a completion.
  if (shown_) QTimer::singleShot(0, this, [this] { Order(); });
}

void CompletionNames::UseShownFolder() {
  if (shown_) return;
  shown_ = true;
  other_.clear();
  otherNames_.clear();
  Stale();
}

void CompletionNames::UseFolder(const QString& folder) {
  // Asking for the same folder again does not read it again, so its names stay as first read until
  // a different source has been used.
  if (!shown_ && other_ == folder) return;
  beginResetModel();
  shown_ = false;
  other_ = folder;
  std::vector<FolderEntry> entries;
  // Names with a leading point are left out here whatever the dialog shows. A folder that cannot
  // be opened gives an empty list.
  ReadEntries(QFile::encodeName(folder).toStdString(), false, entries);
  std::vector<int> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  SortForCompletion(
      order, [&](int i) -> const FolderEntry& { return entries[static_cast<std::size_t>(i)]; });
  otherNames_.clear();
  for (const int i : order)
    otherNames_.push_back(FolderModel::Shown(entries[static_cast<std::size_t>(i)]));
  ordered_ = false;
  endResetModel();
}

// Makes order_[i] the folder's row that stands at place i of the completion list. It runs from the
// timer or from data, whichever comes first.
void CompletionNames::Order() const {
  if (ordered_) return;
  ordered_ = true;
  const int rows = folder_.rowCount();
  order_.resize(static_cast<std::size_t>(rows));
  std::iota(order_.begin(), order_.end(), 0);
  SortForCompletion(order_, [this](int row) -> const FolderEntry& { return folder_.Entry(row); });
}

int CompletionNames::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Needs no Order, as sorting does not change the number of rows.
  return shown_ ? folder_.rowCount() : static_cast<int>(otherNames_.size());
}

QVariant CompletionNames::data(const QModelIndex& index, int role) const {
  ++dataCalls_;
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (!shown_) return row < otherNames_.size() ? otherNames_[row] : QVariant();
  Order();
  // Between a change of the folder's rows and NamesChanged, rowCount already gives the new number
  // while order_ may have the old length. Rows beyond it give an empty value.
  if (row >= order_.size()) return {};
  return folder_.ShownName(order_[row]);
}

}  // namespace desktop
