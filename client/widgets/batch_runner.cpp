#include "client/widgets/batch_runner.h"

#include "client/common/export_list.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_error.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/progress_window.h"
#include "client/widgets/show_bill_info.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <memory>

namespace widgets {

namespace {

QString settledWrite(const QString& key, const QString& what)
{
    return key + QLatin1Char('\n') + what;
}

// Settles the writes the client keeps; returns what settled of the list's
// records: the record's key and the write's name (settledWrite).
QSet<QString> settleEarlierWrites(TPagedListView* list)
{
    QSet<QString> settled;
    // What settled before this press reaches its windows as usual.
    QCoreApplication::sendPostedEvents(&connection::WriteNotices::instance(), QEvent::MetaCall);
    const QString table = list->recordTable();
    const QMetaObject::Connection taken =
        QObject::connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled,
                         [&settled, &table](const connection::SettledWrite& write) {
                             if (!table.isEmpty() && !write.key.isEmpty() &&
                                 write.table.compare(table, Qt::CaseInsensitive) == 0)
                                 settled.insert(settledWrite(write.key, write.what));
                         });
    SettleHandedOverWrites();
    // The notices of what settled now, given here rather than after the
    // batch; the list itself takes them once the batch is over.
    QCoreApplication::sendPostedEvents(&connection::WriteNotices::instance(), QEvent::MetaCall);
    QObject::disconnect(taken);
    return settled;
}

} // namespace

const QString kBatchRowUnknownText =
    QStringLiteral("未能收到服务器的应答，结果尚未确定！服务器应答后会自动核对并告知结果。");

namespace {

QString rowLabel(const BatchOptions& options, QTreeWidgetItem* row)
{
    if (options.rowLabel)
        return options.rowLabel(row);
    return TPagedListView::hiddenValue(row, options.labelField);
}

// A row's failure is one line of the list, however many lines its reason
// has ("删除失败！" and, on the next line, why the call went nowhere).
QString oneLine(QString reason)
{
    reason.remove(QLatin1Char('\r'));
    reason.remove(QLatin1Char('\n'));
    return reason;
}

} // namespace

common::ExportProgress* NewProgressWindow(QWidget* owner)
{
    return new TForm_Importprocess(owner);
}

BatchOutcome RunBatch(TPagedListView* list, QWidget* owner, const BatchRowAction& action,
                      const BatchOptions& options)
{
    BatchOutcome outcome;
    if (!list)
        return outcome;
    const int ticked = list->checkedCount();
    QTreeWidgetItem* selected = ticked == 0 ? list->selectedRow() : nullptr;
    if (ticked == 0 && !selected)
        return outcome;
    outcome.ran = true;
    const int target = ticked != 0 ? ticked : 1;

    // A write of an earlier batch still without its answer is settled
    // first: sent later, it would undo what this batch does. With
    // skipSettledRows, a row whose same action such a write settles now is
    // left out: its outcome, told as the client settles it, is this press's
    // answer for the row (a 反审核 pressed again on a row whose lost 反审核 is
    // done now would be refused). The rows those writes change, change only
    // after the batch.
    list->setBatchRunning(true);
    auto running = qScopeGuard([list] { list->setBatchRunning(false); });
    const QSet<QString> settledNow = settleEarlierWrites(list);

    // Without the program's shared window (a window opened on its own), one of the same kind.
    std::unique_ptr<TForm_Importprocess> ownProgress;
    common::ExportProgress* progress = options.progress ? options.progress : common::exportProgress();
    if (!progress) {
        ownProgress = std::make_unique<TForm_Importprocess>(owner);
        progress = ownProgress.get();
    }

    int skipped = 0;
    QSignalBlocker block(list); // ticks of removed rows report nothing mid-run
    int removed = 0;
    list->setUpdatesEnabled(false);
    progress->showProgress();
    progress->setProgressRange(0, target);

    // Returns whether the row left the list.
    auto handle = [&](QTreeWidgetItem* row) -> bool {
        const QString label = rowLabel(options, row);
        QString failure;
        QString separator = QStringLiteral("：");
        bool remove = false;
        bool unknown = false;
        const QString what = options.rowWhat.isEmpty() ? label : options.rowWhat.arg(label);
        if (options.skipSettledRows && settledNow.contains(settledWrite(
                                           TPagedListView::hiddenValue(row, list->recordKeyField()), what))) {
            ++skipped;
            ++outcome.handled;
            progress->stepProgress(1);
            return false;
        }
        // Going out of scope unsettled, the row's write is handed to the
        // client's list, which settles it and tells its outcome.
        connection::WriteAction write(what);
        // Settled later, the row's write tells its record to the lists that show it.
        if (!list->recordTable().isEmpty())
            write.setRecord(list->recordTable(), TPagedListView::hiddenValue(row, list->recordKeyField()));
        try {
            const connection::WriteScope scope(write);
            const BatchRowResult r = action(row);
            failure = r.failure;
            remove = r.failure.isEmpty() && r.removeRow;
        } catch (...) {
            unknown = write.unsettled();
            if (unknown) {
                failure = kBatchRowUnknownText;
            } else {
                QString reason = options.errorReason;
                if (reason.isEmpty())
                    reason = QStringLiteral("操作失败！");
                else if (!options.colonBeforeErrorReason)
                    separator.clear();
                failure = connection::WriteFailureText(std::current_exception(), reason);
            }
        }
        if (!failure.isEmpty()) {
            const QString line = label + separator + oneLine(failure);
            outcome.failureText += line + QStringLiteral("\r\n");
            ++(unknown ? outcome.unknown : outcome.failed);
            if (unknown)
                outcome.unknownRows.append({line, label, what, list->recordTable(),
                                            TPagedListView::hiddenValue(row, list->recordKeyField())});
        } else if (remove) {
            delete row;
            ++removed;
        }
        ++outcome.handled;
        progress->stepProgress(1);
        return remove;
    };

    if (selected) {
        handle(selected);
    } else if (options.order == BatchOrder::BottomUp) {
        for (int i = list->rowCount() - 1; i >= 0 && outcome.handled < target; --i) {
            QTreeWidgetItem* row = list->row(i);
            if (TPagedListView::isChecked(row))
                handle(row);
        }
    } else {
        for (int i = 0; i < list->rowCount() && outcome.handled < target; ++i) {
            QTreeWidgetItem* row = list->row(i);
            // A removed row shifts the rest up: the same index is visited again.
            if (TPagedListView::isChecked(row) && handle(row))
                --i;
        }
    }

    progress->hideProgress();
    progress->setProgressPosition(0);
    list->setUpdatesEnabled(true);
    block.unblock();
    if (removed > 0)
        Q_EMIT list->rowsChanged(); // the list counts its footer again

    // Over: the list takes what settles while the operator reads the outcome.
    running.dismiss();
    list->setBatchRunning(false);
    if (!outcome.failureText.isEmpty()) {
        if (options.showFailures)
            ShowBatchFailures(owner, outcome);
    } else if (!options.successMessage.isEmpty() && skipped < outcome.handled) {
        ui::ShowInfo(options.successMessage, ui::kCaptionHint, owner);
    }
    return outcome;
}

