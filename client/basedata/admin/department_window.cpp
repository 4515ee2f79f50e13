/*
 * Shows the departments in a shared list panel and supplies what is particular to them: table,
 * key, columns, right codes and the editor's fields. The panel's signals arrive in the click
 * handlers here, which check selection and rights, then open the editor or hand the delete back to
 * the panel. Showing the window and the refresh action both run LoadList, which gives the panel
 * the table it works on.
 */
#include "client/basedata/admin/department_window.h"

#include "client/basedata/admin/admin_list.h"
#include "client/basedata/admin/simple_editor.h"
#include "client/widgets/paged_list.h"

#include <QAction>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString kTable = QStringLiteral("aa_department");
const QString kKey = QStringLiteral("departmentid");

} // namespace

admin::TSimpleRecordEditor* NewDepartmentEditor(QWidget* owner)
{
    admin::SimpleEditorOptions o;
    o.objectName = QStringLiteral("Form_AA_Department_Edit1");
    o.caption = QStringLiteral("部门资料");
    o.table = kTable;
    o.keyField = kKey;
    o.duplicateCaption = QStringLiteral("部门");
    o.fields = {{QStringLiteral("name"), QStringLiteral("部门："), 50},
                {QStringLiteral("namecode"), QStringLiteral("助记码："), 50},
                {QStringLiteral("controller"), QStringLiteral("负责人："), 50},
                {QStringLiteral("billmark"), QStringLiteral("单据代号："), 10},
                {QStringLiteral("remark"), QStringLiteral("备注："), 100}};
    // The same five fields in another order: above, billmark stands before remark, here it comes
    // last. Neither list can be derived from the other.
    o.requestOrder = {QStringLiteral("name"), QStringLiteral("namecode"), QStringLiteral("controller"),
                      QStringLiteral("remark"), QStringLiteral("billmark")};
    o.addRight = QStringLiteral("0100403");
    o.changeRight = QStringLiteral("0100404");
    o.trimName = false;
    o.nameEmptyText = QStringLiteral("部门不能为空！");
    return new admin::TSimpleRecordEditor(o, owner);
}

TForm_AA_Department::TForm_AA_Department(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_Department"));
    setWindowTitle(QStringLiteral("部门目录"));
    resize(504, 541);
    // The minimum is larger than the size set just before, so Qt enlarges the window from 504 x
    // 541 to 520 x 580 at once.
    admin::KeepMinimumSize(this, QSize(520, 580));

    Panel1 = new admin::TAdminListPanel(QStringLiteral("全部删除"), this);
    ListView1 = Panel1->ListView1;
    ListView1->setColumns({{QStringLiteral("name"), QStringLiteral("部门"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 80, 0},
                           {QStringLiteral("controller"), QStringLiteral("负责人"), 80, 0},
                           {QStringLiteral("billmark"), QStringLiteral("单据代号"), 80, 0},
                           {QStringLiteral("remark"), QStringLiteral("备注"), 125, 0}});
    // The key has no column of its own, yet the delete condition and the panel's search for a
    // record after a reload read it from the row.
    ListView1->setHiddenFields({{kKey, widgets::HiddenField::Integer}});
    // The export refusal names the rights path of its own dialog.
    Panel1->Rights = {
        QStringLiteral("0100403"), QStringLiteral("0100404"), QStringLiteral("0100405"),
        QStringLiteral("0100410"),
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在权限组->资料->"
                       "部门目录中添加【导出】权限！")};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);

    connect(Panel1, &admin::TAdminListPanel::addRequested, this, &TForm_AA_Department::SpBtAddClick);
    connect(Panel1, &admin::TAdminListPanel::editRequested, this, &TForm_AA_Department::SpBtEditClick);
    connect(Panel1, &admin::TAdminListPanel::deleteRequested, this, &TForm_AA_Department::SpBtDeleteClick);
    connect(Panel1, &admin::TAdminListPanel::fourthRequested, this, &TForm_AA_Department::N4Click);
    connect(Panel1, &admin::TAdminListPanel::closeRequested, this, &QDialog::close);
    // F5, the menu entry and the panel's own reload after a settled write all trigger N6 and so
    // end in this window's LoadList.
    connect(Panel1->N6, &QAction::triggered, this, &TForm_AA_Department::LoadList);
}

void TForm_AA_Department::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // they do not start a new query.
    if (!event->spontaneous())
        LoadList();
}

bool TForm_AA_Department::LoadList()
{
    return Panel1->LoadList(kTable, QStringLiteral("name asc"), kKey);
}

void TForm_AA_Department::SpBtAddClick()
{
    if (!Panel1->allowed(Panel1->Rights.add))
        return;
    openEditor(0);
}

void TForm_AA_Department::SpBtEditClick()
{
    // Tested before the right, so the command without a selected row ends quietly and shows no
    // refusal.
    if (!ListView1->selectedRow())
        return;
    if (!Panel1->allowed(Panel1->Rights.change))
        return;
    openEditor(1);
}

void TForm_AA_Department::openEditor(int mode)
{
    // The editor also has this window as its Qt parent. The unique_ptr destroys it first, at the
    // end of the function, and Qt then removes it from the parent's children, so it is not deleted
    // twice.
    std::unique_ptr<admin::TSimpleRecordEditor> editor(NewDepartmentEditor(this));
    editor->openOn(ListView1, mode);
}

void TForm_AA_Department::SpBtDeleteClick()
{
    // The row is needed here already, to build the condition: key 12 gives "departmentid=12". The
    // panel then looks up the selected row itself.
    const QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    Panel1->deleteSelected(kTable, kKey + QLatin1Char('=') + widgets::TPagedListView::hiddenValue(row, kKey));
}

void TForm_AA_Department::N4Click()
{
    Panel1->deleteAll(kTable);
}
