#pragma once
// TForm_XT_MyConfig "我的设置": the logged-in operator's own idle-lock time
// (aa_staff.idlemin of his row). Saving writes it to the server and, once
// the server accepted it, into IdleLockMinutes, which the main window's
// idle check uses from its next check on.
//
// A save whose answer was lost keeps its request: the box is locked, and
// the next 保存 (or the server answering again) sends that request once
// more, so the dialog shows the outcome of the save the operator made.

#include "client/connection/write_action.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm_XT_MyConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_XT_MyConfig(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // 保存(&S)
    QPushButton* BitBtn2 = nullptr; // 退出(&C)

    // Leaving the box: a text that is no whole number of 0 or more becomes "0".
    void Edit1Exit();
    // Saves the normalised number; closes after the server accepted it.
    void BitBtn1Click();

    // The normalised text of an idle time: unchanged when it is a 32-bit
    // whole number of 0 or more, else "0".
    static QString NormalisedIdleText(const QString& text);

    // Whether a save waits for the server to tell its outcome.
    bool saveUnsettled() const { return m_saveAction.unsettled(); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `quiet`: sent as the server answered again; a still lost answer was
    // told already and is not told again.
    void sendSave(int minutes, bool quiet = false);
    void showUnsettled(bool unsettled);

    connection::WriteAction m_saveAction{QStringLiteral("我的设置的保存")};
    int m_sentMinutes = 0; // what the unsettled save sent
};
