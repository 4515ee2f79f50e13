/*
 * Runs the three reminder lists with one window class, in which the ReminderSpec of the kind
 * decides the texts, the order, the layout and whether rows can be transferred to a bill. The
 * constructor builds the window and its columns; the rows are loaded only on the first show, after
 * the condition is set. The message command calls an opener registered from outside, and the
 * transfer command leaves the address in a global before it opens the bill entry. FormShow decides
 * whether the two buttons are enabled, and both commands check that again when they run.
 */
#include "client/basedata/payers/reminder_lists.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/mainwindow/main_commands.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace payers {

namespace {
// Created on first use, so an opener can be registered whatever the order in which the program's
// globals are set up. Until then it is empty and tests false.
BatchMessageOpener& batchMessageOpener()
{
    static BatchMessageOpener opener;
    return opener;
}
} // namespace

// Replaces the opener held so far. Windows already shown keep the button state FormShow gave them.
void SetBatchMessageOpener(BatchMessageOpener opener)
{
    batchMessageOpener() = std::move(opener);
}

BatchMessageOpener CurrentBatchMessageOpener()
{
    return batchMessageOpener();
}

} // namespace payers

namespace {

const QString kSource = QStringLiteral("v_aa_company a");

// The receipt-entry window is registered under the main window's 单据录入.
bool receiptEntryAvailable()
{
    // Looked up at each call, so the answer follows what is registered at that moment.
    return static_cast<bool>(mainwindow::CommandWindowFactory(QStringLiteral("N19")));
}

} // namespace

TCompanyReminderList::TCompanyReminderList(payers::ReminderKind kind, QWidget* owner)
    : QWidget(owner), m_kind(kind), m_spec(payers::Reminder(kind))
{
    // Relies on the order of ReminderKind: Payment is 0 and gives Form_AA_Company_Edit2, MoveOut
    // gives Edit3 and Birthday Edit4. Reordering the enum would rename the windows.
    setObjectName(QStringLiteral("Form_AA_Company_Edit%1").arg(int(kind) + 2));
    setWindowTitle(m_spec.caption);
    setMinimumSize(835, 500);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel2"));
    top->setFixedHeight(50);
    auto* tl = new QHBoxLayout(top);
    SpeedButton3 = widgets::FlatButton(top, "SpeedButton3", QStringLiteral("转入开单"));
    SpeedButton3->setVisible(m_spec.transfer);
    tl->addWidget(SpeedButton3);
    SpeedButton1 = widgets::FlatButton(top, "SpeedButton1", m_spec.messageCaption);
    tl->addWidget(SpeedButton1);
    tl->addStretch(1);
    SpBtClose = widgets::FlatButton(top, "SpBtClose", QStringLiteral("退出"));
    tl->addWidget(SpBtClose);

    widgets::PagedListOptions options;
    options.gridName = m_spec.gridName;
    options.table = kSource;
    options.order = m_spec.order;
    // Kept in the order of kReminderKeyFields. SpeedButton3Click reads "adr" back by this name.
    options.hiddenFields = {{QStringLiteral("companyid"), widgets::HiddenField::Integer},
                            {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                            {QStringLiteral("useflag"), widgets::HiddenField::Flag},
                            {QStringLiteral("adr"), widgets::HiddenField::Text}};
    if (m_spec.allFields)
        options.fixedFieldList = QStringLiteral("*");
    options.redFlagField = QStringLiteral("useflag");
    options.paged = false;
    List = new widgets::TPagedList(options, this);
    ListView1 = List->ListView1;
    StatusBar1 = List->StatusBar1;

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    List->addStandardActions(AutoResfreshPop1);
    // The action is found by its object name, so this must come after addStandardActions has
    // filled the menu; before that the result would be null.
    MenuItem1 = AutoResfreshPop1->findChild<QAction*>(QStringLiteral("MenuItem1"));
    AutoResfreshPop1->addSeparator();
    MenuItem3 = AutoResfreshPop1->addAction(QStringLiteral("导出Excel"));
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    AutoResfreshPop1->addSeparator();
    N4 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N4->setObjectName(QStringLiteral("N4"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(List, 1);

    connect(MenuItem3, &QAction::triggered, List, &widgets::TPagedList::exportToExcel);
    connect(N4, &QAction::triggered, this, &TCompanyReminderList::N4Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TCompanyReminderList::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TCompanyReminderList::SpeedButton3Click);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    // The double click runs the same slot as the button, so it is connected only for lists that
    // offer the transfer.
    if (m_spec.transfer)
        connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TCompanyReminderList::SpeedButton3Click);
    // A scrolling view reports the position relative to its viewport, so it is mapped from there
    // and not from the list itself, whose header would shift the menu.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    widgets::CloseOnEscape(this, [this] { close(); });

    // FormCreate.
    InitListColumns();
    // Loading waits for the first show, so constructing the window reads no rows by way of
    // FormShow.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

QString TCompanyReminderList::panelText(int index) const
{
    return List->StatusBar1->panelText(index);
}

void TCompanyReminderList::InitListColumns()
{
    List->initListColumns();
}

void TCompanyReminderList::FormShow()
{
    // Both commands lead to windows of other areas: they work only while
    // those windows are there.
    SpeedButton3->setEnabled(m_spec.transfer && receiptEntryAvailable());
    SpeedButton1->setEnabled(static_cast<bool>(payers::CurrentBatchMessageOpener()));
    // The condition must be set before LoadList, which does not build one itself. The date is this
    // computer's and affects only the birthday list; a window left open past midnight keeps it
    // until FormShow runs again.
    List->setListCondition(payers::ReminderCondition(m_kind, QDate::currentDate()));
    LoadList();
}

void TCompanyReminderList::LoadList()
{
    List->loadPage();
}

void TCompanyReminderList::SpeedButton1Click()
{
    // A copy is taken and tested again, since the slot can also be called without the button.
    const payers::BatchMessageOpener opener = payers::CurrentBatchMessageOpener();
    if (!opener || !SpeedButton1->isEnabled())
        return;
    const int ticked = ListView1->checkedCount();
    // Ticked rows or, failing them, a selected row are needed. With nothing ticked the opener gets
    // a count of 0 and has the selected row to go by.
    if (ListView1->rowCount() == 0 || (ticked == 0 && !ListView1->selectedRow()))
        return;
    // The right is asked for last, so an empty choice ends quietly before it.
    if (!widgets::Allowed(QStringLiteral("0100303"), this))
        return;
    opener(this, ListView1, ticked, m_spec.sendMode);
}

void TCompanyReminderList::SpeedButton3Click()
{
    if (!m_spec.transfer || !SpeedButton3->isEnabled())
        return;
    // Takes the selected row; ticks play no part in the transfer.
    QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    // Stored before the bill entry opens, so that the address is already there while that window
    // is being set up. The list closes afterwards.
    TransferAdrName = ListView1->hiddenValue(row, QStringLiteral("adr"));
    mainwindow::OpenBillEntry(1);
    close();
}

void TCompanyReminderList::N4Click()
{
    // The menu entry stays visible to everyone, so the refusal is made here, before the layout
    // dialog opens.
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    List->runGridConfig(m_spec.layoutTitle);
}
