#pragma once
// TForm_AA_Staff: the tab "员工目录" listing the staff (编号, 姓名, 助记码, 部门,
// 类型) with the status panels 总记录 and 当前行. 新增 and 修改 open the staff
// editor (TForm_AA_Staff_Edit1) with its rights grid; 删除 keeps at least
// one 管理员; the popup command 重置登陆密码为空 lets an administrator empty
// a member's login password.

#include <QWidget>

namespace admin {
class TAdminListPanel;
}

namespace widgets {
class TPagedListView;
class TListStatusBar;
} // namespace widgets

class TForm_AA_Staff : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_AA_Staff(QWidget* owner = nullptr);

    admin::TAdminListPanel* Panel1 = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    widgets::TListStatusBar* StatusBar1 = nullptr;
    int CurrentRow = 0;

    bool LoadList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click(); // 重置登陆密码为空

private:
    void openEditor(int mode);
    void writeStatus();
};
