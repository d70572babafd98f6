// The real Open and Color dialogs, alone and in the real window, driven
// through their widgets in the offscreen platform as a user would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QBuffer>
#include <QCollator>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "desktop/application.h"
#include "desktop/dialog_host.h"
#include "desktop/folder_model.h"
#include "desktop/main_window.h"
#include "desktop/open_dialog.h"
#include "desktop/runtime_folder.h"
#include "desktop/wait.h"
#include "pictures/pictures.h"
#include "runtime/errors.h"
#include "runtime/file_list_box.h"
#include "runtime/file_names.h"
#include "window/frm_quillet.h"

// Readable names in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

namespace fs = std::filesystem;

using dt::OnDialog;

QPushButton* Button(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  return box ? box->button(which) : nullptr;
}

// Types into a box of the active dialog, which has the keyboard focus as it
// would for a user.
void Type(QLineEdit* box, const QString& text) {
  box->window()->activateWindow();
  box->setFocus();
  while (!box->hasFocus()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QTest::keyClicks(box, text);
}

QString Plain(QString text) {
  return text.remove(QLatin1Char('&'));
}

// A folder of empty files, removed afterwards.
class Folder {
 public:
  Folder() {
    path_ = fs::temp_directory_path() /
            ("quillet-dialogs-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string Add(const std::string& name) {
    std::ofstream(path_ / name) << "x";
    return (path_ / name).string();
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The Open command's request, with the dialog starting in `folder`.
rt::OpenRequest PictureRequest(const fs::path& folder) {
  return {"Datei öffnen", "", rt::ParseFilter(pictures::kOpenFilter), 1, 0, folder.string()};
}

// The names the dialog's file view lists for its folder, sorted in the
// dialog's own order, by name ascending.
QStringList Listed(desktop::OpenDialog* dialog) {
  auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  tree->sortByColumn(0, Qt::AscendingOrder);
  QAbstractItemModel* view = tree->model();
  QStringList names;
  for (int row = 0; row < view->rowCount(tree->rootIndex()); ++row)
    names << view->index(row, 0, tree->rootIndex()).data().toString();
  return names;
}

TEST(QtOpenDialog, StartsAsRequestedAndGivesTheTypedPath) {
  Folder folder;
  const std::string cat = folder.Add("Cat.Bmp");
  desktop::QtDialogHost host(nullptr);
  const auto request = PictureRequest(folder.Path());

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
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
  fs::create_directories(folder.Path() / "zoo.bmp");
  fs::create_directories(folder.Path() / "Alben");
  desktop::QtDialogHost host(nullptr);

  // Folders first, then files, each by name with letter case ignored.
  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Listed(dialog),
              (QStringList{"Alben", "zoo.bmp", "CAT.BMP", "dog.gif", "Mole.Jpe", "sketch.cur"}));
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const std::vector<std::pair<int, QStringList>> cases = {
        {1, {"Alben", "zoo.bmp", "CAT.BMP"}},
        {7, {"Alben", "zoo.bmp", "brush.pcx"}},
        {9, QStringList{"Alben", "zoo.bmp", "brush.pcx", "CAT.BMP", "dog.gif", "Mole.Jpe",
                        "notes.txt", "sketch.cur"}}};
    for (const auto& [index, expected] : cases) {
      combo->setCurrentIndex(index);
      EXPECT_EQ(Listed(dialog), expected) << "filter " << index + 1;
    }
    Button(dialog, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

TEST(QtOpenDialog, ATypedPatternFiltersTheListInsteadOfClosing) {
  Folder folder;
  for (const char* name : {"a.GIF", "b.bmp", "sub/c.gif", "sub/d.bmp"}) {
    fs::create_directories((folder.Path() / name).parent_path());
    folder.Add(name);
  }
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Type(name, QStringLiteral("*.gif"));
    Button(d, QDialogButtonBox::Open)->click();
    ASSERT_TRUE(d->isVisible());
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(Listed(dialog), (QStringList{"sub", "a.GIF"}));
    Type(name, QStringLiteral("sub/*.BMP"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), (folder.Path() / "sub").string());
    EXPECT_EQ(Listed(dialog), (QStringList{"d.bmp"}));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

TEST(QtOpenDialog, ThroughTheCommonDialogMovesTheCurrentDirectoryOnConfirmOnly) {
  Folder folder;
  const std::string dog = folder.Add("dog.gif");
  const fs::path before = fs::current_path();
  desktop::QtDialogHost host(nullptr);
  rt::Platform platform;
  platform.dialogHost = &host;
  rt::CommonDialog dialog{"Dialog1", platform};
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

  dialog.CancelError = true;
  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  EXPECT_THROW(dialog.ShowOpen(), rt::CancelError);
  EXPECT_EQ(dialog.FileName, dog);
}

// The colour dialog's "HTML" box, the one line edit that is no spin box's.
QLineEdit* ColorNameBox(QDialog* dialog) {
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

  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Ok)->click(); });
  EXPECT_EQ(host.ShowColor(start, 3), start);

  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  EXPECT_EQ(host.ShowColor(start, 3), std::nullopt);
}

// A 24-bit bitmap of 2 x 2 pixels in one colour, under the path's bytes as
// they stand (Qt's own file names would turn bytes that are no UTF-8 into
// U+FFFD).
std::string WriteBitmap(const fs::path& path, QColor c) {
  QImage image(2, 2, QImage::Format_RGB888);
  image.fill(c);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "BMP"));
  std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
  return path.string();
}

class DialogsInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder.Path() / "start");
    platform.currentDirectory.MoveTo((folder.Path() / "start").string());
    form = std::make_unique<window::frmQuillet>(platform);
    win = std::make_unique<desktop::MainWindow>(*form);
    win->show();
  }
  void TearDown() override {
    win.reset();
    form.reset();
  }

  void ClickOpen() {
    for (QAction* action : win->Menu(form->mnuBearb)->actions())
      if (action->text() == QStringLiteral("Open")) return action->trigger();
    ADD_FAILURE() << "no Open in the menu";
  }
  void OpenTyping(const std::string& path) {
    OnDialog([path](QDialog* d) {
      ASSERT_NE(qobject_cast<desktop::OpenDialog*>(d), nullptr);
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Datei öffnen"));
      Type(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), QString::fromStdString(path));
      Button(d, QDialogButtonBox::Open)->click();
    });
    ClickOpen();
  }
  void ClickSwatch(const rt::Label& swatch) {
    QTest::mouseClick(win->Swatch(swatch), Qt::LeftButton);
  }
  rt::Color Canvas() const { return form->Picture1.Image()->region.at(0, 0); }
  QRgb View() const { return win->ZoomView()->grab().toImage().pixel(3, 3); }
  QString PathBox() const { return win->TextBox(form->Text3)->text(); }
  // The message boxes the window has opened since the last call, closed.
  QStringList TakeMessages() {
    QCoreApplication::processEvents();
    QStringList texts;
    for (auto* box : win->findChildren<QMessageBox*>()) {
      if (!box->isVisible()) continue;
      texts << box->text();
      box->close();
    }
    QCoreApplication::processEvents();
    return texts;
  }

  // The texts of the list's rows.
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < win->FileList()->count(); ++i) rows << win->FileList()->RowText(i);
    return rows;
  }
  // Runs the event loop until the list's rows are as `done` wants them, as
  // the folder's change notification brings them; false when they never are.
  static bool AwaitRows(const std::function<bool()>& done) { return dt::WaitFor(done); }

  Folder folder;
  desktop::DesktopPlatform platform;
  std::unique_ptr<window::frmQuillet> form;
  std::unique_ptr<desktop::MainWindow> win;
};

