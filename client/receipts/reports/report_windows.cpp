/*
 * Builds the report windows from rows supplied by TReportWindow and turns what the user picked
 * into a report request. Constructors add rows from top to bottom, and each concrete window ends
 * its constructor with finishPanel, once its own widgets exist. From there readOwnRows copies a
 * window's own widgets into a ReportPanel, while reportCall takes a fill condition and returns the
 * report number with its condition texts. The room scope takes one of two ways: the line reports
 * merge it into the main condition, the totals reports pass it as a separate text.
 * RegisterReportWindows ties each window to a main window command.
 */
#include "client/receipts/reports/report_windows.h"

#include "client/mainwindow/main_commands.h"
#include "client/widgets/catalogue_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using reports::ReportCall;
using reports::ReportKind;
using reports::ReportPanel;
using reports::ReportWindowSpec;

namespace {

// Shared by three of the windows; the receipt lines window passes its own wording instead. The
// order matters wherever the choice is read by index: all rooms first, some rooms second.
const QStringList kRoomEntries{QStringLiteral("全部房间"), QStringLiteral("部分房间")};

} // namespace

// ------------------------------------------------------------ 押金, 退房

TReceiptReportWindow::TReceiptReportWindow(const ReportWindowSpec& spec, QWidget* owner)
    : TReportWindow(spec, owner)
{
    // The calls run in display order, so moving one moves its row. finishPanel is left to the
    // derived constructors, because TForm_SS_Detail1 still has to rebuild the left column around
    // this panel.
    CheckBox9 = addCheck("CheckBox9", QStringLiteral("押金："));
    CheckBox9->setChecked(true);
    addRow(CheckBox9, BoxYJ = fixedList("BoxYJ"));
    CheckBox6 = addCheck("CheckBox6", QStringLiteral("退房："));
    CheckBox6->setChecked(true);
    addRow(CheckBox6, BoxTF = fixedList("BoxTF"));
    addRoomRow();
    addVoidedRow();
}

// Fills the two lists, so an override in a derived window has to call this one first, as
// TForm_SS_Detail1 does; otherwise 押金 and 退房 get no entries from here.
void TReceiptReportWindow::ownDefaults()
{
    billlists::FillFixedList(BoxYJ, billlists::DepositEntries());
    billlists::FillFixedList(BoxTF, billlists::MoveOutEntries());
}

// The index is copied even when its row is unticked, so it means something only together with its
// On flag. A combo without a current entry gives -1.
void TReceiptReportWindow::readOwnRows(ReportPanel& p) const
{
    p.depositOn = CheckBox9->isChecked();
    p.depositIndex = BoxYJ->currentIndex();
    p.moveOutOn = CheckBox6->isChecked();
    p.moveOutIndex = BoxTF->currentIndex();
}

// ------------------------------------------------------------ 单据明细

