// The program's command line as Qt's own parser meets it, on a real X server
// (Xvfb, started by with_xvfb): Qt's options before "--" reach Qt, anything
// after it is a file name, and the window's title shows which.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr char kCaption[] =
    " Mit  Image1 und Zoom 8 auf PictureBox links unten zeichnen. (70 x 60 Pixel)";

// Runs a tool to its end and gives what it printed, without the last newline;
// empty where it failed.
QString Run(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(90000) || tool.exitStatus() != QProcess::NormalExit ||
      tool.exitCode() != 0)
    return {};
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The title of the visible window of process `pid`, once it shows.
QString TitleOfWindowOf(qint64 pid) {
  // xdotool waits for the window itself (--sync); timeout only ends a
  // failing test.
  const QString window =
      Run(QStringLiteral("timeout"),
          {QStringLiteral("60"), QStringLiteral("xdotool"), QStringLiteral("search"),
           QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
           QString::number(pid)})
          .section(QLatin1Char('\n'), 0, 0);
  if (window.isEmpty()) return QStringLiteral("(no window)");
  const QString property = Run(
      QStringLiteral("xprop"),
      {QStringLiteral("-notype"), QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME")});
  const QString prefix = QStringLiteral("_NET_WM_NAME = \"");
  if (!property.startsWith(prefix) || !property.endsWith(QLatin1Char('"'))) return property;
  return property.mid(prefix.size(), property.size() - prefix.size() - 1);
}

TEST(X11CommandLine, QtOptionsAfterTheEndOfOptionsAreFileNamesAndNeverReachQt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage blue(5, 5, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(dir.filePath(QStringLiteral("good.bmp"))));
  // Named like the option, so that it opens as the file it is.
  fs::copy_file(dir.filePath(QStringLiteral("good.bmp")).toStdString(),
                dir.filePath(QStringLiteral("-qwindowtitle")).toStdString());

  const struct {
    QStringList args;
    QString title;
  } cases[] = {
      {{QStringLiteral("good.bmp")}, QString::fromUtf8(kCaption)},
      {{QStringLiteral("--"), QStringLiteral("-qwindowtitle"), QStringLiteral("EVIL"),
        QStringLiteral("good.bmp")},
       QString::fromUtf8(kCaption)},
      {{QStringLiteral("--"), QStringLiteral("-qwindowtitle=EVIL"), QStringLiteral("good.bmp")},
       QString::fromUtf8(kCaption)},
      // Before "--" Qt's option is Qt's: the test sees a title it sets.
      {{QStringLiteral("-qwindowtitle"), QStringLiteral("Eigener Titel"), QStringLiteral("--"),
        QStringLiteral("good.bmp")},
       QStringLiteral("Eigener Titel")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLET_BINARY), c.args);
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_EQ(TitleOfWindowOf(program.processId()).toStdString(), c.title.toStdString());
    program.terminate();  // SIGTERM: the window closes, status 0
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
}

}  // namespace
