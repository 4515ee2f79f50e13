#pragma once
// TForm_SM_Config "短信参数设置": the account set's one row of oa_smsconfig
// (automatic sending, default format, gateway account, six templates,
// company short name, signature). Administrators only: the main window
// gates the command, and the server refuses the write and blanks the
// gateway account for anyone else. Settings that cannot be read are told
// ("查询失败！") and offer no 保存. A save that the server accepts closes
// the window with Saved set; the main window then reads the settings again.

#include "client/messaging/sms_text.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TForm_SM_Config : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int Saved MEMBER Saved)
public:
    explicit TForm_SM_Config(QWidget* owner = nullptr);

    int Saved = 0;
    int SmsConfigId = 0;

    QTabWidget* PageControl1 = nullptr; // 参数设置, 免责声明
    QComboBox* BoxSendType = nullptr;
    QComboBox* BoxDefaulttemplet = nullptr;
    QLineEdit* Edit3 = nullptr;     // 账号
    QLineEdit* MaskEdit2 = nullptr; // 密码
    QTabWidget* PageControl2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // 格式1 .. Memo6 退房提醒
    QPlainTextEdit* Memo2 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    QPlainTextEdit* Memo4 = nullptr;
    QPlainTextEdit* Memo5 = nullptr;
    QPlainTextEdit* Memo6 = nullptr;
    QLineEdit* Edit1 = nullptr;     // 公司简称
    QLineEdit* Edit2 = nullptr;     // 短信签名
    QPushButton* BitBtn4 = nullptr; // 保存(&S)
    QPushButton* BitBtn1 = nullptr; // 退出(&C)

    void FormShow();
    void BitBtn4Click();

private:
    QPlainTextEdit* memo(int index) const;
    messaging::SmsConfigValues shownValues() const;

    // The settings as read when the window was shown: the save sends them
    // with its change, and the server refuses it when another administrator
    // changed a field since.
    messaging::SmsConfigValues m_read;
};
