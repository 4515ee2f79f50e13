/*
 * Keeps one logged-in session, and the main window if a test shows it, alive across the cases
 * while a message recorder runs. restartServer dereferences the session, so startSession must have
 * run first. cleanup ends one recording and starts another, and cleanupTestCase takes down window,
 * session and recorder in that order.
 */
#include "client_support/session_test.h"

#include "client/common/globals.h"
#include "client/connection/application_exit.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/mainwindow/main_form.h"
#include "client_support/server_restart.h"

#include <QtTest>

namespace testsupport {

SessionTest::SessionTest() = default;
SessionTest::~SessionTest() = default;

bool SessionTest::startSession()
{
    m_messages.start();
    m_session = std::make_unique<ClientSession>();
    // Called directly because QVERIFY returns without a value on failure, which a bool function
    // cannot do.
    return QTest::qVerify(m_session->isReady(), "m_session->isReady()", qPrintable(m_session->errorString()),
                          __FILE__, __LINE__);
}

bool SessionTest::showMainWindow(const std::function<void(TForm_main&)>& beforeShow)
{
    ResetApplicationTerminate();
    SetTerminateHandler([] {});
    m_endReplaced = true;
    m_main = std::make_unique<TForm_main>();
    if (beforeShow)
        beforeShow(*m_main);
    m_main->show();
    return QTest::qVerify(QTest::qWaitForWindowExposed(m_main.get()), "qWaitForWindowExposed(m_main)", "",
                          __FILE__, __LINE__);
}

void SessionTest::initTestCase()
{
    startSession();
}

void SessionTest::restartServer(const QByteArray& failpoint)
{
    // Qualified because the member of the same name hides the free function here.
    testsupport::restartServer(*m_session, failpoint);
}

bool SessionTest::serverAnswered()
{
    // True means the read succeeded, even when no row matches accountsetid<0.
    const bool read =
        RunDataSetQuery(0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"),
                        QStringLiteral("accountsetid asc"), 1, QStringLiteral("accountsetid<0"));
    if (read && ReplyDataSet)
        ReplyDataSet->Close();
    return read;
}

void SessionTest::cleanupTestCase()
{
    qunsetenv("LISHU_FAILPOINT");
    // Destroyed while the empty terminate handler is still set.
    m_main.reset();
    if (m_endReplaced) {
        SetTerminateHandler({});
        m_endReplaced = false;
    }
    m_session.reset();
    m_messages.stop();
}

void SessionTest::init()
{
    m_messages.start();
}

void SessionTest::cleanup()
{
    m_messages.finish();
    // Whatever comes between the cases is answered too.
    m_messages.start();
}

} // namespace testsupport
