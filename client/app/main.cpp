#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("栗舒客户端16.0"));
    placeholder.setWindowTitle(QStringLiteral("栗舒客户端16.0"));
    placeholder.show();
    return app.exec();
}
