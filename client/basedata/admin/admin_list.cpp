/*
 * Builds the toolbar, list and popup menu that the small administration windows share, and carries
 * out their loading, deleting and exporting. Buttons and double clicks only emit signals; the
 * window that holds the panel answers them and calls back with its table and condition. LoadList
 * has to run first, because it records the table, order and key field that later refreshes rely
 * on. Notices of finished writes gather in m_settledKeys until the window is free, and then either
 * single rows are read again or the whole list is reloaded through N6.
 */
#include "client/basedata/admin/admin_list.h"

#include "client/basedata/common/record_requests.h"
#include "client/basedata/common/record_save.h"
#include "client/common/export_list.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/write_notice.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace admin {

TAdminListPanel::TAdminListPanel(const QString& fourthCommand, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(50);
    SpBtAdd = widgets::FlatButton(Panel2, "SpBtAdd", QStringLiteral("新增"));
    SpBtEdit = widgets::FlatButton(Panel2, "SpBtEdit", QStringLiteral("修改"));
    SpBtDelete = widgets::FlatButton(Panel2, "SpBtDelete", QStringLiteral("删除"));
    SpBtClose = widgets::FlatButton(Panel2, "SpBtClose", QStringLiteral("退出"));
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(4, 0, 4, 0);
    for (QToolButton* b : {SpBtAdd, SpBtEdit, SpBtDelete}) {
        b->setFixedSize(65, 24);
        bar->addWidget(b);
    }
    // The stretch takes the spare width, so the close button stays at the right edge, apart from
    // the three record commands.
    bar->addStretch(1);
    SpBtClose->setFixedSize(65, 24);
    bar->addWidget(SpBtClose);

    ListView1 = new widgets::TPagedListView(this);
    ListView1->setCheckable(false);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // F5 acts while the list has the focus.
    N6 = widgets::AddRefreshAction(PopupMenu1, ListView1, "N6", Qt::WidgetShortcut);
    N4 = PopupMenu1->addAction(fourthCommand);
    N4->setObjectName(QStringLiteral("N4"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N5"));
    N8 = PopupMenu1->addAction(QStringLiteral("导出Excel"));
    N8->setObjectName(QStringLiteral("N8"));
    // For a scroll area Qt reports this point in viewport coordinates, so it is mapped through the
    // viewport; mapping it through the list itself would be off by the header's height.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addWidget(ListView1, 1);

    connect(SpBtAdd, &QToolButton::clicked, this, &TAdminListPanel::addRequested);
    connect(SpBtEdit, &QToolButton::clicked, this, &TAdminListPanel::editRequested);
    connect(SpBtDelete, &QToolButton::clicked, this, &TAdminListPanel::deleteRequested);
    connect(SpBtClose, &QToolButton::clicked, this, &TAdminListPanel::closeRequested);
    connect(N4, &QAction::triggered, this, &TAdminListPanel::fourthRequested);
    connect(N8, &QAction::triggered, this, &TAdminListPanel::exportList);
    // A double click takes the same road as the edit button, so the window's selection and right
    // checks apply to it too.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TAdminListPanel::editRequested);
    // The notices come from one shared object and cover other tables as well, hence the filter.
    // Passing `this` as context ends the connection together with the panel.
    connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, this,
            [this](const connection::SettledWrite& write) {
                // Before the first LoadList m_table is empty and there is nothing to refresh.
                if (!write.done() || m_table.isEmpty() ||
                    write.table.compare(m_table, Qt::CaseInsensitive) != 0)
                    return;
                // Each key is held once, so several writes of one record during a wait cost a
                // single read.
                if (!m_settledKeys.contains(write.key))
                    m_settledKeys << write.key;
                takeSettledRecords();
            });
}

void TAdminListPanel::takeSettledRecords()
{
    if (m_settledKeys.isEmpty())
        return;
    if (!widgets::WindowIsFree(this)) {
        // One waiting callback is enough. With three writes during an open editor, the first posts
        // the callback, the other two only add their keys, and the one run handles all three.
        if (!m_settledPosted) {
            m_settledPosted = true;
            widgets::RunWhenWindowFree(this, [this] {
                // Cleared before the call, so that a window that is busy again can post a new
                // wait.
                m_settledPosted = false;
                takeSettledRecords();
            });
        }
        return;
    }
    // The list is emptied before any reading starts, so a key that arrives during the reads is
    // kept for the next round and not wiped afterwards.
    const QStringList keys = std::exchange(m_settledKeys, {});
    // A whole reload covers the named records too: the keys "7", "" and "9" lead to one reload and
    // no single reads.
    if (keys.contains(QString())) {
        reloadKeepingPlace();
        return;
    }
    for (const QString& key : keys)
        rereadRow(key);
}

void TAdminListPanel::rereadRow(const QString& key)
{
    const widgets::TPagedListView::RowReread read =
        ListView1->rereadRow(key, m_table, QStringLiteral("*"), m_order);
    if (read.outcome != widgets::TPagedListView::RowReread::Gone)
        return;
    QTreeWidgetItem* row = read.row;
    // A current row that goes leaves none current: a command must not fall
    // on another record.
    const bool wasCurrent = ListView1->selectedRow() == row;
    // Deleting the item takes it out of the tree, and Qt may then make a neighbour current. The
    // comparison therefore has to come before this line and the clearing after it.
    delete row;
    if (wasCurrent) {
        ListView1->clearSelection();
        ListView1->setCurrentItem(nullptr);
    }
    Q_EMIT ListView1->rowsChanged();
}

void TAdminListPanel::reloadKeepingPlace()
{
    const QTreeWidgetItem* selected = ListView1->selectedRow();
    // The key is copied out now because the reload destroys the row items. Afterwards `selected`
    // may only be tested for null, not followed.
    const QString current = selected ? widgets::TPagedListView::hiddenValue(selected, m_keyField) : QString();
    const int vertical = ListView1->verticalScrollBar()->value();
    const int horizontal = ListView1->horizontalScrollBar()->value();
    // The window's own reload: it keeps what it shows beside the rows.
    N6->trigger();
    QTreeWidgetItem* again = selected ? ListView1->rowOfRecord(current) : nullptr;
    // A successful load selects the first row. That selection is dropped here, so that a vanished
    // record, or no selection before, leaves no row current.
    ListView1->clearSelection();
    if (again)
        ListView1->selectRow(again);
    else
        ListView1->setCurrentItem(nullptr);
    // Selecting a row can scroll the view, so the positions are put back last. A scroll bar limits
    // the value to its range: 40 becomes 25 when the shorter list ends at 25.
    ListView1->verticalScrollBar()->setValue(vertical);
    ListView1->horizontalScrollBar()->setValue(horizontal);
}

bool TAdminListPanel::LoadList(const QString& table, const QString& order, const QString& keyField)
{
    // Only the first word is kept as the table's name, for example "aa_unit" from "aa_unit u",
    // since write notices are compared with a bare name. The query below still gets the full text.
    m_table = table.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    m_order = order;
    m_keyField = keyField;
    ListView1->setRecord(m_table, keyField);
    ListView1->setUpdatesEnabled(false);
    bool replaced = false;
    if (RunDataSetQuery(0, table, QStringLiteral("*"), order, 1, QString()) && ReplyDataSet) {
        // Keeps the list's signals silent while it is emptied and filled. The block ends with this
        // branch, so selecting the first row further down is announced as usual.
        const QSignalBlocker block(ListView1);
        ListView1->clear();
        try {
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
                ListView1->appendRow(*ReplyDataSet);
        } catch (const std::exception&) {
            // A column the table lacks: the rows read so far stay.
        }
        ReplyDataSet->Close();
        // Set for an empty reply as well: a table without records is a successful load, not a
        // failed one.
        replaced = true;
    }
    // Painting resumes on both outcomes and before the message box, which would otherwise stand
    // over a list that does not redraw.
    ListView1->setUpdatesEnabled(true);
    if (replaced && ListView1->rowCount() > 0)
        ListView1->selectRow(ListView1->row(0));
    // The rows stay as read last; the operator must not take them for
    // what the server holds now.
    if (!replaced)
        ui::ShowError(widgets::kQueryFailedText, ui::kCaptionHint, window());
    return replaced;
}

bool TAdminListPanel::allowed(const QString& code, const QString& refusal)
{
    return widgets::Allowed(code, window(), refusal);
}

bool TAdminListPanel::sendDelete(const QString& table, const QString& where)
{
    // A named object, so that it lives until the request has returned; an unnamed one would end on
    // its own line.
    const RequestBuffersReset reset;
    return basedata::SendRowWrite(window(), &TServerMethods1Client::AA_Delete1,
                                  basedata::DeleteRequest(table, where), nullptr,
                                  QStringLiteral("删除失败！"));
}

// `where` must describe the record of the selected row, since the caller builds it beforehand and
// the selected row is what disappears. The right comes before the question, so an operator without
// it is not asked to confirm.
void TAdminListPanel::deleteSelected(const QString& table, const QString& where,
                                     const std::function<bool(QTreeWidgetItem*)>& check)
{
    QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    if (!allowed(Rights.remove))
        return;
    if (check && !check(row))
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除数据？"), ui::kCaptionAsk, window()))
        return;
    if (!sendDelete(table, where))
        return;
    // The row selected now, which the question did not change.
    delete ListView1->selectedRow();
}

void TAdminListPanel::deleteAll(const QString& table)
{
    if (ListView1->rowCount() == 0)
        return;
    if (!allowed(Rights.remove))
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除所有数据？"), ui::kCaptionAsk, window()))
        return;
    // The empty condition covers the whole table on the server, including records added since the
    // list was last read.
    if (sendDelete(table, QString()))
        ListView1->clear();
}

void TAdminListPanel::exportList()
{
    if (!allowed(Rights.exportList, Rights.exportRefusal))
        return;
    common::ExportListViewToExcel(ListView1);
}

QTreeWidgetItem* TAdminListPanel::writeRow(QTreeWidgetItem* item, const QStringList& texts,
                                           const QList<QPair<QString, QString>>& hidden)
{
    return WriteListRow(ListView1, item, texts, hidden);
}

// With `item` given, only the columns in `texts` and the fields in `hidden` are overwritten; the
// others keep their values. With both `list` and `item` null, the new row belongs to no tree and
// the caller has to own it.
QTreeWidgetItem* WriteListRow(widgets::TPagedListView* list, QTreeWidgetItem* item, const QStringList& texts,
                              const QList<QPair<QString, QString>>& hidden)
{
    const bool added = item == nullptr;
    if (added) {
        item = new QTreeWidgetItem();
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    for (int i = 0; i < texts.size(); ++i)
        item->setText(i, texts[i]);
    for (const auto& [field, value] : hidden)
        widgets::TPagedListView::setHiddenValue(item, field, value);
    // A new row joins the list only after its texts and hidden fields are set, so whoever reacts
    // to the insertion or the selection finds a complete row.
    if (added && list) {
        list->addTopLevelItem(item);
        list->clearSelection();
        list->selectRow(item);
    }
    return item;
}

void KeepMinimumSize(QWidget* window, const QSize& minimum)
{
    window->setMinimumSize(minimum);
}

} // namespace admin
