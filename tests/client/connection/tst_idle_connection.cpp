// The server closes a kept-alive connection that stays idle; an operator
// pauses between actions far longer than that. The call after the pause must
// work the first time, over HTTPS as shipped and over plain HTTP, and a write
// must be stored exactly once. The server here keeps idle connections for one
// second, so that a pause is a second, not minutes.

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/login_request.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/dialogs/login_dialog.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client_support/case_messages.h"
#include "client_support/client_session.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QtTest>
#include <memory>

using connection::JsonArray;
using connection::ServerCallError;

namespace {

enum class Call
{
    Login,
    AccountSets,
    DataSet,
    PageCount,
    CatalogueSave,
    ReceiptSave,
    BatchAudit,
};

bool writes(Call c)
{
    return c == Call::CatalogueSave || c == Call::ReceiptSave || c == Call::BatchAudit;
}

QString uniqueTag()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace

Q_DECLARE_METATYPE(Call)

class TestIdleConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanupTestCase();

    void callsAfterTheServerClosedTheConnection_data();
    void callsAfterTheServerClosedTheConnection();
    void resendsOnlyWhatCannotRunTwice_data();
    void resendsOnlyWhatCannotRunTwice();
    void quickCallsShareOneConnection();
    void loginDialogAtAnOperatorsPace();

private:
    void addCalls();
    void useWire(bool tls);
    // A call on the kept-alive connection, then the wait until the server
    // has closed it.
    void pauseUntilTheServerClosed();
    // Runs `call` (a write marks what it stores with `tag`); "" when it did
    // what it should, else what went wrong.
    QString run(Call call, const QString& tag, int auditedBill);
    // How many rows a write left: the room or receipt marked with `tag`, the
    // audit lines of the bill.
    int stored(Call call, const QString& tag, int auditedBill);

    std::unique_ptr<testsupport::ClientSession> m_session;
    bool m_tls = true;
};

void TestIdleConnection::initTestCase_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("https") << true;
    QTest::newRow("http") << false;
}

void TestIdleConnection::initTestCase()
{
    testsupport::TestServer::Options o;
    o.serveArgs = QStringList{"--keep-alive-timeout", "1"};
    m_session = std::make_unique<testsupport::ClientSession>(o);
    QVERIFY2(m_session->isReady(), qPrintable(m_session->errorString()));
    QVERIFY(m_session->server().usesTls());
}

void TestIdleConnection::cleanupTestCase()
{
    m_session.reset();
}

void TestIdleConnection::init()
{
    QFETCH_GLOBAL(bool, tls);
    if (tls != m_tls)
        useWire(tls);
    ShareDM1->ShareConn.setStaleConnectionChecks(true);
}

// Restarts the server on the other wire and reconnects the session to it,
// as an office that changed its server's setting would.
void TestIdleConnection::useWire(bool tls)
{
    testsupport::TestServer& server = m_session->server();
    server.setTls(tls);
    QVERIFY2(server.restart(), qPrintable(server.errorString()));
    Connected = false;
    QVERIFY(m_session->loginAsAdministrator());
    QCOMPARE(ShareDM1->ShareConn.plainHttp(), !tls);
    m_tls = tls;
}

void TestIdleConnection::pauseUntilTheServerClosed()
{
    QCOMPARE(ServerProxy->EchoString(QStringLiteral("在吗")), QStringLiteral("在吗"));
    QVERIFY(ShareDM1->ShareConn.serverIdleLimitMs() == 1000);
    // The server's one second, with room for a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(ShareDM1->ShareConn.idleConnectionClosedByServer(), 30000);
}

QString TestIdleConnection::run(Call call, const QString& tag, int auditedBill)
{
    testsupport::TestServer& server = m_session->server();
    switch (call) {
    case Call::Login: {
        const LoginReply reply = ReadLoginReply(ServerProxy->XT_LoginUser(LoginRequest(
            1, 0, int(server.adminStaffId()), server.adminPassword(), server.accountSetId(), SessionId)));
        return reply.accepted() ? QString() : QStringLiteral("login refused");
    }
    case Call::AccountSets: {
        DataSetPtr sets = ServerProxy->XT_GetAccout();
        return sets && sets->RecordCount() >= 1 ? QString() : QStringLiteral("no account set");
    }
    case Call::DataSet: {
        DataSetPtr staff =
            ServerProxy->AA_GetDataSet(JsonArray{"0", "aa_staff", "name", "staffid asc", "1", "staffid=1"});
        return staff && staff->RecordCount() == 1 && staff->Fields(0).AsString() == server.adminName()
                   ? QString()
                   : QStringLiteral("administrator not read");
    }
    case Call::PageCount: {
        const JsonArray pages = ServerProxy->AA_GetRowsPages(JsonArray{"2", "aa_staff", "*", "", "1", ""});
        return pages.toInt(1) >= 1 ? QString() : QStringLiteral("no row counted: ") + pages.text(1);
    }
    case Call::CatalogueSave:
        return m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name",
                                         QStringLiteral("'%1','房%1'").arg(tag));
    case Call::ReceiptSave: {
        listtest::Bill bill;
        bill.remark = tag;
        return listtest::saveReceipt(bill) > 0 ? QString() : QStringLiteral("receipt refused");
    }
    case Call::BatchAudit:
        return listtest::billOp(1, 0, auditedBill);
    }
    return QStringLiteral("unknown call");
}

