#pragma once
// TForm_XT_UserChangePWD, "更改登陆密码": the logged-in operator changes his
// own login password (old, new, new repeated) or resets it to empty. The
// server checks and stores; the dialog shows what it answers. Nothing is
// stored locally, the remembered login password included.
//
// A change or reset whose answer was lost keeps its request: the boxes and
// the other button are locked, and the next press of the same button (or
// the server answering again) sends that request once more, so that a
// change the server made is not answered "原密码错误！".

#include "client/connection/json_array.h"
#include "client/connection/write_action.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The six strings of XT_LoginPWD: action ("2" change own, "0" reset own,
// "1" reset another's), old password, new password, the acting operator,
// the staff member whose password changes, the acting operator's name.
connection::JsonArray PasswordRequest(const QString& action, const QString& oldPassword,
                                      const QString& newPassword, int actingOperatorId, int staffId,
                                      const QString& operatorName);

inline const QString PasswordRequiredText = QStringLiteral("登录密码为空，请先设置登录密码！");

class TForm_XT_UserChangePWD : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_XT_UserChangePWD(QWidget* parent = nullptr);

    // For the login of an operator whose password is empty: the dialog
    // changes the password of `staffId` (whom the session has just taken,
    // before the login globals name him), refuses an empty new password and
    // offers no reset to empty. It ends accepted only once a password is set.
    void requireFor(int staffId, const QString& name);

    QToolButton* SpeedButton1 = nullptr; // "重置密码为空"
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* MaskEdit1 = nullptr; // old password
    QLineEdit* MaskEdit2 = nullptr; // new password
    QLineEdit* MaskEdit3 = nullptr; // new password repeated
    QPushButton* BitBtn1 = nullptr; // "保存(&S)"
    QPushButton* BitBtn2 = nullptr; // "退出(&C)"
    QLineEdit* ComboBox1 = nullptr; // the operator's name, read-only

    void FormShow();
    void BitBtn1Click();
    void SpeedButton1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // `quiet`: sent as the server answered again; a still lost answer was
    // told already and is not told again.
    void sendChange(bool quiet = false);
    void sendReset(bool quiet = false);
    void showUnsettled(bool unsettled);

    int m_staffId = 0; // 0: the operator logged in
    QString m_staffName;
    connection::WriteAction m_changeAction{QStringLiteral("更改登陆密码")};
    connection::WriteAction m_resetAction{QStringLiteral("重置登陆密码")};
};
