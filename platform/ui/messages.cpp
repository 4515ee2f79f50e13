#include "platform/ui/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QThread>

namespace ui {

namespace {
QMutex g_handlerLock;
MessageHandler g_handler;

QMessageBox::StandardButton toButton(Answer a)
{
    switch (a) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

Answer fromButton(int b)
{
    switch (b) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Ok;
    }
}

Answer showReal(const MessageRequest &r)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (r.icon) {
    case Icon::Information:
        icon = QMessageBox::Information;
        break;
    case Icon::Warning:
        icon = QMessageBox::Warning;
        break;
    case Icon::Error:
        icon = QMessageBox::Critical;
        break;
    case Icon::Question:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox box(icon, r.caption, r.text, QMessageBox::NoButton, r.parent);
    for (Answer a : r.buttons)
        box.addButton(toButton(a));
    if (!r.buttons.isEmpty())
        box.setDefaultButton(toButton(r.buttons.first()));
    return fromButton(box.exec());
}
} // namespace

MessageHandler setMessageHandler(MessageHandler handler)
{
    QMutexLocker lock(&g_handlerLock);
    MessageHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

Answer showMessage(const MessageRequest &request)
{
    MessageHandler handler;
    {
        QMutexLocker lock(&g_handlerLock);
        handler = g_handler;
    }
    if (handler)
        return handler(request);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return request.buttons.isEmpty() ? Answer::Ok : request.buttons.first();
    return showReal(request);
}

void ShowInfo(const QString &text, const QString &caption, QWidget *parent)
{
    showMessage({caption, text, Icon::Information, {Answer::Ok}, parent});
}

void ShowWarning(const QString &text, const QString &caption, QWidget *parent)
{
    showMessage({caption, text, Icon::Warning, {Answer::Ok}, parent});
}

void ShowError(const QString &text, const QString &caption, QWidget *parent)
{
    showMessage({caption, text, Icon::Error, {Answer::Ok}, parent});
}

bool AskYesNo(const QString &text, const QString &caption, QWidget *parent)
{
    return showMessage({caption, text, Icon::Question, {Answer::Yes, Answer::No}, parent}) == Answer::Yes;
}

Answer AskYesNoCancel(const QString &text, const QString &caption, QWidget *parent)
{
    return showMessage({caption, text, Icon::Question, {Answer::Yes, Answer::No, Answer::Cancel}, parent});
}

} // namespace ui
