#pragma once
// TForm_AA_Department: the modal window "部门目录" of the account set's
// departments (部门, 助记码, 负责人, 单据代号, 备注), all in one list. 新增 and
// 修改 open the department editor "部门资料" (TForm_AA_Department_Edit1),
// which writes its result into the list itself.

#include <QDialog>

namespace admin {
class TAdminListPanel;
class TSimpleRecordEditor;
} // namespace admin

namespace widgets {
class TPagedListView;
}

admin::TSimpleRecordEditor* NewDepartmentEditor(QWidget* owner);

class TForm_AA_Department : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_Department(QWidget* owner = nullptr);

    admin::TAdminListPanel* Panel1 = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;

    bool LoadList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click(); // 全部删除

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openEditor(int mode);
};
