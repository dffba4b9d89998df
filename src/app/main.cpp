// Program entry: until the main window exists this shows a plain window with the caption.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("ZOR8-Lab");
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
