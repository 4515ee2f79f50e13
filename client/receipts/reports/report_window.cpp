/*
 * Builds the window the reports share and runs the path from condition panel to filled list.
 * SpeedButton3Click turns the panel into WhereText; FillList adds restrictions and bill state,
 * lets the derived window shape the request in reportCall, and copies the reply into the list
 * while m_totals adds up. A derived window adds its own rows and then calls finishPanel.
 * CheckBox_ZF must exist before the first fill, which reads it without a null test. The
 * constructor itself calls no virtual hook; they run from finishPanel, the first showing or later.
 */
#include "client/receipts/reports/report_window.h"

#include "client/basedata/rooms/room_picker.h"
#include "client/common/error_log.h"
#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

using reports::ReportCall;
using widgets::TPagedListView;

namespace {

// The total row, and a group whose key is empty, stand out in money green.
const QColor kMoneyGreen(192, 220, 192);

const QString kQueryFailed = QStringLiteral("查询失败！");

// A fill whose layout could not be read asks for no rows.
struct LayoutUnread
{
};

} // namespace

TReportWindow::TReportWindow(const reports::ReportWindowSpec& spec, QWidget* owner)
    : QWidget(owner), m_spec(spec)
{
    setObjectName(spec.objectName);
    setWindowTitle(spec.caption);
    // The window deletes itself when it closes, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::SizeAsTab(this);

    // The condition panel.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // m_controls starts out with a null parent, so this has to come before the first addCheck,
    // lineEdit or nameCombo.
    m_controls = billlists::ConditionControls(Panel1);
    m_grid = new QGridLayout(Panel1);
    m_grid->setContentsMargins(4, 4, 4, 4);
    m_grid->setVerticalSpacing(6);
    m_grid->setColumnStretch(1, 1);
    using billlists::NameList;
    CheckBox1 = addCheck("CheckBox1", QStringLiteral("开单日期："));
    // Matches the opening fill in FormShow, which restricts by the issue date alone.
    CheckBox1->setChecked(true);
    std::tie(DateTimePicker1, DateTimePicker2) = m_controls.dateRange("DateTimePicker1", "DateTimePicker2");
    addDateRow(CheckBox1, DateTimePicker1, DateTimePicker2);
    CheckBox20 = addCheck("CheckBox20", QStringLiteral("审核日期："));
    std::tie(DateTimePicker5, DateTimePicker6) = m_controls.dateRange("DateTimePicker5", "DateTimePicker6");
    addDateRow(CheckBox20, DateTimePicker5, DateTimePicker6);
    CheckBox21 = addCheck("CheckBox21", QStringLiteral("作废日期："));
    std::tie(DateTimePicker7, DateTimePicker8) = m_controls.dateRange("DateTimePicker7", "DateTimePicker8");
    addDateRow(CheckBox21, DateTimePicker7, DateTimePicker8);
    CheckBox4 = addCheck("CheckBox4", QStringLiteral("单据编号："));
    addRow(CheckBox4, Edit2 = lineEdit("Edit2"));
    CheckBox5 = addCheck("CheckBox5", QStringLiteral("开单人："));
    addRow(CheckBox5, BoxKDR = nameCombo("BoxKDR", NameList::LoginStaff));
    CheckBox8 = addCheck("CheckBox8", QStringLiteral("交款人："));
    addRow(CheckBox8, Edit5 = lineEdit("Edit5"));
    CheckBox12 = addCheck("CheckBox12", QStringLiteral("收款人："));
    addRow(CheckBox12, BoxSKR = nameCombo("BoxSKR", NameList::Collectors));
    CheckBox18 = addCheck("CheckBox18", QStringLiteral("收款方式："));
    addRow(CheckBox18, BoxSKFS = nameCombo("BoxSKFS", NameList::ChargeTypes));
    CheckBox19 = addCheck("CheckBox19", QStringLiteral("业务部门："));
    addRow(CheckBox19, BoxDepartment = nameCombo("BoxDepartment", NameList::Departments));
    CheckBox22 = addCheck("CheckBox22", QStringLiteral("审核人："));
    addRow(CheckBox22, BoxSHR = nameCombo("BoxSHR", NameList::LoginStaff));
    CheckBox23 = addCheck("CheckBox23", QStringLiteral("作废人："));
    addRow(CheckBox23, BoxZFR = nameCombo("BoxZFR", NameList::LoginStaff));

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setFixedWidth(220);
    m_leftColumn = new QVBoxLayout(left);
    m_leftColumn->setContentsMargins(0, 0, 0, 0);
    m_leftColumn->addWidget(Panel1, 1);
    auto* foot = new QHBoxLayout();
    SpeedButton26 = widgets::FlatButton(left, "SpeedButton26", QStringLiteral("全选"));
    SpeedButton27 = widgets::FlatButton(left, "SpeedButton27", QStringLiteral("全清"));
    SpeedButton3 = widgets::FlatButton(left, "SpeedButton3", QStringLiteral("查询"));
    SpeedButton3->setStyleSheet(QStringLiteral("QToolButton { color: red; font-weight: bold; }"));
    foot->addWidget(SpeedButton26);
    foot->addWidget(SpeedButton27);
    foot->addStretch(1);
    foot->addWidget(SpeedButton3);
    m_leftColumn->addLayout(foot);

    // The list side.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel2"));
    top->setFixedHeight(50);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 0, 5, 0);
    SpeedButton2 = widgets::FlatButton(top, "SpeedButton2", QStringLiteral("导出"));
    SpBtClose = widgets::FlatButton(top, "SpBtClose", QStringLiteral("退出"));
    topLayout->addWidget(SpeedButton2);
    topLayout->addWidget(SpBtClose);
    topLayout->addStretch(1);
    ListView1 = new TPagedListView(this);
    ListView1->setCheckable(false);
    UseBasicGridRows(ListView1);
    ListView1->setBackgroundRule([this](const QTreeWidgetItem* item) {
        // m_rowKey is read when the rule runs, so the colour follows the key of the last fill. A
        // row with a key gets an invalid QColor in place of the green.
        return TPagedListView::hiddenValue(item, m_rowKey).isEmpty() ? kMoneyGreen : QColor();
    });
    StatusBar1 = new widgets::TListStatusBar({QStringLiteral("总记录："), QStringLiteral("当前行：")}, this);
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(top);
    right->addWidget(ListView1, 1);
    right->addWidget(StatusBar1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(left);
    layout->addLayout(right, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    // This shortcut scope limits F5 to the window and its children, so that several open report
    // tabs do not compete for the key.
    Refresh1 = widgets::AddRefreshAction(AutoResfreshPop1, this, "Refresh1", Qt::WidgetWithChildrenShortcut);
    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("N4"));
    N5 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N5->setObjectName(QStringLiteral("N5"));

    connect(Refresh1, &QAction::triggered, this, &TReportWindow::Refresh1Click);
    connect(N5, &QAction::triggered, this, &TReportWindow::N5Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TReportWindow::SpeedButton3Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TReportWindow::SpeedButton2Click);
    connect(SpBtClose, &QToolButton::clicked, this, &TReportWindow::closeWindow);
    // Ticking the boxes runs no query; the conditions count from the next "查询".
    connect(SpeedButton26, &QToolButton::clicked, this, [this] { SetAllCheckBoxes(true, Panel1); });
    connect(SpeedButton27, &QToolButton::clicked, this, [this] { SetAllCheckBoxes(false, Panel1); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Clearing the list can leave no current item. CurrentRow is then left alone, and the end
        // of FillList sets it.
        if (!current)
            return;
        // rowIndex counts from 0 and the status bar from 1, so the top row shows as 1.
        CurrentRow = ListView1->rowIndex(current) + 1;
        StatusBar1->setPanelText(1, QStringLiteral("当前行：") + QString::number(CurrentRow));
    });
    widgets::CloseOnEscape(this, [this] { closeWindow(); });
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

QCheckBox* TReportWindow::addCheck(const char* name, const QString& caption)
{
    return m_controls.check(name, caption);
}

QLineEdit* TReportWindow::lineEdit(const char* name)
{
    return m_controls.edit(name);
}

QComboBox* TReportWindow::fixedList(const char* name)
{
    return m_controls.fixedList(name);
}

billlists::TNameCombo* TReportWindow::nameCombo(const char* name, billlists::NameList list)
{
    return m_controls.names(name, list);
}

void TReportWindow::addRow(QCheckBox* check, QWidget* editor)
{
    m_grid->addWidget(check, m_gridRow, 0);
    // A null editor is allowed, for a row that is a check box alone, as in addVoidedRow.
    if (editor)
        m_grid->addWidget(editor, m_gridRow, 1);
    ++m_gridRow;
}

void TReportWindow::addWidgetRow(QWidget* widget)
{
    m_grid->addWidget(widget, m_gridRow++, 0, 1, 2);
}

void TReportWindow::addDateRow(QCheckBox* check, QDateEdit* from, QDateEdit* to)
{
    // addRow has already moved m_gridRow on, so the label and the end date land one row below the
    // start date. Each date condition thus takes two grid rows: the three of the constructor fill
    // rows 0 to 5, and 单据编号 starts at row 6.
    addRow(check, from);
    auto* until = new QLabel(QStringLiteral("至"), Panel1);
    until->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_grid->addWidget(until, m_gridRow, 0);
    m_grid->addWidget(to, m_gridRow++, 1);
}

void TReportWindow::addRoomRow()
{
    CheckBox2 = addCheck("CheckBox2", QStringLiteral("房间地址："));
    // The room picker opens on a pick from the list only: the wheel or an
    // arrow key passing 部分房间 opens nothing.
    auto* box = new widgets::PickBox(Panel1);
    box->setObjectName(QStringLiteral("BoxSelAdr"));
    box->setMaxVisibleItems(20);
    box->picked = [this](int index) { BoxSelAdrCloseUp(index); };
    BoxSelAdr = box;
    BoxSelAdr->setToolTip(QStringLiteral("下拉选择房间地址"));
    addRow(CheckBox2, BoxSelAdr);
}

void TReportWindow::addVoidedRow()
{
    CheckBox_ZF = addCheck("CheckBox_ZF", QStringLiteral("已作废"));
    addRow(CheckBox_ZF, nullptr);
}

void TReportWindow::finishPanel()
{
    // m_gridRow is the first free row here, and its stretch pushes the rows above it to the top. A
    // row added later would land in the stretched one, so this call belongs after the last row.
    m_grid->setRowStretch(m_gridRow, 1);
    // A window that reads its layout at every fill skips this, since its first FillList does the
    // reading.
    if (!reloadsColumnsEachFill())
        InitListColumns();
}

void TReportWindow::closeWindow()
{
    widgets::CloseWindowTab(this);
}

void TReportWindow::SetAllCheckBoxes(bool flag, QWidget* panel)
{
    // children() holds direct children only, so check boxes inside a nested container keep their
    // state.
    for (QObject* child : panel->children())
        if (auto* check = qobject_cast<QCheckBox*>(child))
            check->setChecked(flag);
}

QString TReportWindow::panelText(int index) const
{
    return StatusBar1->panelText(index);
}

int TReportWindow::rowCount() const
{
    return ListView1->rowCount();
}

QTreeWidgetItem* TReportWindow::totalRow() const
{
    return m_totalRow;
}

void TReportWindow::InitListColumns()
{
    ListView1->setUpdatesEnabled(false);
    m_layout.read(ListView1, gridName());
    // Reading the layout empties the list and deletes its items, the total row among them, so the
    // pointer has to be dropped as well.
    m_totalRow = nullptr;
    ListView1->setUpdatesEnabled(true);
}

void TReportWindow::FormShow()
{
    // The dates must be in place before WhereText is built from the two pickers below.
    m_controls.setOpeningDates();
    // BoxSelAdr stays null in a window that did not call addRoomRow.
    if (BoxSelAdr)
        billlists::FillFixedList(BoxSelAdr, m_spec.roomEntries);
    ownDefaults();
    // readPanel is not used for the opening condition, so defaults set by ownDefaults do not enter
    // WhereText until the first "查询".
    WhereText = reports::OpeningConditionText(m_spec.kind, DateTimePicker1->date(), DateTimePicker2->date());
    FillList();
}

reports::ReportPanel TReportWindow::readPanel() const
{
    reports::ReportPanel p;
    const auto date = billlists::ReadDateRow;
    const auto text = billlists::ReadTextRow;
    p.billDate = date(CheckBox1, DateTimePicker1, DateTimePicker2);
    p.auditDate = date(CheckBox20, DateTimePicker5, DateTimePicker6);
    p.voidDate = date(CheckBox21, DateTimePicker7, DateTimePicker8);
    p.billCode = text(CheckBox4, Edit2->text());
    p.issuer = text(CheckBox5, BoxKDR->currentText());
    p.auditor = text(CheckBox22, BoxSHR->currentText());
    p.voider = text(CheckBox23, BoxZFR->currentText());
    p.payer = text(CheckBox8, Edit5->text());
    p.collector = text(CheckBox12, BoxSKR->currentText());
    p.department = text(CheckBox19, BoxDepartment->currentText());
    p.chargeType = text(CheckBox18, BoxSKFS->currentText());
    // Called last, so the derived window receives a panel whose common rows are already filled.
    readOwnRows(p);
    return p;
}

void TReportWindow::SpeedButton3Click()
{
    // WhereText is replaced as a whole, so nothing of the previous query's panel condition
    // remains.
    WhereText = reports::PanelConditionText(m_spec.kind, readPanel());
    FillList();
}

void TReportWindow::Refresh1Click()
{
    // WhereText is reused, so panel rows edited since the last "查询" do not enter it.
    FillList();
}

QString TReportWindow::RoomFilterForLines()
{
    // The index test covers both the first entry (0) and no selection (-1). Clearing here forgets
    // the pick, so ticking 房间地址 again later needs a new pick to restrict the rooms.
    if (!CheckBox2->isChecked() || BoxSelAdr->currentIndex() <= 0)
        RoomFilter.clear();
    return RoomFilter;
}

QString TReportWindow::RoomConditionForTotals()
{
    // Returning before the clear is what sets this apart from RoomFilterForLines: after a fill
    // with the box clear, ticking it again with the second entry still selected brings the earlier
    // rooms back.
    if (!CheckBox2->isChecked())
        return QString();
    if (BoxSelAdr->currentIndex() <= 0)
        RoomFilter.clear();
    return RoomFilter;
}

void TReportWindow::FillList()
{
    // Lives until the function returns, unless end() is called first, as it is before a message is
    // shown.
    widgets::ListBusyScope hint;
    // Rows without their columns would be blank rows counted in 总记录: a
    // layout whose read failed is read again first, and without it no
    // report is asked for.
    if (reloadsColumnsEachFill() || !m_layout.isRead())
        InitListColumns();
    const QVector<TListColumnCfg> columns = ListView1->columnCfgs();
    const bool lineReport =
        m_spec.kind == reports::ReportKind::FeeLines || m_spec.kind == reports::ReportKind::ServiceLines;
    // Has to follow the reading of the layout: the index k used below means the same column in
    // columns, sums, m_totals and the cells of the list.
    m_totals.reset(columns, lineReport);
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    m_totalRow = nullptr;
    // Taken once per fill, before rows are added, so that the rows, the total row and the
    // background rule agree on one key even if keyField() answers differently later.
    m_rowKey = keyField();
    ListView1->setHiddenFields({{m_rowKey, widgets::HiddenField::Text}});

    QString failure;
    bool layoutUnread = false;
    try {
        // Throwing inside the try skips the request but still reaches the closing step, which
        // turns updates on again and refreshes the status bar.
        if (!m_layout.isRead())
            throw LayoutUnread();
        // The 已作废 box is read at each fill and is not part of WhereText, so ticking it and
        // pressing F5 is enough to switch between audited and voided bills.
        LastCall = reportCall(reports::FillConditionText(m_spec.kind, WhereText, CheckBox_ZF->isChecked()));
        DataSetPtr rows;
        {
            RequestBuffersReset reset;
            RequestArray = connection::JsonArray{FormatInt(0), FormatInt(LastCall.number), LastCall.where,
                                                 LastCall.rooms};
            ReplyDataSet = ServerProxy->RE_AllReport(RequestArray);
            // The loop below works on this own pointer, taken while the buffer guard is still
            // alive, and not on the shared ReplyDataSet.
            rows = ReplyDataSet;
        }
        if (rows) {
            // One slot per column; the slots of columns that are not summed stay 0 and are not
            // used.
            QVector<double> sums(columns.size());
            for (rows->First(); !rows->Eof(); rows->Next()) {
                // A row whose sums cannot be read stops the report before it
                // is listed: the total row then holds exactly the rows shown.
                for (int k = 0; k < columns.size(); ++k)
                    if (m_totals.summed(k))
                        sums[k] = rows->FieldByName(columns[k].colname).AsFloat();
                ListView1->appendRow(*rows);
                // The values are added after appendRow has returned, so a row that fails while
                // being appended does not enter the total.
                for (int k = 0; k < columns.size(); ++k)
                    if (m_totals.summed(k))
                        m_totals.add(k, sums[k]);
            }
        }
    } catch (const LayoutUnread&) {
        // LayoutUnread carries no text and does not derive from std::exception, so it needs its
        // own handler; the flag selects its message below.
        layoutUnread = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }

    // The closing step, also after a failure: the rows read so far, summed.
    if (ListView1->rowCount() > 0) {
        // The row count is tested before this row is added, so a report without rows gets no total
        // row.
        auto* total = new QTreeWidgetItem();
        total->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const QStringList cells = m_totals.texts();
        for (int k = 0; k < cells.size(); ++k) {
            total->setText(k, cells[k]);
            // The total cells follow the alignment of their columns, which places each sum under
            // its values and a "-" at the left of a text column.
            total->setTextAlignment(k, (columns[k].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                           Qt::AlignVCenter);
        }
        // The empty key is what marks this row for the background rule.
        TPagedListView::setHiddenValue(total, m_rowKey, QString());
        // The list takes ownership of the item here and deletes it at the next clear(); m_totalRow
        // merely points to it.
        ListView1->addTopLevelItem(total);
        m_totalRow = total;
        ListView1->selectRow(ListView1->row(0));
        CurrentRow = 1;
    } else {
        CurrentRow = 0;
    }
    // Closed only now, after the loop has finished reading or has failed.
    if (ReplyDataSet)
        ReplyDataSet->Close();
    ListView1->setUpdatesEnabled(true);
    StatusBar1->setPanelText(0, QStringLiteral("总记录：") + QString::number(ListView1->rowCount()));
    StatusBar1->setPanelText(1, QStringLiteral("当前行：") + QString::number(CurrentRow));
    if (layoutUnread) {
        hint.end();
        ui::ShowError(widgets::kLayoutUnreadText, ui::kCaptionHint, this);
    } else if (!failure.isEmpty()) {
        // The busy hint would cover the message and the window look hung.
        hint.end();
        reportFailure(failure);
    }
}

// A report that stops short must not pass for one without rows: the
// operator is told, and the cause goes to the error log.
void TReportWindow::reportFailure(const QString& message)
{
    // The windows log under the same code Report_00001, so the caption is put in front of the
    // message to tell which report failed.
    common::WriteErrorLog(
        common::errorLogEntry(QStringLiteral("Report_00001"), m_spec.caption + u'：' + message));
    ui::ShowInfo(kQueryFailed + QStringLiteral("\r\n") + message, ui::kCaptionHint, this);
}

void TReportWindow::SpeedButton2Click()
{
    // The right is checked at the click, so an operator without it gets a message and not a
    // disabled button.
    if (!HasRight(m_spec.exportRight)) {
        ui::ShowInfo(RightRefusedText(m_spec.caption, QStringLiteral("导出")), ui::kCaptionHint, this);
        return;
    }
    common::ExportListViewToExcel(ListView1, m_spec.caption);
}

void TReportWindow::N5Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    // The runner can be empty, so it is tested before the call. InitListColumns empties the list,
    // which is why a fill has to follow it; when the runner returns false, the rows stay as they
    // are.
    const widgets::GridConfigRunner runner = widgets::CurrentGridConfigRunner();
    if (runner && runner(this, gridName(), m_spec.caption)) {
        InitListColumns();
        FillList();
    }
}

void TReportWindow::BoxSelAdrCloseUp(int index)
{
    // Picking the first entry (0) opens nothing and changes nothing yet; its effect comes at the
    // next fill, where RoomFilter may be cleared.
    if (index != 1)
        return;
    // Ticked before the query below, because the room helpers ignore RoomFilter while the box is
    // clear. The tick stays when the picker is cancelled.
    CheckBox2->setChecked(true);
    TForm_AA_Adr_Select1 picker(this);
    picker.ByAdrName = m_spec.byAdrName;
    picker.exec();
    if (picker.Confirmed) {
        RoomFilter = picker.AdrFilter;
        // Runs "查询" and not a mere refresh, so other panel rows changed in the meantime take
        // effect together with the new rooms.
        SpeedButton3Click();
    }
    CheckBox2->update();
}
