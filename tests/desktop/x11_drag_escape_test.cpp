// The pointer and the keyboard through a real X server (Xvfb, started by
// with_xvfb), moved by xdotool as a user would: the canvas dragged out into
// another program and onto the window itself, Escape during a stroke, and
// the window's smallest size under a window manager.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <span>

#include "desktop/bitmap_image.h"
#include "desktop/canvas_drag.h"
#include "desktop/main_window.h"
#include "desktop/shown_window.h"
#include "desktop/wait.h"
#include "runtime/loader/picture_loader.h"
#include "window/frm_quillet.h"

namespace {

using dt::WaitFor;

// Runs xdotool with `args` and waits for it; it ends once the X server has
// the input, before the window has seen it.
void Xdo(const QStringList& args) {
  QProcess xdo;
  xdo.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(xdo.waitForFinished(10000)) << args.join(' ').toStdString();
  ASSERT_EQ(xdo.exitCode(), 0) << xdo.readAllStandardError().toStdString();
}

QStringList MoveTo(QPoint p) {
  return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

rt::PicturePtr Decoded(const QByteArray& bytes) {
  return rt::DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                     std::size_t(bytes.size())));
}

class X11Pointer : public dt::ShownWindow {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    dt::ShownWindow::SetUp();
  }

  // Where a widget's point is on the screen.
  static QPoint At(QWidget* w, QPoint p) { return w->mapToGlobal(p); }
  QPoint Cell(QPoint canvasPixel) { return At(win->ZoomView(), canvasPixel * 8 + QPoint(4, 4)); }
  QWidget* Canvas1() { return win->Widget(form.Picture1); }

  // A tool chosen by a click on its button.
  void Choose(short tool) {
    QPushButton* button = win->Button(form.Command1(tool));
    Xdo(MoveTo(At(button, button->rect().center()))
        << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(WaitFor([&] { return form.State.ToolCode == tool; }));
  }
  // The canvas with an opened picture whose pixels differ from their
  // neighbours, one undo step.
  void Paint() {
    QImage picture(90, 70, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, y, qRgb(3 * x, 250 - 3 * y, x ^ y));
    const QString file = dir.filePath(QStringLiteral("start.bmp"));
    ASSERT_TRUE(picture.save(file));
    win->OpenDroppedFile(file.toStdString());
    ASSERT_TRUE(WaitFor([&] { return form.History().UndoSteps() == 1; }));
  }
};

// The drop target of another process, at the right of the window.
class X11Drag : public X11Pointer {
 protected:
  void TearDown() override {
    if (target) {
      target->kill();
      target->waitForFinished();
    }
    X11Pointer::TearDown();
  }

  void StartTarget() {
    target = std::make_unique<QProcess>();
    target->start(QStringLiteral(QUILLET_DROP_TARGET),
                  {out, QString::number(targetArea.x()), QString::number(targetArea.y()),
                   QString::number(targetArea.width()), QString::number(targetArea.height())});
    ASSERT_TRUE(target->waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return Said().contains(QStringLiteral("shown")); }));
  }
  QString Said() {
    said += QString::fromUtf8(target->readAllStandardOutput());
    return said;
  }

  // A press on the true-size canvas and a drag to `to`, where the button is
  // released once `ready` holds. The drag runs in an event loop of its own
  // inside the canvas's move handler, so what follows the press is driven
  // from a timer, which runs there too: it moves the pointer a pixel at a
  // time until `ready`, then releases (failing, after some 8 s). Whether a
  // drag was seen under way.
  bool DragTo(QPoint to, const std::function<bool()>& ready) {
    const QPoint from = At(Canvas1(), QPoint(30, 25));
    bool dragging = false, released = false;
    int ticks = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (released) return;
      if (win->findChild<QDrag*>()) dragging = true;
      ++ticks;
      if ((dragging && ready()) || ticks > 400) {
        released = true;
        Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
        return;
      }
      if (ticks % 5 == 0) Xdo(MoveTo(to + QPoint(ticks / 5 % 2, 0)));
    });
    driver.start();
    Xdo(MoveTo(from) << QStringLiteral("mousedown") << QStringLiteral("1")
                     << MoveTo(from + QPoint(12, 0)) << MoveTo(from + QPoint(40, -30))
                     << MoveTo(to));
    EXPECT_TRUE(WaitFor([&] { return released; }));
    EXPECT_TRUE(WaitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    dt::Settle();
    return dragging;
  }

  std::unique_ptr<QProcess> target;
  QString said;
  const QRect targetArea{840, 100, 160, 160};
  const QString out = dir.filePath(QStringLiteral("dropped.png"));
};

