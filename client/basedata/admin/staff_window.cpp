/*
 * Shows the staff catalogue in a tab and carries out its commands: adding and changing go to the
 * modal editor, deleting goes through the list panel with a check that an administrator remains,
 * and the password reset is a server call made here. LoadList brings the rows, first when the
 * window is first shown, and the handlers work on the selected row and its hidden staffid.
 * CurrentRow is shared: the selection signal and LoadList set it, and writeStatus prints it beside
 * the row count.
 */
#include "client/basedata/admin/staff_window.h"

#include "client/basedata/admin/admin_list.h"
#include "client/basedata/admin/staff_editor.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/password_dialog.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kTable = QStringLiteral("aa_staff");

} // namespace

TForm_AA_Staff::TForm_AA_Staff(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Form_AA_Staff"));
    setWindowTitle(QStringLiteral("员工目录"));
    admin::KeepMinimumSize(this, QSize(430, 500));

    Panel1 = new admin::TAdminListPanel(QStringLiteral("重置登陆密码为空"), this);
    ListView1 = Panel1->ListView1;
    // The order of these columns is relied on: SpBtDeleteClick reads the type as text(4), the
    // fifth entry here, so a column put before it must move that index too.
    ListView1->setColumns({{QStringLiteral("tablecode"), QStringLiteral("编号"), 160, 0},
                           {QStringLiteral("name"), QStringLiteral("姓名"), 200, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 100, 0},
                           {QStringLiteral("departmentname"), QStringLiteral("部门"), 200, 0},
                           {QStringLiteral("type"), QStringLiteral("类型"), 200, 0}});
    // staffid is the key that the delete and the password reset read back from the row, so it must
    // stay in this list though it is no visible column.
    ListView1->setHiddenFields({{QStringLiteral("staffid"), widgets::HiddenField::Integer},
                                {QStringLiteral("loginflag"), widgets::HiddenField::Flag},
                                {QStringLiteral("loginflag_mobile"), widgets::HiddenField::Flag}});
    Panel1->Rights = {QStringLiteral("0100503"), QStringLiteral("0100504"), QStringLiteral("0100505"),
                      QStringLiteral("0100510"), QString()};
    StatusBar1 = new widgets::TListStatusBar({QStringLiteral("总记录："), QStringLiteral("当前行：")}, this);
    StatusBar1->setFixedHeight(21);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1, 1);
    layout->addWidget(StatusBar1);

    connect(Panel1, &admin::TAdminListPanel::addRequested, this, &TForm_AA_Staff::SpBtAddClick);
    connect(Panel1, &admin::TAdminListPanel::editRequested, this, &TForm_AA_Staff::SpBtEditClick);
    connect(Panel1, &admin::TAdminListPanel::deleteRequested, this, &TForm_AA_Staff::SpBtDeleteClick);
    connect(Panel1, &admin::TAdminListPanel::fourthRequested, this, &TForm_AA_Staff::N4Click);
    connect(Panel1->N6, &QAction::triggered, this, &TForm_AA_Staff::LoadList);
    auto closeWindow = [this] {
        // Inside the main window the sub-window goes too, and with it the tab.
        if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->close();
        else
            close();
    };
    connect(Panel1, &admin::TAdminListPanel::closeRequested, this, closeWindow);
    widgets::CloseOnEscape(this, closeWindow);
    // CurrentRow counts from 1, so the top row, index 0, shows as 1; 0 means no current row.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        CurrentRow = current ? ListView1->rowIndex(current) + 1 : 0;
        writeStatus();
    });
    // A member deleted by a write settled later leaves the list.
    connect(ListView1, &widgets::TPagedListView::rowsChanged, this, &TForm_AA_Staff::writeStatus);
    widgets::OnFirstShow(this, [this] { LoadList(); });
}

void TForm_AA_Staff::writeStatus()
{
    StatusBar1->setPanelText(0, QStringLiteral("总记录：") + QString::number(ListView1->rowCount()));
    StatusBar1->setPanelText(1, QStringLiteral("当前行：") + QString::number(CurrentRow));
}

