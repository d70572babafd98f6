// The real window's keyboard and drops: the undo keys wherever the focus
// is, Enter on a tool button, the focus frames and files dropped on the
// window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "desktop/application.h"
#include "desktop/dialog_host.h"
#include "desktop/drop_target.h"
#include "desktop/main_window.h"
#include "desktop/shown_window.h"
#include "desktop/wait.h"
#include "pictures/pictures.h"
#include "window/frm_quillet.h"

namespace {

namespace fs = std::filesystem;

using dt::WaitFor;

class KeysAndDrops : public dt::ShownWindow {
 protected:
  void TearDown() override {
    dt::ShownWindow::TearDown();
    // By bytes: Qt cannot remove a name that is no UTF-8 (a test drops one).
    std::error_code ec;
    fs::remove_all(dir.path().toStdString(), ec);
  }

  rt::Color Pixel(int x, int y) const { return Canvas().at(x, y); }
  QImage View() const { return win->ZoomView()->grab().toImage(); }
  // Whether the zoom view shows `canvas`, each pixel as an 8 x 8 cell.
  bool ViewShows(const rt::Bitmap& canvas) const {
    const QImage shown = View();
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) {
        const rt::Color c = canvas.at(x, y);
        if (shown.pixel(8 * x + 4, 8 * y + 4) != qRgb(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c)))
          return false;
      }
    return true;
  }
  // The key pressed and released where the focus is, as the keyboard does.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : win.get(), key, modifiers);
  }
  std::string Bitmap(const QString& name, QColor colour) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "BMP"));
    return path.toStdString();
  }
};

TEST_F(KeysAndDrops, UndoKeysActOnTheCanvasWhereverTheFocusIs) {
  const rt::Bitmap blank = Canvas();
  Stroke({5, 5}, {30, 5});
  const rt::Bitmap first = Canvas();
  Stroke({5, 20}, {30, 40});
  const rt::Bitmap second = Canvas();
  ASSERT_NE(first, blank);
  ASSERT_NE(second, first);

  // On a tool button, in the list and on the canvas frame.
  Focus(win->Button(form.Command1(3)));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Canvas(), first);
  EXPECT_TRUE(ViewShows(first));
  Focus(win->FileList());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Canvas(), blank);
  Key(Qt::Key_Z, Qt::ControlModifier);  // nothing left to take back
  EXPECT_EQ(Canvas(), blank);
  Focus(win->PictureBox(form.Picture1)->parentWidget());
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Canvas(), first);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Canvas(), second);
  EXPECT_TRUE(ViewShows(second));
  EXPECT_EQ(form.State.ToolCode, 0) << "the tool stays";

  // While a button is held over the zoom view the keys do nothing; the
  // stroke is one step once released.
  QWidget* view = win->ZoomView();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(404, 44));
  QTest::mouseMove(view, QPoint(500, 60));
  const rt::Bitmap drawing = Canvas();
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Canvas(), drawing);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 60));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Canvas(), second);
}

// Escape during a stroke, with the focus in a text box: the band goes, and
// nothing reaches the tools until every button is up, not even a press of
// the other button; the next stroke draws again.
TEST_F(KeysAndDrops, EscapeEndsTheStrokeUntilEveryButtonIsUp) {
  Stroke({5, 5}, {30, 5});
  const rt::Bitmap drawn = Canvas();
  QTest::mouseClick(win->Button(form.Command1(1)), Qt::LeftButton);  // Rect
  Focus(win->TextBox(form.Text3));
  QWidget* view = win->ZoomView();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseMove(view, QPoint(300, 200));
  ASSERT_NE(Canvas(), drawn);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Canvas(), drawn);
  EXPECT_TRUE(ViewShows(drawn));
  EXPECT_EQ(win->TextBox(form.Text3)->text(), "Text3");
  QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
  QTest::mouseMove(view, QPoint(350, 250));
  QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(350, 250));
  QTest::mouseMove(view, QPoint(400, 300));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
  EXPECT_EQ(Canvas(), drawn);
  EXPECT_EQ(form.History().UndoSteps(), 1u);
  EXPECT_FALSE(form.Picture1.AutoRedraw()) << "no stroke begun";
  EXPECT_EQ(form.Text1.Text, "50") << "the readout followed the pointer";

  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseMove(view, QPoint(300, 200));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  EXPECT_NE(Canvas(), drawn);
  EXPECT_EQ(form.History().UndoSteps(), 2u);
}

TEST_F(KeysAndDrops, ATextBoxWithEditsOfItsOwnTakesTheUndoKeys) {
  Stroke({5, 5}, {30, 5});
  const rt::Bitmap drawn = Canvas();
  QLineEdit* path = win->TextBox(form.Text3);
  Focus(path);
  // No edits yet: the keys are the canvas's.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(Canvas(), drawn);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Canvas(), drawn);

  path->selectAll();
  QTest::keyClicks(path, "abc");
  ASSERT_EQ(path->text(), "abc");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(path->text(), "Text3");
  EXPECT_EQ(form.Text3.Text, "Text3");
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(path->text(), "abc");
  EXPECT_EQ(Canvas(), drawn) << "the canvas was not touched";
}

