// The real Open and Color dialogs behind the common dialog, driven through
// their widgets in the offscreen platform as a user would.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "desktop/dialog_host.h"
#include "pictures/pictures.h"
#include "runtime/errors.h"

namespace {

namespace fs = std::filesystem;

// Runs `step` on the modal dialog as soon as the event loop shows it.
void OnDialog(std::function<void(QDialog*)> step) {
  // Must be called before the dialog is run, since that call blocks: the timer then fires inside
  // the dialog's own event loop. If no dialog is up yet, a new timer is queued, so the wait does
  // not nest calls.
  QTimer::singleShot(0, [step] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      OnDialog(step);
      return;
    }
    step(dialog);
    // A step that leaves early, for example through a failed ASSERT, returns from its lambda
    // alone. Rejecting the dialog here lets the blocked call return, so the test fails instead of
    // hanging.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog->reject();
    }
  });
}

QPushButton* Button(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  return box ? box->button(which) : nullptr;
}

// Types into a box of the active dialog, which has the keyboard focus as it
// would for a user.
void Type(QLineEdit* box, const QString& text) {
  // Activation and focus arrive as events, so the loop below handles events until the box has the
  // focus. Keys sent earlier might meet a box that is not ready for them.
  box->window()->activateWindow();
  box->setFocus();
  while (!box->hasFocus()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QTest::keyClicks(box, text);
}

// Removes the mark of the keyboard shortcut from a button's text, so "&Open" and "Open" compare
// equal.
QString Plain(QString text) {
  return text.remove(QLatin1Char('&'));
}

// A folder of empty files, removed afterwards; the current directory is put
// back too, since a confirmed Open moves it.
class Folder {
 public:
  Folder() : saved_(fs::current_path()) {
    path_ =
        fs::temp_directory_path() /
        ("quillet-dialogs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name, so the folder starts empty
    // and the listings can be compared exactly.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    // Goes back first, so that the process is not left standing in a folder that is about to be
    // removed.
    fs::current_path(saved_);
    fs::remove_all(path_);
  }
  std::string Add(const std::string& name) {
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(path_ / name) << "x";
    return (path_ / name).string();
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path saved_;
  fs::path path_;
};

rt::OpenRequest PictureRequest() {
  // The filter index counts from 1, so 1 asks for the first filter, which the dialog's box shows
  // as index 0. No folder is named, so the tests set the current directory first.
  return {"Datei öffnen", "", rt::ParseFilter(pictures::kOpenFilter), 1, 0};
}

// The names the dialog's file view lists for its folder, once the file
// system model has read every entry of it.
QStringList Listed(QFileDialog* dialog) {
  QAbstractProxyModel* view = dialog->proxyModel();
  auto* files = qobject_cast<QFileSystemModel*>(view->sourceModel());
  const QString folder = dialog->directory().absolutePath();
  // Counts the entries on disk, including those the filter hides. The loop therefore asks the
  // source model, not the filtered view, which might never reach that number.
  const auto onDisk = std::distance(fs::directory_iterator(folder.toStdString()), {});
  while (files->rowCount(files->index(folder)) < onDisk)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const QModelIndex root = view->mapFromSource(files->index(folder));
  QStringList names;
  for (int row = 0; row < view->rowCount(root); ++row)
    names << view->index(row, 0, root).data().toString();
  // The rows can arrive in varying order, so the names are sorted and the tests compare which
  // files are listed, not their order. Ignoring case puts "brush.pcx" before "CAT.BMP".
  names.sort(Qt::CaseInsensitive);
  return names;
}

TEST(QtOpenDialog, StartsAsRequestedAndGivesTheTypedPath) {
  Folder folder;
  const std::string cat = folder.Add("Cat.Bmp");
  fs::current_path(folder.Path());
  desktop::QtDialogHost host(nullptr);
  const auto request = PictureRequest();

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Datei öffnen"));
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 10);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(combo->itemText(i).toStdString(),
                request.filters[static_cast<std::size_t>(i)].description);
    EXPECT_EQ(combo->currentIndex(), 0);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(Plain(Button(dialog, QDialogButtonBox::Open)->text()), QStringLiteral("Öffnen"));
    EXPECT_EQ(Plain(Button(dialog, QDialogButtonBox::Cancel)->text()), QStringLiteral("Abbrechen"));
    // The full path is typed, and the result must give it back with the letter case unchanged.
    Type(name, QString::fromStdString(cat));
    Button(dialog, QDialogButtonBox::Open)->click();
  });
  const auto result = host.ShowOpen(request);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->fileName, cat);
  EXPECT_EQ(result->filterIndex, 1);
}

