#pragma once
// The batch commands of the list windows (delete, mark, audit, ...): one
// server call per row, over the ticked rows of a paged list, or over the
// selected row when none is ticked. Progress shows while it runs; the rows
// that failed are listed together at the end in TForm_AA_ShowBillInfo, one
// line each: the row's label, "：", the reason. Rows done stay done when a
// later row fails; nothing is undone.
//
//   BatchOptions o;
//   o.order = BatchOrder::BottomUp;            // deletes: removing never shifts a row still to visit
//   o.labelField = "tablecode";                // the hidden field that names a row
//   o.errorReason = "删除失败！";               // the reason when the call raises
//   BatchOutcome r = RunBatch(list, this, [](QTreeWidgetItem* row) {
//       QString message = ...server call...;
//       return message.isEmpty() ? BatchRowResult::done(true) : BatchRowResult::failed(message);
//   }, o);
//
// The caller asks its own question and checks its own right before; the
// runner shows only the progress, the failure list and, when set, the
// success message. Main thread only; no events are processed between rows.
//
// Each row's write is an action of its own. A row whose reply was lost is
// neither done nor failed: its line says that its outcome is unknown, and
// its write goes to the client's list of unsettled writes, which settles it
// once the server answers and tells the operator the outcome. A batch
// settles the writes left unsettled before it sends its own, so that a row
// marked back after a lost mark ends as the operator left it. With
// skipSettledRows, a row of a list that names its records
// (TPagedListView::setRecord) whose earlier write of the same action (the
// same rowWhat) settles so is not sent again: the outcome told is its answer.

#include <QList>
#include <QString>
#include <functional>

class QTreeWidgetItem;
class QWidget;

namespace common {
class ExportProgress;
}

namespace widgets {

class TPagedListView;

enum class BatchOrder
{
    TopDown,  // list order (updates)
    BottomUp, // last row first (deletes)
};

// The line of a row whose reply was lost, after its label and "：".
extern const QString kBatchRowUnknownText;

struct BatchRowResult
{
    QString failure;        // empty: the row was done; else the reason after "："
    bool removeRow = false; // a done row leaves the list (deletes)

    static BatchRowResult done(bool remove = false) { return {QString(), remove}; }
    static BatchRowResult failed(const QString& reason) { return {reason, false}; }
};

using BatchRowAction = std::function<BatchRowResult(QTreeWidgetItem* row)>;

struct BatchOptions
{
    BatchOrder order = BatchOrder::TopDown;
    QString labelField;                                // hidden field naming the row in a failure line
    std::function<QString(QTreeWidgetItem*)> rowLabel; // instead of labelField when set
    QString errorReason;                               // reason when the action raises
    // Names a row's write for the operator when its outcome is told later
    // ("%1" is the row's label); empty: the label alone.
    QString rowWhat;
    bool colonBeforeErrorReason = true;         // false: the label directly followed by errorReason
    QString successMessage;                     // shown (提示) when no row failed; empty: nothing
    common::ExportProgress* progress = nullptr; // null: the program's progress window, if any
    bool showFailures = true;                   // list failures in TForm_AA_ShowBillInfo
    // Rows whose earlier write of the same action settles as the batch
    // starts are left out (actions that the server refuses when repeated:
    // 审核, 反审核, 作废, 反作废).
    bool skipSettledRows = false;
};

// A row listed with its outcome unknown: its line in the list and the
// write that settles it later (the write's name, the record it names).
struct BatchUnknownRow
{
    QString line; // as in failureText, without "\r\n"
    QString label;
    QString what;
    QString table;
    QString key;
};

struct BatchOutcome
{
    bool ran = false;    // false: nothing ticked and nothing selected, nothing was sent
    int handled = 0;     // rows visited: the action ran for them, or their earlier write settled now
    int failed = 0;      // rows listed as failed
    int unknown = 0;     // rows listed with their outcome unknown (their reply was lost)
    QString failureText; // every failure line, each ending in "\r\n"
    QList<BatchUnknownRow> unknownRows;
};

// Ticked mode when any row is ticked, else the selected row alone; with
// neither, returns at once (ran false). The walk stops once as many rows as
// were ticked have been handled. Paints of the list are held until the end.
BatchOutcome RunBatch(TPagedListView* list, QWidget* owner, const BatchRowAction& action,
                      const BatchOptions& options);

// The failure list box: creates TForm_AA_ShowBillInfo owned by `owner`,
// puts `failureText` in its memo, shows it modally and frees it.
void ShowBatchFailures(QWidget* owner, const QString& failureText);
// The failure list of a batch: its rows whose outcome is unknown are not
// called failed ("以下为结果未能确认的记录：" when no row failed). As their
// writes settle, their lines say the outcome; once none is unknown and
// every row listed is done after all, the list closes: it would only tell
// what is no longer so.
void ShowBatchFailures(QWidget* owner, const BatchOutcome& outcome);

// The program's progress window (TForm_Importprocess) above `owner`: what
// the main window sets as the shared one for exports and batches.
common::ExportProgress* NewProgressWindow(QWidget* owner);

} // namespace widgets