TEST_F(X11Drag, TheCanvasDraggedIntoAnotherProgramArrivesAsItsPixels) {
  StartTarget();
  Paint();
  Choose(2);  // Circle, filled yellow with the right button
  Xdo(MoveTo(Cell({20, 20})) << QStringLiteral("keydown") << QStringLiteral("shift")
                             << QStringLiteral("mousedown") << QStringLiteral("3")
                             << MoveTo(Cell({34, 26})) << QStringLiteral("mouseup")
                             << QStringLiteral("3") << QStringLiteral("keyup")
                             << QStringLiteral("shift"));
  ASSERT_TRUE(WaitFor([&] { return form.History().UndoSteps() == 2; }));
  const rt::Bitmap canvas = Canvas();
  const auto steps = form.History().UndoSteps();

  // Released once the target has answered a few positions, so that the
  // window knows the target takes the drop.
  EXPECT_TRUE(
      DragTo(targetArea.center(), [&] { return Said().count(QStringLiteral("move")) >= 3; }));
  ASSERT_TRUE(WaitFor([&] { return target->state() == QProcess::NotRunning; }))
      << Said().toStdString();
  EXPECT_EQ(target->exitCode(), 0);
  ASSERT_TRUE(Said().contains(QStringLiteral("dropped"))) << Said().toStdString();

  const QString enter = Said().section(QStringLiteral("enter "), 1).section('\n', 0, 0);
  const QStringList offered = enter.split(' ');
  EXPECT_TRUE(offered.contains(QStringLiteral("image/png"))) << enter.toStdString();
  EXPECT_TRUE(offered.contains(QStringLiteral("application/x-qt-image"))) << enter.toStdString();
  EXPECT_FALSE(offered.contains(QStringLiteral("text/uri-list")))
      << "no file: " << enter.toStdString();

  for (const QString& file : {out, out + QStringLiteral(".image.png")}) {
    SCOPED_TRACE(file.toStdString());
    QFile received(file);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    const QByteArray png = received.readAll();
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const rt::PicturePtr back = Decoded(png);
    ASSERT_EQ(back->width, 71);
    ASSERT_EQ(back->height, 61);
    EXPECT_TRUE(back->alpha.empty()) << "opaque";
    EXPECT_EQ(back->region, canvas);
  }
  EXPECT_EQ(Canvas(), canvas) << "the canvas keeps its picture";
  EXPECT_EQ(form.History().UndoSteps(), steps);
}

