#pragma once
// The base of window tests that run against one logged-in session for the
// whole executable (a real server on a temporary database) and answer
// every message box through a recorder: a fresh one for each case, whose
// questions must all have been scripted (see CaseMessages), and one that
// answers what comes outside the cases (the fixture made in initTestCase,
// the windows closed in cleanupTestCase).
//
//     class TestSomething : public testsupport::SessionTest { Q_OBJECT ... };
//
// Qt Test finds initTestCase, cleanupTestCase, init and cleanup here. A
// test that needs more in one of them defines its own and calls the
// base's: initTestCase begins with `if (!startSession()) return;`, cleanup
// closes the case's windows first and then calls SessionTest::cleanup(),
// so that a question asked while they close counts too. A test of the
// main window calls showMainWindow() in its initTestCase; the window lives
// until cleanupTestCase.

#include "client_support/case_messages.h"
#include "client_support/client_session.h"

#include <QObject>
#include <functional>
#include <memory>

class TForm_main;

namespace testsupport {

class SessionTest : public QObject
{
    Q_OBJECT
public:
    SessionTest();
    ~SessionTest() override;

protected:
    // Starts the server and logs in; false, with the running case failed
    // and the reason given, when the session did not come up.
    bool startSession();
    // Shows the program's main window as m_main, with the program's end
    // turned into nothing so that no case ends the test run; `beforeShow`
    // sets the window up before its first showing. False, with the running
    // case failed, when it was never shown.
    bool showMainWindow(const std::function<void(TForm_main&)>& beforeShow = {});

    // Starts the server again on its data, with the crash point `failpoint`
    // (empty: none; see docs/server.md), and points the client at it.
    void restartServer(const QByteArray& failpoint);
    // A read the server answers: the client then settles the writes that
    // wait for it (the windows' own saves among them).
    static bool serverAnswered();

    std::unique_ptr<ClientSession> m_session;
    CaseMessages m_messages;
    std::unique_ptr<TForm_main> m_main;

private:
    bool m_endReplaced = false;

protected Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
};

} // namespace testsupport
