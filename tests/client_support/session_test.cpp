#include "client_support/session_test.h"

#include <QtTest>

namespace testsupport {

void SessionTest::initTestCase()
{
    m_session = std::make_unique<ClientSession>();
    QVERIFY2(m_session->isReady(), qPrintable(m_session->errorString()));
    m_messages = std::make_unique<MessageRecorder>();
}

void SessionTest::cleanupTestCase()
{
    m_messages.reset();
    m_session.reset();
}

void SessionTest::init()
{
    m_messages->clear();
}

} // namespace testsupport
