#pragma once
// The base of window tests that run against one logged-in session for the
// whole executable (a real server on a temporary database) and answer
// every message box through one recorder, emptied before each case.
//
//     class TestSomething : public testsupport::SessionTest { Q_OBJECT ... };
//
// Qt Test finds initTestCase, cleanupTestCase and init here; a test that
// needs more in one of them defines its own and calls the base's.

#include "client_support/client_session.h"
#include "support/message_recorder.h"

#include <QObject>
#include <memory>

namespace testsupport {

class SessionTest : public QObject
{
    Q_OBJECT
protected:
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<MessageRecorder> m_messages;

protected Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
};

} // namespace testsupport