TEST_F(X11Drag, TheCanvasDroppedOnTheWindowItselfChangesNothing) {
  Paint();
  const rt::Bitmap canvas = Canvas();
  const rt::PicturePtr picture = form.Picture1.Picture();
  const std::string cwd = platform.currentDirectory.Path();
  QLineEdit* path = win->TextBox(form.Text3);
  const QString pathText = path->text();
  // Onto the zoom view, onto the path box and back onto the canvas.
  for (const QPoint to :
       {Cell({30, 30}), At(path, path->rect().center()), At(Canvas1(), QPoint(50, 40))}) {
    SCOPED_TRACE(to.x());
    int polls = 0;
    EXPECT_TRUE(DragTo(to, [&] { return ++polls > 10; }));
    EXPECT_EQ(Canvas(), canvas);
    EXPECT_EQ(form.Picture1.Picture(), picture);
    EXPECT_EQ(form.History().UndoSteps(), 1u);
    EXPECT_EQ(path->text(), pathText);
    EXPECT_EQ(platform.currentDirectory.Path(), cwd);
    EXPECT_TRUE(win->LastMessage().isEmpty()) << win->LastMessage().toStdString();
  }
  EXPECT_FALSE(Canvas1()->isEnabled()) << "the canvas itself takes nothing";
  EXPECT_EQ(win->CanvasDrag()->cursor().shape(), Qt::OpenHandCursor);
  EXPECT_EQ(win->CanvasDrag()->geometry(), Canvas1()->geometry());
}

// Escape while the button is held, with each tool: the canvas is as before
// the press at once, moves and the release draw nothing and leave no step,
// and Ctrl+Z then takes back the stroke before.
TEST_F(X11Pointer, EscapeDuringAStrokeTakesItBackAndLeavesNoStep) {
  const struct {
    const char* name;
    short tool;
    const char* button;
  } cases[] = {
      {"Rect", 1, "1"},
      {"Circle", 2, "3"},
      {"Draw", 0, "1"},
      {"Spray", 4, "3"},
  };
  const rt::Bitmap blank = Canvas();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stroke before: a Draw line.
    Choose(0);
    Xdo(MoveTo(Cell({5, 50})) << QStringLiteral("mousedown") << QStringLiteral("1")
                              << MoveTo(Cell({60, 55})) << QStringLiteral("mouseup")
                              << QStringLiteral("1"));
    ASSERT_TRUE(WaitFor([&] { return form.History().UndoSteps() == 1; }));
    const rt::Bitmap before = Canvas();

    Choose(c.tool);
    const QString button = QString::fromLatin1(c.button);
    Xdo(MoveTo(Cell({20, 15})) << QStringLiteral("mousedown") << button);
    ASSERT_TRUE(WaitFor([&] { return win->ZoomView()->ButtonsHeld(); }));
    Xdo(MoveTo(Cell({40, 35})));
    ASSERT_TRUE(WaitFor([&] { return Canvas() != before && form.Text1.Text == "40"; }));

    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([&] { return Canvas() == before; }));
    EXPECT_EQ(form.Picture1.ScreenImage(), before) << "the canvas shows it";
    QApplication::processEvents();
    EXPECT_EQ(win->ZoomView()->grab().toImage().convertToFormat(QImage::Format_RGB32),
              desktop::ToQImage(before).scaled(568, 488))
        << "and the zoom view";

    // Moves still move the marker and the readout, and draw nothing.
    Xdo(MoveTo(Cell({50, 10})));
    ASSERT_TRUE(WaitFor([&] { return form.Text1.Text == "50"; }));
    EXPECT_EQ(form.shpArea.Left, 400.0f);
    EXPECT_EQ(Canvas(), before);
    Xdo({QStringLiteral("mouseup"), button});
    ASSERT_TRUE(WaitFor([&] { return !win->ZoomView()->ButtonsHeld(); }));
    dt::Settle();
    EXPECT_EQ(Canvas(), before);
    EXPECT_EQ(form.History().UndoSteps(), 1u);
    EXPECT_FALSE(form.Picture1.AutoRedraw());
    EXPECT_EQ(form.State.UnDoX, 0.0f);

    Xdo({QStringLiteral("key"), QStringLiteral("ctrl+z")});
    ASSERT_TRUE(WaitFor([&] { return Canvas() == blank; }));
    EXPECT_EQ(form.History().UndoSteps(), 0u);
  }

  // With no button held Escape goes to the focused control as before.
  QPushButton* focused = win->Button(form.Command1(3));
  Focus(focused);
  int escapes = 0;
  struct Count : QObject {
    int& n;
    explicit Count(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++n;
      return false;
    }
  } count(escapes);
  focused->installEventFilter(&count);
  Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(WaitFor([&] { return escapes == 1; }));
  focused->removeEventFilter(&count);
  EXPECT_EQ(Canvas(), blank);
}