TEST_F(DialogsInTheWindow, OpenStepThroughPickColoursCancelAndFail) {
  const fs::path pics = folder.Path() / "pics";
  fs::create_directories(pics);
  WriteBitmap(pics / "cat.bmp", Qt::red);
  WriteBitmap(pics / "Dog.BMP", Qt::blue);
  WriteBitmap(pics / "eel.bmp", Qt::green);
  folder.Add("pics/brush.pcx");

  // Open a picture by typing its path.
  OpenTyping((pics / "cat.bmp").string());
  EXPECT_EQ(Canvas(), rt::RGB(255, 0, 0));
  EXPECT_EQ(View(), qRgb(255, 0, 0));
  const QString folderString = QString::fromStdString(pics.string() + "/");
  EXPECT_EQ(PathBox(), folderString);
  desktop::FileListWidget* list = win->FileList();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->RowText(1), QStringLiteral("Dog.BMP"));
  EXPECT_EQ(fs::current_path(), pics);

  // Step through the list with the down arrow: each picture in turn.
  list->setFocus();
  list->setCurrentRow(0);
  const rt::Color colours[] = {rt::RGB(255, 0, 0), rt::RGB(0, 0, 255), rt::RGB(0, 255, 0)};
  for (int row = 1; row < 3; ++row) {
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), row);
    EXPECT_EQ(Canvas(), colours[row]) << row;
  }
  EXPECT_EQ(View(), qRgb(0, 255, 0));

  // Pick a colour for the Draw swatch; cancel one for the Fill swatch.
  OnDialog([](QDialog* d) {
    auto* dialog = qobject_cast<QColorDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));
    QLineEdit* box = ColorNameBox(dialog);
    box->selectAll();
    Type(box, QStringLiteral("#00ff80"));
    Button(dialog, QDialogButtonBox::Ok)->click();
  });
  ClickSwatch(form->Label1);
  EXPECT_EQ(form->Label1.BackColor, rt::RGB(0, 255, 128));
  OnDialog([](QDialog* d) {
    EXPECT_EQ(qobject_cast<QColorDialog*>(d)->currentColor(), QColor(0, 0, 0xC0));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  ClickSwatch(form->Label2);
  EXPECT_EQ(form->Label2.BackColor, 0xC00000u);
  EXPECT_EQ(form->Label1.BackColor, rt::RGB(0, 255, 128));

  // Cancelling the Open dialog changes nothing and says nothing.
  OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  ClickOpen();
  EXPECT_EQ(Canvas(), rt::RGB(0, 255, 0));
  EXPECT_EQ(PathBox(), folderString);
  EXPECT_EQ(list->count(), 3);
  EXPECT_TRUE(TakeMessages().isEmpty());

  // A file that is no picture: a German message naming it, nothing else.
  const std::string junk = folder.Add("junk.gif");
  OpenTyping(junk);
  const QStringList messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(
      QString::fromStdString("Das Bild \u201E" + junk + "\u201C kann nicht geladen werden.\n")))
      << messages[0].toStdString();
  EXPECT_EQ(Canvas(), rt::RGB(0, 255, 0));
  EXPECT_EQ(PathBox(), folderString);
  EXPECT_EQ(list->count(), 3);
}

TEST(FileNameText, TheDialogsTextOfANamesBytesIsQtsOwnReading) {
  for (const char* bytes :
       {"cat.bmp", "caf\xc3\xa9.bmp", "caf\xe9.bmp", "\xe9\x80x", "\xf0\x9f\x98", "\xed\xa0\x80",
        "\xc0\xaf", "a\xf4\x90\x80\x80", "\xe2\x82\xac\x80"}) {
    EXPECT_EQ(QString::fromStdString(rt::TextWithReplacements(bytes)),
              QFile::decodeName(QByteArray(bytes)))
        << bytes;
  }
}

