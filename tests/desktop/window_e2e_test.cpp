// The real Qt window, driven with real mouse events as a user would, and
// what a tick of its timer renders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/application.h"
#include "desktop/colors.h"
#include "desktop/file_list_widget.h"
#include "desktop/main_window.h"
#include "editor/editor_state.h"
#include "window/frm_quillet.h"

namespace {

class WindowE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<desktop::MainWindow>(form);
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
  }

  QString Text(const rt::TextBox& box) const { return win->TextBox(box)->text(); }
  rt::Color CanvasPixel(int x, int y) const { return form.Picture1.Image()->region.at(x, y); }
  QRgb ViewPixel(int x, int y) const { return win->ZoomView()->grab().toImage().pixel(x, y); }

  desktop::DesktopPlatform platform;

  window::frmQuillet form{platform};
  std::unique_ptr<desktop::MainWindow> win;
};

TEST_F(WindowE2E, RectDragReachesTheCanvasAtTheMappedPositionsAndShowsInTheZoomView) {
  // Timer1's tick shows the tool code; ticked here rather than waited for.
  win->TimerTick();
  ASSERT_EQ(Text(form.Text4), "10");
  QTest::mouseClick(win->Button(form.Command1(1)), Qt::LeftButton);
  win->TimerTick();
  ASSERT_EQ(Text(form.Text4), "1");
  EXPECT_EQ(win->ZoomView()->cursor().shape(), Qt::CrossCursor);

  // At 15 twips per pixel the view pixel v maps to v / 8 - 0.5.
  ASSERT_EQ(platform.screen.TwipsPerPixelX, 15.0f);
  QWidget* view = win->ZoomView();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
  EXPECT_EQ(form.State.LastX, 12.0f);
  EXPECT_EQ(form.State.LastY, 7.0f);
  QTest::mouseMove(view, QPoint(200, 150));
  EXPECT_EQ(form.State.UnDoX, 24.5f);
  EXPECT_EQ(form.State.UnDoY, 18.25f);
  EXPECT_EQ(Text(form.Text1), "25");  // the cell under the pointer
  EXPECT_EQ(Text(form.Text2), "18");
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));

  // The outline in the Draw swatch's red, the inside untouched.
  EXPECT_EQ(CanvasPixel(12, 7), 0x0000FFu);
  EXPECT_EQ(CanvasPixel(24, 18), 0x0000FFu);
  EXPECT_EQ(CanvasPixel(18, 12), platform.Resolve(form.Picture1.BackColor));
  EXPECT_EQ(ViewPixel(12 * 8 + 3, 7 * 8 + 3), qRgb(0xFF, 0, 0));
}

TEST_F(WindowE2E, ADrawDragPaintsItsPathInTheSwatchColourOfTheButtonHeld) {
  QTest::mouseClick(win->Button(form.Command1(0)), Qt::LeftButton);
  QWidget* view = win->ZoomView();
  const rt::Color back = platform.Resolve(form.Picture1.BackColor);
  const struct {
    Qt::MouseButton button;
    const rt::Label& swatch;
    int row;  // of the canvas, where this stroke runs
  } strokes[] = {{Qt::LeftButton, form.Label1, 5}, {Qt::RightButton, form.Label2, 30}};
  // View pixel 8 c + 4 is the middle of canvas column (or row) c.
  const auto at = [](int x, int y) { return QPoint(8 * x + 4, 8 * y + 4); };
  for (const auto& stroke : strokes) {
    const int y = stroke.row;
    const rt::Color colour = platform.Resolve(stroke.swatch.BackColor);
    QTest::mousePress(view, stroke.button, Qt::NoModifier, at(5, y));
    QTest::mouseMove(view, at(15, y));
    QTest::mouseMove(view, at(15, y + 10));
    QTest::mouseRelease(view, stroke.button, Qt::NoModifier, at(15, y + 10));
    // The drags drew the path; the release alone sets only its last pixel.
    for (const auto& [x, yy] : {std::pair{10, y}, std::pair{15, y}, std::pair{15, y + 5}}) {
      EXPECT_EQ(CanvasPixel(x, yy), colour) << stroke.swatch.Name << " at " << x << "," << yy;
      EXPECT_EQ(ViewPixel(8 * x + 3, 8 * yy + 3),
                qRgb(rt::RedOf(colour), rt::GreenOf(colour), rt::BlueOf(colour)));
    }
    EXPECT_EQ(CanvasPixel(10, y + 5), back);
  }
}

