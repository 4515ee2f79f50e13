/*
 * Builds a small dialog around one list and fills it from xt_log at the first showing. The
 * constructor only prepares the query: BillId and LogFlag are read when LoadOperatorLog runs, so
 * the creator has to set them between construction and showing. Export and load both work on the
 * same List.
 */
#include "client/receipts/lists/operator_log.h"

#include "client/widgets/catalogue_window.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"
#include "client/widgets/window_frame.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

widgets::PagedListOptions logOptions()
{
    widgets::PagedListOptions o;
    o.fixedColumns = {{QStringLiteral("opname"), QStringLiteral("操作员"), 110, 0},
                      {QStringLiteral("opdate"), QStringLiteral("操作时间"), 135, 0},
                      {QStringLiteral("opcontent"), QStringLiteral("操作事件"), 155, 0}};
    o.fixedFieldList = QStringLiteral("*");
    o.table = QStringLiteral("xt_log");
    o.order = QStringLiteral("logid asc");
    o.checkable = false;
    // With paging off, the single loadFirstPage call in LoadOperatorLog has to bring the whole
    // log; nothing here asks for a further page.
    o.paged = false;
    return o;
}

} // namespace

TForm_AA_OperatorLog::TForm_AA_OperatorLog(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_OperatorLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    resize(422, 473);
    setMinimumSize(430, 500);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel2"));
    top->setFixedHeight(50);
    auto* topLayout = new QHBoxLayout(top);
    SpBtAdd = widgets::FlatButton(top, "SpBtAdd", QStringLiteral("导出"));
    SpBtAdd->setFixedSize(65, 24);
    SpBtClose = widgets::FlatButton(top, "SpBtClose", QStringLiteral("退出"));
    SpBtClose->setFixedSize(65, 24);
    topLayout->addWidget(SpBtAdd);
    topLayout->addStretch(1);
    topLayout->addWidget(SpBtClose);

    List = new widgets::TPagedList(logOptions(), this);
    List->initListColumns();
    // A shortcut to the view inside List, so both members reach the same rows.
    ListView1 = List->ListView1;
    List->StatusBar1->hide(); // the log window has no status panels
    UseBasicGridRows(ListView1);
    // The first click sorts descending, as the system's small lists do.
    ListView1->setSortDirection(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(List, 1);

    connect(SpBtAdd, &QToolButton::clicked, this, &TForm_AA_OperatorLog::SpBtAddClick);
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::reject);
    // Deferred because BillId and LogFlag are still 0 here; loading now would ask for billid=0 and
    // logflag=0.
    widgets::OnFirstShow(this, [this] { LoadOperatorLog(); });
}

void TForm_AA_OperatorLog::LoadOperatorLog()
{
    // Both values are integers and need no quoting. BillId 57 with LogFlag 3 gives "billid=57 and
    // logflag=3".
    List->loadFirstPage(QStringLiteral("billid=") + QString::number(BillId) +
                        QStringLiteral(" and logflag=") + QString::number(LogFlag));
}

void TForm_AA_OperatorLog::SpBtAddClick()
{
    List->exportToExcel();
}