TEST_F(KeysAndDrops, EnterAndKeypadEnterClickAFocusedToolButton) {
  const struct {
    short button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {1, Qt::Key_Return, Qt::NoModifier},
      {3, Qt::Key_Enter, Qt::KeypadModifier},
      {4, Qt::Key_Space, Qt::NoModifier},
  };
  for (const auto& c : cases) {
    Focus(win->Button(form.Command1(c.button)));
    Key(c.key, c.modifiers);
    EXPECT_EQ(form.State.ToolCode, c.button) << c.key;
    EXPECT_EQ(form.Image1.MousePointer, 2) << "the crosshair, as a click gives";
  }
}

TEST_F(KeysAndDrops, TabShowsAFocusFrameOutsideTheZoomViewAndTheCanvas) {
  QWidget* client = win->Client();
  QWidget* zoomFrame = win->ZoomView()->parentWidget();
  QWidget* canvasFrame = win->PictureBox(form.Picture1)->parentWidget();
  const QRect zoom(zoomFrame->mapTo(client, QPoint(0, 0)), QSize(568, 488));
  const QRect canvas(canvasFrame->mapTo(client, QPoint(0, 0)), QSize(71, 61));
  const QImage zoomBefore = View();
  const QImage canvasBefore = win->PictureBox(form.Picture1)->grab().toImage();

  for (QWidget* target : {static_cast<QWidget*>(win->FileList()), zoomFrame, canvasFrame}) {
    SCOPED_TRACE(target->metaObject()->className());
    Focus(win->Button(form.Command1(0)));
    const QImage unfocused = client->grab().toImage();
    // Tab until the target has the focus, as a user would.
    for (int i = 0; i < 20 && !target->hasFocus(); ++i) Key(Qt::Key_Tab);
    ASSERT_TRUE(target->hasFocus());
    QApplication::processEvents();
    const QImage focused = client->grab().toImage();

    int outside = 0;
    const QRect around = target->geometry().adjusted(-3, -3, 3, 3);
    for (int y = 0; y < focused.height(); ++y)
      for (int x = 0; x < focused.width(); ++x) {
        const QPoint p(x, y);
        if (focused.pixel(p) == unfocused.pixel(p) ||
            win->Button(form.Command1(0))->geometry().contains(p))
          continue;
        EXPECT_FALSE(zoom.contains(p) || canvas.contains(p)) << x << "," << y;
        if (around.contains(p) && !target->geometry().contains(p)) ++outside;
      }
    EXPECT_GT(outside, 2 * (target->width() + target->height())) << "a frame all round";
    EXPECT_EQ(View(), zoomBefore);
    EXPECT_EQ(win->PictureBox(form.Picture1)->grab().toImage(), canvasBefore);
  }
}

// What a drag from another program offers. Set by QMimeData::setData, a URI
// list is read back through QUrl; `uriList`, when set, is handed over as
// the bytes the other program sent, as the platform's drop data does.
class DragData : public QMimeData {
 public:
  QByteArray uriList;

 protected:
  QStringList formats() const override {
    QStringList all = QMimeData::formats();
    if (!uriList.isEmpty()) all << QStringLiteral("text/uri-list");
    return all;
  }
  QVariant retrieveData(const QString& type, QMetaType as) const override {
    if (!uriList.isEmpty() && type == QStringLiteral("text/uri-list")) return uriList;
    return QMimeData::retrieveData(type, as);
  }
};

// A drag at a place of the window, delivered as the platform does: to the
// window, which finds the widget under it.
struct Drag {
  DragData data;
  QPoint at;
};

bool Enter(QWidget* window, Drag& drag) {
  QDragEnterEvent enter(drag.at, Qt::CopyAction | Qt::MoveAction, &drag.data, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(window->windowHandle(), &enter);
  const bool accepted = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
  if (!accepted) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window->windowHandle(), &leave);
  }
  return accepted;
}

