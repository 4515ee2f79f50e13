#pragma once
// TForm_SM_Send1 "发送短信": one text queued (OA_Mysms) for a list of mobile
// numbers, one recipient a line ("number" or "number,name"), typed, taken
// from ticked paying units, or read from a text file. Opened from the main
// window for a manual message, or from the receipt list for one receipt
// (FromBill 1, BillId): then it starts with the receipt's contact and its
// default format filled in, and closes after the first successful send.
//
// Lines without a mobile number are never sent; the operator is told which
// ones were left out, at the file import and after a send.
//
// A send whose answer was lost keeps its request: the boxes are locked,
// and the next 发送 (or the server answering again) sends that request once
// more, so that the messages are queued once whatever happened.

#include "client/connection/write_action.h"
#include "client/printing/sms_template.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TForm_SM_Send1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_SM_Send1(QWidget* owner = nullptr);

    int FromBill = 0;
    int BillId = 0;
    QString TemplateText;

    static constexpr int kMaxContent = 500;

    QPlainTextEdit* RichEdit1 = nullptr; // recipients
    QToolButton* SpeedButton1 = nullptr; // 导入单位
    QToolButton* SpeedButton4 = nullptr; // 导入文本
    QToolButton* SpeedButton2 = nullptr; // 清空号码
    QComboBox* BoxDefaulttemplet = nullptr;
    QComboBox* BoxPhrase = nullptr;
    QLabel* LB_CharCnt = nullptr;
    QPlainTextEdit* RichEdit2 = nullptr; // content
    QToolButton* SpeedButton3 = nullptr; // 清空内容
    QPushButton* BitBtn4 = nullptr;      // 发送(&S)
    QPushButton* BitBtn1 = nullptr;      // 退出(&C)

    // The file "导入文本" reads; the open dialog unless set (tests).
    std::function<QString()> chooseTextFile;

    void FormShow();
    void BoxDefaulttempletChange();
    void BoxPhraseChange();
    void RichEdit2Change();
    void SpeedButton1Click();
    void SpeedButton4Click();
    void BitBtn4Click();

    // Whether a send waits for the server to tell its outcome.
    bool sendUnsettled() const { return m_sendAction.unsettled(); }

private:
    // Queues `messages` (an unsettled send: its kept request); true when queued.
    // `quiet`: sent as the server answered again; a still lost answer was
    // told already and is not told again.
    void sendQueued(const QList<printing::SmsMessage>& messages, bool quiet = false);
    void showUnsettled(bool unsettled);

    connection::WriteAction m_sendAction{QStringLiteral("短信的发送"),
                                         this}; // a child: found under its dialog
    QStringList m_leftOut;                      // the lines of the send without a mobile number
};