TForm_SS_Detail1::TForm_SS_Detail1(QWidget* owner)
    : TReceiptReportWindow(ReportWindowSpec{ReportKind::FeeLines,
                                            QStringLiteral("Form_SS_Detail1"),
                                            QStringLiteral("单据明细"),
                                            QStringLiteral("0100910"),
                                            1,
                                            {QStringLiteral("全部开单房间"), QStringLiteral("部分开单房间")},
                                            QStringLiteral("saleid")},
                           owner)
{
    // Only the room scope ticks it; 全选 and 全清 still reach it.
    CheckBox2->setChecked(true);
    CheckBox2->setEnabled(false);

    // Page 1 holds the panel, page 2 the fee items.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Panel1 leaves the column's layout before the tab page takes it over. removeWidget only ends
    // the layout's hold on it and deletes nothing; addTab then gives it a new parent. The tab
    // widget later goes in at position 0, where the panel's place at the top is wanted.
    leftColumn()->removeWidget(Panel1);
    PageControl1->addTab(Panel1, QStringLiteral("查询条件1"));
    auto* panel7 = new QWidget(PageControl1);
    panel7->setObjectName(QStringLiteral("Panel7"));
    auto* items = new QVBoxLayout(panel7);
    CheckListBox1 = new QListWidget(panel7);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    // Top to bottom with wrapping lets the items run down and continue in a further column when
    // the height is used up.
    CheckListBox1->setFlow(QListView::TopToBottom);
    CheckListBox1->setWrapping(true);
    for (const QString& name : reports::FeeItemNames()) {
        // Passing the list to the item's constructor appends it and hands over ownership, so no
        // addItem or delete follows.
        auto* item = new QListWidgetItem(name, CheckListBox1);
        // Without ItemIsSelectable a row can be ticked but not highlighted. The check state must
        // also be set once, since Qt draws no check box for an item that has none.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    items->addWidget(CheckListBox1, 1);
    auto* buttons = new QHBoxLayout();
    SpeedButton4 = widgets::FlatButton(panel7, "SpeedButton4", QStringLiteral("全选"));
    SpeedButton5 = widgets::FlatButton(panel7, "SpeedButton5", QStringLiteral("全清"));
    buttons->addWidget(SpeedButton4);
    buttons->addWidget(SpeedButton5);
    buttons->addStretch(1);
    items->addLayout(buttons);
    PageControl1->addTab(panel7, QStringLiteral("查询条件2"));
    leftColumn()->insertWidget(0, PageControl1, 1);
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { setAllFeeItems(true); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { setAllFeeItems(false); });
    finishPanel();
}

void TForm_SS_Detail1::setAllFeeItems(bool ticked)
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// The constructor creates the items unticked; this is where they all become ticked, after the base
// has filled its lists.
void TForm_SS_Detail1::ownDefaults()
{
    TReceiptReportWindow::ownDefaults();
    setAllFeeItems(true);
}

// Collects the ticked items by their shown text, so the texts must stay exactly as FeeItemNames
// gave them. The third text of the request stays empty because the room filter is already part of
// the where text.
ReportCall TForm_SS_Detail1::reportCall(const QString& fillCondition)
{
    QStringList ticked;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ticked << CheckListBox1->item(i)->text();
    // The full count goes along with the ticked names: three ticks out of 23 pass three names and
    // 23. The result is kept in the member so it can still be read after the fill.
    FeeItemFilter = reports::FeeItemConditionText(ticked, CheckListBox1->count());
    return ReportCall{20, reports::FeeLinesWhereText(fillCondition, RoomFilterForLines(), FeeItemFilter),
                      QString()};
}

// ------------------------------------------------------------ 服务明细

TForm_SS_Detail2::TForm_SS_Detail2(QWidget* owner)
    : TReportWindow(ReportWindowSpec{ReportKind::ServiceLines, QStringLiteral("Form_SS_Detail2"),
                                     QStringLiteral("服务明细"), QStringLiteral("0102510"), 1, kRoomEntries,
                                     QStringLiteral("serviceid")},
                    owner)
{
    // The check box numbers follow neither the row order nor the receipt windows: CheckBox9 is 服务人
    // here but 押金 there, and CheckBox6 is 名称 here but 退房 there. Code working on both kinds of
    // window must not treat them alike.
    CheckBox9 = addCheck("CheckBox9", QStringLiteral("服务人："));
    addRow(CheckBox9, BoxFWR = nameCombo("BoxFWR", billlists::NameList::ServicePersons));
    addRoomRow();
    CheckBox3 = addCheck("CheckBox3", QStringLiteral("项目编号："));
    addRow(CheckBox3, Edit1 = lineEdit("Edit1"));
    CheckBox6 = addCheck("CheckBox6", QStringLiteral("名称："));
    addRow(CheckBox6, Edit3 = lineEdit("Edit3"));
    addVoidedRow();
    finishPanel();
}

void TForm_SS_Detail2::readOwnRows(ReportPanel& p) const
{
    p.servicePerson = billlists::ReadTextRow(CheckBox9, BoxFWR->currentText());
    p.itemCode = billlists::ReadTextRow(CheckBox3, Edit1->text());
    p.itemName = billlists::ReadTextRow(CheckBox6, Edit3->text());
}

ReportCall TForm_SS_Detail2::reportCall(const QString& fillCondition)
{
    // The blank keeps the two conditions from running together; with an empty room filter it is
    // merely a trailing blank.
    return ReportCall{50, fillCondition + QLatin1Char(' ') + RoomFilterForLines(), QString()};
}

// ------------------------------------------------------------ 单据汇总

TForm_SS_Total1::TForm_SS_Total1(QWidget* owner)
    : TReceiptReportWindow(ReportWindowSpec{ReportKind::ReceiptTotals, QStringLiteral("Form_SS_Total1"),
                                            QStringLiteral("单据汇总"), QStringLiteral("0100810"), 0,
                                            kRoomEntries, QStringLiteral("adrname")},
                           owner)
{
    finishPanel();
}

// The room check box selects the report itself, 0 when ticked and 1 when not, and the fill
// condition is passed on unchanged.
ReportCall TForm_SS_Total1::reportCall(const QString& fillCondition)
{
    const bool rooms = CheckBox2->isChecked();
    return ReportCall{rooms ? 0 : 1, fillCondition, RoomConditionForTotals()};
}

// ------------------------------------------------------------ 服务汇总

TForm_SS_Total2::TForm_SS_Total2(QWidget* owner)
    : TReportWindow(ReportWindowSpec{ReportKind::ServiceTotals, QStringLiteral("Form_SS_Total2"),
                                     QStringLiteral("服务汇总"), QStringLiteral("0102410"), 0, kRoomEntries,
                                     QString()},
                    owner)
{
    CheckBox9 = addCheck("CheckBox9", QStringLiteral("服务人："));
    addRow(CheckBox9, BoxFWR = nameCombo("BoxFWR", billlists::NameList::ServicePersons));
    addRoomRow();
    addVoidedRow();
    RadioGroup1 = new QGroupBox(QStringLiteral("汇总类型"), Panel1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* grid = new QGridLayout(RadioGroup1);
    const QStringList types{QStringLiteral("地址汇总"), QStringLiteral("项目汇总"),
                            QStringLiteral("服务人汇总")};
    for (int i = 0; i < types.size(); ++i) {
        RadioButtons[i] = new QRadioButton(types[i], RadioGroup1);
        RadioButtons[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i));
        // Two buttons to a row: 0 goes to row 0 column 0, 1 to row 0 column 1, and 2 to row 1
        // column 0.
        grid->addWidget(RadioButtons[i], i / 2, i % 2);
    }
    // The buttons share RadioGroup1 as parent, which makes them exclusive, so with one ticked from
    // the start summaryIndex has a type to return.
    RadioButtons[0]->setChecked(true);
    addWidgetRow(RadioGroup1);
    finishPanel();
}

// Gives -1 when no button is ticked; gridName, keyField and reportCall each turn that into type 0.
// Another type would need a larger RadioButtons array, new limits here and in setSummaryIndex, and
// another key in keyField.
int TForm_SS_Total2::summaryIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (RadioButtons[i]->isChecked())
            return i;
    return -1;
}