TEST(QtOpenDialog, ListsWhatTheSelectedFilterMatchesIgnoringCase) {
  Folder folder;
  for (const char* name :
       {"CAT.BMP", "dog.gif", "Mole.Jpe", "brush.pcx", "notes.txt", "sketch.cur"})
    folder.Add(name);
  fs::current_path(folder.Path());
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Listed(dialog), (QStringList{"CAT.BMP", "dog.gif", "Mole.Jpe", "sketch.cur"}));
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // The numbers are positions in the box, counted from 0, so 7 is the eighth filter, as the
    // failure message counts it.
    const std::vector<std::pair<int, QStringList>> cases = {
        {1, {"CAT.BMP"}},
        {7, {"brush.pcx"}},
        {9, QStringList{"brush.pcx", "CAT.BMP", "dog.gif", "Mole.Jpe", "notes.txt", "sketch.cur"}}};
    for (const auto& [index, expected] : cases) {
      combo->setCurrentIndex(index);
      EXPECT_EQ(Listed(dialog), expected) << "filter " << index + 1;
    }
    Button(dialog, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest()).has_value());
}

TEST(QtOpenDialog, ThroughTheCommonDialogMovesTheCurrentDirectoryOnConfirmOnly) {
  Folder folder;
  const std::string dog = folder.Add("dog.gif");
  const fs::path before = fs::current_path();
  desktop::QtDialogHost host(nullptr);
  // Puts this test's host in the shared slot and keeps the former one. It is put back at the end,
  // because the slot would otherwise point to a local that no longer exists.
  rt::DialogHost* previous = std::exchange(rt::CurrentDialogHost(), &host);
  rt::CommonDialog dialog{"Dialog1"};
  dialog.DialogTitle = "Datei öffnen";
  dialog.Filter = pictures::kOpenFilter;
  dialog.FilterIndex = 1;

  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileName, "");
  EXPECT_EQ(fs::current_path(), before);

  OnDialog([&](QDialog* d) {
    Type(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), QString::fromStdString(dog));
    Button(d, QDialogButtonBox::Open)->click();
  });
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileName, dog);
  EXPECT_EQ(fs::current_path(), folder.Path());

  // The same cancel now throws instead of returning quietly, and the name from the confirmed Open
  // stays.
  dialog.CancelError = true;
  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  EXPECT_THROW(dialog.ShowOpen(), rt::CancelError);
  EXPECT_EQ(dialog.FileName, dog);
  rt::CurrentDialogHost() = previous;
}

// The colour dialog's "HTML" box, the one line edit that is no spin box's.
QLineEdit* ColorNameBox(QDialog* dialog) {
  // The search also finds the line edits inside the number boxes; those have a spin box as parent
  // and are passed over.
  for (auto* box : dialog->findChildren<QLineEdit*>())
    if (!qobject_cast<QAbstractSpinBox*>(box->parentWidget())) return box;
  return nullptr;
}

TEST(QtColorDialog, StartsOnTheColourAndGivesThePickedOne) {
  desktop::QtDialogHost host(nullptr);
  const rt::Color start = rt::RGB(0x12, 0x80, 0xF0);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<QColorDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor(), QColor(0x12, 0x80, 0xF0));
    EXPECT_EQ(Plain(Button(dialog, QDialogButtonBox::Cancel)->text()), QStringLiteral("Abbrechen"));
    QLineEdit* box = ColorNameBox(dialog);
    ASSERT_NE(box, nullptr);
    box->selectAll();
    Type(box, QStringLiteral("#a0b1c2"));
    Button(dialog, QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(host.ShowColor(start, 3), rt::RGB(0xA0, 0xB1, 0xC2));

  // Confirmed untouched, the dialog must return the very colour it was given, with no rounding on
  // the way.
  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Ok)->click(); });
  EXPECT_EQ(host.ShowColor(start, 3), start);

  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  // Cancel gives no value at all, which keeps it apart from confirming the starting colour.
  EXPECT_EQ(host.ShowColor(start, 3), std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the application is made, since QApplication chooses its platform when it is
  // constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The tests expect button texts such as "Abbrechen", so the translations must be in place before
  // they run.
  desktop::InstallGermanTranslations(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
