#include "client_support/session_test.h"

#include "client/connection/application_exit.h"
#include "client/mainwindow/main_form.h"

#include <QtTest>

namespace testsupport {

SessionTest::SessionTest() = default;
SessionTest::~SessionTest() = default;

bool SessionTest::startSession()
{
    m_messages.start();
    m_session = std::make_unique<ClientSession>();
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

void SessionTest::cleanupTestCase()
{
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
