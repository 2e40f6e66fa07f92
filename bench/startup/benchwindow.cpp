// The bare Qt 6 window that the wizard's start-up is measured against: an application object
// and one titled top-level widget of the wizard's size, nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench_window"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
