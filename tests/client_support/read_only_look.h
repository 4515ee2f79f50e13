#pragma once
// Whether a box shows, as rendered, that it takes no input: typing leaves
// its text, and it is drawn on the window's colour, not on the white of a
// box that takes input.

#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QtTest>

namespace testsupport {

// Empty when the box looks and acts read-only; otherwise what is wrong.
inline QString ReadOnlyLookFault(QLineEdit* box)
{
    const QString before = box->text();
    QTest::keyClicks(box, QStringLiteral("x"));
    if (box->text() != before)
        return QStringLiteral("it takes typing");
    const QImage image = box->grab().toImage();
    // Inside the frame, right of the (left-aligned) text.
    const QColor inside = image.pixelColor(image.width() - 5, image.height() / 2);
    const QColor window = box->palette().color(QPalette::Window);
    if (inside != window)
        return QStringLiteral("drawn on %1, the window is %2").arg(inside.name(), window.name());
    return QString();
}

} // namespace testsupport
