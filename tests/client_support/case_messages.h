#pragma once
// The message boxes of one test case of a window test: a fresh recorder
// from init() to cleanup(), so that no case blocks on a modal box and none
// sees another's, and at the end the check that every question the case
// raised was one it had scripted an answer for. A case that failed that
// way names every box it saw.
//
//     void init() { m_messages.start(); ... }
//     void cleanup() { m_window.reset(); m_messages.finish(); }
//
// Close the case's windows before finish(): a question asked while they
// close counts too. SessionTest does all this for the tests of a
// logged-in session.

#include "support/message_recorder.h"

#include <QStringList>
#include <QtTest>
#include <memory>

namespace testsupport {

class CaseMessages
{
public:
    // A fresh recorder; one still running is dropped first, unchecked (the
    // old one must hand the message boxes back before the new one takes
    // them, or the new one would restore a handler that no longer lives).
    void start()
    {
        m_recorder.reset();
        m_recorder = std::make_unique<MessageRecorder>();
    }

    // Stops recording without the check.
    void stop() { m_recorder.reset(); }

    // Stops recording; fails the running case when a question came that it
    // did not answer. Nothing happens when start() was not called.
    void finish()
    {
        if (!m_recorder)
            return;
        const int unexpected = m_recorder->unexpectedQuestions();
        const QStringList texts = m_recorder->texts();
        m_recorder.reset();
        QVERIFY2(unexpected == 0, qPrintable(texts.join(QStringLiteral(" | "))));
    }

    MessageRecorder* operator->() const { return m_recorder.get(); }
    MessageRecorder& operator*() const { return *m_recorder; }

private:
    std::unique_ptr<MessageRecorder> m_recorder;
};

} // namespace testsupport