TEST_F(WindowE2E, ShiftRectDragFillsGreenAndTheViewShowsEveryBandStepCrisply) {
  QTest::mouseClick(win->Button(form.Command1(1)), Qt::LeftButton);
  QWidget* view = win->ZoomView();
  const QRgb back = win->ZoomView()->grab().toImage().pixel(300, 300);
  QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 40));
  QTest::mouseMove(view, QPoint(160, 120));
  // While held the band inverts the whole inside.
  EXPECT_NE(ViewPixel(100, 80), back);
  QTest::mouseMove(view, QPoint(240, 200));
  QTest::mouseMove(view, QPoint(120, 100));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(120, 100));

  EXPECT_EQ(CanvasPixel(10, 8), editor::kGreen);
  const QImage shown = win->ZoomView()->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(568, 488));
  // Every view pixel shows its cell's canvas pixel, magnified 8 times with
  // no smoothing.
  int wrong = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const rt::Color c = CanvasPixel(x / 8, y / 8);
      wrong += shown.pixel(x, y) != qRgb(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c));
    }
  EXPECT_EQ(wrong, 0);
  // No trace of the larger band stays outside the final shape.
  EXPECT_EQ(shown.pixel(220, 180), back);
  EXPECT_EQ(CanvasPixel(27, 22), platform.Resolve(form.Picture1.BackColor));
}

TEST_F(WindowE2E, TheTrueSizeCanvasTakesNoInput) {
  QTest::mouseClick(win->Button(form.Command1(0)), Qt::LeftButton);
  const rt::Bitmap before = form.Picture1.Image()->region;
  QTest::mouseClick(win->PictureBox(form.Picture1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mousePress(win->PictureBox(form.Picture1), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseRelease(win->PictureBox(form.Picture1), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, 20));
  EXPECT_EQ(form.Picture1.Image()->region.pixels, before.pixels);
  EXPECT_EQ(Text(form.Text1), "Text1");
}

TEST_F(WindowE2E, TheFileListLoadsOnSelectionAndOnAReclickButNotWhenFocusArrives) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage red(71, 61, QImage::Format_RGB32), blue(71, 61, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  blue.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(red.save(dir.filePath("a.bmp")));
  ASSERT_TRUE(blue.save(dir.filePath("b.bmp")));
  form.File1.SetPath(dir.path().toStdString());
  win->SyncAll();
  win->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
  const rt::Color back = platform.Resolve(form.Picture1.BackColor);

  // Tab from "Fill" to the list: focus arrives, nothing is selected or loaded.
  win->Button(form.Command1(3))->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), win->FileList());
  EXPECT_EQ(form.File1.ListIndex(), -1);
  EXPECT_EQ(CanvasPixel(5, 5), back);
  // The first arrow key selects the first entry and loads it.
  QTest::keyClick(win->FileList(), Qt::Key_Down);
  EXPECT_EQ(form.File1.ListIndex(), 0);
  EXPECT_EQ(CanvasPixel(5, 5), 0x0000FFu);

  // Paint over it, then click its entry again: it is loaded afresh.
  QTest::mouseClick(win->Button(form.Command1(0)), Qt::LeftButton);
  QTest::mouseClick(win->ZoomView(), Qt::RightButton, Qt::NoModifier, QPoint(44, 44));
  ASSERT_EQ(CanvasPixel(5, 5), 0xC00000u);
  desktop::FileListWidget* list = win->FileList();
  const QPoint first = list->RowRect(0).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first);
  EXPECT_EQ(CanvasPixel(5, 5), 0x0000FFu);
  // A click on the other entry loads that one, once.
  const QPoint second = list->RowRect(1).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  EXPECT_EQ(form.File1.ListIndex(), 1);
  EXPECT_EQ(CanvasPixel(5, 5), 0xFF0000u);
}