TEST_F(DialogsInTheWindow, ANameThatIsNoUtf8OpensThroughTheDialogAndFromTheList) {
  const fs::path pics = folder.Path() / "pics";
  fs::create_directories(pics);
  WriteBitmap(pics / "caf\xe9.bmp", Qt::red);
  WriteBitmap(pics / "dog.bmp", Qt::blue);

  // The dialog speaks text only: the name comes back as "caf\uFFFD.bmp",
  // here pasted as a terminal that shows it so would give it.
  OnDialog([&](QDialog* d) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Type(name, QString::fromStdString(pics.string()) + QStringLiteral("/caf"));
    name->insert(QStringLiteral("\uFFFD.bmp"));
    Button(d, QDialogButtonBox::Open)->click();
  });
  ClickOpen();
  EXPECT_TRUE(TakeMessages().isEmpty());
  EXPECT_EQ(Canvas(), rt::RGB(255, 0, 0));
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("café.bmp"), "dog.bmp"}));
  desktop::FileListWidget* list = win->FileList();
  EXPECT_EQ(list->currentRow(), 0);

  // From the list: down to the next picture, and back up by its bytes.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(Canvas(), rt::RGB(0, 0, 255));
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(Canvas(), rt::RGB(255, 0, 0));
  EXPECT_TRUE(TakeMessages().isEmpty());
}

// The rows the dialog's detail view shows under its folder, once there are
// `count` of them: each row's texts, column by column.
std::vector<QStringList> ShownRows(QDialog* dialog, int count) {
  auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  const auto rows = [tree] { return tree->model()->rowCount(tree->rootIndex()); };
  EXPECT_TRUE(dt::WaitFor([&] { return rows() == count; })) << rows();
  std::vector<QStringList> shown;
  for (int row = 0; row < rows(); ++row) {
    QStringList texts;
    for (int column = 0; column < 4; ++column)
      texts << tree->model()->index(row, column, tree->rootIndex()).data().toString();
    shown.push_back(texts);
  }
  return shown;
}

// What the name box's completion offers for the typed text.
QStringList Completions(QLineEdit* box) {
  QCompleter* completer = box->completer();
  QStringList names;
  for (int row = 0; row < completer->completionCount(); ++row)
    names << completer->completionModel()->index(row, 0).data().toString();
  names.sort();
  return names;
}

TEST(QtOpenDialog, TheCompletionFollowsTheFolderAsItChanges) {
  Folder folder;
  for (const char* name : {"cat1.bmp", "cat2.bmp", "dog.bmp"}) folder.Add(name);
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    ASSERT_EQ(ShownRows(d, 3).size(), 3u);
    auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Type(box, QStringLiteral("cat"));
    EXPECT_EQ(Completions(box), (QStringList{"cat1.bmp", "cat2.bmp"}));
    fs::remove(folder.Path() / "cat1.bmp");
    folder.Add("cat3.bmp");
    const auto names = [d] {
      QStringList first;
      for (const QStringList& row : ShownRows(d, 3)) first << row[0];
      return first;
    };
    ASSERT_TRUE(dt::WaitFor([&] {
      return names() == QStringList{"cat2.bmp", "cat3.bmp", "dog.bmp"};
    }));
    QTest::keyClick(box, Qt::Key_Backspace);
    Type(box, QStringLiteral("t"));
    EXPECT_EQ(Completions(box), (QStringList{"cat2.bmp", "cat3.bmp"}));
    // In a folder typed before the name: its names, found whatever their
    // letter case and however many are not plain ASCII.
    fs::create_directory(folder.Path() / "sub");
    for (const char* name : {"Cow.bmp", "dog.bmp", "Äpfel.bmp", "apfel.bmp", "Bär.bmp", "cat.bmp"})
      folder.Add(std::string("sub/") + name);
    box->clear();
    Type(box, QStringLiteral("sub/c"));
    EXPECT_EQ(Completions(box), (QStringList{"Cow.bmp", "cat.bmp"}));
    box->clear();
    Type(box, QStringLiteral("sub/b"));
    EXPECT_EQ(Completions(box), (QStringList{"Bär.bmp"}));
    box->clear();
    Type(box, QStringLiteral("sub/a"));
    EXPECT_EQ(Completions(box), (QStringList{"apfel.bmp"}));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

TEST_F(DialogsInTheWindow, ANameThatIsNoUtf8IsListedInTheDialogAndOpensByItsBytes) {
  const fs::path pics = folder.Path() / "pics";
  fs::create_directories(pics);
  WriteBitmap(pics / "caf\xe9.bmp", Qt::red);
  WriteBitmap(pics / "dog.bmp", Qt::blue);
  folder.Add("pics/notes\xe9.txt");
  platform.currentDirectory.MoveTo(pics.string());
  auto* list = win->FileList();

  // Listed after the model's files by the Latin-1 reading, as the file list
  // shows it, with the columns a file of its type has; only under a filter
  // that matches it.
  OnDialog([&](QDialog* d) {
    std::vector<QStringList> rows = ShownRows(d, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], QStringLiteral("dog.bmp"));
    EXPECT_EQ(rows[1][0], QStringLiteral("caf\u00e9.bmp"));
    for (int column = 1; column < 4; ++column) EXPECT_EQ(rows[1][column], rows[0][column]);
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    combo->setCurrentIndex(6);  // GIF
    EXPECT_EQ(ShownRows(d, 0).size(), 0u);
    combo->setCurrentIndex(9);  // all files
    rows = ShownRows(d, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], QStringLiteral("caf\u00e9.bmp"));
    EXPECT_EQ(rows[2][0], QStringLiteral("notes\u00e9.txt"));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  ClickOpen();

  // Chosen by a click and Open, by a double click, by Return on it and by
  // typing its text: each opens the file by its bytes.
  const std::vector<std::pair<const char*, std::function<void(QDialog*, QTreeView*, QModelIndex)>>>
      ways = {
          {"click and Open",
           [](QDialog* d, QTreeView* tree, QModelIndex at) {
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
             EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                       QStringLiteral("caf\u00e9.bmp"));
             Button(d, QDialogButtonBox::Open)->click();
           }},
          {"double click",
           [](QDialog*, QTreeView* tree, QModelIndex at) {
             const QPoint centre = tree->visualRect(at).center();
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
             QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
           }},
          {"Return",
           [](QDialog*, QTreeView* tree, QModelIndex at) {
             tree->setFocus();
             tree->setCurrentIndex(at);
             QTest::keyClick(tree, Qt::Key_Return);
           }},
          {"typed",
           [](QDialog* d, QTreeView*, QModelIndex) {
             auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             Type(name, QStringLiteral("caf"));
             name->insert(QStringLiteral("\u00e9.bmp"));  // as a paste gives it
             Button(d, QDialogButtonBox::Open)->click();
           }},
      };
  for (const auto& [way, choose] : ways) {
    SCOPED_TRACE(way);
    OpenTyping((pics / "dog.bmp").string());
    ASSERT_EQ(Canvas(), rt::RGB(0, 0, 255));
    OnDialog([&](QDialog* d) {
      ASSERT_EQ(ShownRows(d, 2).size(), 2u);
      auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
      choose(d, tree, tree->model()->index(1, 0, tree->rootIndex()));
    });
    ClickOpen();
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(Canvas(), rt::RGB(255, 0, 0));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("caf\u00e9.bmp"), "dog.bmp"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(form->Dialog1.FileName, (pics / "caf\xe9.bmp").string());
  }
}

