// The real window's clipboard keys (copy and paste of the canvas picture,
// where the focus is and while a button is held), Ctrl+O, and the command
// line: what each argument list makes the program do and the window show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <sstream>

#include "desktop/application.h"
#include "desktop/clipboard.h"
#include "desktop/command_line.h"
#include "desktop/display_check.h"
#include "desktop/main_window.h"
#include "desktop/shown_window.h"
#include "desktop/wait.h"
#include "runtime/file_names.h"
#include "window/frm_quillet.h"

namespace {

namespace fs = std::filesystem;
using dt::WaitFor;

// A function rather than a stored pointer, since Qt has a clipboard only while the application
// object exists.
QClipboard* Clipboard() {
  return QGuiApplication::clipboard();
}

// The clipboard outlives a single window and is shared by all tests of the process, so it is
// emptied before the base class sets up and again after it has torn down. No test then starts with
// data another one offered.
class ClipboardKeys : public dt::ShownWindow {
 protected:
  void SetUp() override {
    Clipboard()->clear();
    dt::ShownWindow::SetUp();
  }
  void TearDown() override {
    dt::ShownWindow::TearDown();
    Clipboard()->clear();
  }

  // Sends the keys to the widget that has the focus, as a keyboard would, because the tests are
  // about who takes them: a text box or the window. With no focus widget the window itself gets
  // them.
  void Key(const QKeySequence& keys) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keySequence(focus ? focus : win.get(), keys);
  }
  // A picture whose top left has every alpha the blending knows.
  static QImage Picture(QColor colour) {
    QImage image(90, 70, QImage::Format_ARGB32);
    // The fill comes first, as it would overwrite the two pixels set below. Those have alpha 0 and
    // 128; the rest keeps the alpha of the given colour, for example 200 in the paste test and 255
    // for a plain Qt::red.
    image.fill(colour);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 0));
    image.setPixelColor(1, 0, QColor(255, 0, 0, 128));
    return image;
  }
  static QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }
  // The suffix of the name picks the file format. A failed save is reported, but the path is still
  // returned and the test goes on.
  std::string Save(const QImage& image, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path.toStdString();
  }
  // What the canvas shows with `path` opened as a dropped file, the canvas
  // then put back.
  rt::Bitmap OpenedAsDropped(const std::string& path) {
    win->OpenDroppedFile(path);
    // A copy, taken before the undo changes the canvas again. The undo puts the old picture back
    // because an opened file is one step of the history.
    const rt::Bitmap opened = Canvas();
    form.Undo();
    return opened;
  }
  void Offer(const QString& type, const QByteArray& bytes) {
    // The clipboard takes ownership of the object, so it is not deleted here. It holds this one
    // type and nothing else, so a paste cannot succeed through another format.
    auto* data = new QMimeData;
    data->setData(type, bytes);
    Clipboard()->setMimeData(data);
  }
};

TEST_F(ClipboardKeys, CopyPutsExactlyTheCanvasOnTheClipboardWhereverTheFocusIsButInATextBox) {
  Stroke({3, 3}, {40, 20});
  const rt::Bitmap drawn = Canvas();
  // Read after the stroke, which is a step itself, so that the comparison at the end counts the
  // copies alone.
  const auto steps = form.History().UndoSteps();
  for (QWidget* focus :
       {static_cast<QWidget*>(win->Button(form.Command1(2))),
        static_cast<QWidget*>(win->FileList()), win->PictureBox(form.Picture1)->parentWidget()}) {
    SCOPED_TRACE(focus->metaObject()->className());
    // Replaces the image of the previous round. Without it a copy key that did nothing would still
    // find the right picture from the round before.
    Clipboard()->setText(QStringLiteral("before"));
    Focus(focus);
    Key(QKeySequence::Copy);
    const QImage copied = Clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(71, 61));
    EXPECT_FALSE(copied.hasAlphaChannel());
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) {
        // The two colour types order their channels differently: rt::Color has red in the low byte
        // (pure red is 0x0000FF), QRgb has it above green and blue. The value is therefore rebuilt
        // channel by channel instead of compared as a number.
        const rt::Color c = drawn.at(x, y);
        ASSERT_EQ(copied.pixel(x, y), qRgb(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c)))
            << x << "," << y;
      }
    EXPECT_TRUE(Clipboard()->mimeData()->formats().contains(QStringLiteral("image/png")) ||
                Clipboard()->mimeData()->hasImage());
  }
  EXPECT_EQ(Canvas(), drawn);
  EXPECT_EQ(form.History().UndoSteps(), steps) << "a copy is no step";

  // A text box copies its own selected text.
  QLineEdit* path = win->TextBox(form.Text3);
  Focus(path);
  // A line edit copies its selection and leaves the clipboard alone when there is none.
  path->selectAll();
  Key(QKeySequence::Copy);
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("Text3"));
  EXPECT_FALSE(Clipboard()->mimeData()->hasImage());

  // While a button is held over the zoom view the keys do nothing.
  Focus(win->Button(form.Command1(2)));
  // A marker text: if it is still there after the key, nothing was copied. The focus has left the
  // text box first, so that the held button is what stops the copy and not the box.
  Clipboard()->setText(QStringLiteral("held"));
  QWidget* view = win->ZoomView();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  Key(QKeySequence::Copy);
  EXPECT_EQ(Clipboard()->text(), QStringLiteral("held"));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
}