int TestIdleConnection::stored(Call call, const QString& tag, int auditedBill)
{
    auto count = [this](const QString& table, const QString& key, const QString& where) {
        return int(m_session->rows(table, key, where).size());
    };
    switch (call) {
    case Call::CatalogueSave:
        return count(QStringLiteral("aa_adr"), QStringLiteral("adrid"),
                     QStringLiteral("tablecode='%1'").arg(tag));
    case Call::ReceiptSave:
        return count(QStringLiteral("ss_sale"), QStringLiteral("saleid"),
                     QStringLiteral("remark='%1'").arg(tag));
    case Call::BatchAudit:
        return count(QStringLiteral("xt_log"), QStringLiteral("logid"),
                     QStringLiteral("billid=%1 and logflag=1 and opcontent='审核单据'").arg(auditedBill));
    default:
        return -1;
    }
}

void TestIdleConnection::addCalls()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("login") << Call::Login;
    QTest::newRow("account-set list") << Call::AccountSets;
    QTest::newRow("data set") << Call::DataSet;
    QTest::newRow("page count") << Call::PageCount;
    QTest::newRow("catalogue save") << Call::CatalogueSave;
    QTest::newRow("receipt save") << Call::ReceiptSave;
    QTest::newRow("batch audit") << Call::BatchAudit;
}

void TestIdleConnection::callsAfterTheServerClosedTheConnection_data()
{
    addCalls();
}

void TestIdleConnection::callsAfterTheServerClosedTheConnection()
{
    QFETCH(Call, call);
    const int bill = call == Call::BatchAudit ? listtest::saveReceipt(listtest::Bill()) : 0;
    QVERIFY(call != Call::BatchAudit || bill > 0);
    pauseUntilTheServerClosed();

    const QString tag = QStringLiteral("R") + uniqueTag();
    QString why;
    try {
        why = run(call, tag, bill);
    } catch (const ServerCallError& e) {
        why = QStringLiteral("%1: %2").arg(e.method(), e.message());
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    if (writes(call))
        QCOMPARE(stored(call, tag, bill), 1);
}

void TestIdleConnection::resendsOnlyWhatCannotRunTwice_data()
{
    addCalls();
}

// Without the checks that keep a closed connection from being used, the
// request meets the closed connection: a read is sent again and succeeds; a
// write is sent again only when the server cannot have run it, so it is
// stored once, or not at all with the lost connection reported. The program
// never dies of the write into the closed connection.
void TestIdleConnection::resendsOnlyWhatCannotRunTwice()
{
    QFETCH(Call, call);
    const int bill = call == Call::BatchAudit ? listtest::saveReceipt(listtest::Bill()) : 0;
    QVERIFY(call != Call::BatchAudit || bill > 0);
    pauseUntilTheServerClosed();

    const QString tag = QStringLiteral("R") + uniqueTag();
    ShareDM1->ShareConn.setStaleConnectionChecks(false);
    QString why;
    bool lost = false;
    try {
        why = run(call, tag, bill);
    } catch (const ServerCallError& e) {
        lost = e.isLostConnection();
        why = QStringLiteral("%1: %2").arg(e.method(), e.message());
    }
    ShareDM1->ShareConn.setStaleConnectionChecks(true);
    if (!writes(call)) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        return;
    }
    QVERIFY2(why.isEmpty() || lost, qPrintable(why));
    QCOMPARE(stored(call, tag, bill), lost ? 0 : 1);
}

void TestIdleConnection::quickCallsShareOneConnection()
{
    QCOMPARE(ServerProxy->EchoString(QStringLiteral("一")), QStringLiteral("一"));
    const int opened = ShareDM1->ShareConn.connectionsOpened();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(ServerProxy->EchoString(QString::number(i)), QString::number(i));
    // Calls in a row take the kept connection (a stall of the loaded
    // machine past the idle time may cost one new connection, not five).
    QVERIFY(ShareDM1->ShareConn.connectionsOpened() - opened < 5);
}

// The operator opens the login dialog, reads it, picks himself, types his
// password and refreshes the list at his own pace; each step finds the
// connection closed by the server and works the first time.
void TestIdleConnection::loginDialogAtAnOperatorsPace()
{
    testsupport::CaseMessages messages;
    messages.start();
    LoggedIn = false;
    auto dialog = std::make_unique<TForm_XT_UserLogin>();
    dialog->LoginMode = 1;
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->BoxOp->count() > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ShareDM1->ShareConn.idleConnectionClosedByServer(), 30000);

    QTest::mouseClick(dialog->SpeedButton2, Qt::LeftButton); // <<刷新
    QTRY_VERIFY_WITH_TIMEOUT(ShareDM1->ShareConn.idleConnectionClosedByServer(), 30000);
    const int admin = int(m_session->server().adminStaffId());
    dialog->BoxOp->setCurrentIndex(dialog->BoxOp->findData(admin));
    QVERIFY(dialog->BoxOp->currentIndex() >= 0);
    dialog->MaskEdit1->setText(m_session->server().adminPassword());
    QTRY_VERIFY_WITH_TIMEOUT(ShareDM1->ShareConn.idleConnectionClosedByServer(), 30000);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);

    QVERIFY2(messages->texts().isEmpty(), qPrintable(messages->texts().join('|')));
    QVERIFY(LoggedIn);
    QCOMPARE(OperatorId, admin);
    dialog.reset();
    messages.finish();
}

QTEST_MAIN(TestIdleConnection)
#include "tst_idle_connection.moc"
