// Many clients saving receipts and issuing receipt books at the same time:
// every save is stored whole, every bill code the server hands out is
// distinct, and a receipt-book number is issued once however many issues
// ask for it at the same moment.

#include "server/bill_requests.h"

#include <QMutex>
#include <QSet>
#include <QThread>

using namespace billtest;

class TestConcurrentSaves : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void receiptsFromEightClients();
    void overlappingIssues();
    void typedCodesAmongNumbered();

private:
    Servers m_servers;
};

void TestConcurrentSaves::receiptsFromEightClients()
{
    TestServer& s = m_servers.server();
    constexpr int kClients = 8;
    constexpr int kSaves = 500;

    QMutex lock;
    QStringList failures;
    QStringList codes;
    QList<qint64> ids;
    runTogether(kClients, [&](int c) {
        RpcClient client(s);
        const QString why = client.login(1, s.adminStaffId(), s.adminPassword());
        QStringList mine;
        QList<qint64> mineIds;
        QString failure = why;
        for (int i = 0; failure.isEmpty() && i < kSaves; ++i) {
            EditBill b = newReceipt(
                fourLineReceipt(QStringLiteral("2024-03-05"), QStringLiteral("并发%1-%2").arg(c).arg(i)),
                s.adminStaffId());
            addFourLines(b);
            const RpcReply r = b.send(client);
            const QStringList reply = r.strings();
            if (r.isError() || reply.size() != 3 || !reply[0].isEmpty())
                failure = QStringLiteral("client %1 save %2: %3").arg(c).arg(i).arg(r.describe());
            else {
                mineIds << reply[1].toLongLong();
                mine << reply[2];
            }
        }
        QMutexLocker guard(&lock);
        if (!failure.isEmpty())
            failures << failure;
        codes += mine;
        ids += mineIds;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(codes.size(), kClients * kSaves);
    QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size());
    QCOMPARE(QSet<qint64>(ids.cbegin(), ids.cend()).size(), ids.size());

    // Every save is stored whole: its master row with its four lines and its log.
    RpcClient& admin = m_servers.adminClient();
    RpcReply r = admin.callArray("AA_GetRowsPages",
                                 {"2", "v_ss_sale a", "*", "saleid asc", "1", "adrname like '并发%'"});
    QCOMPARE(r.strings().value(1), QString::number(kClients * kSaves));
    r = admin.callArray("AA_GetRowsPages", {"2", "ss_saledetail a", "*", "saledetailid asc", "1", ""});
    QCOMPARE(r.strings().value(1), QString::number(kClients * kSaves * 4));
}

void TestConcurrentSaves::overlappingIssues()
{
    TestServer& s = m_servers.server();
    constexpr int kClients = 8;
    constexpr int kRounds = 20;
    // Each round every client asks for the same ten numbers: one issue wins,
    // the others are told the first number is issued already.
    QMutex lock;
    QStringList failures;
    int won = 0;
    runTogether(kClients, [&](int c) {
        RpcClient client(s);
        QString failure = client.login(1, s.adminStaffId(), s.adminPassword());
        int mine = 0;
        for (int round = 0; failure.isEmpty() && round < kRounds; ++round) {
            const QString start = QString::number(900000 + round * 10);
            const RpcReply r =
                issue(start, 10, QStringLiteral("收款员%1").arg(c), s.adminStaffId()).send(client);
            const QStringList reply = r.strings();
            if (r.isError() || reply.size() != 3)
                failure = r.describe();
            else if (reply[0].isEmpty())
                ++mine;
            else if (!reply[0].startsWith(QStringLiteral("票据号已领用：")))
                failure = reply[0];
        }
        QMutexLocker guard(&lock);
        if (!failure.isEmpty())
            failures << failure;
        won += mine;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(won, kRounds);
    const RpcReply r = m_servers.adminClient().callArray(
        "AA_GetRowsPages",
        {"2", "v_ss_receiptdetail a", "*", "receiptdetailid asc", "1", "billcode like '9%'"});
    QCOMPARE(r.strings().value(1), QString::number(kRounds * 10));
}

void TestConcurrentSaves::typedCodesAmongNumbered()
{
    TestServer& s = m_servers.server();
    constexpr int kClients = 8;
    constexpr int kSaves = 60;
    // Half the clients leave the number to the server; the other half type
    // the very numbers the counter is about to hand out. A typed number that
    // is taken already is refused; a numbered save never is: it steps over
    // the numbers typed before it.
    const QString prefix = QStringLiteral("SK-20250101-");
    QMutex lock;
    QStringList failures;
    QStringList codes;
    int typedRefused = 0;
    runTogether(kClients, [&](int c) {
        RpcClient client(s);
        QString failure = client.login(1, s.adminStaffId(), s.adminPassword());
        const bool typing = c % 2 == 1;
        QStringList mine;
        int refused = 0;
        for (int i = 0; failure.isEmpty() && i < kSaves; ++i) {
            const QString typed =
                typing ? prefix + QStringLiteral("%1").arg(i * (kClients / 2) + c / 2 + 1, 4, 10, QChar(u'0'))
                       : QString();
            EditBill b = newReceipt(
                fourLineReceipt(QStringLiteral("2025-01-01"), QStringLiteral("编号%1-%2").arg(c).arg(i)),
                s.adminStaffId(), typed);
            addFourLines(b);
            const RpcReply r = b.send(client);
            const QStringList reply = r.strings();
            if (r.isError() || reply.size() != 3)
                failure = r.describe();
            else if (reply[0].isEmpty())
                mine << reply[2];
            else if (typing && reply[0] == QStringLiteral("单据编号已存在！"))
                ++refused;
            else
                failure = QStringLiteral("client %1 save %2: %3").arg(c).arg(i).arg(reply[0]);
        }
        QMutexLocker guard(&lock);
        if (!failure.isEmpty())
            failures << failure;
        codes += mine;
        typedRefused += refused;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(codes.size() + typedRefused, kClients * kSaves);
    QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size());
    for (const QString& code : codes)
        QVERIFY2(code.startsWith(prefix), qPrintable(code));
    const RpcReply r = m_servers.adminClient().callArray(
        "AA_GetRowsPages", {"2", "v_ss_sale a", "*", "saleid asc", "1", "adrname like '编号%'"});
    QCOMPARE(r.strings().value(1), QString::number(codes.size()));
}

QTEST_GUILESS_MAIN(TestConcurrentSaves)
#include "tst_concurrent_saves.moc"
