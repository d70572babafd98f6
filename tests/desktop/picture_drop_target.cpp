// Another program that takes a dropped picture, for the tests that drag the
// canvas out of the window: a plain Qt window at a given place that accepts
// a drag carrying a picture. It reports on standard output, one line each:
// "shown" once it is on the screen, "enter" with the offered types, "move"
// for every position the drag reports; at the drop it writes the image/png
// bytes as offered to OUT and Qt's picture of the drop, saved as PNG, to
// OUT.image.png, says "dropped" and ends.
//
//   quillet_test_picture_drop_target OUT X Y WIDTH HEIGHT
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class Target final : public QWidget {
 public:
  explicit Target(QString out) : out_(std::move(out)) {
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Ablage"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(200, 230, 200));
    if (shown_) return;
    shown_ = true;
    Say(QStringLiteral("shown"));
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    Say(QStringLiteral("enter ") + e->mimeData()->formats().join(QLatin1Char(' ')));
    if (e->mimeData()->hasImage()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    Say(QStringLiteral("move"));
    if (e->mimeData()->hasImage()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    const QMimeData* data = e->mimeData();
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) {
      QFile file(out_ + QStringLiteral(".image.png"));
      if (file.open(QIODevice::WriteOnly)) image.save(&file, "PNG");
    }
    Write(out_, data->data(QStringLiteral("image/png")));
    e->acceptProposedAction();
    Say(QStringLiteral("dropped"));
    QCoreApplication::exit(0);
  }

 private:
  QString out_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 6) {
    std::fputs("usage: quillet_test_picture_drop_target OUT X Y WIDTH HEIGHT\n", stderr);
    return 2;
  }
  Target target(args[1]);
  target.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
  target.show();
  return QApplication::exec();
}
