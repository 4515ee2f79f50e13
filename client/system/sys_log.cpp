/*
 * Lists the rows of xt_log in a paged list with a keyword search, a refresh and an export. The
 * paging, loading and export are done by the TPagedList built from logOptions; this window adds
 * the search box and the context menu, and turns the keyword into an SQL condition. The first show
 * loads the first page without a condition, and each search starts again at the first page with a
 * new one. The button and list pointers taken from List are shortcuts to its widgets, not second
 * copies.
 */
#include "client/system/sys_log.h"

#include "client/common/sql_text.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("系统日志");

widgets::PagedListOptions logOptions()
{
    widgets::PagedListOptions o;
    o.fixedColumns = {{QStringLiteral("opname"), QStringLiteral("操作员"), 120, 0},
                      {QStringLiteral("opdate"), QStringLiteral("操作时间"), 145, 0},
                      {QStringLiteral("billcode"), QStringLiteral("单据编号"), 145, 0},
                      {QStringLiteral("opcontent"), QStringLiteral("事件"), 300, 0}};
    // logid is read along with the shown fields although it has no column; the order below sorts
    // by it. A field shown in a column must also be named here.
    o.fixedFieldList = QStringLiteral("opdate,opcontent,billcode,opname,logid");
    o.table = QStringLiteral("xt_log");
    o.order = QStringLiteral("logid desc");
    o.checkable = false;
    // A log read is quick and the window its own: no busy hint over it, and
    // the selection in the list's own colour.
    o.busyHint = false;
    o.aquaSelection = false;
    return o;
}

} // namespace

TForm_XT_SysLog::TForm_XT_SysLog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_XT_SysLog"));
    setWindowTitle(kCaption);
    resize(827, 473);
    // Dragged smaller, it stays large enough for its columns and buttons.
    setMinimumSize(835, 500);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto* top = new QWidget(this);
    top->setFixedHeight(50);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 0, 5, 0);
    topLayout->addWidget(new QLabel(QStringLiteral("请输入查询关键词："), top));
    Edit1 = new QLineEdit(top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(102);
    topLayout->addWidget(Edit1);
    SpeedButton3 = widgets::FlatButton(top, "SpeedButton3", QStringLiteral("查询"));
    SpeedButton3->setFixedSize(65, 24);
    topLayout->addWidget(SpeedButton3);
    topLayout->addStretch(1);
    SpBtClose = widgets::FlatButton(top, "SpBtClose", QStringLiteral("退出"));
    SpBtClose->setFixedSize(65, 24);
    topLayout->addWidget(SpBtClose);

    List = new widgets::TPagedList(logOptions(), this);
    List->initListColumns();
    ListView1 = List->ListView1;
    // Taken from the list after it is built, so they must not be used before this point or outlive
    // it.
    SpBtFirst = List->SpBtFirst;
    SpBtPrior = List->SpBtPrior;
    SpBtNext = List->SpBtNext;
    SpBtLast = List->SpBtLast;
    SpBtAll = List->SpBtAll;

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The shortcut context limits the key to focus inside this window or its children, so it does
    // not fire for another window.
    QAction* refresh = widgets::AddRefreshAction(PopupMenu1, this, "N6", Qt::WidgetWithChildrenShortcut);
    PopupMenu1->addSeparator();
    QAction* exportList = PopupMenu1->addAction(QStringLiteral("导出Excel"));
    exportList->setObjectName(QStringLiteral("N8"));
    connect(refresh, &QAction::triggered, this, &TForm_XT_SysLog::N6Click);
    connect(exportList, &QAction::triggered, this, &TForm_XT_SysLog::N8Click);
    // The position arrives in the viewport's coordinates, below the header, so it is mapped from
    // the viewport and not from the list itself.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(List, 1);

    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_XT_SysLog::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_XT_SysLog::SpeedButton3Click);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    widgets::CloseOnEscape(this, [this] { close(); });
    // Loading waits for the first show, so building the window sends no request for rows.
    widgets::OnFirstShow(this, [this] {
        List->loadFirstPage(QString());
        Edit1->setFocus();
    });
}

TForm_XT_SysLog::~TForm_XT_SysLog() = default;

QString TForm_XT_SysLog::panelText(int index) const
{
    return List->StatusBar1->panelText(index);
}

// Passes no condition to the list, unlike the search, which always hands one over, even if empty.
void TForm_XT_SysLog::LoadPage()
{
    List->loadPage();
}

// Runs for the button and for Enter in the box. An empty keyword leaves the condition empty, which
// lists the log without a filter.
void TForm_XT_SysLog::SpeedButton3Click()
{
    const QString k = common::QuoteSqlText(Edit1->text());
    QString condition;
    // In '%%1%' the outer signs are SQL wildcards and the inner %1 is the place for the keyword:
    // for abc it becomes '%abc%'. One arg call fills all four places, as they carry the same
    // number.
    if (!k.isEmpty())
        condition = QStringLiteral("(billcode like '%%1%' or opdate like '%%1%' or opcontent like '%%1%' or "
                                   "opname like '%%1%')")
                        .arg(k);
    List->loadFirstPage(condition);
    Edit1->setFocus();
    // Puts the cursor behind the keyword without selecting it, so further typing extends the
    // search instead of replacing it.
    Edit1->end(false);
}

void TForm_XT_SysLog::N6Click()
{
    LoadPage();
}

void TForm_XT_SysLog::N8Click()
{
    List->exportToExcel();
}

// Lets a caller sort by a column without a real click on the header.
void TForm_XT_SysLog::ListView1ColumnClick(int column)
{
    ListView1->columnClicked(column);
}
