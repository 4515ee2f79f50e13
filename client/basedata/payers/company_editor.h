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
#include "client/widgets/record_editor.h"

#include <QVector>

class BlankDateEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TForm_AA_Company_Edit1 : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    explicit TForm_AA_Company_Edit1(QWidget* owner = nullptr);

    // Editor state.
    int CurCompanyId = 0;
    QVector<ColumnLayoutRow> LayoutRows; // the first 16 rows of "交款单位查询主表"
    payers::LoadedValues LoadedValues;

    // Fields, in tab order.
    QLineEdit* Edit6 = nullptr;         // 编号
    QLineEdit* Edit1 = nullptr;         // 名称
    QLineEdit* Edit2 = nullptr;         // 助记码
    QLineEdit* Edit3 = nullptr;         // 联系人
    QLineEdit* Edit7 = nullptr;         // 身份证号
    BlankDateEdit* D_Date4 = nullptr;   // 出生日期
    QLineEdit* Edit4 = nullptr;         // 联系电话
    QComboBox* Edit5 = nullptr;         // 房间地址
    BlankDateEdit* D_Date1 = nullptr;   // 租房日期
    QComboBox* BoxChargetype = nullptr; // 交费方式
    QLineEdit* Edit10 = nullptr;        // 天数/日期
    BlankDateEdit* D_Date3 = nullptr;   // 下次交费
    BlankDateEdit* D_Date2 = nullptr;   // 退房日期
    QLineEdit* Edit8 = nullptr;         // 押金
    QLineEdit* Edit9 = nullptr;         // 备注
    QCheckBox* CheckBox1 = nullptr;     // 已退房
    QLabel* Label16 = nullptr;          // the note on 天数/日期

    // The label of a field by its factory caption ("编号", "名称", ...).
    QLabel* fieldLabel(const QString& defaultCaption) const;

    // Prepares the dialog; runs on every showing.
    void FormShow();
    // 0 blank form, 1 load the selected row's unit, 2 re-read it after a
    // save, show it as stored and rewrite its row.
    void LoadRecord(int mode) override;
    QString GetFieldCaption(const QString& defaultCaption) const;

    // The fields as they stand.
    payers::CompanyFields currentFields() const;
    // The fields of a new unit, as the record loaded.
    void clearFields();

    bool SaveRecord(int mode) override;

    // Handlers.
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    void Edit7Exit();
    void Edit8Exit();
    void Edit10Exit();

protected:
    bool FieldsChanged() const override;
    void showEvent(QShowEvent* event) override;
    void fieldLeft(QWidget* field) override;

private:
    void buildForm();
    bool insertRecord(const payers::CompanyFields& fields);
    bool updateRecord(const payers::CompanyFields& fields);

    QVector<QPair<QString, QLabel*>> m_labels;
};