TEST_F(DialogsInTheWindow, TheListShowsTheOpenedFileAndFollowsItsFolderWhereTheUserLeftIt) {
  const fs::path pics = folder.Path() / "pics";
  fs::create_directories(pics);
  for (int i = 0; i < 300; ++i) {
    const QString name = QStringLiteral("p%1.bmp").arg(i, 3, 10, QLatin1Char('0'));
    WriteBitmap(pics / name.toStdString(), i == 150 ? Qt::red : i == 151 ? Qt::blue : Qt::green);
  }
  desktop::FileListWidget* list = win->FileList();
  const auto shown = [list](int row) {
    return list->viewport()->rect().contains(list->RowRect(row));
  };

  // The opened file's entry is selected and in view; the arrow key steps on.
  OpenTyping((pics / "p150.bmp").string());
  ASSERT_EQ(list->count(), 300);
  EXPECT_EQ(list->currentRow(), 150);
  EXPECT_TRUE(list->IsRowSelected(150));
  EXPECT_TRUE(shown(150));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(Canvas(), rt::RGB(0, 0, 255));
  ASSERT_EQ(list->currentRow(), 151);

  // Files added above and below, and one the list does not show: the view
  // stays where it was, the selected entry selected, and nothing loads.
  const int scroll = list->verticalScrollBar()->value();
  WriteBitmap(pics / "a.bmp", Qt::green);
  WriteBitmap(pics / "q.bmp", Qt::green);
  folder.Add("pics/notes.txt");
  ASSERT_TRUE(AwaitRows([&] {
    return list->count() == 302 && list->RowText(0) == QStringLiteral("a.bmp") &&
           list->RowText(301) == QStringLiteral("q.bmp");
  }));
  EXPECT_EQ(list->count(), 302);
  EXPECT_EQ(list->RowText(0), QStringLiteral("a.bmp"));
  EXPECT_EQ(list->RowText(301), QStringLiteral("q.bmp"));
  EXPECT_EQ(list->RowText(list->currentRow()), QStringLiteral("p151.bmp"));
  EXPECT_TRUE(list->IsRowSelected(list->currentRow()));
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
  EXPECT_EQ(Canvas(), rt::RGB(0, 0, 255));

  // The selected file removed: nothing is selected, the canvas stays.
  fs::remove(pics / "p151.bmp");
  ASSERT_TRUE(AwaitRows([&] { return list->count() == 301; }));
  EXPECT_EQ(list->count(), 301);
  EXPECT_TRUE(!list->HasSelection());
  EXPECT_EQ(form->File1.ListIndex(), -1);
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
  EXPECT_EQ(Canvas(), rt::RGB(0, 0, 255));

  // Every picture renamed at once: the rows are made anew, the view stays.
  for (const auto& entry : std::vector<fs::directory_entry>(fs::directory_iterator(pics), {}))
    fs::rename(entry.path(), pics / ("r_" + entry.path().filename().string()));
  ASSERT_TRUE(AwaitRows([&] {
    const QStringList rows = Rows();
    return rows.size() == 301 && std::all_of(rows.begin(), rows.end(),
                                             [](const QString& r) { return r.startsWith("r_"); });
  }));
  EXPECT_EQ(list->count(), 301);
  EXPECT_EQ(list->RowText(0), QStringLiteral("r_a.bmp"));
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
  EXPECT_TRUE(!list->HasSelection());
  EXPECT_EQ(Canvas(), rt::RGB(0, 0, 255));
  EXPECT_TRUE(TakeMessages().isEmpty());
}

