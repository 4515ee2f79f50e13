/*
 * A dialog for picking paying units, with a toolbar, a move-out tree and a paged list built in
 * code. The columns are fixed here, not taken from a configurable grid as in the catalogue. A tree
 * click or a keyword search reloads the list with a new condition, and the first showing starts
 * with the units not moved out. Whoever opens the dialog reads the outcome afterwards from
 * Confirmed and TickedContacts.
 */
#include "client/basedata/payers/company_picker.h"

#include "client/basedata/payers/payer_conditions.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The caption is Chinese text and has to be decoded as UTF-8, while the field name is plain ASCII.
// Alignment 1 is given to the two number columns, 天数/日期 and 押金.
TListColumnCfg column(const char* name, const char* caption, int width, int alignment = 0)
{
    return {QString::fromLatin1(name), QString::fromUtf8(caption), width, alignment};
}

} // namespace

TForm_AA_Company_Select1::TForm_AA_Company_Select1(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_Company_Select1"));
    setWindowTitle(QStringLiteral("选择单位"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(835, 500);
    // Maximized as the room picker; this size when the operator restores it.
    resize(827, 466);
    setWindowState(Qt::WindowMaximized);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("ToolBar1"));
    top->setFixedHeight(45);
    auto* tl = new QHBoxLayout(top);
    ToolButton1 = widgets::FlatButton(top, "ToolButton1", QStringLiteral("确定"));
    ToolButton4 = widgets::FlatButton(top, "ToolButton4", QStringLiteral("    退出    "));
    tl->addWidget(ToolButton1);
    tl->addWidget(ToolButton4);
    tl->addWidget(new QLabel(QStringLiteral("关键词："), top));
    Edit3 = new QLineEdit(top);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(125);
    tl->addWidget(Edit3);
    SpeedButton3 = widgets::FlatButton(top, "SpeedButton3", QStringLiteral("查询"));
    tl->addWidget(SpeedButton3);
    tl->addStretch(1);

    // The call hands the tree back through its last argument, so TreeView1 can be used only after
    // it; the connections below rely on that.
    PageControl1 =
        widgets::NewFlagTreeTab(this, {QStringLiteral("未退房"), QStringLiteral("已退房")}, &TreeView1);

    widgets::PagedListOptions options;
    // TickedContacts reads phone and contact by column position. Adding, removing or moving a
    // column here means checking kPhoneColumn and kContactColumn.
    options.fixedColumns = {column("tablecode", "编号", 140),        column("name", "名称", 200),
                            column("namecode", "助记码", 120),       column("linkman", "联系人", 100),
                            column("idcard", "身份证号", 200),       column("birthday", "出生日期", 85),
                            column("phone", "联系电话", 160),        column("adr", "房间地址", 200),
                            column("indate", "租房日期", 85),        column("by_chargetype", "交费方式", 80),
                            column("cycledays", "天数/日期", 80, 1), column("newdate", "最新交费", 85),
                            column("nextdate", "下次交费", 85),      column("outdate", "退房日期", 85),
                            column("yj_amt", "押金", 80, 1),         column("remark", "备注", 200)};
    // All columns of the view are read, so the hidden fields below come along with the shown ones.
    options.fixedFieldList = QStringLiteral("*");
    options.table = QStringLiteral("v_aa_company a");
    options.order = QStringLiteral("companyid asc");
    options.hiddenFields = {{QStringLiteral("companyid"), widgets::HiddenField::Integer},
                            {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                            {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    options.redFlagField = QStringLiteral("useflag");
    PagedList = new widgets::TPagedList(options, this);
    ListView1 = PagedList->ListView1;
    // The columns have to exist before FormShow loads the first page into them.
    PagedList->initListColumns();

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    PagedList->addStandardActions(AutoResfreshPop1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(PageControl1);
    middle->addWidget(PagedList, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addLayout(middle, 1);

    connect(ToolButton1, &QToolButton::clicked, this, &TForm_AA_Company_Select1::ToolButton1Click);
    // Leaves Confirmed as it was, so going out this way does not count as a choice.
    connect(ToolButton4, &QToolButton::clicked, this, &QDialog::reject);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_AA_Company_Select1::SpeedButton3Click);
    // Enter searches and does not close the dialog as well: the toolbar holds tool buttons, which
    // QDialog does not use as default buttons.
    connect(Edit3, &QLineEdit::returnPressed, this, &TForm_AA_Company_Select1::SpeedButton3Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &TForm_AA_Company_Select1::TreeView1Click);
    // For a scroll area this point is relative to the viewport. Mapped from the list itself, the
    // menu would open too high by the height of the header.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    // The first page is loaded when the dialog is first shown, not while it is being constructed.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

// The condition and the selected node have to match, because a keyword search reads the node.
// Setting the current item emits no itemClicked, so TreeView1Click does not load the page a second
// time.
void TForm_AA_Company_Select1::FormShow()
{
    PagedList->loadFirstPage(QStringLiteral("useflag=0"));
    Edit3->setFocus();
    TreeView1->setCurrentItem(node(payers::NotMovedOut));
    TreeView1->scrollToItem(node(payers::NotMovedOut));
}

QTreeWidgetItem* TForm_AA_Company_Select1::node(int index) const
{
    return widgets::FlagTreeNode(TreeView1, index);
}

int TForm_AA_Company_Select1::selectedNode() const
{
    return widgets::SelectedFlagNode(TreeView1);
}

// There is no search mode here and no refusal as in the catalogue: each call reloads the list,
// with an empty keyword too, within the selected tree node. The caret is then put behind the
// keyword so that typing can go on.
void TForm_AA_Company_Select1::SpeedButton3Click()
{
    PagedList->loadFirstPage(payers::PickerSearchCondition(Edit3->text(), selectedNode()));
    Edit3->setFocus();
    Edit3->setCursorPosition(Edit3->text().size());
}

void TForm_AA_Company_Select1::TreeView1Click()
{
    const int node = selectedNode();
    // No selected node means no condition to build, and the list keeps its rows.
    if (node == payers::NoNode)
        return;
    PagedList->loadFirstPage(payers::TreeCondition(node));
}

// The dialog is accepted even when the list is empty, but Confirmed is set only when there are
// rows, so the dialog's result alone does not tell whether something was chosen. Ticks are not
// checked here; with none, Confirmed can be 1 while TickedContacts is empty.
void TForm_AA_Company_Select1::ToolButton1Click()
{
    if (ListView1->rowCount() > 0)
        Confirmed = 1;
    accept();
}

// Each pair is the phone first, then the contact, as shown in the row. Only ticked rows count: a
// row that is merely selected is not taken, unlike in the catalogue's batch commands, and without
// ticks the list is empty.
QList<QPair<QString, QString>> TForm_AA_Company_Select1::TickedContacts() const
{
    QList<QPair<QString, QString>> contacts;
    for (QTreeWidgetItem* row : ListView1->checkedItems())
        contacts.append({row->text(kPhoneColumn), row->text(kContactColumn)});
    return contacts;
}
