// Takes the pictures of the operator's manual (resources/help/images) from
// the real windows, offscreen, against a real lishu-server with a small
// sample account set. Run by scripts/help-screenshots, not by the build.
//
//   help-screenshots OUTPUT_FOLDER

#include "client/app/command_windows.h"
#include "client/common/globals.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/mainwindow/main_form.h"
#include "client_support/client_session.h"
#include "support/message_recorder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QPixmap>
#include <QTest>
#include <cstdio>

namespace {

QString g_output;
int g_failures = 0;

// Saves the widget as a small PNG: at most 256 colours, which keeps the
// flat colours and text of a window sharp at a fraction of the size.
void shoot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    QTest::qWait(300);
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_Indexed8,
                                                                  Qt::ThresholdDither | Qt::AvoidDither);
    const QString path = QDir(g_output).filePath(name + QStringLiteral(".png"));
    if (!image.save(path, "PNG", 0)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

void addSamples(testsupport::ClientSession& session)
{
    const char* rooms[][3] = {
        {"A101", "1号楼101", "800"}, {"A102", "1号楼102", "850"}, {"B201", "2号楼201", "1200"}};
    for (const auto& room : rooms)
        session.insertNumbered(QStringLiteral("aa_adr"), QStringLiteral("adrid"), QStringLiteral("1"),
                               QStringLiteral("tablecode,name,namecode,fz_amt"),
                               QStringLiteral("'%1','%2','%3',%4")
                                   .arg(QString::fromUtf8(room[0]), QString::fromUtf8(room[1]),
                                        QString::fromUtf8(room[0]).toLower(), QString::fromUtf8(room[2])));
    const char* units[][4] = {{"0001", "张三", "13800000001", "1号楼101"},
                              {"0002", "李四商贸有限公司", "13800000002", "1号楼102"},
                              {"0003", "王五", "13800000003", "2号楼201"}};
    for (const auto& unit : units)
        session.insertNumbered(QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"),
                               QStringLiteral("tablecode,name,linkman,phone,adr,useflag"),
                               QStringLiteral("'%1','%2','%2','%3','%4',0")
                                   .arg(QString::fromUtf8(unit[0]), QString::fromUtf8(unit[1]),
                                        QString::fromUtf8(unit[2]), QString::fromUtf8(unit[3])));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: help-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_output);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    testsupport::ClientSession session;
    if (!session.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(session.errorString()));
        return 1;
    }
    testsupport::MessageRecorder messages;
    addSamples(session);
    RegisterCommandWindows();

    {
        TFrm_Clt_ConCfg settings;
        settings.ConnectMode = 2;
        settings.show();
        shoot(&settings, QStringLiteral("server-settings"));
    }
    {
        TForm_XT_UserLogin login;
        login.LoginMode = 1;
        login.show();
        shoot(&login, QStringLiteral("login"));
    }

    TForm_main main;
    main.resize(1024, 640);
    main.show();
    shoot(&main, QStringLiteral("main-window"));

    const struct
    {
        const char* item;
        const char* name;
    } windows[] = {{"N25", "rooms"}, {"N31", "paying-units"}, {"N19", "receipt-entry"}};
    for (const auto& window : windows) {
        QAction* action = main.menuItem(QString::fromLatin1(window.item));
        if (!action) {
            std::fprintf(stderr, "no menu item %s\n", window.item);
            ++g_failures;
            continue;
        }
        action->trigger();
        shoot(&main, QString::fromLatin1(window.name));
    }

    for (const QString& text : messages.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return g_failures ? 1 : 0;
}