// What Qt's own model checker finds wrong, as it reports it.
QStringList* modelFaults = nullptr;
void CollectModelFaults(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (modelFaults) modelFaults->push_back(text);
}

TEST(FileListModel, TellsAChangeInManyPlacesRunByRunAsAModelMust) {
  Folder folder;
  for (int i = 0; i < 40; ++i) folder.Add("b" + std::to_string(100 + i) + ".bmp");
  rt::FileListBox list("File1");
  list.SetPattern(pictures::kPicturePattern);
  list.SetPath(folder.Path().string());
  desktop::FileListModel model(list, nullptr);
  QStringList faults;
  modelFaults = &faults;
  const QtMessageHandler previous = qInstallMessageHandler(CollectModelFaults);
  {
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // Rows removed and inserted in several places at once, next to each
    // other too: the checker compares the rows around each run before and
    // after it is told.
    for (const int i : {3, 4, 5, 17, 30, 39})
      fs::remove(folder.Path() / ("b" + std::to_string(100 + i) + ".bmp"));
    for (const char* name : {"a.gif", "b104x.gif", "b117.ico", "b125a.jpg", "b125b.jpg", "z.cur"})
      folder.Add(name);
    list.TakeChanges();
    ASSERT_FALSE(list.LastEdits().whole);
    ASSERT_TRUE(model.Apply(list.LastEdits()));
  }
  qInstallMessageHandler(previous);
  modelFaults = nullptr;
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  ASSERT_EQ(model.rowCount(), list.ListCount());
  for (int row = 0; row < list.ListCount(); ++row)
    EXPECT_EQ(model.data(model.index(row), Qt::DisplayRole).toString().toStdString(),
              list.List(row));
}

TEST_F(DialogsInTheWindow, HomeEndAndTabWorkInTheListAsInAListBox) {
  const fs::path pics = folder.Path() / "pics";
  fs::create_directories(pics);
  WriteBitmap(pics / "a.bmp", Qt::red);
  WriteBitmap(pics / "b.bmp", Qt::green);
  WriteBitmap(pics / "c.bmp", Qt::blue);
  OpenTyping((pics / "b.bmp").string());
  desktop::FileListWidget* list = win->FileList();
  list->setFocus();
  struct Step {
    Qt::Key key;
    int row;
    rt::Color canvas;
  };
  for (const Step& step :
       {Step{Qt::Key_End, 2, rt::RGB(0, 0, 255)}, Step{Qt::Key_Home, 0, rt::RGB(255, 0, 0)}}) {
    QTest::keyClick(list, step.key);
    EXPECT_EQ(list->currentRow(), step.row) << step.row;
    EXPECT_TRUE(list->IsRowSelected(step.row)) << step.row;
    EXPECT_EQ(Canvas(), step.canvas) << step.row;
  }
  // Tab leaves the list for the next control instead of stepping in it.
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), list);
  EXPECT_EQ(form->File1.ListIndex(), 0);
  EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(DialogsInTheWindow, AStormOfChangesReachesTheListInBatchesWithTheViewKept) {
  const fs::path pics = folder.Path() / "pics";
  fs::create_directories(pics);
  for (int i = 0; i < 300; ++i)
    folder.Add(QStringLiteral("pics/p%1.bmp").arg(i, 3, 10, QLatin1Char('0')).toStdString());
  WriteBitmap(pics / "p150.bmp", Qt::red);
  desktop::FileListWidget* list = win->FileList();
  OpenTyping((pics / "p150.bmp").string());
  ASSERT_EQ(list->currentRow(), 150);
  const int scroll = list->verticalScrollBar()->value();
  ASSERT_GT(scroll, 0);

  // Thousands of pictures between the listed ones, above and below the
  // view, and more changes than the system queues (a rename is two), so
  // that the folder is read again.
  for (int i = 0; i < 300; ++i)
    for (int k = 0; k < 10; ++k)
      folder.Add(
          QStringLiteral("pics/p%1_%2.gif").arg(i, 3, 10, QLatin1Char('0')).arg(k).toStdString());
  int queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  folder.Add("pics/hin.txt");
  for (int i = 0; i < queued / 2 + 100; ++i)
    fs::rename(pics / (i % 2 ? "her.txt" : "hin.txt"), pics / (i % 2 ? "hin.txt" : "her.txt"));

  // Every row as the core lists it, once the core has nothing left to do.
  ASSERT_TRUE(AwaitRows([&] {
    if (list->count() != 3300 || form->File1.Busy()) return false;
    for (int row = 0; row < list->count(); ++row)
      if (list->RowText(row).toStdString() != rt::ShownName(form->File1.List(row))) return false;
    return true;
  }));
  EXPECT_EQ(list->RowText(list->currentRow()), QStringLiteral("p150.bmp"));
  EXPECT_TRUE(list->IsRowSelected(list->currentRow()));
  EXPECT_EQ(form->File1.FileName(), "p150.bmp");
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
  EXPECT_EQ(Canvas(), rt::RGB(255, 0, 0));
  EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST(OpenDialogSize, TheColumnsAreReadableWithoutWideningTheDialog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = QStringLiteral("Sommerferien am Meer 2024 - Tag 03.jpg");
  QFile file(dir.filePath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(123456, 'x'));
  file.close();
  desktop::QtDialogHost host(nullptr);
  bool checked = false;
  OnDialog([&](QDialog* d) {
    auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    QAbstractItemView* view = tree;  // the public width of a column's contents
    ASSERT_TRUE(view->isVisible());
    // Once the file shows, each column fits its heading and its contents,
    // and all four lie inside the view.
    ASSERT_TRUE(dt::WaitFor([&] {
      return view->model()->rowCount(view->rootIndex()) == 1 && view->sizeHintForColumn(1) > 0;
    }));
    QHeaderView* header = tree->header();
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE(header->model()->headerData(column, Qt::Horizontal).toString().toStdString());
      EXPECT_FALSE(header->isSectionHidden(column));
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
      EXPECT_GE(header->sectionSize(column), view->sizeHintForColumn(column));
      EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                view->viewport()->width());
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    checked = true;
    d->reject();
  });
  host.ShowOpen(
      {"Datei öffnen", "", rt::ParseFilter(pictures::kOpenFilter), 1, 0, dir.path().toStdString()});
  EXPECT_TRUE(checked);
}

