#include "client/receipts/books/receipt_books_window.h"

#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/layout/column_layout.h"
#include "client/printing/popup_menu.h"
#include "client/receipts/books/book_conditions.h"
#include "client/receipts/books/receipt_issue_dialog.h"
#include "client/receipts/lists/bill_conditions.h"
#include "client/receipts/lists/operator_log.h"
#include "client/system/share_control.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/paged_list.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using widgets::TPagedListView;

namespace {

const QString kAddRight = QStringLiteral("0101903");    // 票据管理, 新增
const QString kDeleteRight = QStringLiteral("0101905"); // 票据管理, 删除
const QString kExportRight = QStringLiteral("0101910"); // 票据管理, 导出
constexpr int kIssueTarget = 1;                         // AA_NoPassDelBill: ss_receipt
constexpr int kIssueLogFlag = 2;

widgets::PagedListOptions listOptions()
{
    widgets::PagedListOptions o;
    o.gridName = QStringLiteral("票据管理主表");
    o.table = QStringLiteral("v_ss_receipt a");
    o.order = QStringLiteral("receiptid desc");
    // Several issues may be selected; a tick given to one goes to them all.
    o.multiSelect = true;
    o.hiddenFields = {{QStringLiteral("receiptid"), widgets::HiddenField::Integer},
                      {QStringLiteral("billcode"), widgets::HiddenField::Text},
                      {QStringLiteral("opname"), widgets::HiddenField::Text}};
    return o;
}

QPushButton* sideButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(100, 30);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TForm_SS_Receipt_Query1::TForm_SS_Receipt_Query1(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Form_SS_Receipt_Query1"));
    setWindowTitle(QStringLiteral("票据管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(835, 500);
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(MainClientWidth, MainClientHeight);

    // Query bar.
    const widgets::QueryBar bar =
        widgets::NewQueryBar(this, books::BookScopeCaptions(), books::BookFieldCaptions());
    QWidget* top = bar.panel;
    QHBoxLayout* topLayout = bar.layout;
    ComboBox2 = bar.scope;
    ComboBox1 = bar.field;
    Edit1 = bar.text;
    SpeedButton3 = bar.search;
    topLayout->addStretch(1);
    SpdOperator = widgets::FlatButton(top, "SpdOperator", QStringLiteral("其它操作"));
    SpeedButton2 = widgets::FlatButton(top, "SpeedButton2", QStringLiteral("退出"));
    topLayout->addWidget(SpdOperator);
    topLayout->addWidget(SpeedButton2);

    // The issues above, the numbers of the selected one below.
    List = new widgets::TPagedList(listOptions(), this);
    ListView1 = List->ListView1;
    // The first header click sorts text ascending and numbers largest first.
    ListView1->setSortDirection(0);
    UseBasicGridRows(ListView1);
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* tab = new QWidget(PageControl1);
    tab->setObjectName(QStringLiteral("TabSheet1"));
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    ListView2 = new TPagedListView(tab);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setCheckable(false);
    ListView2->setHiddenFields({{QStringLiteral("receiptid"), widgets::HiddenField::Integer},
                                {QStringLiteral("receiptdetailid"), widgets::HiddenField::Integer}});
    UseBasicGridRows(ListView2);
    tabLayout->addWidget(ListView2);
    PageControl1->addTab(tab, QStringLiteral("明细"));
    PageControl1->setMinimumHeight(120);
    auto* centre = new QSplitter(Qt::Vertical, this);
    centre->setObjectName(QStringLiteral("Splitter1"));
    centre->setChildrenCollapsible(false);
    centre->addWidget(List);
    centre->addWidget(PageControl1);
    centre->setStretchFactor(0, 3);
    centre->setStretchFactor(1, 1);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("Panel5"));
    buttons->setFixedWidth(130);
    auto* side = new QVBoxLayout(buttons);
    BitBtn2 = sideButton(buttons, "BitBtn2", QStringLiteral("领用"));
    BitBtn3 = sideButton(buttons, "BitBtn3", QStringLiteral("删除"));
    side->addWidget(BitBtn2);
    side->addWidget(BitBtn3);
    side->addStretch(1);
    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(centre, 1);
    middle->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addLayout(middle, 1);

    buildMenus();

    connect(ComboBox2, &QComboBox::activated, this, [this](int) { ComboBox2Change(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_SS_Receipt_Query1::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_SS_Receipt_Query1::SpeedButton3Click);
    connect(SpdOperator, &QToolButton::clicked, this,
            [this] { printing::ShowPopupBelow(SpdOperator, AutoResfreshPop1); });
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm_SS_Receipt_Query1::closeWindow);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_SS_Receipt_Query1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm_SS_Receipt_Query1::BitBtn3Click);
    ComboBox2->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    widgets::CloseOnEscape(this, [this] { closeWindow(); });

    // The numbers always belong to the issue selected last; a load or a
    // delete that leaves no issue leaves no numbers.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current)
            LoadDetailLines();
    });
    auto clearWhenEmpty = [this] {
        if (ListView1->rowCount() == 0)
            ListView2->clear();
    };
    connect(List, &widgets::TPagedList::pageLoaded, this, clearWhenEmpty);
    connect(ListView1, &TPagedListView::rowsChanged, this, clearWhenEmpty);

