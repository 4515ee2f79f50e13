#pragma once
// TForm_SS_GroupCondition and TForm_SS_GroupCondition2, the two modal
// dialogs "高级查询" of the receipt list and the service-bill list. The list
// creates one, runs it and reads ConditionText: empty after 取消, Esc or the
// close box, else the complete where text that replaces its condition
// (built by AdvancedConditionText). The rows are the condition controls
// of condition_controls.h.

#include "client/receipts/lists/advanced_query.h"
#include "client/receipts/lists/condition_controls.h"

#include <QComboBox>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class TForm_SS_GroupCondition : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_SS_GroupCondition(QWidget* owner = nullptr)
        : TForm_SS_GroupCondition(billlists::BillKind::Receipt, owner)
    {
    }

    QString ConditionText;

    QCheckBox* CheckBox1 = nullptr; // 开单日期
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QCheckBox* CheckBox21 = nullptr; // 审核日期
    QDateEdit* DateTimePicker5 = nullptr;
    QDateEdit* DateTimePicker6 = nullptr;
    QCheckBox* CheckBox22 = nullptr; // 作废日期
    QDateEdit* DateTimePicker7 = nullptr;
    QDateEdit* DateTimePicker8 = nullptr;
    QCheckBox* CheckBox20 = nullptr; // 单据状态
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* CheckBox4 = nullptr; // 单据编号
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox5 = nullptr; // 开单人
    billlists::TNameCombo* BoxKDR = nullptr;
    QCheckBox* CheckBox23 = nullptr; // 审核人
    billlists::TNameCombo* BoxSHR = nullptr;
    QCheckBox* CheckBox3 = nullptr; // 房间地址
    billlists::TNameCombo* Edit1 = nullptr;
    QCheckBox* CheckBox8 = nullptr; // 交款人
    QLineEdit* Edit5 = nullptr;
    QCheckBox* CheckBox12 = nullptr; // 收款人
    billlists::TNameCombo* BoxSKR = nullptr;
    QCheckBox* CheckBox18 = nullptr; // 收款方式
    billlists::TNameCombo* BoxSKFS = nullptr;
    QCheckBox* CheckBox24 = nullptr; // 作废人
    billlists::TNameCombo* BoxZFR = nullptr;
    QCheckBox* CheckBox19 = nullptr; // 业务部门
    billlists::TNameCombo* BoxDepartment = nullptr;
    // Receipts: 押金, 退房. Service bills: 服务人, 项目编号.
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QComboBox* BoxYJ = nullptr;
    QComboBox* BoxTF = nullptr;
    billlists::TNameCombo* BoxFWR = nullptr;
    QLineEdit* Edit3 = nullptr;
    // Service bills: 项目名称, 明细备注.
    QCheckBox* CheckBox7 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QCheckBox* CheckBox17 = nullptr;
    billlists::TNameCombo* BoxRemark = nullptr;
    QPushButton* BitBtn2 = nullptr; // 确定(&O)
    QPushButton* BitBtn3 = nullptr; // 取消(&C)

    void FormShow();
    void BitBtn2Click();
    // What the controls say, as the condition builder reads it.
    billlists::AdvancedQueryInput input() const;

protected:
    TForm_SS_GroupCondition(billlists::BillKind kind, QWidget* owner);

private:
    billlists::BillKind m_kind;
    billlists::ConditionControls m_controls;
};

class TForm_SS_GroupCondition2 : public TForm_SS_GroupCondition
{
    Q_OBJECT
public:
    explicit TForm_SS_GroupCondition2(QWidget* owner = nullptr)
        : TForm_SS_GroupCondition(billlists::BillKind::Service, owner)
    {
    }
};