TEST_F(ClipboardKeys, APastedPictureShowsAsTheSameFileOpenedAndIsOneStep) {
  const QImage picture = Picture(QColor(0, 160, 255, 200));
  const std::string path = Save(picture, QStringLiteral("picture.png"));
  // The reference result: the same PNG opened from disk, with its partly transparent pixels
  // already blended.
  const rt::Bitmap opened = OpenedAsDropped(path);
  // A start picture unlike the pasted one, so that both the paste and its undo show on the canvas.
  // It also sets the folder and the path box to known values, which a pasted picture, having no
  // file, must leave as they are.
  win->OpenDroppedFile(Save(Picture(Qt::green), QStringLiteral("start.png")));
  const std::string listed = form.File1.Path(), pathBox = form.Text3.Text;
  const fs::path cwd = fs::current_path();
  const rt::Bitmap start = Canvas();

  const struct {
    const char* what;
    std::function<void()> offer;
  } cases[] = {
      {"PNG bytes", [&] { Offer(QStringLiteral("image/png"), Encoded(picture, "PNG")); }},
      // Only Qt's own image type: taken through it, blended by the same rule.
      {"a QImage", [&] { Clipboard()->setImage(picture); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.offer();
    Focus(win->Button(form.Command1(1)));
    Key(QKeySequence::Paste);
    EXPECT_EQ(Canvas(), opened);
    EXPECT_EQ(form.File1.Path(), listed);
    EXPECT_EQ(form.Text3.Text, pathBox);
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
    // One Ctrl+Z has to bring back the start picture, which proves that the paste was a single
    // step. It also resets the canvas for the next case, which could otherwise pass without
    // pasting.
    Key(QKeySequence(Qt::ControlModifier | Qt::Key_Z));
    EXPECT_EQ(Canvas(), start);
  }
}

TEST_F(ClipboardKeys, PasteDoesNothingInATextBoxOrWhileAButtonIsHeld) {
  // The clipboard offers a picture and a text at once, so whichever the paste takes shows who
  // handled the key.
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), Encoded(Picture(Qt::red), "PNG"));
  data->setText(QStringLiteral("typed"));
  Clipboard()->setMimeData(data);
  const rt::Bitmap before = Canvas();
  // The text box takes its own paste: the text, not the picture.
  QLineEdit* path = win->TextBox(form.Text3);
  Focus(path);
  // With the old text selected the paste replaces it, and the box holds exactly the pasted word.
  path->selectAll();
  Key(QKeySequence::Paste);
  EXPECT_EQ(Canvas(), before);
  EXPECT_EQ(path->text(), QStringLiteral("typed"));

  Focus(win->Button(form.Command1(0)));
  QWidget* view = win->ZoomView();
  QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(300, 300));
  // Taken after the press, since the press itself may already have drawn. The comparison is then
  // about the paste key alone.
  const rt::Bitmap pressed = Canvas();
  Key(QKeySequence::Paste);
  EXPECT_EQ(Canvas(), pressed);
  QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(300, 300));
  dt::Settle();
  EXPECT_TRUE(win->LastMessage().isEmpty());
}