// The rows' texts of one column of the dialog's detail view.
QStringList Column(QDialog* d, int column) {
  auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
  QStringList texts;
  for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()); ++row)
    texts << tree->model()->index(row, column, tree->rootIndex()).data().toString();
  return texts;
}

void ClickHeading(QDialog* d, int column) {
  QHeaderView* header = d->findChild<QTreeView*>(QStringLiteral("treeView"))->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

TEST(OpenDialog, SortsByTheHeadingClickedAndKeepsTheSelection) {
  Folder folder;
  const auto add = [&](const std::string& name, std::size_t size, int year) {
    std::ofstream(folder.Path() / name) << std::string(size, 'x');
    fs::last_write_time(folder.Path() / name, fs::file_time_type::clock::now() -
                                                  std::chrono::hours(24 * 365 * (2030 - year)));
  };
  add("b.gif", 300, 2020);
  add("a.bmp", 10, 2023);
  add("c.jpg", 2000, 2021);
  fs::create_directories(folder.Path() / "Zeug");
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    EXPECT_EQ(Column(d, 0), (QStringList{"Zeug", "a.bmp", "b.gif", "c.jpg"}));
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(3, 0, tree->rootIndex()));
    auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_EQ(box->text(), QStringLiteral("c.jpg"));
    const QString folderType = Column(d, 2)[0];

    // Each heading sorts by its column (folders first by size, as by
    // name); a second click on it turns the order round.
    const std::vector<std::pair<int, QStringList>> clicks = {
        {1, {"Zeug", "a.bmp", "b.gif", "c.jpg"}},
        {1, {"c.jpg", "b.gif", "a.bmp", "Zeug"}},
        {3, {"b.gif", "c.jpg", "a.bmp"}},
        {0, {"Zeug", "a.bmp", "b.gif", "c.jpg"}},
    };
    for (const auto& [column, expected] : clicks) {
      SCOPED_TRACE(column);
      ClickHeading(d, column);
      QStringList names = Column(d, 0);
      if (column == 3) names.removeAll(QStringLiteral("Zeug"));  // the folder's date is now
      EXPECT_EQ(names, expected);
      const QModelIndexList selected = tree->selectionModel()->selectedRows();
      ASSERT_EQ(selected.size(), 1);
      EXPECT_EQ(selected.front().data().toString(), QStringLiteral("c.jpg"));
    }
    // By type: by the type texts the rows show, then by name.
    ClickHeading(d, 2);
    const QStringList types = Column(d, 2), names = Column(d, 0);
    ASSERT_EQ(types.size(), 4);
    EXPECT_EQ(types[names.indexOf(QStringLiteral("Zeug"))], folderType);
    for (int row = 1; row < 4; ++row) {
      const int byType = QString::compare(types[row - 1], types[row]);
      EXPECT_TRUE(byType < 0 || (byType == 0 && names[row - 1] < names[row])) << row;
    }
    EXPECT_EQ(box->text(), QStringLiteral("c.jpg"));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

TEST(OpenDialog, EntersFoldersAndGoesBackForwardAndUp) {
  Folder folder;
  fs::create_directories(folder.Path() / "sub" / "inner");
  folder.Add("a.bmp");
  folder.Add("sub/inner/x.bmp");
  const QString top = QString::fromStdString(folder.Path().string());
  const QString sub = top + "/sub", inner = sub + "/inner";
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    const auto shown = [dialog] { return dialog->directory().absolutePath(); };
    const auto tool = [d](const char* name) { return d->findChild<QToolButton*>(name); };
    EXPECT_FALSE(tool("backButton")->isEnabled());

    // A double click and Return on a folder enter it; Backspace goes up.
    const QModelIndex subRow = tree->model()->index(0, 0, tree->rootIndex());
    ASSERT_EQ(subRow.data().toString(), QStringLiteral("sub"));
    const QPoint centre = tree->visualRect(subRow).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(shown(), sub);
    EXPECT_EQ(Listed(dialog), QStringList{"inner"});
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(0, 0, tree->rootIndex()));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(shown(), inner);
    EXPECT_EQ(Listed(dialog), QStringList{"x.bmp"});
    QTest::keyClick(tree, Qt::Key_Backspace);
    EXPECT_EQ(shown(), sub);

    // Back and forward walk the folders shown, in the order shown.
    for (const QString& expected : {inner, sub, top}) {
      tool("backButton")->click();
      EXPECT_EQ(shown(), expected);
    }
    EXPECT_FALSE(tool("backButton")->isEnabled());
    tool("forwardButton")->click();
    EXPECT_EQ(shown(), sub);
    EXPECT_EQ(dialog->history(), (QStringList{top, inner, sub}));
    // Going on from there leaves what lay ahead.
    tool("toParentButton")->click();
    EXPECT_EQ(shown(), top);
    EXPECT_FALSE(tool("forwardButton")->isEnabled());
    EXPECT_EQ(dialog->history(), (QStringList{sub, top}));

    // A folder typed is entered; the folder box lists it and those above.
    auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Type(box, QStringLiteral("sub/inner"));
    Button(d, QDialogButtonBox::Open)->click();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(shown(), inner);
    EXPECT_TRUE(box->text().isEmpty());
    auto* lookIn = d->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    ASSERT_GE(lookIn->count(), 3);
    EXPECT_EQ(lookIn->itemText(0), inner);
    EXPECT_EQ(lookIn->itemText(1), sub);
    EXPECT_EQ(lookIn->itemText(2), top);
    EXPECT_EQ(lookIn->itemText(lookIn->count() - 1), QStringLiteral("/"));
    // Choosing one there goes to it, and a file there is opened by Return.
    emit lookIn->activated(2);
    EXPECT_EQ(shown(), top);
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(1, 0, tree->rootIndex()));
    QTest::keyClick(tree, Qt::Key_Return);
  });
  const auto chosen = host.ShowOpen(PictureRequest(folder.Path()));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->fileName, (folder.Path() / "a.bmp").string());
}