// Under a window manager, which keeps the window's size hints.
class X11WindowManager : public X11Pointer {
 protected:
  void SetUp() override {
    X11Pointer::SetUp();
    if (HasFatalFailure()) return;
    wm = std::make_unique<QProcess>();
    wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm->waitForStarted());
    // Running once it names itself on the root window and has framed ours.
    ASSERT_TRUE(WaitFor([&] {
      return Run(QStringLiteral("xprop"),
                 {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                 .contains("window id") &&
             Run(QStringLiteral("xprop"), {QStringLiteral("-id"), Id(), QStringLiteral("WM_STATE")})
                 .contains("Normal");
    }));
  }
  void TearDown() override {
    if (wm) {
      wm->kill();
      wm->waitForFinished();
    }
    X11Pointer::TearDown();
  }
  static QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
  }
  QString Id() const { return QString::number(win->winId()); }
  void SizeTo(int width, int height) {
    Xdo({QStringLiteral("windowsize"), Id(), QString::number(width), QString::number(height)});
  }

  std::unique_ptr<QProcess> wm;
};

TEST_F(X11WindowManager, TheWindowIsNeverSmallerThanItsLayoutAndKeepsItTopLeft) {
  const int menu = win->menuBar()->height();
  const QSize smallest(792, 531 + menu);
  EXPECT_TRUE(
      Run(QStringLiteral("xprop"), {QStringLiteral("-id"), Id(), QStringLiteral("WM_NORMAL_HINTS")})
          .contains(QStringLiteral("program specified minimum size: %1 by %2")
                        .arg(smallest.width())
                        .arg(smallest.height())
                        .toUtf8()));

  SizeTo(900, 650);
  ASSERT_TRUE(WaitFor([&] { return win->size() == QSize(900, 650); }));
  QSize least = win->size();
  struct Sizes : QObject {
    QSize& least;
    explicit Sizes(QSize& s) : least(s) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize)
        least = least.boundedTo(static_cast<QResizeEvent*>(e)->size());
      return false;
    }
  } sizes(least);
  win->installEventFilter(&sizes);
  SizeTo(400, 300);
  ASSERT_TRUE(WaitFor([&] { return win->size() != QSize(900, 650); }));
  dt::Settle();
  EXPECT_EQ(win->size(), smallest);
  EXPECT_EQ(least, smallest) << "never smaller on the way";
  win->removeEventFilter(&sizes);
  EXPECT_EQ(win->Client()->size(), QSize(792, 531));
  // Every control whole inside the window: the swatches, X and Y, the canvas.
  for (QWidget* w : {static_cast<QWidget*>(win->Swatch(form.Label2)), win->Widget(form.Text2),
                     win->Widget(form.Picture2), Canvas1()}) {
    const QRect inWindow(w->mapTo(win.get(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(win->rect().contains(inWindow)) << w->metaObject()->className();
  }

  // Maximised, the layout stays at the top left.
  const QPoint canvasAt = Canvas1()->mapTo(win->Client(), QPoint(0, 0));
  const QPoint viewAt = win->ZoomView()->mapTo(win->Client(), QPoint(0, 0));
  win->showMaximized();
  ASSERT_TRUE(WaitFor([&] { return win->isMaximized() && win->width() > 900; }));
  EXPECT_EQ(win->Client()->pos(), QPoint(0, menu));
  EXPECT_EQ(Canvas1()->mapTo(win->Client(), QPoint(0, 0)), canvasAt);
  EXPECT_EQ(win->ZoomView()->mapTo(win->Client(), QPoint(0, 0)), viewAt);
  EXPECT_EQ(win->ZoomView()->size(), QSize(568, 488));
}

}  // namespace
