// A 6000 x 4000 photo pasted from the clipboard as PNG or JPEG bytes, from
// the paste key to the canvas and zoom view rendered, against opening the
// same file (the drop's and the command line's road). The bytes are on the
// clipboard of this process (offscreen), so a transfer from another program
// is not part of it; on an X display, BM_PasteKeyFromXclip has xclip offer
// them, transfer included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "shown_window.h"
#include "window/frm_quillet.h"

namespace {

// A photo-like picture: smooth gradients with fine detail, so that neither
// format compresses it to nothing.
const QImage& Photo() {
  static const QImage photo = [] {
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        row[x] = qRgb((x / 24 + y / 40) & 255, (x * 7 + y * 3) & 255, ((x ^ y) >> 3) & 255);
    }
    return image;
  }();
  return photo;
}

QByteArray Encoded(const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Photo().save(&buffer, format, format == std::string("JPEG") ? 90 : -1);
  return bytes;
}

const QByteArray& Bytes(bool jpeg) {
  static const QByteArray png = Encoded("PNG"), jpg = Encoded("JPEG");
  return jpeg ? jpg : png;
}

// Both pictures saved once as files, in a folder removed at exit.
std::string File(bool jpeg) {
  static QTemporaryDir dir;
  const QString path =
      dir.filePath(jpeg ? QStringLiteral("photo.jpg") : QStringLiteral("photo.png"));
  QFile file(path);
  if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write(Bytes(jpeg));
  return path.toStdString();
}

void Rendered() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

enum class Road { Paste, Open, PasteFromXclip };

void Run(benchmark::State& state, Road road) {
  const bool jpeg = state.range(0) == 1;
  state.SetLabel(std::string(jpeg ? "JPEG " : "PNG ") + std::to_string(Bytes(jpeg).size() >> 10) +
                 " KiB");
  const QString type = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png");
  const std::string path = File(jpeg);
  QProcess xclip;
  if (road == Road::PasteFromXclip) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      state.SkipWithError("needs an X display");
      return;
    }
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), type,
                                          QStringLiteral("-i"), QString::fromStdString(path)});
    xclip.waitForStarted();
  }
  bench::ShownWindow shown;
  if (!shown.Show(state)) return;
  window::frmQuillet& form = shown.form;
  desktop::MainWindow& win = shown.win;
  if (road == Road::PasteFromXclip) {
    // The keys go to the active window; once Qt has seen xclip's offer.
    win.activateWindow();
    if (!QTest::qWaitForWindowActive(&win)) {
      state.SkipWithError("the window did not become active");
      return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!QGuiApplication::clipboard()->mimeData()->formats().contains(type) &&
           waited.elapsed() < 10000)
      QTest::qWait(10);
  } else {
    auto* data = new QMimeData;
    data->setData(type, Bytes(jpeg));
    QGuiApplication::clipboard()->setMimeData(data);
  }
  const bool paste = road != Road::Open;
  win.Button(form.Command1(0))->setFocus();
  Rendered();
  for (auto _ : state) {
    if (paste)
      QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    else
      win.OpenDroppedFile(path);
    Rendered();
    // Back to the blank canvas, outside the timing, so that each round
    // changes every pixel of the picture's region again.
    state.PauseTiming();
    form.Undo();
    Rendered();
    state.ResumeTiming();
  }
  if (!win.LastMessage().isEmpty()) state.SkipWithError(win.LastMessage().toStdString().c_str());
  if (road == Road::PasteFromXclip && form.History().UndoSteps() == 0 &&
      form.History().RedoSteps() == 0)
    state.SkipWithError("nothing was pasted");
  xclip.kill();
  xclip.waitForFinished();
}

void BM_PasteKey(benchmark::State& state) {
  Run(state, Road::Paste);
}
void BM_OpenFile(benchmark::State& state) {
  Run(state, Road::Open);
}
void BM_PasteKeyFromXclip(benchmark::State& state) {
  Run(state, Road::PasteFromXclip);
}

}  // namespace

BENCHMARK(BM_PasteKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteKeyFromXclip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
