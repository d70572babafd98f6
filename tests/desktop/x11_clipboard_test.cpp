// Copy and paste through a real X11 clipboard (Xvfb, started by with_xvfb),
// with xclip as the other program: what it reads back is the canvas, and
// what it offers shows as the same file opened. Against an owner that
// answers late, never, or with a gigabyte (clipboard_owner), the window
// takes input while the paste is on its way, and the paste ends bounded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "desktop/application.h"
#include "desktop/clipboard.h"
#include "desktop/main_window.h"
#include "desktop/shown_window.h"
#include "desktop/wait.h"
#include "runtime/loader/picture_loader.h"
#include "window/frm_quillet.h"

namespace {

namespace fs = std::filesystem;
using dt::WaitFor;

// Pairs the shown window with an xclip process, so that clipboard data crosses between two real
// programs. In one direction the window owns the clipboard and Read runs a short-lived xclip
// against it; in the other, Offer leaves an xclip running as the owner and Key sends the window
// its paste. Opened supplies the canvas that a paste must match.
class X11Clipboard : public dt::ShownWindow {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    dt::ShownWindow::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, and `win` may still be
    // null here.
    if (HasFatalFailure()) return;
    // Key sends to the focused widget. A text box would take copy and paste for its own text; a
    // button has no such use for them.
    win->Button(form.Command1(0))->setFocus();
  }
  void TearDown() override {
    if (xclip) {
      xclip->kill();
      xclip->waitForFinished();
    }
    dt::ShownWindow::TearDown();
  }

  void Key(const QKeySequence& keys) { QTest::keySequence(QApplication::focusWidget(), keys); }

  // xclip owns the clipboard with `file`'s bytes as the X11 target `type`
  // until the test ends; the window has seen it take over, offering `mime`.
  void Offer(const QString& type, const QString& file, const QString& mime = {}) {
    if (xclip) {
      xclip->kill();
      xclip->waitForFinished();
    }
    xclip = std::make_unique<QProcess>();
    // With -quiet xclip stays in the foreground. Otherwise it would fork, and kill() would miss
    // the process that owns the clipboard.
    xclip->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                           QStringLiteral("clipboard"), QStringLiteral("-t"), type,
                                           QStringLiteral("-i"), file});
    ASSERT_TRUE(xclip->waitForStarted());
    // A started process need not own the clipboard yet. Qt may also list a target under another
    // name: UTF8_STRING appears as text/plain, hence `mime`.
    ASSERT_TRUE(WaitFor([&] {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      return data && data->formats().contains(mime.isEmpty() ? type : mime);
    })) << type.toStdString();
  }
  // What xclip reads from the clipboard as `type`, while the window serves it.
  QByteArray Read(const QString& type) {
    QProcess reader;
    reader.start(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                  type, QStringLiteral("-o")});
    // The window answers xclip from this same thread, so events must run while waiting; a blocking
    // waitForFinished() would hold up the very data the reader waits for.
    EXPECT_TRUE(WaitFor([&] { return reader.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return reader.readAllStandardOutput();
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    // Leaving the function closes the file, so its bytes are flushed before a caller uses the
    // path.
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  // What the canvas shows with `path` opened as a dropped file; the canvas
  // is put back.
  rt::Bitmap Opened(const QString& path) {
    win->OpenDroppedFile(path.toStdString());
    // Canvas() returns a reference, so the copy must be taken before Undo changes the picture.
    const rt::Bitmap opened = Canvas();
    form.Undo();
    return opened;
  }

  // Null until the first Offer, and in a test that only copies.
  std::unique_ptr<QProcess> xclip;
};

TEST_F(X11Clipboard, ACopiedCanvasReadsBackAsItsPixels) {
  QTest::mouseClick(win->Button(form.Command1(2)), Qt::LeftButton);  // Circle
  QWidget* view = win->ZoomView();
  // At 15 twips per pixel, v / 8 - 0.5 takes this drag from (24.5, 24.5) to (40.75, 32) on the
  // canvas.
  QTest::mousePress(view, Qt::RightButton, Qt::ShiftModifier, QPoint(200, 200));
  QTest::mouseMove(view, QPoint(330, 260));
  QTest::mouseRelease(view, Qt::RightButton, Qt::ShiftModifier, QPoint(330, 260));
  win->Button(form.Command1(2))->setFocus();
  Key(QKeySequence::Copy);
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }));

  // TARGETS is the X11 target under which an owner lists the formats it offers.
  EXPECT_TRUE(Read(QStringLiteral("TARGETS")).contains("image/png"));
  const QByteArray png = Read(QStringLiteral("image/png"));
  ASSERT_TRUE(png.startsWith("\x89PNG"));
  const rt::PicturePtr back = rt::DecodePicture(
      std::span(reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())));
  // The zoom view's 568 x 488 pixels at 8 per cell make 71 x 61.
  ASSERT_EQ(back->width, 71);
  ASSERT_EQ(back->height, 61);
  EXPECT_TRUE(back->alpha.empty()) << "opaque";
  EXPECT_EQ(back->region, Canvas());
}