TEST_F(WindowE2E, ThumbButtonsReachNoTool) {
  QTest::mouseClick(win->Button(form.Command1(3)), Qt::LeftButton);  // Fill
  const rt::Bitmap before = form.Picture1.Image()->region;
  for (const Qt::MouseButton b : {Qt::BackButton, Qt::ForwardButton})
    QTest::mouseClick(win->ZoomView(), b, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(form.Picture1.Image()->region.pixels, before.pixels);
  EXPECT_EQ(form.State.ToolCode, 3);
}

TEST_F(WindowE2E, TheSwatchesShowTheirSingleLineBorder) {
  for (const rt::Label* swatch : {&form.Label1, &form.Label2}) {
    const QImage shown = win->Swatch(*swatch)->grab().toImage();
    const QRgb border = shown.pixel(0, 0), inside = shown.pixel(2, shown.height() / 2);
    EXPECT_LT(qGray(border), 100) << swatch->Name;
    EXPECT_EQ(inside, desktop::ToQColor(swatch->BackColor, platform.palette).rgb()) << swatch->Name;
  }
}

TEST_F(WindowE2E, LayoutMenuAndFrameAreAsLaidOutAndResizingMovesNothing) {
  EXPECT_EQ(win->windowTitle(),
            " Mit  Image1 und Zoom 8 auf PictureBox links unten zeichnen. (70 x 60 Pixel)");
  EXPECT_EQ(win->Client()->size(), QSize(792, 531));
  EXPECT_FALSE(win->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(win->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(win->windowFlags() & Qt::WindowCloseButtonHint);

  const QList<QAction*> items = win->Menu(form.mnuBearb)->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_TRUE(items[0]->isSeparator());
  EXPECT_EQ(items[1]->text(), "Open");
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(win->Menu(form.mnuBearb)->title(), "Datei");

  EXPECT_EQ(win->ZoomView()->geometry(), QRect(0, 0, 568, 488));
  EXPECT_EQ(win->Button(form.Command1(5))->geometry(), QRect(288, 0, 70, 16));
  EXPECT_EQ(win->Button(form.Command1(5))->text(), "Farb-Sonde");
  win->resize(400, 300);
  QApplication::processEvents();
  win->resize(1000, 700);
  QApplication::processEvents();
  EXPECT_EQ(win->ZoomView()->geometry(), QRect(0, 0, 568, 488));
  EXPECT_EQ(win->Button(form.Command1(5))->geometry(), QRect(288, 0, 70, 16));
  EXPECT_EQ(win->TextBox(form.Text3)->geometry(), QRect(3, 21, 145, 19));
}

// What a tick of Timer1 renders.
class TimerTick : public ::testing::Test {
 protected:
  void SetUp() override {
    win = std::make_unique<desktop::MainWindow>(form);
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
  }
  QLineEdit* Edit(const rt::TextBox& box) const { return win->TextBox(box); }

  desktop::DesktopPlatform platform;

  window::frmQuillet form{platform};
  std::unique_ptr<desktop::MainWindow> win;
};

TEST_F(TimerTick, ShowsANewToolCodeAndLeavesAnUnchangedReadoutAlone) {
  win->TimerTick();
  EXPECT_EQ(Edit(form.Text4)->text(), "10");

  QSignalSpy changes(Edit(form.Text4), &QLineEdit::textChanged);
  for (int i = 0; i < 3; ++i) win->TimerTick();
  EXPECT_EQ(changes.count(), 0);

  // A tool chosen in the core alone: the next tick shows its code.
  form.Command1.RaiseClick(4);
  win->TimerTick();
  EXPECT_EQ(Edit(form.Text4)->text(), "4");
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(TimerTick, TextTypedIntoTheReadoutGivesWayToTheToolCodeAtTheNextTick) {
  win->TimerTick();
  QLineEdit* readout = Edit(form.Text4);
  readout->setFocus();
  readout->end(false);
  QTest::keyClicks(readout, "x");
  ASSERT_EQ(form.Text4.Text, "10x");
  win->TimerTick();
  EXPECT_EQ(readout->text(), "10");
}

TEST_F(TimerTick, TextTypedIntoThePathBoxStaysAsTypedWithItsCursor) {
  QLineEdit* path = Edit(form.Text3);
  path->setFocus();
  path->setCursorPosition(2);
  QTest::keyClicks(path, "Q");
  ASSERT_EQ(form.Text3.Text, "TeQxt3");
  win->TimerTick();
  win->SyncAll();
  EXPECT_EQ(path->text(), "TeQxt3");
  EXPECT_EQ(path->cursorPosition(), 3);
}

// The shown window, for what the user sees in Qt's own texts.
using QtTexts = TimerTick;

TEST_F(QtTexts, ATextBoxsOwnMenuSpeaksGermanThoughNoDialogWasShownBefore) {
  // Qt's translations are loaded when first needed, not at the start.
  QLineEdit* path = Edit(form.Text3);
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            path->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(path, &menuKey);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_TRUE(menu->actions().front()->text().startsWith(QStringLiteral("&Rückgängig")))
      << menu->actions().front()->text().toStdString();
  menu->close();
}

}  // namespace

namespace {

// A window of the test's own: the editor's layout with one more text box,
// in the frame, written at every tick of a timer of its own (Timer1 goes on
// writing the tool code), and with the minimise button.
class FormWithACounter : public window::frmQuillet {
 public:
  explicit FormWithACounter(rt::Platform& platform) : frmQuillet(platform) {
    Counter.Container = &PicFrame;
    Counter.Move(600, 100, 30, 19);
    Counter.TabIndex = 19;
    MinButton = true;
    CounterTimer.Interval = 80;
    CounterTimer.SleepsWhenIdle = true;
    CounterTimer.Tick.Connect([this] { Counter.Text = std::to_string(++ticks_); }, Platform());
    CountChangesOfControls();
  }
  std::vector<rt::Control*> Controls() override {
    std::vector<rt::Control*> all = frmQuillet::Controls();
    all.push_back(&Counter);
    all.push_back(&CounterTimer);
    return all;
  }
  rt::TextBox Counter{"Counter"};
  rt::Timer CounterTimer{"CounterTimer"};

 private:
  int ticks_ = 0;
};

TEST(WindowOfItsControls, ANewTextBoxHasItsWidgetItsPlaceItsFocusAndItsTicks) {
  desktop::DesktopPlatform platform;
  FormWithACounter form(platform);
  desktop::MainWindow win(form);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));

  QLineEdit* counter = win.TextBox(form.Counter);
  EXPECT_EQ(counter->parentWidget(), win.Widget(form.PicFrame));
  EXPECT_EQ(counter->geometry(), QRect(600, 100, 30, 19));
  EXPECT_TRUE(counter->isVisible());
  // Tab from Text4 (tab index 16) to the counter (19).
  win.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
  win.TextBox(form.Text4)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), counter);
  EXPECT_TRUE(win.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(win.windowFlags() & Qt::WindowMaximizeButtonHint);

  // Each tick changes the counter, so its timer never sleeps; the front end
  // shows what the handler wrote without knowing which control it writes.
  for (const char* shown : {"1", "2", "3"}) {
    win.TimerTick(form.CounterTimer);
    EXPECT_EQ(counter->text(), shown);
    EXPECT_FALSE(win.Timer(form.CounterTimer).Asleep());
  }
  QTest::keyClicks(counter, "9");
  EXPECT_EQ(form.Counter.Text, "39");
  // The window's own timer still shows the tool in the readout.
  QTest::mouseClick(win.Button(form.Command1(2)), Qt::LeftButton);
  win.TimerTick();
  EXPECT_EQ(win.TextBox(form.Text4)->text(), "2");
  EXPECT_EQ(counter->text(), "39");
}

}  // namespace
