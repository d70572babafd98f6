// The application as the desktop sees it: the icon theme's files against the
// window's own icon, its desktop entry, a launcher's startup notification and
// SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <string>

#include "desktop/application.h"
#include "desktop/font_configuration.h"
#include "desktop/icon.h"
#include "desktop/main_window.h"
#include "desktop/open_dialog.h"
#include "window/frm_quillet.h"

namespace {

QString IconFile(int size) {
  return QStringLiteral(QUILLET_ICON_DIR "/%1x%1/apps/%2.png")
      .arg(size)
      .arg(QLatin1String(desktop::kApplicationId));
}

QImage Argb(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(Icon, EveryThemeSizeIsTheProgramsOwnDrawingAndThe32PixelOneIsTheWindowsIcon) {
  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  desktop::MainWindow win(form);
  const QImage shown = Argb(win.windowIcon().pixmap(32, 32).toImage());
  ASSERT_EQ(shown.size(), QSize(32, 32));

  for (int size : {QUILLET_ICON_SIZES}) {
    SCOPED_TRACE(size);
    const QImage file(IconFile(size));
    ASSERT_EQ(file.size(), QSize(size, size));
    EXPECT_EQ(Argb(file), Argb(desktop::MakeIcon(size)));
    if (size == 32) {
      EXPECT_EQ(Argb(file), shown);
    }
  }
  // No file of a size that the list lost stays behind in the theme.
  QStringList expected{QStringLiteral("scalable")};
  for (int size : {QUILLET_ICON_SIZES}) expected << QStringLiteral("%1x%1").arg(size);
  QStringList folders =
      QDir(QStringLiteral(QUILLET_ICON_DIR)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  expected.sort();
  folders.sort();
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(desktop::MakeIcon().format(), QImage::Format_Indexed8);
  EXPECT_LE(desktop::MakeIcon().colorCount(), 256);
}

TEST(Icon, EverySizeIsCrispInTheFourPaintColoursAndTwoGreys) {
  // No size is scaled from another: each holds only the colours of the
  // drawing, with no blended in-between shades.
  const QImage reference = Argb(desktop::MakeIcon());
  QSet<QRgb> palette;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) palette.insert(reference.pixel(x, y));
  for (int size : {QUILLET_ICON_SIZES}) {
    if (size == 32) continue;  // the reference itself
    SCOPED_TRACE(size);
    const QImage icon = Argb(desktop::MakeIcon(size));
    QSet<QRgb> used;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) used.insert(icon.pixel(x, y));
    EXPECT_TRUE(palette.contains(used));
    EXPECT_TRUE(used.contains(qRgb(0xFF, 0, 0)) && used.contains(qRgb(0, 0, 0xC0)));
  }
  EXPECT_TRUE(desktop::MakeIcon(20).isNull());  // not a size of the theme
}

TEST(Icon, TheScalableIconDrawsTheSamePicture) {
  const QString svg = QStringLiteral(QUILLET_ICON_DIR "/scalable/apps/%1.svg")
                          .arg(QLatin1String(desktop::kApplicationId));
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), desktop::MakeIconSvg());

  // Rendered at twice the size, each pixel of the 32-pixel icon is a 2 x 2
  // block.
  QProcess render;
  render.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QStringLiteral("64"),
                                                QStringLiteral("-h"), QStringLiteral("64"), svg});
  ASSERT_TRUE(render.waitForFinished(30000)) << "rsvg-convert (librsvg2-bin) is needed";
  ASSERT_EQ(render.exitCode(), 0);
  const QImage drawn = QImage::fromData(render.readAllStandardOutput(), "PNG");
  ASSERT_EQ(drawn.size(), QSize(64, 64));
  const QImage reference = Argb(desktop::MakeIcon());
  const QImage rendered = Argb(drawn);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(rendered.pixel(x, y), reference.pixel(x / 2, y / 2)) << x << "," << y;
}

TEST(Application, TheDesktopEntryNamesTheProgramsIdAndWindowClass) {
  // Docks match the window to the entry by these; the program sets them.
  QSettings entry(
      QStringLiteral(QUILLET_DATA_DIR "/%1.desktop").arg(QLatin1String(desktop::kApplicationId)),
      QSettings::IniFormat);
  ASSERT_EQ(entry.status(), QSettings::NoError);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QLatin1String(desktop::kApplicationId));
  EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")).toString(),
            QLatin1String(desktop::kWindowClass));
  EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("quillet %f"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QLatin1String(desktop::kApplicationId));
  EXPECT_EQ(QCoreApplication::applicationName(), QLatin1String(desktop::kWindowClass));
}

// Qt takes DESKTOP_STARTUP_ID out of the environment while it connects to
// the display, where the font configuration is being read meanwhile: the
// variable is still there, unchanged, as the environment's last entry (whose
// removal moves no other variable), and nothing is added where it is unset.
TEST(StartupNotification, TheLaunchersIdStaysForQtAsTheEnvironmentsLastEntry) {
  const auto lastEntry = [] {
    char** entry = environ;
    while (entry[0] && entry[1]) ++entry;
    return std::string(entry[0] ? entry[0] : "");
  };
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::setenv("QUILLET_TEST_AFTER", "1", 1);
  const std::string before = lastEntry();
  {
    desktop::FontConfigurationReader fonts;
    fonts.Wait();
  }
  EXPECT_EQ(lastEntry(), before);
  EXPECT_EQ(::getenv("DESKTOP_STARTUP_ID"), nullptr);

  ::setenv("DESKTOP_STARTUP_ID", "launcher-42_TIME7", 1);
  ::unsetenv("QUILLET_TEST_AFTER");
  ::setenv("QUILLET_TEST_AFTER", "1", 1);  // after it
  ASSERT_EQ(lastEntry(), "QUILLET_TEST_AFTER=1");
  {
    desktop::FontConfigurationReader fonts;
    fonts.Wait();
    fonts.Wait();  // at once
  }
  EXPECT_EQ(lastEntry(), "DESKTOP_STARTUP_ID=launcher-42_TIME7");
  EXPECT_STREQ(::getenv("QUILLET_TEST_AFTER"), "1");
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::unsetenv("QUILLET_TEST_AFTER");
}

TEST(Termination, SigtermEndsTheProgramWithStatusZeroEvenWithTheOpenDialogShown) {
  desktop::CloseOnTermination(*qApp);
  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  auto win = std::make_unique<desktop::MainWindow>(form);
  win->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));

  bool dialogSeen = false;
  std::function<void()> whenDialogShows = [&] {
    if (!qobject_cast<desktop::OpenDialog*>(QApplication::activeModalWidget())) {
      QTimer::singleShot(10, whenDialogShows);
      return;
    }
    dialogSeen = true;
    ::raise(SIGTERM);
  };
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, whenDialogShows);
    win->Menu(form.mnuBearb)->actions().at(1)->trigger();  // Open: runs its dialog
  });
  // A guard, not a wait: only reached if the signal ended nothing.
  QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });

  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(dialogSeen);
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(form.Picture1.Picture(), nullptr);  // the cancelled Open loaded nothing
  EXPECT_EQ(win->LastMessage(), QString());
}

}  // namespace