TEST_F(X11Clipboard, PastedPicturesAndAFileShowAsTheSameFileOpened) {
  // Larger than the canvas, partly transparent and with one odd pixel near a corner, so a paste
  // that differs from opening in size, blending or orientation shows.
  QImage image(100, 80, QImage::Format_ARGB32);
  image.fill(QColor(30, 200, 90, 160));
  image.setPixelColor(2, 1, QColor(250, 10, 10));
  const QString png = dir.filePath(QStringLiteral("p.png")),
                bmp = dir.filePath(QStringLiteral("p.bmp"));
  ASSERT_TRUE(image.save(png));
  ASSERT_TRUE(image.convertToFormat(QImage::Format_RGB32).save(bmp));
  const rt::Bitmap blank = Canvas();

  for (const auto& [type, file] :
       {std::pair{QStringLiteral("image/png"), png}, std::pair{QStringLiteral("image/bmp"), bmp}}) {
    SCOPED_TRACE(type.toStdString());
    const rt::Bitmap opened = Opened(file);
    // If opening did nothing, a paste that did nothing would match it too.
    ASSERT_NE(opened, blank);
    const std::string pathBox = form.Text3.Text;
    form.Text3.Text = "elsewhere";
    Offer(type, file);
    Key(QKeySequence::Paste);
    EXPECT_EQ(Canvas(), opened);
    EXPECT_EQ(form.Text3.Text, "elsewhere") << "the path box stays";
    form.Text3.Text = pathBox;
    // One undo must take back the whole paste, which also leaves the canvas blank for the next
    // case.
    Key(QKeySequence(Qt::ControlModifier | Qt::Key_Z));
    EXPECT_EQ(Canvas(), blank);
  }

  // A file manager's copied file opens as dropped.
  const QString uri =
      Write(QStringLiteral("uri.txt"), QUrl::fromLocalFile(png).toEncoded() + "\r\n");
  const rt::Bitmap opened = Opened(png);
  Offer(QStringLiteral("text/uri-list"), uri);
  Key(QKeySequence::Paste);
  EXPECT_EQ(Canvas(), opened);
  EXPECT_EQ(form.Text3.Text, dir.path().toStdString() + "/");
  EXPECT_EQ(fs::current_path(), fs::path(dir.path().toStdString()));
  EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
}

TEST_F(X11Clipboard, TextAndSeveralFilesChangeNothing) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString a = dir.filePath(QStringLiteral("a.bmp")),
                b = dir.filePath(QStringLiteral("b.bmp"));
  ASSERT_TRUE(image.save(a));
  ASSERT_TRUE(image.save(b));
  // The text is the path of a real picture, yet as plain text it must not be opened.
  const QString text = Write(QStringLiteral("text.txt"), a.toUtf8());
  // Each file would load by itself, so it is their number that must stop the paste.
  const QString two =
      Write(QStringLiteral("two.txt"), QUrl::fromLocalFile(a).toEncoded() + "\r\n" +
                                           QUrl::fromLocalFile(b).toEncoded() + "\r\n");
  const rt::Bitmap blank = Canvas();
  const struct {
    QString type, file, mime;
  } cases[] = {
      {QStringLiteral("UTF8_STRING"), text, QStringLiteral("text/plain")},
      {QStringLiteral("text/uri-list"), two, {}},
  };
  for (const auto& [type, file, mime] : cases) {
    SCOPED_TRACE(type.toStdString());
    Offer(type, file, mime);
    Key(QKeySequence::Paste);
    // An opening may be queued for after the key handler; without this the checks could run before
    // it.
    dt::Settle();
    EXPECT_EQ(Canvas(), blank);
    EXPECT_EQ(form.History().UndoSteps(), 0u);
    EXPECT_TRUE(win->LastMessage().isEmpty());
  }
}

}  // namespace

