// The floor that the editor's start and idle costs are measured against: a
// Qt Widgets program with one 800 x 560 window, a menu and a label, and
// nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Open"));
  window.setCentralWidget(new QLabel(QStringLiteral("Qt floor")));
  window.resize(800, 560);
  window.show();
  return app.exec();
}
