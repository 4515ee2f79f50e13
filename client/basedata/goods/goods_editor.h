#pragma once
// TForm_AA_Goods_Edit1: the modal dialog "项目资料" in which an operator adds
// a service item or changes one. The catalogue opens it with its list
// (OwnerListView), the mode, and for a change the selected row, for a new
// item the category selected in its tree. The dialog reads the item through
// v_aa_goodslist, stores it with AA_Insert2 (a new item, numbered by the
// server when its code is blank) or AA_Update1 (the changed columns only),
// and appends or rewrites the list row itself, so that the catalogue need
// not reload. The category is chosen in a drop-down tree under 类别 (the
// picker TForm_AA_Tree_Select1); "全部" means no category.
//
// The field logic (input rules, checks, request texts) is goods_record.h.

#include "client/basedata/goods/goods_record.h"
#include "client/widgets/click_away.h"
#include "client/widgets/record_editor.h"

#include <QVector>

#include <memory>

class QComboBox;
class QLineEdit;
class TForm_AA_Tree_Select1;

class TForm_AA_Goods_Edit1 : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    explicit TForm_AA_Goods_Edit1(QWidget* owner = nullptr);
    ~TForm_AA_Goods_Edit1() override;

    // Set by the catalogue's 新增: the category a new item starts in (0: none).
    int DefaultCategoryId = 0;
    QString DefaultCategoryName;

    int RecordId = 0;   // goodsid of the item shown
    int CategoryId = 0; // chosen now; 0 none
    goods::LoadedGoods Loaded;

    QLineEdit* Edit1 = nullptr;     // 编号
    QLineEdit* Edit5 = nullptr;     // 名称
    QLineEdit* Edit2 = nullptr;     // 助记码
    QComboBox* BoxType = nullptr;   // 类别; its drop-down is the picker
    QLineEdit* Edit4 = nullptr;     // 规格型号
    QComboBox* ComboBox1 = nullptr; // 单位
    QLineEdit* Edit3 = nullptr;     // 单价
    QLineEdit* Edit6 = nullptr;     // 条码
    QLineEdit* Edit11 = nullptr;    // 备注
    TForm_AA_Tree_Select1* Form_AA_Tree_Select11 = nullptr;

    // Prepares the dialog; runs on every showing.
    void FormShow();
    // 0 blank boxes with the default category, 1 load the selected row's
    // item, 2 re-read it after a save, show it as stored and rewrite its row.
    void LoadRecord(int mode) override;
    bool SaveRecord(int mode) override;

    goods::GoodsFields currentFields() const;

    // The category box and its picker.
    void BoxTypeDropDown();
    void BoxTypeChange();
    void BoxTypeExit();
    void TakeSelectedCategory();
    void Edit5Exit();
    void Edit2Exit();
    void Edit3Exit();

protected:
    bool FieldsChanged() const override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fieldLeft(QWidget* field) override;
    // While the picker is open, a click anywhere but in its tree, or on
    // 类别 while 类别 has the focus, closes it.
    void closePickerOnClick(QObject* watched);
    std::unique_ptr<widgets::ClickAwayWatcher> m_clickAway;

private:
    void buildForm();
    void placePicker();
    void hidePicker();
    void enterPressed(QWidget* field);
    void clearFields();
    void setCategoryText(const QString& text);
    bool insertRecord(const goods::GoodsFields& fields);
    bool updateRecord(const goods::GoodsFields& fields);

    QWidget* m_panel = nullptr;
    QVector<QWidget*> m_enterOrder;
};