TEST(OpenDialog, ShowsTheListViewAndMakesAndNamesANewFolder) {
  Folder folder;
  folder.Add("a.bmp");
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
    auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
    auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    d->findChild<QToolButton*>("listModeButton")->click();
    EXPECT_EQ(dialog->viewMode(), desktop::OpenDialog::List);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(tree->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("a.bmp"));

    // The new folder is made at once under Qt's name for it, and is open
    // for its name: what is typed renames it.
    d->findChild<QToolButton*>("newFolderButton")->click();
    const QString made = QCoreApplication::translate("QFileDialog", "New Folder");
    EXPECT_TRUE(fs::is_directory(folder.Path() / made.toStdString()));
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), made);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Fotos"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(dt::WaitFor([&] { return fs::is_directory(folder.Path() / "Fotos"); }));
    EXPECT_FALSE(fs::exists(folder.Path() / made.toStdString()));
    d->findChild<QToolButton*>("detailModeButton")->click();
    EXPECT_EQ(dialog->viewMode(), desktop::OpenDialog::Detail);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(Listed(dialog), (QStringList{"Fotos", "a.bmp"}));

    // F2 renames too; a name already taken is refused, and said so.
    // The message comes once the editor has closed: it is waited for as
    // the one modal box above the dialog (and no longer once the test is
    // done with it).
    const auto said = std::make_shared<QString>();
    const auto closeMessage = std::make_shared<std::function<void()>>();
    *closeMessage = [said, again = std::weak_ptr(closeMessage)] {
      if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *said = m->text();
        m->reject();
        return;
      }
      QTimer::singleShot(0, [again] {
        if (const auto call = again.lock()) (*call)();
      });
    };
    QTimer::singleShot(0, *closeMessage);
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(0, 0, tree->rootIndex()));
    QTest::keyClick(tree, Qt::Key_F2);
    auto* rename = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(rename, nullptr);
    rename->selectAll();
    QTest::keyClicks(rename, QStringLiteral("a.bmp"));
    QTest::keyClick(rename, Qt::Key_Return);
    ASSERT_TRUE(dt::WaitFor([&] { return !said->isEmpty(); }));
    EXPECT_EQ(*said, QStringLiteral("\u201Ea.bmp\u201C gibt es in diesem Ordner schon."));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "Fotos"));
    EXPECT_EQ(Listed(dialog), (QStringList{"Fotos", "a.bmp"}));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

// Runs `step` on the first widget of type T that shows modally (a popup
// menu or a message box) from now on; it is looked for at each turn of the
// event loop, and no longer once the caller's `until` is gone.
template <typename T>
void OnModal(const std::shared_ptr<void>& until, std::function<void(T*)> step) {
  QTimer::singleShot(0, [weak = std::weak_ptr<void>(until), step] {
    if (weak.expired()) return;
    QWidget* shown = QApplication::activePopupWidget();
    if (!qobject_cast<T*>(shown)) shown = QApplication::activeModalWidget();
    if (auto* widget = qobject_cast<T*>(shown)) return step(widget);
    OnModal<T>(weak.lock(), step);
  });
}

