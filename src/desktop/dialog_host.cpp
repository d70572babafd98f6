#include "desktop/dialog_host.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStyle>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

#include "desktop/colors.h"
#include "desktop/open_dialog.h"

namespace desktop {

namespace {

// Makes the detail view's columns (name, size, type, date) wide enough for
// their headings and usual contents at the dialog's font, and, once the
// dialog is laid out for showing, widens it by what the view then lacks, so
// that all four columns show without scrolling or widening it by hand.
class ColumnSizer final : public QObject {
 public:
  ColumnSizer(QDialog& dialog, QTreeView& view) : QObject(&dialog), view_(view) {
    QHeaderView* header = view.header();
    const QFontMetrics fm(view.font());
    const int icon = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    const int pad = 3 * fm.averageCharWidth();
    // Sizes and dates as the folder model writes them, in the
    // system's locale, or in ours where that is wider.
    const QDateTime date(QDate(2026, 12, 22), QTime(23, 59, 59));
    int size = 0, when = 0;
    for (const QLocale& l : {QLocale(), QLocale::system()}) {
      size = std::max(size, fm.horizontalAdvance(l.formattedDataSize(999'900'000)));
      when = std::max(when, fm.horizontalAdvance(l.toString(date, QLocale::ShortFormat)));
    }
    const int contents[] = {
        icon + fm.horizontalAdvance(QStringLiteral("IMG_20241231_235959_Urlaub_am_Meer_01.jpg")),
        size,
        fm.horizontalAdvance(QStringLiteral("Windows-Metadatei")),
        when,
    };
    for (int column = 0; column < 4 && column < header->count(); ++column) {
      const int width = std::max(header->sectionSizeHint(column), contents[column] + pad);
      header->resizeSection(column, width);
      needed_ += width;
    }
    needed_ += view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    dialog.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Show) return false;
    auto* dialog = static_cast<QWidget*>(watched);
    // The view takes only part of what the dialog grows by (the side bar
    // the rest), so a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
      const int missing = needed_ - view_.viewport()->width();
      if (missing <= 0) break;
      dialog->resize(dialog->width() + missing, dialog->height());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return false;
  }

 private:
  QTreeView& view_;
  int needed_ = 0;
};

// Qt's dialogs keep their state in the settings of "QtProject" in the user's
// (and the system's) configuration folder: the Open dialog its history, last
// folder, view and column widths, written by every dialog when it goes and
// read back by the next, in this program or in any other Qt program; the
// Color dialog its custom colours. Ours keep nothing between runs and read
// nothing: those settings are pointed at a folder that can be neither read
// nor made (one below /dev/null, which is no folder), so that reading finds
// nothing and writing fails quietly.
void ForgetDialogState() {
  static bool done = false;
  if (done) return;
  done = true;
  const QString nowhere = QStringLiteral("/dev/null/quillet-keeps-no-dialog-state");
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, nowhere);
}

// The folder the Open dialog shows for `folder` (bytes): the folder itself,
// or where Qt cannot name it (a name on the way that is no UTF-8), the
// nearest folder above it that it can, so that the dialog never starts in
// one remembered from elsewhere.
QString StartFolder(const std::string& folder) {
  std::string path = folder;
  while (true) {
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    if (QFile::encodeName(text).toStdString() == path && QFileInfo(text).isDir()) return text;
    const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::string::npos || path.size() <= 1) return QDir::rootPath();
    path.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace

std::optional<rt::OpenResult> QtDialogHost::ShowOpen(const rt::OpenRequest& request) {
  EnsureGermanTranslations();
  ForgetDialogState();
  // The filter box shows the descriptions exactly as given; the patterns
  // are matched by the folder model.
  OpenDialog dialog(parent_, QString::fromStdString(request.title), request.filters,
                    request.filterIndex, (request.flags & rt::cdlOFNFileMustExist) != 0);
  dialog.setDirectory(StartFolder(request.folder));
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
    new ColumnSizer(dialog, *view);

  if (dialog.exec() != QDialog::Accepted || dialog.ChosenBytes().empty()) return std::nullopt;
  rt::OpenResult result;
  result.fileName = dialog.ChosenBytes();
  result.filterIndex = dialog.FilterIndex();
  return result;
}

std::optional<rt::Color> QtDialogHost::ShowColor(rt::Color start, std::int32_t /*flags*/) {
  EnsureGermanTranslations();
  ForgetDialogState();
  // Qt's dialog always starts on the given colour and always shows the custom
  // colours, which it keeps for the whole process.
  QColorDialog dialog(parent_);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setCurrentColor(PlainToQColor(start));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QColor chosen = dialog.selectedColor();
  return FromQColor(chosen);
}

void EnsureGermanTranslations() {
  static bool loaded = false;
  QCoreApplication* app = QCoreApplication::instance();
  if (loaded || !app) return;
  loaded = true;
  auto* translator = new QTranslator(app);
  if (translator->load(QStringLiteral("qtbase_de"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace desktop