namespace {

// The paste's waits on another program are seconds long (its silence limit,
// a transfer of 256 MiB under the sanitizers): a longer limit than WaitFor's
// for a failing test.
bool WaitLong(const std::function<bool()>& done) {
  return dt::WaitFor(done, 120000);
}

class X11PasteFromAnotherProgram : public X11Clipboard {
 protected:
  void TearDown() override {
    if (owner) {
      owner->kill();
      owner->waitForFinished();
    }
    X11Clipboard::TearDown();
  }

  // clipboard_owner ARGS owns the clipboard (it says so once the server
  // has it as the owner).
  void Own(const QStringList& args) {
    if (owner) {
      owner->kill();
      owner->waitForFinished();
    }
    owner = std::make_unique<QProcess>();
    owner->start(QStringLiteral(CLIPBOARD_OWNER), args);
    ASSERT_TRUE(owner->waitForStarted());
    ASSERT_FALSE(OwnerSaid("ready").empty());
  }
  // Waits for the owner's next line, which starts with `what`; the line.
  std::string OwnerSaid(const std::string& what) {
    if (!WaitLong([&] { return owner->canReadLine() || owner->state() != QProcess::Running; }))
      return {};
    const std::string line = owner->readLine().trimmed().toStdString();
    EXPECT_EQ(line.rfind(what, 0), 0u) << line;
    return line;
  }
  // A key of the window's own, handled now: Tab moves the focus on.
  void FocusMovesOnWhilePending() {
    QWidget* before = QApplication::focusWidget();
    ASSERT_TRUE(before);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), before) << "the key was handled";
    EXPECT_TRUE(win->PastePending());
    before->setFocus();
  }

  std::unique_ptr<QProcess> owner;
};

TEST_F(X11PasteFromAnotherProgram, ACopyOfThisProgramPastesWithinTheKey) {
  Stroke(QPoint(3, 3), QPoint(20, 9));
  const rt::Bitmap copied = Canvas();
  Key(QKeySequence::Copy);
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }));
  Stroke(QPoint(5, 30), QPoint(40, 30));
  win->Button(form.Command1(0))->setFocus();
  Key(QKeySequence::Paste);
  EXPECT_FALSE(win->PastePending());
  EXPECT_EQ(Canvas(), copied);
  EXPECT_EQ(form.History().UndoSteps(), 3u);
}

TEST_F(X11PasteFromAnotherProgram, AGigabyteOfferIsRefusedPastTheBoundWhileTheWindowAnswers) {
  // The signature, then zeros; a chunk of 256 KiB each 2 ms, so that the
  // transfer of the bound takes seconds.
  Own({QStringLiteral("stream"), QStringLiteral("image/png"), QStringLiteral("1000000000"),
       QStringLiteral("2")});
  const rt::Bitmap blank = Canvas();
  Key(QKeySequence::Paste);
  ASSERT_TRUE(win->PastePending());
  FocusMovesOnWhilePending();
  ASSERT_TRUE(WaitLong([&] { return !win->PastePending(); }));
  EXPECT_EQ(win->LastMessage(), QStringLiteral("Das Bild aus der Zwischenablage kann nicht "
                                               "geladen werden.\nEs ist größer als 256 MiB."));
  // The owner handed out the bound and the chunk that passed it, no more.
  const std::string sent = OwnerSaid("sent ");
  ASSERT_FALSE(sent.empty());
  const std::uint64_t bytes = std::stoull(sent.substr(5));
  EXPECT_GT(bytes, desktop::kMaxPastedBytes);
  EXPECT_LE(bytes, desktop::kMaxPastedBytes + 256 * 1024);
  EXPECT_EQ(Canvas(), blank);
  EXPECT_EQ(form.History().UndoSteps(), 0u);
}