// Returns whether the panel loaded. Only a successful load of no rows sets CurrentRow to 0; after
// a failed load with no row selected the old number stays.
bool TForm_AA_Staff::LoadList()
{
    const bool loaded = Panel1->LoadList(kTable, QStringLiteral("tablecode asc"), QStringLiteral("staffid"));
    if (loaded && ListView1->rowCount() == 0)
        CurrentRow = 0;
    else if (QTreeWidgetItem* row = ListView1->selectedRow())
        CurrentRow = ListView1->rowIndex(row) + 1;
    writeStatus();
    return loaded;
}

void TForm_AA_Staff::SpBtAddClick()
{
    if (!Panel1->allowed(Panel1->Rights.add))
        return;
    openEditor(0);
}

void TForm_AA_Staff::SpBtEditClick()
{
    if (!ListView1->selectedRow())
        return;
    if (!Panel1->allowed(Panel1->Rights.change))
        return;
    openEditor(1);
}

// mode is the editor's own: 0 for a new member, 1 for the selected row. The editor works on this
// window's list, so the row count is written again once openOn returns.
void TForm_AA_Staff::openEditor(int mode)
{
    TForm_AA_Staff_Edit1 editor(this);
    editor.openOn(ListView1, mode);
    writeStatus();
}

void TForm_AA_Staff::SpBtDeleteClick()
{
    const QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    const QString id = widgets::TPagedListView::hiddenValue(row, QStringLiteral("staffid"));
    // The condition names the member by key, such as staffid=17. The callback decides whether the
    // delete may go on: true lets it, false stops it after the operator has been told why.
    Panel1->deleteSelected(kTable, QStringLiteral("staffid=") + id, [this, id](QTreeWidgetItem* item) {
        // One type text may hold several roles, hence contains: 管理员/会计 counts as an administrator
        // and needs another one to exist, while 会计 alone passes without the lookup.
        if (!item->text(4).contains(QStringLiteral("管理员")))
            return true;
        const admin::OtherAdministrator other = admin::FindOtherAdministrator(id.toInt());
        if (other == admin::OtherAdministrator::Found)
            return true;
        // Unread says nothing of the other members: the delete waits.
        if (other == admin::OtherAdministrator::Unread) {
            ui::ShowInfo(QStringLiteral("查询失败！"), ui::kCaptionHint, this);
            return false;
        }
        ui::ShowInfo(
            QStringLiteral("操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n"
                           "建议：先新增或修改一个员工的类型为“管理员”！\r\n如果员工有多个类型可以填写为"
                           "“管理员/主管/会计/收款人/跟单人/业务员”等！"),
            ui::kCaptionHint, this);
        return false;
    });
    writeStatus();
}

void TForm_AA_Staff::N4Click()
{
    const QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    if (!ui::AskYesNo(QStringLiteral("是否确定重置登陆密码为空？"), ui::kCaptionAsk, this))
        return;
    const int staffId = widgets::TPagedListView::hiddenValue(row, QStringLiteral("staffid")).toInt();
    QString message;
    try {
        const RequestBuffersReset reset;
        RequestArray =
            PasswordRequest(QStringLiteral("1"), QString(), QString(), OperatorId, staffId, OperatorName);
        ReplyArray = RequireServerProxy().XT_LoginPWD(RequestArray);
        // An empty first text means the reset went through; anything else is the server's message
        // and is shown instead of the success text. A reply with no element at all is thrown into
        // the handler below, so that it cannot pass for success.
        if (ReplyArray.count() < 1)
            throw connection::ConvertError(QString());
        message = ReplyArray.text(0);
    } catch (...) {
        ui::ShowInfo(connection::WriteFailureText(std::current_exception(), QStringLiteral("重置密码失败！")),
                     ui::kCaptionHint, this);
        return;
    }
    ui::ShowInfo(message.isEmpty() ? QStringLiteral("重置密码成功！") : message, ui::kCaptionHint, this);
}
