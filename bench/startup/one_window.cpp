// The least a Qt Widgets program does to show a window: the reference for the
// upload utility's start-up.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("One window");
    window.resize(400, 300);
    window.show();
    return app.exec();
}
