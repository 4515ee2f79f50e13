// The main window's first showing puts up the hint "正在加载数据，请稍候......"
// while it loads; a message or a dialog of those steps (a read failure of
// receipt entry, the reconnect dialog, a new login) opens with the hint out
// of the way, never under it, and the hint is gone at the end.

#include "../receipts/account_set_db.h"
#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/mainwindow/session_settings.h"
#include "client_support/session_test.h"
#include "platform/ui/messages.h"
#include "support/message_recorder.h"

#include <QDialog>
#include <QTimer>
#include <QtTest>

namespace {

bool hintShown()
{
    return Form_XT_MyHint && Form_XT_MyHint->isVisible();
}

} // namespace

class TestFirstShowing : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void stepsTellWithTheHintAway_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::newRow("a message of receipt entry") << false;
        QTest::newRow("a dialog of receipt entry") << true;
    }

    void stepsTellWithTheHintAway()
    {
        QFETCH(bool, dialog);
        static bool s_dialog = false;
        static QList<bool> s_hintAt;
        s_dialog = dialog;
        s_hintAt.clear();
        mainwindow::RegisterCommandWindow("N19", [](QWidget*) -> QWidget* {
            if (s_dialog) {
                QDialog d;
                QTimer::singleShot(0, &d, [&d] {
                    s_hintAt << hintShown();
                    d.reject();
                });
                d.exec();
            } else {
                ui::ShowInfo(QStringLiteral("查询失败！"));
                s_hintAt << hintShown();
            }
            auto* w = new QWidget;
            w->setWindowTitle(QStringLiteral("单据录入"));
            return w;
        });
        QVERIFY(showMainWindow());
        QCOMPARE(s_hintAt, QList<bool>{false});
        QVERIFY(!hintShown());
        m_main.reset();
    }

    // The account set's settings unread at the first showing: told once,
    // the session runs on the initial values until they are read, at the
    // first time the server answers again.
    void unreadSettingsToldOnceAndReadAgain()
    {
        mainwindow::RegisterCommandWindow("N19", [](QWidget*) -> QWidget* {
            auto* w = new QWidget;
            w->setWindowTitle(QStringLiteral("单据录入"));
            return w;
        });
        const QString pageSize = QStringLiteral("accountsetid=4");
        const connection::JsonArray reply =
            ServerProxy->AA_Update1({"xt_accountset", "cfgvalues='50'", pageSize, "accountsetid<0", pageSize});
        QVERIFY2(reply[0].isEmpty(), qPrintable(reply[0]));
        mainwindow::ResetAccountSettings();
        QCOMPARE(PageSize, 0);
        testsupport::MessageRecorder recorder;
        {
            testsupport::TableAside aside(*m_session, QStringLiteral("xt_accountset"));
            QVERIFY2(aside.isAside(), qPrintable(aside.error()));
            QVERIFY(showMainWindow());
            QCOMPARE(recorder.texts(), QStringList{mainwindow::SettingsUnreadText});
            QCOMPARE(PageSize, 0);
            // Still unread: nothing more is told.
            QVERIFY(!m_main->readUnreadSettingsAgain());
            QCOMPARE(recorder.count(), 1);
        }
        QVERIFY(m_main->readUnreadSettingsAgain());
        QCOMPARE(PageSize, 50);
        QCOMPARE(recorder.count(), 1);
        m_main.reset();
    }
};

QTEST_MAIN(TestFirstShowing)
#include "tst_first_showing.moc"
