/*
 * Builds the frame of a bill window, with a query bar, a paged list, a panel of side buttons and a
 * popup menu, and runs the searches and batch calls behind it. A change in the bar becomes a
 * condition text, loadFirstPage stores it in ListCondition and returns to page 1, and LoadPage
 * adds the operator's rights and reads the rows. Derived classes supply the conditions through
 * virtual methods and add buttons, menu entries and a detail tab. Deletes and changes of state
 * share runBillOperation, which sends one request per row.
 */
#include "client/receipts/lists/bill_query_window.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/printing/popup_menu.h"
#include "client/receipts/lists/operator_log.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/share_control.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using widgets::TPagedListView;

// Virtual calls made here would not reach the derived class, so nothing is loaded yet: the first
// page waits for FormShow, which runs once the finished window is first shown.
TBillQueryWindow::TBillQueryWindow(const billlists::QueryWindowOptions& options, QWidget* owner)
    : QWidget(owner), m_rightsKind(options.rightsKind), m_sideButtonWidth(options.sideButtonWidth)
{
    setObjectName(options.objectName);
    setWindowTitle(options.caption);
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::SizeAsTab(this);

    // Query bar.
    const widgets::QueryBar bar = widgets::NewQueryBar(this, options.scopes, options.fields);
    ComboBox2 = bar.scope;
    ComboBox1 = bar.field;
    Edit1 = bar.text;
    SpeedButton3 = bar.search;
    // SpeedButton4 stays null without this option, and its connection further down tests for that.
    if (options.advancedQuery) {
        SpeedButton4 = widgets::FlatButton(bar.panel, "SpeedButton4", QStringLiteral("高级查询"));
        bar.layout->addWidget(SpeedButton4);
    }
    bar.layout->addStretch(1);
    SpdOperator = widgets::FlatButton(bar.panel, "SpdOperator", QStringLiteral("其它操作"));
    SpeedButton2 = widgets::FlatButton(bar.panel, "SpeedButton2", QStringLiteral("退出"));
    bar.layout->addWidget(SpdOperator);
    bar.layout->addWidget(SpeedButton2);

    // The list in the splitter, the button panel beside it.
    List = new widgets::TPagedList(options.list, this);
    ListView1 = List->ListView1;
    // The first header click sorts text ascending and numbers largest first.
    ListView1->setSortDirection(0);
    UseBasicGridRows(ListView1);
    m_centre = new QSplitter(Qt::Vertical, this);
    m_centre->setObjectName(QStringLiteral("Splitter1"));
    // Neither the list nor a detail tab added below it can be dragged shut.
    m_centre->setChildrenCollapsible(false);
    m_centre->addWidget(List);
    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("Panel5"));
    m_buttons->setFixedWidth(130);
    auto* side = new QVBoxLayout(m_buttons);
    // This stretch has to stay the last item of the panel: addSideButton places its buttons by
    // counting back from it.
    side->addStretch(1);
    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(m_centre, 1);
    middle->addWidget(m_buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar.panel);
    layout->addLayout(middle, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    // The shortcut works while the focus is anywhere inside this window, so another open tab does
    // not answer to it.
    Refresh1 = widgets::AddRefreshAction(AutoResfreshPop1, this, "Refresh1", Qt::WidgetWithChildrenShortcut);
    addMenuItem(&N1, "N1", QStringLiteral("全选"));
    addMenuItem(&N2, "N2", QStringLiteral("全清"));
    addMenuItem(&N3, "N3", QStringLiteral("反选"));
    // Closes the common part of the menu; entries of derived classes follow it.
    AutoResfreshPop1->addSeparator();
    connect(Refresh1, &QAction::triggered, this, &TBillQueryWindow::LoadPage);
    connect(N1, &QAction::triggered, ListView1, &TPagedListView::checkAll);
    connect(N2, &QAction::triggered, ListView1, &TPagedListView::clearChecks);
    connect(N3, &QAction::triggered, ListView1, &TPagedListView::invertChecks);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(at)); });

    // The activated signal reports a choice by the user and not setCurrentIndex, so the resets in
    // FormShow start no further load.
    connect(ComboBox2, &QComboBox::activated, this, [this](int) { ComboBox2Change(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    connect(SpeedButton3, &QToolButton::clicked, this, &TBillQueryWindow::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TBillQueryWindow::SpeedButton3Click);
    // Called through a lambda on this object, so a click reaches the derived class's own version.
    if (SpeedButton4)
        connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    // Opens the same menu as a right click on the list, so each command has to be added just once.
    connect(SpdOperator, &QToolButton::clicked, this,
            [this] { printing::ShowPopupBelow(SpdOperator, AutoResfreshPop1); });
    connect(SpeedButton2, &QToolButton::clicked, this, &TBillQueryWindow::closeWindow);
    // Enter moves on through the bar.
    ComboBox2->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    widgets::CloseOnEscape(this, [this] { closeWindow(); });
    widgets::OnFirstShow(this, [this] { FormShow(); });

    List->initListColumns();
}

QPushButton* TBillQueryWindow::addSideButton(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, m_buttons);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(m_sideButtonWidth, 30);
    b->setAutoDefault(false);
    // Above the closing stretch.
    auto* side = static_cast<QVBoxLayout*>(m_buttons->layout());
    // The index is that of the closing stretch, which moves down. With the stretch alone the count
    // is 1 and the first button goes to 0; the second finds a count of 2 and goes to 1, below the
    // first.
    side->insertWidget(side->count() - 1, b);
    return b;
}

// Stores the action in the caller's member as well as returning it. Entries go to the end of the
// menu, so callers add them in the order wanted on screen.
QAction* TBillQueryWindow::addMenuItem(QAction** slot, const char* name, const QString& caption)
{
    QAction* a = AutoResfreshPop1->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    *slot = a;
    return a;
}

// Adds a second list below the main one and ties it to the selection. The returned pointers belong
// to the window through their Qt parents, so the caller must not delete them. The load function is
// kept as long as the window lives, and whatever it captures has to last as long.
TBillQueryWindow::DetailTab TBillQueryWindow::addDetailTab(const QString& caption,
                                                           const QVector<widgets::HiddenField>& hiddenFields,
                                                           std::function<void()> load)
{
    DetailTab d;
    d.tabs = new QTabWidget(this);
    d.tabs->setObjectName(QStringLiteral("PageControl1"));
    auto* tab = new QWidget(d.tabs);
    tab->setObjectName(QStringLiteral("TabSheet1"));
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    d.view = new TPagedListView(tab);
    d.view->setObjectName(QStringLiteral("ListView2"));
    d.view->setCheckable(false);
    d.view->setHiddenFields(hiddenFields);
    UseBasicGridRows(d.view);
    tabLayout->addWidget(d.view);
    d.tabs->addTab(tab, caption);
    m_centre->addWidget(d.tabs);
    // Index 0 is the main list and 1 the tab, so spare height is shared three to one.
    m_centre->setStretchFactor(0, 3);
    m_centre->setStretchFactor(1, 1);

    d.menu = new QMenu(this);
    d.menu->setObjectName(QStringLiteral("PopupMenu1"));
    // The pointers are copied because the handlers below outlive the local d.
    QMenu* menu = d.menu;
    TPagedListView* view = d.view;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [menu, view](const QPoint& at) { menu->popup(view->viewport()->mapToGlobal(at)); });

    // The lines always belong to the row selected last; a load or a delete
    // that leaves no row leaves no lines. The selection, not the current
    // row: a delete moves the current row before the next one is selected,
    // and selecting a row that is current already changes no current row.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this, load] {
        if (ListView1->selectedRow())
            load();
    });
    // The selection handler loads nothing when no row is selected, so old lines would stay behind.
    // Two signals are needed: one for a load that brings no rows, one for rows removed afterwards.
    auto clearWhenEmpty = [this, view] {
        if (ListView1->rowCount() == 0)
            view->clear();
    };
    connect(List, &widgets::TPagedList::pageLoaded, this, clearWhenEmpty);
    connect(ListView1, &TPagedListView::rowsChanged, this, clearWhenEmpty);
    return d;
}

