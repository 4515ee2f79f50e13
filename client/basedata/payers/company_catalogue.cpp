/*
 * Fills the shared catalogue window with the paying units. companyCatalogue() hands the base class
 * its captions, search modes, tree nodes and list options, and the constructor adds three menu
 * commands to the shared menu. Tree, keyword search and 显示全部 each end in a condition text for
 * loadFirstPage, so the one used last decides what the list shows. Commands that change or export
 * units ask for a right before they act. The editor is given the list itself and works on its
 * rows, while the batch commands go through the basedata helpers with the same table description.
 */
#include "client/basedata/payers/company_catalogue.h"

#include "client/basedata/common/catalogue_batch.h"
#include "client/basedata/payers/company_editor.h"
#include "client/basedata/payers/company_record.h"
#include "client/basedata/payers/payer_conditions.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_commands.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The editor reads its field captions from the layout of the same name, so a change here has to be
// made in company_editor.cpp too.
const QString kGridName = QStringLiteral("交款单位查询主表");
using payers::kCompanyTable;

widgets::CatalogueOptions companyCatalogue()
{
    widgets::CatalogueOptions o;
    o.objectName = QStringLiteral("Form_AA_Company");
    o.caption = QStringLiteral("交款单位");
    // The order counts: the position chosen in ComboBox1 is passed to CatalogueSearchCondition and
    // compared with payers::ShowAll.
    o.searchModes = {QStringLiteral("按编号查询"),   QStringLiteral("按名称查询"),
                     QStringLiteral("按联系人查询"), QStringLiteral("按联系电话查询"),
                     QStringLiteral("按地址查询"),   QStringLiteral("模糊查询"),
                     QStringLiteral("显示全部")};
    // 全部 is not listed here; it holds position 0, so these two are nodes 1 and 2.
    o.treeNodes = {QStringLiteral("未退房"), QStringLiteral("已退房")};
    o.list.gridName = kGridName;
    o.list.table = kCompanyTable.source;
    o.list.recordTable = kCompanyTable.table;
    o.list.recordKey = kCompanyTable.key;
    o.list.order = kCompanyTable.order;
    // Values a row carries without showing them. The editor gets companyid from here to know which
    // unit to read or update.
    o.list.hiddenFields = {{QStringLiteral("companyid"), widgets::HiddenField::Integer},
                           {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                           {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    o.list.redFlagField = QStringLiteral("useflag");
    return o;
}

} // namespace

TForm_AA_Company::TForm_AA_Company(QWidget* owner) : widgets::TCatalogueWindow(companyCatalogue(), owner)
{
    PagedList = List;
    // This window's names for the four shared commands.
    const QList<QAction*> standard = AutoResfreshPop1->actions();
    // Names are given by position, from a list taken before N5, N8 and N2 join the menu. The two
    // bounds keep the loop inside both the menu and this array.
    const char* names[] = {"N6", "N16", "N18", "N4"};
    for (int i = 0; i < standard.size() && i < 4; ++i)
        standard.at(i)->setObjectName(QString::fromLatin1(names[i]));
    AutoResfreshPop1->addSeparator();
    N5 = AutoResfreshPop1->addAction(QStringLiteral("标记已退房"));
    N5->setObjectName(QStringLiteral("N5"));
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出Excel"));
    N8->setObjectName(QStringLiteral("N8"));
    AutoResfreshPop1->addSeparator();
    N2 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N2->setObjectName(QStringLiteral("N2"));

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm_AA_Company::ComboBox1Change);
    connect(N5, &QAction::triggered, this, &TForm_AA_Company::N5Click);
    connect(N8, &QAction::triggered, this, &TForm_AA_Company::N8Click);
    connect(N2, &QAction::triggered, this, &TForm_AA_Company::N2Click);

    // FormCreate: the columns exist before the first load.
    PagedList->initListColumns();
}

// Loads the units not moved out and puts the tree on the matching node, so that a first search,
// which reads the selected node, starts from what the list shows.
void TForm_AA_Company::FormShow()
{
    PagedList->loadFirstPage(QStringLiteral("useflag=0"));
    {
        // currentIndexChanged is also emitted for a change made in code; unblocked, it would run
        // ComboBox1Change in the middle of this set-up.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(0);
    }
    Edit1->setFocus();
    TreeView1->setCurrentItem(node(payers::NotMovedOut));
}

// ---- conditions -------------------------------------------------------------------

void TForm_AA_Company::TreeView1Click()
{
    const int node = selectedNode();
    if (node == payers::NoNode)
        return;
    PagedList->loadFirstPage(payers::TreeCondition(node));
}

// Combines search mode, keyword and tree node. The condition is used only when the call returns
// true; otherwise list and focus stay as they are.
void TForm_AA_Company::SpeedButton3Click()
{
    QString condition;
    if (!payers::CatalogueSearchCondition(ComboBox1->currentIndex(), Edit1->text(), selectedNode(),
                                          &condition))
        return;
    PagedList->loadFirstPage(condition);
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

// Only 显示全部 loads at once, still within the selected tree node. Another mode just moves the focus
// to the keyword and waits for the search.
void TForm_AA_Company::ComboBox1Change()
{
    if (ComboBox1->currentIndex() == payers::ShowAll)
        PagedList->loadFirstPage(payers::ShowAllCondition(selectedNode()));
    Edit1->setFocus();
}

// ---- record editor -------------------------------------------------------------------

void TForm_AA_Company::SpBtAddClick()
{
    if (!widgets::Allowed(QStringLiteral("0100303"), this))
        return;
    openEditor(0);
}

void TForm_AA_Company::SpBtEditClick()
{
    // Without a selected row the editor would have no unit to load, so the command ends before the
    // right is even asked for.
    if (!ListView1->selectedRow())
        return;
    if (!widgets::Allowed(QStringLiteral("0100304"), this))
        return;
    openEditor(1);
}

// Mode 0 opens a blank form, 1 the selected row's unit. The dialog is a local object, so each
// opening starts with fresh fields and no state from the last one.
void TForm_AA_Company::openEditor(int mode)
{
    TForm_AA_Company_Edit1 editor(this);
    editor.openOn(ListView1, mode);
    // The editor appended or rewrote its rows; the page is not reloaded.
    PagedList->updateRowPanels();
}

// ---- batch commands -------------------------------------------------------------------

void TForm_AA_Company::N5Click()
{
    if (!widgets::Allowed(QStringLiteral("0100304"), this))
        return;
    // The text goes into the update as its set list. The fixed yyyy-MM-dd pattern keeps it
    // independent of the regional settings, and the day is taken from this computer's clock.
    UpdateCheckedRows(QStringLiteral("useflag=1,outdate='") +
                      QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("'"));
}

void TForm_AA_Company::UpdateCheckedRows(const QString& setText)
{
    basedata::UpdateCatalogueRows(PagedList, this, kCompanyTable, setText);
}

void TForm_AA_Company::SpBtDeleteClick()
{
    if (!widgets::Allowed(QStringLiteral("0100305"), this))
        return;
    basedata::DeleteCatalogueRows(PagedList, this, kCompanyTable);
}

void TForm_AA_Company::N8Click()
{
    if (!widgets::Allowed(QStringLiteral("0100310"), this))
        return;
    PagedList->exportToExcel();
}

void TForm_AA_Company::N2Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    // This is the window's caption, not kGridName, which the list already has from its options.
    PagedList->runGridConfig(QStringLiteral("交款单位"));
}
