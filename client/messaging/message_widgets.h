#pragma once
// The buttons the message and notice windows are built from.

#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace messaging {

// A flat tool-bar button.
inline QToolButton* barButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    return b;
}

// A dialog button that Enter never presses.
inline QPushButton* dialogButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace messaging
