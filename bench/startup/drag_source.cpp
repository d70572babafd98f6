// A window that drags the file named on its command line as a file manager
// does (a file: URL), from a press on it until the button is released over
// a window that takes the drop; scripts/compare-look drives it with xdotool.
//
//   drag_source FILE
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource final : public QLabel {
 public:
  explicit DragSource(QString file) : QLabel(QStringLiteral("drag")), file_(std::move(file)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file_)});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QString file_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  DragSource source(QString::fromLocal8Bit(argv[1]));
  source.setWindowTitle(QStringLiteral("drag_source"));
  source.show();
  return app.exec();
}
