#pragma once
// TForm_AA_Company_Edit1: the modal dialog "单位资料" in which an operator
// adds a paying unit or changes one. The catalogue opens it with its list
// (OwnerListView) and, for a change, the selected row; the dialog reads the
// unit through v_aa_company, stores it with AA_Insert2 (a new unit, numbered
// by the server when its code is empty) or AA_Update1 (the changed columns
// only), and appends or rewrites the list row itself, so that the catalogue
// need not reload. 前一记录/后一记录 walk the list's rows; leaving a changed
// unit asks "当前数据已更改，是否保存？".
//
// The field logic (input rules, checks, request texts) is company_record.h.

#include "client/basedata/payers/company_record.h"
#include "client/layout/column_layout.h"

#include <QDialog>
#include <QVector>

class BlankDateEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;

namespace widgets {
class TPagedListView;
}

class TForm_AA_Company_Edit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_Company_Edit1(QWidget* owner = nullptr);

    // Set by the opener before the dialog is shown.
    int EditMode = 0; // 0 add, 1 change the unit of CurItem
    widgets::TPagedListView* OwnerListView = nullptr;
    QTreeWidgetItem* CurItem = nullptr;

    // Editor state.
    int CurCompanyId = 0;
    int CancelExit = 0;
    QVector<ColumnLayoutRow> LayoutRows; // the first 16 rows of "交款单位查询主表"
    payers::LoadedValues LoadedValues;

    // Fields, in tab order.
    QLineEdit* Edit6 = nullptr;          // 编号
    QLineEdit* Edit1 = nullptr;          // 名称
    QLineEdit* Edit2 = nullptr;          // 助记码
    QLineEdit* Edit3 = nullptr;          // 联系人
    QLineEdit* Edit7 = nullptr;          // 身份证号
    BlankDateEdit* D_Date4 = nullptr;    // 出生日期
    QLineEdit* Edit4 = nullptr;          // 联系电话
    QComboBox* Edit5 = nullptr;          // 房间地址
    BlankDateEdit* D_Date1 = nullptr;    // 租房日期
    QComboBox* BoxChargetype = nullptr;  // 交费方式
    QLineEdit* Edit10 = nullptr;         // 天数/日期
    BlankDateEdit* D_Date3 = nullptr;    // 下次交费
    BlankDateEdit* D_Date2 = nullptr;    // 退房日期
    QLineEdit* Edit8 = nullptr;          // 押金
    QLineEdit* Edit9 = nullptr;          // 备注
    QCheckBox* CheckBox1 = nullptr;      // 已退房
    QLabel* Label16 = nullptr;           // the note on 天数/日期
    QToolButton* SpeedButton1 = nullptr; // 前一记录
    QToolButton* SpeedButton2 = nullptr; // 后一记录
    QPushButton* BitBtn1 = nullptr;      // 保存新增
    QPushButton* BitBtn2 = nullptr;      // 保存退出
    QPushButton* BitBtn3 = nullptr;      // 取消退出

    // The label of a field by its factory caption ("编号", "名称", ...).
    QLabel* fieldLabel(const QString& defaultCaption) const;

    // Prepares the dialog; runs on every showing.
    void FormShow();
    // 0 blank form, 1 load the selected row's unit, 2 re-read it after a
    // save and rewrite its row, fields untouched.
    void LoadRecord(int mode);
    QString GetFieldCaption(const QString& defaultCaption) const;

    // The fields as they stand.
    payers::CompanyFields currentFields() const;

    bool AskSaveChanges();
    bool SaveRecord(int mode);

    // Handlers.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    void Edit7Exit();
    void Edit8Exit();
    void Edit10Exit();

    // Every close (close box, Esc, 保存退出, 取消退出) passes AskSaveChanges.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void focusField(QWidget* field);
    void enterPressed(QWidget* field);
    void walk(int step);
    bool insertRecord(const payers::CompanyFields& fields);
    bool updateRecord(const payers::CompanyFields& fields);

    QVector<QPair<QString, QLabel*>> m_labels;
    QVector<QWidget*> m_enterOrder;
};