TEST_F(ClipboardKeys, APastedFileOpensAsADroppedOneAndAnythingElseDoesNothing) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The file to open lies in a folder of its own, apart from the other test files, so the checks
  // of the folder, the path box and the working directory can tell that the paste moved them.
  fs::create_directories(dir.filePath(QStringLiteral("sub")).toStdString());
  const std::string file = Save(image, QStringLiteral("sub/blue.bmp"));
  const std::string other = Save(image, QStringLiteral("other.bmp"));
  const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded();
  const QByteArray otherUri = QUrl::fromLocalFile(QString::fromStdString(other)).toEncoded();
  const std::string folder = dir.filePath(QStringLiteral("sub")).toStdString() + "/";

  // The rows that must open nothing come first. The plain text is the path of a real file, so it
  // is refused for its type and not because the file is absent. An empty type stands for a cleared
  // clipboard. In the file manager's format a line with the operation precedes the URI.
  const struct {
    const char* what;
    QString type;
    QByteArray bytes;
    bool opens;
  } cases[] = {
      {"text", QStringLiteral("text/plain"), QByteArray::fromStdString(file), false},
      {"two files", QStringLiteral("text/uri-list"), uri + "\r\n" + otherUri + "\r\n", false},
      {"a folder", QStringLiteral("text/uri-list"),
       QUrl::fromLocalFile(dir.path()).toEncoded() + "\r\n", false},
      {"a remote file", QStringLiteral("text/uri-list"), "https://example.org/a.bmp\r\n", false},
      {"nothing", QString(), {}, false},
      {"a file manager's copied files", QStringLiteral("x-special/gnome-copied-files"),
       "copy\n" + uri, true},
      {"a URI list", QStringLiteral("text/uri-list"), uri + "\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const rt::Bitmap before = Canvas();
    const auto steps = form.History().UndoSteps();
    if (c.type.isEmpty())
      Clipboard()->clear();
    else
      Offer(c.type, c.bytes);
    Focus(win->FileList());
    Key(QKeySequence::Paste);
    dt::Settle();
    EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
    if (!c.opens) {
      EXPECT_EQ(Canvas(), before);
      EXPECT_EQ(form.History().UndoSteps(), steps);
      continue;
    }
    // Blue, as rt::Color has blue in the high byte.
    EXPECT_EQ(Canvas().at(0, 0), 0xFF0000u);
    EXPECT_EQ(form.File1.Path(), folder);
    EXPECT_EQ(form.Text3.Text, folder);
    EXPECT_EQ(form.File1.FileName(), "blue.bmp");
    // The folder ends in a slash, and parent_path() then removes just that slash: "/a/sub/"
    // becomes "/a/sub", the form in which current_path() names the same folder.
    EXPECT_EQ(fs::current_path(), fs::path(folder).parent_path());
    EXPECT_EQ(form.History().UndoSteps(), steps + 1);
    // Takes the picture off again. Otherwise the next row that opens the file would find the pixel
    // blue before it had done anything.
    form.Undo();
  }
}

TEST_F(ClipboardKeys, CtrlOOpensTheOpenDialogAndTheMenuShowsNoShortcut) {
  const QList<QAction*> actions = win->Menu(form.mnuBearb)->actions();
  // Looked up by its text, so the test does not depend on the entry's place in the menu.
  const auto open = std::find_if(actions.begin(), actions.end(),
                                 [](QAction* a) { return a->text() == QStringLiteral("Open"); });
  ASSERT_NE(open, actions.end());
  EXPECT_TRUE((*open)->shortcut().isEmpty());

  QString title;
  // Has to be set up before the key is sent: Open runs its dialog modally, so the key call returns
  // only after this callback has rejected the dialog. The title is kept for the check afterwards.
  dt::OnDialog([&](QDialog* dialog) {
    title = dialog->windowTitle();
    dialog->reject();
  });
  // A text box on purpose: it takes copy and paste for itself, but Ctrl+O must still reach the
  // window.
  Focus(win->TextBox(form.Text1));
  Key(QKeySequence::Open);
  EXPECT_EQ(title, QStringLiteral("Datei öffnen"));
}

// The command line, as main() reads and answers it and the window then
// opens what it names.
class CommandLine : public ClipboardKeys {};