// Opens the view's menu at `at` and chooses `choice` in it; the menu's
// texts go to `texts`.
void ChooseInMenu(QAbstractItemView* view, QPoint at, const QString& choice, QStringList* texts) {
  const auto alive = std::make_shared<int>(0);
  OnModal<QMenu>(alive, [choice, texts](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      texts->push_back(Plain(action->text()));
      if (Plain(action->text()) == choice) menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(view->viewport(), &event);
}

TEST(OpenDialog, ItsMenuDeletesWhatTheUserConfirmsAndShowsHiddenNames) {
  Folder folder;
  for (const char* name : {"a.bmp", "b.bmp", ".versteckt.bmp"}) folder.Add(name);
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
    auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_EQ(Listed(dialog), (QStringList{"a.bmp", "b.bmp"}));
    const QPoint onB = tree->visualRect(tree->model()->index(1, 0, tree->rootIndex())).center();
    const auto alive = std::make_shared<int>(0);
    QStringList asked;
    const auto answer = [&](QMessageBox::StandardButton button) {
      OnModal<QMessageBox>(alive, [&asked, button](QMessageBox* box) {
        asked << box->text();
        box->button(button)->click();
      });
    };

    // Asked first; "Nein" keeps the file, "Ja" deletes it.
    QStringList texts;
    answer(QMessageBox::No);
    ChooseInMenu(tree, onB, QStringLiteral("Löschen"), &texts);
    EXPECT_EQ(texts, (QStringList{"Umbenennen", "Löschen", "Versteckte Dateien anzeigen",
                                  "Neues Verzeichnis"}));
    ASSERT_TRUE(dt::WaitFor([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0], QStringLiteral("Sind Sie sicher, dass Sie 'b.bmp' löschen möchten?"));
    EXPECT_TRUE(fs::exists(folder.Path() / "b.bmp"));
    answer(QMessageBox::Yes);
    ChooseInMenu(tree, onB, QStringLiteral("Löschen"), &texts);
    ASSERT_TRUE(dt::WaitFor([&] { return asked.size() == 2; }));
    EXPECT_FALSE(fs::exists(folder.Path() / "b.bmp"));
    EXPECT_EQ(Listed(dialog), QStringList{"a.bmp"});

    // The hidden names are shown (and hidden again) from the menu.
    const QPoint below(5, tree->viewport()->height() - 5);
    ChooseInMenu(tree, below, QStringLiteral("Versteckte Dateien anzeigen"), &texts);
    EXPECT_EQ(Listed(dialog), (QStringList{".versteckt.bmp", "a.bmp"}));
    ChooseInMenu(tree, below, QStringLiteral("Versteckte Dateien anzeigen"), &texts);
    EXPECT_EQ(Listed(dialog), QStringList{"a.bmp"});
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

TEST(OpenDialog, AFileThatMustExistAndDoesNotIsNotTakenAndSaysSo) {
  Folder folder;
  const std::string cat = folder.Add("cat.bmp");
  desktop::QtDialogHost host(nullptr);
  rt::OpenRequest request = PictureRequest(folder.Path());
  request.flags = rt::cdlOFNFileMustExist;

  QString said;
  OnDialog([&](QDialog* d) {
    auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Type(box, QStringLiteral("dog.bmp"));
    OnDialog([&](QDialog* message) {
      if (auto* m = qobject_cast<QMessageBox*>(message)) said = m->text();
      message->reject();
    });
    Button(d, QDialogButtonBox::Open)->click();
    ASSERT_TRUE(d->isVisible());
    box->clear();
    Type(box, QStringLiteral("cat.bmp"));
    Button(d, QDialogButtonBox::Open)->click();
  });
  const auto chosen = host.ShowOpen(request);
  EXPECT_EQ(said, QCoreApplication::translate(
                      "QFileDialog",
                      "%1\nFile not found.\nPlease verify the correct file name was given.")
                      .arg(QStringLiteral("dog.bmp")));
  EXPECT_TRUE(said.startsWith(QStringLiteral("dog.bmp\n"))) << said.toStdString();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->fileName, cat);
}

TEST(OpenDialog, AKeyInTheNameBoxReadsFewNamesHoweverBigTheFolder) {
  Folder folder;
  constexpr int kPictures = 20000;
  for (int i = 0; i < kPictures; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "Urlaub_2026_%06d.jpg", i);
    std::ofstream(folder.Path() / name);
  }
  desktop::QtDialogHost host(nullptr);

  OnDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
    ASSERT_EQ(dialog->Model().rowCount(), kPictures);
    auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Type(box, QStringLiteral("U"));
    dt::Settle();
    // What each further key asks of the folder's rows and of the
    // completion's names: their data, read one call at a time.
    const auto reads = [dialog] {
      return dialog->Model().DataCalls() + dialog->Completion().DataCalls();
    };
    std::uint64_t most = 0;
    for (const QChar key : QStringLiteral("rlaub_2026_0001")) {
      const std::uint64_t before = reads();
      QTest::keyClick(box, key.toLatin1());
      dt::Settle();
      most = std::max(most, reads() - before);
    }
    EXPECT_LT(most, 1000u) << "of " << kPictures << " names";
    EXPECT_EQ(box->completer()->completionCount(), 100);
    EXPECT_EQ(box->completer()->currentCompletion(), QStringLiteral("Urlaub_2026_000100.jpg"));
    Button(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(host.ShowOpen(PictureRequest(folder.Path())).has_value());
}

// Names of printable ASCII as the dialog orders them itself, against the
// collator that it takes for any other name: the same order wherever the
// collator tells two names apart.
TEST(FolderOrder, OrdersAsciiNamesAsTheCollatorDoes) {
  const desktop::NameOrder order;
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  const auto check = [&](const std::string& a, const std::string& b) {
    const int expected =
        sign(collator.compare(QString::fromStdString(a), QString::fromStdString(b)));
    const int got = sign(order.Compare(a, QString::fromStdString(a), b, QString::fromStdString(b)));
    // Names the collator takes for the same go by their bytes.
    EXPECT_EQ(got, expected != 0 ? expected : sign(a.compare(b))) << a << " / " << b;
  };
  for (const auto& [a, b] :
       std::vector<std::pair<std::string, std::string>>{{"Bild 9.jpg", "Bild 10.jpg"},
                                                        {"a_b", "a-b"},
                                                        {"a.b", "a b"},
                                                        {"x007", "x7"},
                                                        {"x0105", "x01005"},
                                                        {"IMG_0099", "img_100"},
                                                        {"a", "A"},
                                                        {"a~", "a$"},
                                                        {"12", "1a"},
                                                        {"", "a"}})
    check(a, b);
  // Random names over every printable character, digits more often.
  std::mt19937 random(22);
  const std::string chars = [] {
    std::string all;
    for (char c = 0x20; c < 0x7F; ++c) all += c;
    return all + "0123456789012345678901234567890123456789";
  }();
  const auto name = [&] {
    std::string text(random() % 8, ' ');
    for (char& c : text) c = chars[random() % chars.size()];
    return text;
  };
  for (int i = 0; i < 20000; ++i) check(name(), name());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const dt::RuntimeFolder runtime;
  QApplication app(argc, argv);
  desktop::PrepareApplication(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