void DropOn(QWidget* window, Drag& drag) {
  QDropEvent drop(drag.at, Qt::CopyAction | Qt::MoveAction, &drag.data, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(window->windowHandle(), &drop);
}

TEST_F(KeysAndDrops, ADroppedPictureOpensAsAConfirmedOpenDoes) {
  const std::string red = Bitmap("red.bmp", Qt::red);
  const std::string blue = Bitmap("blue.bmp", Qt::blue);
  const std::string folder = dir.path().toStdString() + "/";
  const QPoint overView = win->ZoomView()->mapTo(win.get(), QPoint(100, 100));
  const QPoint overPathBox = win->TextBox(form.Text3)->mapTo(win.get(), QPoint(10, 5));

  Drag drag{{}, overView};
  drag.data.setUrls({QUrl::fromLocalFile(QString::fromStdString(red))});
  ASSERT_TRUE(Enter(win.get(), drag));
  DropOn(win.get(), drag);
  ASSERT_TRUE(WaitFor([&] { return Pixel(0, 0) == 0x0000FFu; }));
  EXPECT_TRUE(ViewShows(Canvas()));
  EXPECT_EQ(form.File1.Path(), folder);
  EXPECT_EQ(win->TextBox(form.Text3)->text().toStdString(), folder);
  EXPECT_EQ(fs::current_path(), fs::path(dir.path().toStdString()));
  ASSERT_TRUE(WaitFor([&] { return win->FileList()->count() == 2; }));

  // Over a text box a file is dropped on the window too, not typed in.
  Drag onBox{{}, overPathBox};
  onBox.data.setUrls({QUrl::fromLocalFile(QString::fromStdString(blue))});
  onBox.data.setText(QString::fromStdString(blue));
  ASSERT_TRUE(Enter(win.get(), onBox));
  DropOn(win.get(), onBox);
  ASSERT_TRUE(WaitFor([&] { return Pixel(0, 0) == 0xFF0000u; }));
  EXPECT_EQ(win->TextBox(form.Text3)->text().toStdString(), folder);

  // Each load is one step.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Pixel(0, 0), 0x0000FFu);

  // A name that is no UTF-8 (Latin-1 "café.bmp") opens by its bytes.
  const std::string latin1 = dir.path().toStdString() + "/caf\xE9.bmp";
  fs::copy_file(blue, latin1);
  Drag bytes{{}, overView};
  // As a file manager sends it: the URI list's own bytes.
  bytes.data.uriList =
      "file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/") + "\r\n";
  ASSERT_TRUE(Enter(win.get(), bytes));
  DropOn(win.get(), bytes);
  ASSERT_TRUE(WaitFor([&] { return Pixel(0, 0) == 0xFF0000u; }));
  EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
}

TEST_F(KeysAndDrops, ADroppedFileThatIsNoPictureFailsAsTheOpenCommandDoes) {
  fs::create_directories(dir.filePath("sub").toStdString());
  const QString junk = dir.filePath("sub/junk.bmp");
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("no picture at all");
  file.close();
  const rt::Bitmap before = Canvas();
  const std::string listed = form.File1.Path(), pathBox = form.Text3.Text;

  Drag drag{{}, win->ZoomView()->mapTo(win.get(), QPoint(50, 50))};
  drag.data.setUrls({QUrl::fromLocalFile(junk)});
  ASSERT_TRUE(Enter(win.get(), drag)) << "a regular file is accepted at the drag";
  DropOn(win.get(), drag);
  ASSERT_TRUE(WaitFor([&] { return !win->LastMessage().isEmpty(); }));
  EXPECT_TRUE(win->LastMessage().contains(junk)) << win->LastMessage().toStdString();
  EXPECT_EQ(Canvas(), before);
  EXPECT_EQ(form.File1.Path(), listed);
  EXPECT_EQ(form.Text3.Text, pathBox);
  // As after a confirmed Open whose load fails: the directory has moved.
  EXPECT_EQ(fs::current_path(), fs::path(dir.filePath("sub").toStdString()));
  EXPECT_EQ(form.History().UndoSteps(), 0u);
}

TEST_F(KeysAndDrops, AnythingButOneLocalRegularFileIsRefusedAtTheDrag) {
  const QString a = QString::fromStdString(Bitmap("a.bmp", Qt::red));
  const QString b = QString::fromStdString(Bitmap("b.bmp", Qt::blue));
  const QPoint overView = win->ZoomView()->mapTo(win.get(), QPoint(100, 100));
  const QPoint overList = win->FileList()->mapTo(win.get(), QPoint(20, 20));
  const rt::Bitmap before = Canvas();

  const struct {
    const char* what;
    QList<QUrl> urls;
    QString text;
  } cases[] = {
      {"two files", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, {}},
      {"a folder", {QUrl::fromLocalFile(dir.path())}, {}},
      {"a missing file", {QUrl::fromLocalFile(dir.filePath("gone.bmp"))}, {}},
      {"a remote file", {QUrl("https://example.org/a.bmp")}, {}},
      {"a file of another machine", {QUrl("file://elsewhere" + dir.path() + "/a.bmp")}, {}},
      {"text", {}, a},
  };
  for (const auto& c : cases)
    for (const QPoint at : {overView, overList}) {
      SCOPED_TRACE(c.what);
      Drag drag{{}, at};
      if (!c.urls.isEmpty()) drag.data.setUrls(c.urls);
      if (!c.text.isEmpty()) drag.data.setText(c.text);
      EXPECT_FALSE(Enter(win.get(), drag));
      EXPECT_FALSE(desktop::DropTarget::DroppedFile(&drag.data).has_value());
      // A drop that arrives anyway opens nothing.
      QDropEvent drop(win->mapFromParent(win->pos()) + QPoint(300, 300), Qt::CopyAction, &drag.data,
                      Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(win.get(), &drop);
      EXPECT_FALSE(drop.isAccepted());
    }
  dt::Settle();
  EXPECT_EQ(Canvas(), before);
  EXPECT_TRUE(win->LastMessage().isEmpty());
}

}  // namespace