    List->initListColumns();
    ListColumnLayout detail;
    ReadListColumns(QStringLiteral("票据管理明细"), QStringLiteral("receiptid,receiptdetailid"), &detail);
    DetailFieldList = detail.fieldList;
    ListView2->setColumns(detail.columns);
}

void TForm_SS_Receipt_Query1::buildMenus()
{
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    auto item = [](QMenu* menu, QAction** slot, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        *slot = a;
    };
    item(AutoResfreshPop1, &Refresh1, "Refresh1", QStringLiteral("刷新"));
    Refresh1->setShortcut(QKeySequence(Qt::Key_F5));
    Refresh1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Refresh1);
    item(AutoResfreshPop1, &N1, "N1", QStringLiteral("全选"));
    item(AutoResfreshPop1, &N2, "N2", QStringLiteral("全清"));
    item(AutoResfreshPop1, &N3, "N3", QStringLiteral("反选"));
    AutoResfreshPop1->addSeparator();
    item(AutoResfreshPop1, &N7, "N7", QStringLiteral("操作日志"));
    AutoResfreshPop1->addSeparator();
    item(AutoResfreshPop1, &Excel1, "Excel1", QStringLiteral("导出Excel"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    item(PopupMenu1, &Excel2, "Excel2", QStringLiteral("导出Excel"));

    connect(Refresh1, &QAction::triggered, this, &TForm_SS_Receipt_Query1::LoadPage);
    connect(N1, &QAction::triggered, ListView1, &TPagedListView::checkAll);
    connect(N2, &QAction::triggered, ListView1, &TPagedListView::clearChecks);
    connect(N3, &QAction::triggered, ListView1, &TPagedListView::invertChecks);
    connect(N7, &QAction::triggered, this, &TForm_SS_Receipt_Query1::N7Click);
    connect(Excel1, &QAction::triggered, this, &TForm_SS_Receipt_Query1::Excel1Click);
    connect(Excel2, &QAction::triggered, this, &TForm_SS_Receipt_Query1::Excel2Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });
    ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListView2->viewport()->mapToGlobal(at)); });
}

int TForm_SS_Receipt_Query1::selectedReceiptId() const
{
    const QTreeWidgetItem* row = ListView1->selectedRow();
    return row ? TPagedListView::hiddenValue(row, QStringLiteral("receiptid")).toInt() : 0;
}

QString TForm_SS_Receipt_Query1::panelText(int index) const
{
    return List->StatusBar1->panelText(index);
}

void TForm_SS_Receipt_Query1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

