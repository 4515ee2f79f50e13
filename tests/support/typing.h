#pragma once
// Typing into a widget as the operator does, one key press per character.
// QTest::keyClicks takes ASCII only; Chinese text arrives the way an input
// method delivers it, as key events that carry the text.

#include <QString>
#include <QtTest>

namespace testsupport {

inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace testsupport