namespace {

QString unknownRowsCaption(bool failed, bool unknown)
{
    if (!unknown)
        return QStringLiteral("失败");
    return failed ? QStringLiteral("失败或结果未能确认") : QStringLiteral("结果未能确认");
}

bool settles(const BatchUnknownRow& row, const connection::SettledWrite& write)
{
    if (write.what != row.what)
        return false;
    return row.table.isEmpty() ||
           (write.table.compare(row.table, Qt::CaseInsensitive) == 0 && write.key == row.key);
}

QString settledLine(const BatchUnknownRow& row, const connection::SettledWrite& write)
{
    QString told;
    if (write.done())
        told = QStringLiteral("服务器已核对：已经完成。");
    else if (write.refused())
        told = QStringLiteral("服务器已核对：未能完成！") + write.message;
    else
        told = write.message;
    return row.label + QStringLiteral("：") + oneLine(told);
}

} // namespace

void ShowBatchFailures(QWidget* owner, const BatchOutcome& outcome)
{
    TForm_AA_ShowBillInfo box(owner);
    // The rows follow under it what the writes it names as unknown settle to.
    MarkOnlyTells(&box);
    box.Label1->setText(unknownRowsCaption(outcome.failed > 0, outcome.unknown > 0));
    box.addLines(outcome.failureText);

    QStringList lines = outcome.failureText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QList<BatchUnknownRow> waiting = outcome.unknownRows;
    bool failed = outcome.failed > 0;
    QObject::connect(
        &connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, &box,
        [&](const connection::SettledWrite& write) {
            const auto row = std::find_if(waiting.begin(), waiting.end(),
                                          [&](const BatchUnknownRow& r) { return settles(r, write); });
            if (row == waiting.end())
                return;
            const qsizetype at = lines.indexOf(row->line);
            if (at >= 0)
                lines[at] = settledLine(*row, write);
            failed = failed || !write.done();
            waiting.erase(row);
            if (waiting.isEmpty() && !failed) {
                box.done(QDialog::Accepted);
                return;
            }
            box.Memo1->setPlainText(lines.join(QLatin1Char('\n')));
            box.Label1->setText(unknownRowsCaption(failed, !waiting.isEmpty()));
        });
    box.exec();
}

void ShowBatchFailures(QWidget* owner, const QString& failureText)
{
    TForm_AA_ShowBillInfo box(owner);
    box.addLines(failureText);
    box.exec();
}

} // namespace widgets