// An index outside 0 to 2 is ignored and leaves the current choice. Ticking one button unticks the
// others by itself.
void TForm_SS_Total2::setSummaryIndex(int index)
{
    if (index >= 0 && index < 3)
        RadioButtons[index]->setChecked(true);
}

QString TForm_SS_Total2::gridName() const
{
    return QStringLiteral("服务汇总") + QString::number(std::max(0, summaryIndex()));
}

QString TForm_SS_Total2::keyField() const
{
    static const QStringList keys{QStringLiteral("adrname"), QStringLiteral("tablecode"),
                                  QStringLiteral("fwrname")};
    // value() falls back to the first key for an index outside the list, so -1 gives adrname.
    return keys.value(summaryIndex(), keys[0]);
}

void TForm_SS_Total2::readOwnRows(ReportPanel& p) const
{
    p.servicePerson = billlists::ReadTextRow(CheckBox9, BoxFWR->currentText());
}

ReportCall TForm_SS_Total2::reportCall(const QString& fillCondition)
{
    const bool rooms = CheckBox2->isChecked();
    // The tens carry the room scope and the units the type: 项目汇总 is type 1, so it asks for report
    // 31 with the room box ticked and 41 without.
    return ReportCall{std::max(0, summaryIndex()) + (rooms ? 30 : 40), fillCondition,
                      RoomConditionForTotals()};
}

// Stores only factories; a window is built when its lambda is called. The owner becomes its Qt
// parent and deletes it if it still exists by then.
void RegisterReportWindows()
{
    mainwindow::RegisterCommandWindow(QStringLiteral("N23"),
                                      [](QWidget* owner) -> QWidget* { return new TForm_SS_Detail1(owner); });
    mainwindow::RegisterCommandWindow(QStringLiteral("N50"),
                                      [](QWidget* owner) -> QWidget* { return new TForm_SS_Detail2(owner); });
    mainwindow::RegisterCommandWindow(QStringLiteral("N22"),
                                      [](QWidget* owner) -> QWidget* { return new TForm_SS_Total1(owner); });
    mainwindow::RegisterCommandWindow(QStringLiteral("N49"),
                                      [](QWidget* owner) -> QWidget* { return new TForm_SS_Total2(owner); });
}