bool TForm_SS_Receipt_Query1::eventFilter(QObject* watched, QEvent* event)
{
    if (ui::isEnterPress(event)) {
        if (watched == ComboBox2)
            ComboBox1->setFocus();
        else if (watched == ComboBox1)
            Edit1->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_SS_Receipt_Query1::closeWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TForm_SS_Receipt_Query1::FormShow()
{
    loadFirstPage(books::BookScopeCondition(books::BookScopeCaptions()[0]));
    ComboBox2->setCurrentIndex(0);
    ComboBox1->setCurrentIndex(0);
    Edit1->setFocus();
}

void TForm_SS_Receipt_Query1::LoadPage()
{
    // The page information counts the same rows: the rights texts go with both.
    List->setListCondition(ListCondition + billlists::BillRightsCondition(billlists::BillKind::Receipt));
    List->loadPage();
}

void TForm_SS_Receipt_Query1::loadFirstPage(const QString& condition)
{
    ListCondition = condition;
    List->setPage(1, 1);
    LoadPage();
}

void TForm_SS_Receipt_Query1::LoadDetailLines()
{
    const int id = selectedReceiptId();
    if (id <= 0)
        return;
    ListView2->loadAllRows(QStringLiteral("v_ss_receiptdetail"), DetailFieldList,
                           QStringLiteral("receiptdetailid asc"),
                           QStringLiteral("receiptid=") + QString::number(id));
}

// ---------------------------------------------------------------- query bar

void TForm_SS_Receipt_Query1::ComboBox2Change()
{
    loadFirstPage(books::BookScopeCondition(ComboBox2->currentText()));
    ComboBox1->setFocus();
}

void TForm_SS_Receipt_Query1::ComboBox1Change()
{
    if (ComboBox1->currentText() == books::kShowAllIssues)
        loadFirstPage(books::BookScopeCondition(ComboBox2->currentText()));
    Edit1->setFocus();
}

void TForm_SS_Receipt_Query1::SpeedButton3Click()
{
    const std::optional<QString> condition =
        books::BookSearchCondition(ComboBox2->currentText(), ComboBox1->currentIndex(), Edit1->text());
    if (!condition)
        return;
    loadFirstPage(*condition);
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

// ----------------------------------------------------------------- commands

bool TForm_SS_Receipt_Query1::checkRight(const QString& code)
{
    if (HasRight(code))
        return true;
    ui::ShowInfo(RightRefusedText(code), ui::kCaptionHint, this);
    return false;
}

void TForm_SS_Receipt_Query1::BitBtn2Click()
{
    if (!checkRight(kAddRight))
        return;
    TForm_SS_Receipt_Edit1 dialog(this);
    dialog.exec();
    if (dialog.Saved == 1)
        LoadPage();
}

void TForm_SS_Receipt_Query1::BitBtn3Click()
{
    if (!checkRight(kDeleteRight))
        return;
    if (ListView1->checkedCount() == 0 && !ListView1->selectedRow())
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除？"), ui::kCaptionAsk, this))
        return;
    widgets::BatchOptions options;
    options.order = widgets::BatchOrder::BottomUp;
    options.labelField = QStringLiteral("billcode");
    options.errorReason = QStringLiteral("删除失败！");
    widgets::RunBatch(
        ListView1, this,
        [](QTreeWidgetItem* row) {
            RequestArray =
                billlists::BillOpRequest(billlists::ActionDelete, kIssueTarget,
                                         TPagedListView::hiddenValue(row, QStringLiteral("receiptid")));
            ReplyArray = ServerProxy->AA_NoPassDelBill(RequestArray);
            const QString message = ReplyArray.text(0);
            return message.isEmpty() ? widgets::BatchRowResult::done(true)
                                     : widgets::BatchRowResult::failed(message);
        },
        options);
    // The first issue left shows its numbers, whether or not the current
    // row changed when the deleted rows went.
    List->selectFirstRow();
    if (ListView1->rowCount() > 0)
        LoadDetailLines();
    else
        ListView2->clear();
}

void TForm_SS_Receipt_Query1::N7Click()
{
    const int id = selectedReceiptId();
    if (id <= 0)
        return;
    TForm_AA_OperatorLog log(this);
    log.BillId = id;
    log.LogFlag = kIssueLogFlag;
    log.exec();
}

void TForm_SS_Receipt_Query1::Excel1Click()
{
    if (checkRight(kExportRight))
        common::ExportListViewToExcel(ListView1);
}

void TForm_SS_Receipt_Query1::Excel2Click()
{
    if (checkRight(kExportRight))
        common::ExportListViewToExcel(ListView2);
}