QString TBillQueryWindow::panelText(int index) const
{
    return List->StatusBar1->panelText(index);
}

bool TBillQueryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Moves the focus but does not swallow the key, which still goes on to the combo box. In the
    // keyword box Enter is handled by returnPressed and starts the search.
    if (ui::isEnterPress(event)) {
        if (watched == ComboBox2)
            ComboBox1->setFocus();
        else if (watched == ComboBox1)
            Edit1->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void TBillQueryWindow::closeWindow()
{
    widgets::CloseWindowTab(this);
}

// The opening condition does not depend on the bar, so the load can come before the bar is reset.
void TBillQueryWindow::FormShow()
{
    loadFirstPage(openingCondition());
    ComboBox2->setCurrentIndex(0);
    ComboBox1->setCurrentIndex(0);
    // Run again for the next operator (更换操作员): what the one before
    // typed is no condition of his, least of all under another field.
    Edit1->clear();
    Edit1->setFocus();
}

void TBillQueryWindow::LoadPage()
{
    // The page information counts the same rows: the rights texts go with both.
    List->setListCondition(ListCondition + billlists::BillRightsCondition(m_rightsKind));
    List->loadPage();
}

void TBillQueryWindow::loadFirstPage(const QString& condition)
{
    ListCondition = condition;
    // The page is reset before the load, as page 7 of the former condition may not exist under the
    // new one.
    List->setPage(1, 1);
    LoadPage();
}

// ---------------------------------------------------------------- query bar

void TBillQueryWindow::ComboBox2Change()
{
    // The scope replaces the whole condition, a field search included. The keyword stays in its
    // box for the next search.
    loadFirstPage(scopeCondition(ComboBox2->currentText()));
    ComboBox1->setFocus();
}

void TBillQueryWindow::ComboBox1Change()
{
    // Choosing any other field just moves to the keyword box; the list waits for the search.
    if (ComboBox1->currentText() == billlists::kShowAll)
        loadFirstPage(scopeCondition(ComboBox2->currentText()));
    Edit1->setFocus();
}

void TBillQueryWindow::SpeedButton3Click()
{
    // Without a condition the list, its page and the text typed are left alone.
    const std::optional<QString> condition = searchCondition();
    if (!condition)
        return;
    loadFirstPage(*condition);
    Edit1->setFocus();
    // The cursor goes behind the keyword, so the operator can type on and narrow the search.
    Edit1->setCursorPosition(Edit1->text().size());
}

// ----------------------------------------------------------------- commands

bool TBillQueryWindow::checkRight(const QString& code)
{
    if (HasRight(code))
        return true;
    ui::ShowInfo(RightRefusedText(code), ui::kCaptionHint, this);
    return false;
}

// Returns false when no row was chosen or the question was declined. True means that the batch was
// started, not that the rows were deleted.
bool TBillQueryWindow::deleteRows(int target, const QString& key)
{
    if (ListView1->checkedCount() == 0 && !ListView1->selectedRow())
        return false;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除？"), ui::kCaptionAsk, this))
        return false;
    widgets::BatchOptions options;
    // Done rows leave the list during the run, and from the bottom up a removal does not shift
    // those still to come: with rows 2 and 5, taking 5 away leaves 2 where it was.
    options.order = widgets::BatchOrder::BottomUp;
    options.labelField = QStringLiteral("billcode");
    options.errorReason = QStringLiteral("删除失败！");
    options.rowWhat = QStringLiteral("单据 %1 的删除");
    runBillOperation(billlists::ActionDelete, target, key, options, true);
    // The selected row may be among those removed, so the selection is set again, and a detail tab
    // follows it.
    List->selectFirstRow();
    return true;
}

// Both bill commands of the frame meet here. The caller gives action, target and batch options;
// removeDone decides whether a finished row leaves the list, as after a delete, or stays to be
// read again.
widgets::BatchOutcome TBillQueryWindow::runBillOperation(int action, int target, const QString& key,
                                                         const widgets::BatchOptions& options,
                                                         bool removeDone)
{
    return widgets::RunBatch(
        ListView1, this,
        [action, target, key, removeDone](QTreeWidgetItem* row) {
            // Deleting receipt 15 sends "0", action 0, target 0, the id 15 and the operator's id.
            // The id is taken from the row at the moment its turn comes.
            RequestArray = billlists::BillOpRequest(action, target, TPagedListView::hiddenValue(row, key));
            ReplyArray = ServerProxy->AA_NoPassDelBill(RequestArray);
            // Element 0 of the reply is empty on success and otherwise holds the reason, which
            // becomes the failure text of this row.
            const QString message = ReplyArray.text(0);
            return message.isEmpty() ? widgets::BatchRowResult::done(removeDone)
                                     : widgets::BatchRowResult::failed(message);
        },
        options);
}

void TBillQueryWindow::showOperationLog(int billId, int logFlag)
{
    // An id of 0 stands for a row without a usable number, for which no log is opened.
    if (billId <= 0)
        return;
    TForm_AA_OperatorLog log(this);
    // Bill and flag are set before exec, which does not return until the log is closed.
    log.BillId = billId;
    log.LogFlag = logFlag;
    log.exec();
}
