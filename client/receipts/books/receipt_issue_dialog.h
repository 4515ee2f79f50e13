#pragma once
// TForm_SS_Receipt_Edit1 "领票据": the modal dialog in which an operator hands
// one range of pre-printed receipt numbers to a collector. The range (count,
// first number, last number, collector) is typed twice, the second time in
// the row "重复一次"; 保存 compares the rows and sends the issue with one
// record per number (receipt_issue.h). The dialog stays open after a save,
// so that 新单 can prepare the next range; the creator reads Saved after the
// modal loop and reloads its list when a range was issued.
//
// Enter moves on through the fields in their tab order, past a disabled box,
// and presses the button it reaches; no button is the default.

#include "client/connection/write_action.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm_SS_Receipt_Edit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_SS_Receipt_Edit1(QWidget* owner = nullptr);

    QDateEdit* DateTimePicker1 = nullptr; // 开单日期
    QLabel* Label30 = nullptr;            // "单据编号："
    QLineEdit* Edit1 = nullptr;           // 单据编号
    QLineEdit* EditOP = nullptr;          // 开单人, display only
    QLineEdit* Edit2 = nullptr;           // 票据份数
    QLineEdit* Edit15 = nullptr;          // 起始编号
    QLineEdit* Edit7 = nullptr;           // 截止编号
    QComboBox* BoxSKR1 = nullptr;         // 领用人
    QLineEdit* Edit3 = nullptr;           // 票据份数, again
    QLineEdit* Edit4 = nullptr;           // 起始编号, again
    QLineEdit* Edit5 = nullptr;           // 截止编号, again
    QComboBox* BoxSKR2 = nullptr;         // 领用人, again
    QComboBox* BoxDepartment = nullptr;   // 业务部门
    QComboBox* BoxRemark1 = nullptr;      // 备注
    QPushButton* BitBtn4 = nullptr;       // 新单(&N)
    QPushButton* BitBtn1 = nullptr;       // 保存(&S)
    QPushButton* BitBtn2 = nullptr;       // 退出(&C)

    int BillId = 0;   // receiptid of the issue saved last
    int Saved = 0;    // 1 once any issue was saved while the dialog was open
    QString BillCode; // the issue's bill number, as sent and as the server gave it

    // The state of a new issue: lists read again, fields reset, rights applied.
    void InitReceiptIssue();
    void BitBtn1Click(); // 保存
    void BitBtn4Click() { InitReceiptIssue(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillLists(const QList<QComboBox*>& boxes, const QString& table, const QString& where);
    void countRule(QLineEdit* box);
    void moveOnFrom(QWidget* from);

    QList<QWidget*> m_chain;
    // The issue: kept with its request while its answer is unknown.
    connection::WriteAction m_issueAction{QStringLiteral("领用的票据")};
};
