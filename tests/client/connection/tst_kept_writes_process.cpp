// A client process ended while a room's save waits for its lost reply:
// killed outright (SIGKILL, as a crash or a power cut would), or asked to
// end (SIGTERM, as a shutdown does). The server had committed the save and
// died before answering, or never ran it (frozen, then killed). A fresh
// client process of another operator on this computer neither sees nor
// settles it; the next process of the same operator is told of the save and
// settles it, stored once, and the kept file is gone.

#include "client/basedata/admin/staff_editor.h"
#include "client/common/globals.h"
#include "client/connection/kept_writes.h"
#include "client/connection/server_methods_client.h"
#include "client_support/server_freeze.h"
#include "client_support/session_test.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

namespace {

enum class End
{
    Kill,      // SIGKILL: nothing of the program runs any more
    Terminate, // SIGTERM: the program's own end
};
enum class Server
{
    Committed, // stored, and the server died before its answer
    NeverRan,  // frozen with the request unread, then killed
};

const QString kSettledPrefix = QStringLiteral("服务器已核对此前未能确认结果的操作：");

} // namespace

Q_DECLARE_METATYPE(End)
Q_DECLARE_METATYPE(Server)

class TestKeptWritesProcess : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endedWhileASaveWaits_data();
    void endedWhileASaveWaits();

private:
    QStringList childArgs(int staffId, const QString& password) const
    {
        return {AppDir, m_session->server().host(), QString::number(m_session->server().port()),
                QString::number(staffId), password};
    }
    // The next line the child says (empty when none came in time).
    static QString nextLine(QProcess& child, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!child.canReadLine()) {
            if (timer.elapsed() > timeoutMs || child.state() == QProcess::NotRunning)
                return child.canReadLine() ? QString::fromUtf8(child.readLine()).trimmed() : QString();
            child.waitForReadyRead(200);
        }
        return QString::fromUtf8(child.readLine()).trimmed();
    }
    // Stops the server process and waits until every thread of it stands.
    static void freeze(qint64 pid) { QVERIFY(testsupport::freezeServer(pid)); }
    // What a fresh process of this operator is told as he logs in.
    QStringList settleAs(int staffId, const QString& password);
    QStringList keptFiles() const
    {
        return QDir(connection::KeptWritesFolder(AppDir)).entryList({QStringLiteral("*.json")}, QDir::Files);
    }
    int rooms(const QString& name)
    {
        return int(m_session->rows("aa_adr", "adrid", QStringLiteral("name='%1'").arg(name)).size());
    }
    int m_clerk = 0;
    int m_serial = 0;
};

void TestKeptWritesProcess::initTestCase()
{
    if (!startSession())
        return;
    const auto a = admin::NewStaffArrays({QStringLiteral("K01"), QStringLiteral("收款员"), QString(),
                                          QString(), QStringLiteral("收款人"), true, true},
                                         {QStringLiteral("0100102")}, OperatorId);
    const connection::JsonArray r =
        ServerProxy->AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
    QCOMPARE(r.text(0), QString());
    m_clerk = r.toInt(1);
}

QStringList TestKeptWritesProcess::settleAs(int staffId, const QString& password)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KEPT_WRITE_CHILD), childArgs(staffId, password) << QStringLiteral("settle"));
    const QString line = nextLine(child);
    child.waitForFinished(30000);
    if (!line.startsWith(QStringLiteral("told:"))) {
        qWarning().noquote() << "the settling process said" << line;
        return {QStringLiteral("<nothing>")};
    }
    QStringList told;
    for (const QJsonValue& v : QJsonDocument::fromJson(line.mid(5).toUtf8()).array())
        told << v.toString();
    return told;
}

void TestKeptWritesProcess::endedWhileASaveWaits_data()
{
    QTest::addColumn<End>("end");
    QTest::addColumn<Server>("server");
    QTest::newRow("SIGKILL, committed") << End::Kill << Server::Committed;
    QTest::newRow("SIGKILL, never ran") << End::Kill << Server::NeverRan;
    QTest::newRow("SIGTERM, committed") << End::Terminate << Server::Committed;
    QTest::newRow("SIGTERM, never ran") << End::Terminate << Server::NeverRan;
}

void TestKeptWritesProcess::endedWhileASaveWaits()
{
    QFETCH(End, end);
    QFETCH(Server, server);
    const QString name = QStringLiteral("进程房%1").arg(++m_serial);
    testsupport::TestServer& lishu = m_session->server();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KEPT_WRITE_CHILD), childArgs(int(lishu.adminStaffId()), lishu.adminPassword())
                                                      << QStringLiteral("save") << name);
    QCOMPARE(nextLine(child), QStringLiteral("ready"));
    if (server == Server::Committed)
        restartServer("write-after-commit");
    else
        freeze(lishu.processId());
    // A row that fails leaves no frozen server to the next.
    const qint64 serverPid = lishu.processId();
    const auto unfreeze = qScopeGuard([&] {
        if (server == Server::NeverRan && lishu.isRunning() && lishu.processId() == serverPid)
            ::kill(pid_t(serverPid), SIGKILL);
    });
    if (QTest::currentTestFailed())
        return;
    child.write("go\n");
    QCOMPARE(nextLine(child), QStringLiteral("waiting"));

    QCOMPARE(::kill(pid_t(child.processId()), end == End::Kill ? SIGKILL : SIGTERM), 0);
    QVERIFY(child.waitForFinished(90000));
    if (end == End::Terminate) {
        // Ended as 退出系统 ends it, not by the signal.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
    if (server == Server::NeverRan)
        QCOMPARE(::kill(pid_t(lishu.processId()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!lishu.isRunning(), 30000);
    restartServer(QByteArray());
    QCOMPARE(rooms(name), server == Server::Committed ? 1 : 0);
    QCOMPARE(keptFiles().size(), 1);

    // Another operator on this computer: not his, left alone.
    QCOMPARE(settleAs(m_clerk, QString()), QStringList());
    QCOMPARE(keptFiles().size(), 1);
    QCOMPARE(rooms(name), server == Server::Committed ? 1 : 0);

    // The same operator's next start: told, settled, stored once.
    QCOMPARE(settleAs(int(lishu.adminStaffId()), lishu.adminPassword()),
             QStringList{kSettledPrefix + QStringLiteral("房间 ") + name + QStringLiteral("已经完成。")});
    QVERIFY(keptFiles().isEmpty());
    QCOMPARE(rooms(name), 1);
    QCOMPARE(settleAs(int(lishu.adminStaffId()), lishu.adminPassword()), QStringList());
}

QTEST_MAIN(TestKeptWritesProcess)
#include "tst_kept_writes_process.moc"
