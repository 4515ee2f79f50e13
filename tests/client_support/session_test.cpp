#include "client_support/session_test.h"

#include <QtTest>

namespace testsupport {

bool SessionTest::startSession()
{
    m_messages.start();
    m_session = std::make_unique<ClientSession>();
    return QTest::qVerify(m_session->isReady(), "m_session->isReady()", qPrintable(m_session->errorString()),
                          __FILE__, __LINE__);
}

void SessionTest::initTestCase()
{
    startSession();
}

void SessionTest::cleanupTestCase()
{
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
