#include "client/basedata/payers/reminder_lists.h"

#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/query.h"
#include "client/common/request_buffers.h"
#include "client/common/rights.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_commands.h"
#include "client/mainwindow/main_form.h"
#include "client/system/column_layout.h"
#include "client/widgets/paged_list.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace payers {

namespace {
BatchMessageOpener& batchMessageOpener()
{
    static BatchMessageOpener opener;
    return opener;
}
} // namespace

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

QToolButton* flatButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    return b;
}

// The receipt-entry window is registered under the main window's 单据录入.
bool receiptEntryAvailable()
{
    return static_cast<bool>(mainwindow::CommandWindowFactory(QStringLiteral("N19")));
}

} // namespace

TCompanyReminderList::TCompanyReminderList(payers::ReminderKind kind, QWidget* owner)
    : QWidget(owner), m_kind(kind), m_spec(payers::Reminder(kind))
{
    setObjectName(QStringLiteral("Form_AA_Company_Edit%1").arg(int(kind) + 2));
    setWindowTitle(m_spec.caption);
    setMinimumSize(835, 500);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel2"));
    top->setFixedHeight(50);
    auto* tl = new QHBoxLayout(top);
    SpeedButton3 = flatButton(top, "SpeedButton3", QStringLiteral("转入开单"));
    SpeedButton3->setVisible(m_spec.transfer);
    tl->addWidget(SpeedButton3);
    SpeedButton1 = flatButton(top, "SpeedButton1", m_spec.messageCaption);
    tl->addWidget(SpeedButton1);
    tl->addStretch(1);
    SpBtClose = flatButton(top, "SpBtClose", QStringLiteral("退出"));
    tl->addWidget(SpBtClose);

    ListView1 = new widgets::TPagedListView(this);
    ListView1->setHiddenFields({{QStringLiteral("companyid"), widgets::HiddenField::Integer},
                                {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                                {QStringLiteral("useflag"), widgets::HiddenField::Flag},
                                {QStringLiteral("adr"), widgets::HiddenField::Text}});
    ListView1->setRedFlagField(QStringLiteral("useflag"));

    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(21);
    auto* sl = new QHBoxLayout(StatusBar1);
    sl->setContentsMargins(2, 0, 2, 0);
    const int widths[] = {105, 105, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        sl->addWidget(m_panels[i]);
    }
    sl->addStretch(1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    MenuItem1 = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem1->setShortcut(QKeySequence(Qt::Key_F5));
    MenuItem1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(MenuItem1);
    QAction* all = AutoResfreshPop1->addAction(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("N2"));
    QAction* none = AutoResfreshPop1->addAction(QStringLiteral("全清"));
    none->setObjectName(QStringLiteral("N3"));
    QAction* invert = AutoResfreshPop1->addAction(QStringLiteral("反选"));
    invert->setObjectName(QStringLiteral("N13"));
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
    layout->addWidget(ListView1, 1);
    layout->addWidget(StatusBar1);

    connect(MenuItem1, &QAction::triggered, this, &TCompanyReminderList::LoadList);
    connect(all, &QAction::triggered, ListView1, &widgets::TPagedListView::checkAll);
    connect(none, &QAction::triggered, ListView1, &widgets::TPagedListView::clearChecks);
    connect(invert, &QAction::triggered, ListView1, &widgets::TPagedListView::invertChecks);
    connect(MenuItem3, &QAction::triggered, this, [this] { common::ExportListViewToExcel(ListView1); });
    connect(N4, &QAction::triggered, this, &TCompanyReminderList::N4Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TCompanyReminderList::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TCompanyReminderList::SpeedButton3Click);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    if (m_spec.transfer)
        connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TCompanyReminderList::SpeedButton3Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    connect(ListView1, &widgets::TPagedListView::checksChanged, this, &TCompanyReminderList::updatePanels);
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current)
            CurrentRow = ListView1->rowIndex(current) + 1;
        updatePanels();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // FormCreate.
    InitListColumns();
}

QString TCompanyReminderList::panelText(int index) const
{
    return index >= 0 && index < 3 ? m_panels[index]->text() : QString();
}

void TCompanyReminderList::InitListColumns()
{
    ListColumnLayout layout;
    ReadListColumns(m_spec.gridName, payers::kReminderKeyFields, &layout);
    FieldList = layout.fieldList;
    ListView1->setColumns(layout.columns);
}

void TCompanyReminderList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TCompanyReminderList::FormShow()
{
    // Both commands lead to windows of other areas: they work only while
    // those windows are there.
    SpeedButton3->setEnabled(m_spec.transfer && receiptEntryAvailable());
    SpeedButton1->setEnabled(static_cast<bool>(payers::CurrentBatchMessageOpener()));
    ListCondition = payers::ReminderCondition(m_kind, QDate::currentDate());
    LoadList();
}

void TCompanyReminderList::LoadList()
{
    if (Form_XT_MyHint)
        Form_XT_MyHint->showText(TForm_XT_MyHint::DefaultText());
    ListView1->setUpdatesEnabled(false);
    const QString fields = m_spec.allFields ? QStringLiteral("*") : FieldList;
    if (RunDataSetQuery(0, kSource, fields, m_spec.order, 1, ListCondition) && ReplyDataSet) {
        {
            const QSignalBlocker block(ListView1);
            ListView1->clear();
            try {
                for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
                    ListView1->appendRow(*ReplyDataSet);
            } catch (const std::exception& e) {
                // A layout column the view does not deliver: the rows read so far stay.
                ui::ShowError(QString::fromUtf8(e.what()), ui::kCaptionHint, this);
            }
        }
        ReplyDataSet->Close();
        if (ListView1->rowCount() > 0) {
            ListView1->selectRow(ListView1->row(0));
            CurrentRow = 1;
        } else {
            CurrentRow = 0;
        }
    }
    ListView1->setUpdatesEnabled(true);
    updatePanels();
    if (Form_XT_MyHint)
        Form_XT_MyHint->reset();
}

void TCompanyReminderList::updatePanels()
{
    if (ListView1->rowCount() == 0)
        CurrentRow = 0;
    m_panels[0]->setText(QStringLiteral("总记录：") + QString::number(ListView1->rowCount()));
    m_panels[1]->setText(QStringLiteral("当前行：") + QString::number(CurrentRow));
    m_panels[2]->setText(QStringLiteral("已勾选：") + QString::number(ListView1->checkedCount()));
}

void TCompanyReminderList::SpeedButton1Click()
{
    const payers::BatchMessageOpener opener = payers::CurrentBatchMessageOpener();
    if (!opener || !SpeedButton1->isEnabled())
        return;
    const int ticked = ListView1->checkedCount();
    if (ListView1->rowCount() == 0 || (ticked == 0 && !ListView1->selectedRow()))
        return;
    if (!HasRight(QStringLiteral("0100303"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("0100303")), ui::kCaptionHint, this);
        return;
    }
    opener(this, ListView1, ticked, m_spec.sendMode);
}

void TCompanyReminderList::SpeedButton3Click()
{
    if (!m_spec.transfer || !SpeedButton3->isEnabled())
        return;
    QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    TransferAdrName = ListView1->hiddenValue(row, QStringLiteral("adr"));
    if (Form_main)
        Form_main->ClickBillEntryMenuItem(1);
    close();
}

void TCompanyReminderList::N4Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    const widgets::GridConfigRunner runner = widgets::CurrentGridConfigRunner();
    if (!runner || !runner(this, m_spec.gridName, m_spec.layoutTitle))
        return;
    InitListColumns();
    LoadList();
}
