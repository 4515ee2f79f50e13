/*
 * Shows the room catalogue and turns its tree, search box, buttons and menu into list loads and
 * record changes. The base window is configured once through roomCatalogue(); after that the
 * handlers ask room_conditions for a where text and pass it to List. Adding and editing run in the
 * room dialog, while deleting and marking go through the shared catalogue functions. The commands
 * that change rooms or export them check the operator's right first.
 */
#include "client/basedata/rooms/room_list.h"

#include "client/basedata/common/catalogue_batch.h"
#include "client/basedata/rooms/room_conditions.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_record.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/widgets/window_commands.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

namespace {

const QString kRightAdd = QStringLiteral("0100203");
const QString kRightEdit = QStringLiteral("0100204");
const QString kRightDelete = QStringLiteral("0100205");
const QString kRightExport = QStringLiteral("0100210");
using rooms::kRoomTable;

// The positions matter: the mode box's index goes straight to RoomSearchCondition, so the search
// modes must stay in the order of RoomSearchMode, and the two tree nodes in the order of
// RoomTreeNode.
widgets::CatalogueOptions roomCatalogue()
{
    widgets::CatalogueOptions o;
    o.objectName = QStringLiteral("Form_AA_Adr");
    o.caption = QStringLiteral("房间目录");
    o.searchModes = {QStringLiteral("按编号查询"), QStringLiteral("按地址查询"), QStringLiteral("按备注查询"),
                     QStringLiteral("模糊查询"), QStringLiteral("显示全部")};
    o.treeNodes = {QStringLiteral("未出租"), QStringLiteral("已出租")};
    o.list.gridName = TForm_AA_Adr::GridName;
    o.list.table = kRoomTable.source;
    o.list.recordTable = kRoomTable.table;
    o.list.recordKey = kRoomTable.key;
    o.list.order = QStringLiteral("adrid asc");
    // The room dialog finds its record through the hidden adrid of the selected row, so this field
    // must stay.
    o.list.hiddenFields = {{QStringLiteral("adrid"), widgets::HiddenField::Integer},
                           {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                           {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    o.list.redFlagField = QStringLiteral("useflag");
    return o;
}

} // namespace

TForm_AA_Adr::TForm_AA_Adr(QWidget* owner) : widgets::TCatalogueWindow(roomCatalogue(), owner)
{
    // Closing destroys the window, so it has to be created with new, and a pointer kept to it is
    // invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("MenuItem2"));
    auto addItem = [this](const char* name, const QString& caption, void (TForm_AA_Adr::*handler)()) {
        QAction* a = AutoResfreshPop1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
    };
    addItem("N6", QStringLiteral("标记未出租"), &TForm_AA_Adr::N6Click);
    addItem("N7", QStringLiteral("标记已出租"), &TForm_AA_Adr::N7Click);
    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("N5"));
    addItem("MenuItem3", QStringLiteral("导出Excel"), &TForm_AA_Adr::N8Click);
    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem("N4", QStringLiteral("表格列配置"), &TForm_AA_Adr::N4Click);

    // activated comes only from the operator's choice, also when the same item is chosen again.
    // The setCurrentIndex in FormShow therefore causes no second load.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });

    // The columns come from the layout as the window is made.
    List->initListColumns();
}

void TForm_AA_Adr::FormShow()
{
    List->loadFirstPage(QStringLiteral("adrid>0"));
    ComboBox1->setCurrentIndex(0);
    Edit1->setFocus();
    TreeView1->expandAll();
}

// A click that leaves no node selected keeps the current rows.
void TForm_AA_Adr::TreeView1Click()
{
    const int node = selectedTreeNode();
    if (node == rooms::NoNode)
        return;
    List->loadFirstPage(rooms::RoomTreeCondition(node));
}

void TForm_AA_Adr::SpeedButton3Click()
{
    const QString condition =
        rooms::RoomSearchCondition(ComboBox1->currentIndex(), Edit1->text(), selectedTreeNode());
    // Null, not empty, is the sign to do nothing: it comes back for a keyword in mode 显示全部.
    if (condition.isNull())
        return;
    List->loadFirstPage(condition);
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

void TForm_AA_Adr::ComboBox1Change()
{
    // Only 显示全部 loads at once; the other modes wait for a keyword and the search button.
    if (ComboBox1->currentText() == QStringLiteral("显示全部"))
        List->loadFirstPage(rooms::RoomShowAllCondition(selectedTreeNode()));
    Edit1->setFocus();
}

// The editor lives on the stack, so openOn must be finished with it when it returns.
void TForm_AA_Adr::openEditor(int editMode)
{
    TForm_AA_Adr_Edit1 editor(this);
    editor.openOn(ListView1, editMode);
}

void TForm_AA_Adr::SpBtAddClick()
{
    if (!widgets::Allowed(kRightAdd, this))
        return;
    openEditor(0);
}

void TForm_AA_Adr::SpBtEditClick()
{
    // Checked before the right, so without a selected row nothing happens and no refusal is shown.
    if (!ListView1->selectedRow())
        return;
    if (!widgets::Allowed(kRightEdit, this))
        return;
    openEditor(1);
}

void TForm_AA_Adr::SpBtDeleteClick()
{
    if (!widgets::Allowed(kRightDelete, this))
        return;
    basedata::DeleteCatalogueRows(List, this, kRoomTable);
}

// setText is the bare assignment for the update, such as "useflag=1". It goes into SQL, so callers
// pass fixed text; the right is checked by them, not here.
void TForm_AA_Adr::UpdateCheckedRows(const QString& setText)
{
    basedata::UpdateCatalogueRows(List, this, kRoomTable, setText);
}

// Tied to the administrator, not to a right code as the other commands are.
void TForm_AA_Adr::N4Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    List->runGridConfig(QStringLiteral("房间目录"));
}

void TForm_AA_Adr::N6Click()
{
    if (!widgets::Allowed(kRightEdit, this))
        return;
    UpdateCheckedRows(QStringLiteral("useflag=0"));
}

void TForm_AA_Adr::N7Click()
{
    if (!widgets::Allowed(kRightEdit, this))
        return;
    UpdateCheckedRows(QStringLiteral("useflag=1"));
}

void TForm_AA_Adr::N8Click()
{
    if (!widgets::Allowed(kRightExport, this))
        return;
    List->exportToExcel();
}