TEST_F(CommandLine, EachArgumentListOpensOrAnswersAsItShould) {
  // The colour tells which file was opened: red for good.bmp, blue for second.bmp and its copies.
  QImage red(5, 5, QImage::Format_RGB32), blue(5, 5, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  const std::string good = Save(red, QStringLiteral("good.bmp"));
  const std::string second = Save(blue, QStringLiteral("second.bmp"));
  // A picture named like one of Qt's options: after "--", a file.
  fs::copy_file(second, dir.path().toStdString() + "/-qwindowtitle");
  // The byte E9 alone is not valid UTF-8. The name is therefore built as a std::string and the
  // file made with fs::copy_file, without passing through a QString that could not hold it
  // unchanged.
  const std::string latin1 = dir.path().toStdString() + "/caf\xe9.bmp";
  fs::copy_file(Save(blue, QStringLiteral("cafe.bmp")), latin1);
  QFile bad(dir.filePath(QStringLiteral("bad.bmp")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Starts with the two signature bytes of a bitmap file, but no valid header follows.
  bad.write("BM no picture");
  bad.close();
  const std::string folder = dir.path().toStdString() + "/";
  // Slashes stay as they are and the byte E9 becomes %E9, so the URI is plain ASCII and must be
  // decoded back to the same bytes.
  const std::string uri =
      "file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/").toStdString();

  // kNone is a marker for "nothing opened" and is never compared with a pixel; the test pictures
  // are pure red or pure blue.
  constexpr rt::Color kNone = 1, kRed = 0x0000FF, kBlue = 0xFF0000;
  // With several names the first is opened: "./good.bmp second.bmp" gives red. In "--
  // -qwindowtitle EVIL good.bmp" the first name after "--" is the copy of second.bmp, so the
  // result is blue. The last member counts the arguments meant for Qt: 2 for "-platform offscreen
  // -- second.bmp", but 3 for "-qwindowtitle -- second.bmp", where "--" is the option's value.
  const struct {
    std::vector<std::string> args;
    std::optional<int> status;  // the program ends at once with this
    rt::Color pixel;            // else the canvas's top-left pixel
    const char* message;        // part of the message shown, or ""
    const char* out;            // part of what is printed
    int qt = -1;                // how many of args Qt's parser is given; -1: all
  } cases[] = {
      {{}, {}, kNone, "", ""},
      {{"good.bmp"}, {}, kRed, "", ""},
      {{"./good.bmp", "second.bmp"}, {}, kRed, "", ""},
      {{"caf\xe9.bmp"}, {}, kBlue, "", ""},
      {{uri}, {}, kBlue, "", ""},
      {{"-platform", "offscreen", "--", "second.bmp"}, {}, kBlue, "", "", 2},
      // After "--" nothing reaches Qt, however much it looks like its options.
      {{"--", "-qwindowtitle", "EVIL", "good.bmp"}, {}, kBlue, "", "", 0},
      {{"--", "-stylesheet=evil.qss", "good.bmp"}, {}, kNone, "nicht gefunden", "", 0},
      {{"-style", "fusion", "--", "-platformpluginpath", folder, "good.bmp"},
       {},
       kNone,
       "nicht gefunden",
       "",
       2},
      {{"--", "--", "-platform", "good.bmp"}, {}, kNone, "nicht gefunden", "", 0},
      // "--" as the value of a Qt option ends nothing.
      {{"-qwindowtitle", "--", "second.bmp"}, {}, kBlue, "", "", 3},
      {{"missing.bmp"}, {}, kNone, "Die Datei wurde nicht gefunden.", ""},
      {{"bad.bmp"}, {}, kNone, "kann nicht geladen werden", ""},
      {{"--help"}, 0, kNone, "", "Aufruf: quillet"},
      {{"good.bmp", "--version"}, 0, kNone, "", "Quillet 0.1"},
      {{"--bogus", "good.bmp"}, 2, kNone, "", "unbekannte Option \u201E--bogus\u201C"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    std::vector<const char*> argv;
    // The pointers refer to the strings of the table, which outlives them. The list starts after
    // the program's name, and relative names are resolved against the test folder passed below.
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    const desktop::CommandLine line = desktop::ParseCommandLine(
        static_cast<int>(argv.size()), argv.data(), dir.path().toStdString());
    std::ostringstream out, err;
    // An empty result means that the program goes on to open its window; a number is the exit
    // status it ends with.
    EXPECT_EQ(desktop::Answer(line, out, err), c.status);
    EXPECT_NE((out.str() + err.str()).find(c.out), std::string::npos) << out.str() << err.str();
    if (c.status) continue;
    EXPECT_EQ(line.qtArguments, c.qt < 0 ? static_cast<int>(c.args.size()) : c.qt);
    {
      std::vector<char*> program{const_cast<char*>("quillet")};
      for (const char* a : argv) program.push_back(const_cast<char*>(a));
      const std::vector<char*> qt = desktop::QtArgumentVector(program.data(), line);
      // Guards the two checks below, which read the last element and step back from the end.
      // Expected are the program's name, the first qtArguments arguments and a closing null: for a
      // count of 2, "quillet", "-platform", "offscreen", null.
      ASSERT_FALSE(qt.empty());
      EXPECT_EQ(qt.back(), nullptr);
      EXPECT_EQ(std::vector<char*>(qt.begin(), qt.end() - 1),
                std::vector<char*>(program.begin(), program.begin() + 1 + line.qtArguments));
    }

    // A new window for each row that goes on, beside the fixture's own, so that the blank canvas
    // and the untouched path box are those of a fresh start.
    desktop::DesktopPlatform platform;
    window::frmQuillet form(platform);
    desktop::MainWindow window(form);
    window.show();
    // Copied before anything is opened, as the reference for the rows that must leave the canvas
    // alone.
    const rt::Bitmap blank = form.Picture1.Image()->region;
    desktop::OpenOnStart(window, line);
    dt::Settle();
    const std::string message = window.LastMessage().toStdString();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // Holds for a start without a file as well as for a failed one: a file that cannot be opened
    // changes neither the canvas nor the path box.
    if (c.pixel == kNone) {
      EXPECT_EQ(form.Picture1.Image()->region, blank);
      EXPECT_EQ(form.Text3.Text, "Text3");
    } else {
      EXPECT_TRUE(message.empty()) << message;
      EXPECT_EQ(form.Picture1.Image()->region.at(0, 0), c.pixel);
      EXPECT_EQ(form.Text3.Text, rt::ShownName(folder));
      EXPECT_EQ(form.File1.Path(), folder);
      EXPECT_EQ(fs::current_path(), fs::path(dir.path().toStdString()));
    }
    // A failed row leaves its message box open; it is closed before its parent window goes at the
    // end of the round.
    for (auto* box : window.findChildren<QMessageBox*>()) box->close();
  }
  fs::remove(latin1);  // a name QTemporaryDir cannot remove
}

// The program itself, started without any display: help, version and a
// wrong option are answered, and the missing display is told in German.
TEST(Program, AnswersWithoutADisplayAndEndsInGermanWhereNoneIsFound) {
  // The expected texts are parts of the output. A null platform leaves QT_QPA_PLATFORM unset, so
  // that Qt has to look for a display itself.
  const struct {
    QStringList args;
    const char* platform;  // QT_QPA_PLATFORM, or none
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{QStringLiteral("--help")}, nullptr, 0, "--version   die Version zeigen", ""},
      {{QStringLiteral("--version")}, nullptr, 0, "Quillet 0.1\n", ""},
      {{QStringLiteral("-x")}, nullptr, 2, "", "Aufruf: quillet [--help] [--version] [DATEI]"},
      {{}, nullptr, desktop::kNoDisplayStatus, "", desktop::kNoDisplayMessage},
      {{QStringLiteral("picture.bmp")},
       nullptr,
       desktop::kNoDisplayStatus,
       "",
       desktop::kNoDisplayMessage},
      // A platform whose plugin is not installed.
      {{}, "nosuchplatform", desktop::kNoDisplayStatus, "", desktop::kNoDisplayMessage},
      // A platform named after "--" is a file name: Qt never sees it and
      // finds no display.
      {{QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("offscreen")},
       nullptr,
       desktop::kNoDisplayStatus,
       "",
       desktop::kNoDisplayMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display or platform the tests run on and open a window
    // instead of ending.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QString::fromLatin1(name));
    // After the removal above, which would take this variable out again.
    if (c.platform) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLET_BINARY), c.args);
    // Stops the test if the program is still running, as its exit status and code mean nothing
    // before it has ended.
    ASSERT_TRUE(program.waitForFinished(60000));
    // Qt aborts the process when it can load no platform plugin, which would count as a crash
    // here. A normal exit shows that the program noticed the missing display before that.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(program.exitCode(), c.status);
    const std::string out = program.readAllStandardOutput().toStdString();
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    // Stricter than the search above: the message must be all there is on the error stream, with
    // no line of Qt's own beside it.
    if (c.status == desktop::kNoDisplayStatus) {
      EXPECT_EQ(err, desktop::kNoDisplayMessage);
    }
  }
}

}  // namespace