TEST_F(X11PasteFromAnotherProgram, AnOwnerThatNeverAnswersIsGivenUpWithAMessage) {
  Own({QStringLiteral("silent")});
  const rt::Bitmap blank = Canvas();
  Key(QKeySequence::Paste);
  ASSERT_TRUE(win->PastePending());
  FocusMovesOnWhilePending();
  ASSERT_TRUE(WaitLong([&] { return !win->PastePending(); }));
  EXPECT_EQ(win->LastMessage(), QStringLiteral("Die Zwischenablage antwortet nicht."));
  EXPECT_EQ(Canvas(), blank);
  EXPECT_EQ(form.History().UndoSteps(), 0u);
}

TEST_F(X11PasteFromAnotherProgram, ASecondPasteKeyOrEscapeGivesUpAPendingPaste) {
  QImage image(5, 5, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const QString bmp = dir.filePath(QStringLiteral("b.bmp"));
  ASSERT_TRUE(image.save(bmp));
  const rt::Bitmap blank = Canvas();
  for (const QKeySequence& giveUp :
       {QKeySequence(QKeySequence::Paste), QKeySequence(Qt::Key_Escape)}) {
    SCOPED_TRACE(giveUp.toString().toStdString());
    Own({QStringLiteral("silent")});
    Key(QKeySequence::Paste);
    ASSERT_TRUE(win->PastePending());
    Key(giveUp);
    EXPECT_FALSE(win->PastePending());
    dt::Settle();
    EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
    EXPECT_EQ(Canvas(), blank);
  }
  // The next paste goes as ever.
  owner->kill();
  owner->waitForFinished();
  const rt::Bitmap opened = Opened(bmp);
  Offer(QStringLiteral("image/bmp"), bmp);
  Key(QKeySequence::Paste);
  EXPECT_EQ(Canvas(), opened);
}

TEST_F(X11PasteFromAnotherProgram, APictureThatArrivesLateIsOneUndoStepAfterTheStroke) {
  QImage image(90, 70, QImage::Format_RGB32);
  image.fill(QColor(10, 120, 240));
  image.setPixelColor(3, 2, Qt::yellow);
  const QString bmp = dir.filePath(QStringLiteral("late.bmp"));
  ASSERT_TRUE(image.save(bmp));
  const rt::Bitmap blank = Canvas();
  const rt::Bitmap opened = Opened(bmp);
  form.Text3.Text = "elsewhere";

  // Late by a second and a half: long past the key's prompt wait.
  const QStringList late = {QStringLiteral("late"), QStringLiteral("image/bmp"), bmp,
                            QStringLiteral("1500")};
  Own(late);
  Key(QKeySequence::Paste);
  ASSERT_TRUE(win->PastePending());
  FocusMovesOnWhilePending();
  ASSERT_TRUE(WaitLong([&] { return !win->PastePending(); }));
  EXPECT_EQ(Canvas(), opened);
  EXPECT_EQ(form.History().UndoSteps(), 1u);
  EXPECT_EQ(form.Text3.Text, "elsewhere") << "the path box stays";
  EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
  form.Undo();
  ASSERT_EQ(Canvas(), blank);

  // Arriving during a stroke, it waits for the release and is a step of
  // its own after the stroke's.
  Own(late);
  Key(QKeySequence::Paste);
  ASSERT_TRUE(win->PastePending());
  QTest::mouseClick(win->Button(form.Command1(0)), Qt::LeftButton);  // Draw
  QWidget* view = win->ZoomView();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(44, 44));
  QTest::mouseMove(view, QPoint(84, 44));
  ASSERT_TRUE(WaitLong([&] { return win->PasteWaitsForRelease(); }));
  EXPECT_NE(Canvas(), opened) << "not while the button is held";
  EXPECT_EQ(form.History().UndoSteps(), 0u);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(84, 44));
  const rt::Bitmap stroke = Canvas();
  ASSERT_TRUE(WaitLong([&] { return Canvas() == opened; }));
  EXPECT_FALSE(win->PastePending());
  EXPECT_EQ(form.History().UndoSteps(), 2u);
  form.Undo();
  EXPECT_EQ(Canvas(), stroke);
  EXPECT_NE(stroke, blank);
}

}  // namespace
