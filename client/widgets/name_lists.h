#pragma once
// Windows that fill a list from a read (the names of a drop-down, an
// operator list) tell a failed read once, so that an empty list does not
// pass for an office without such names; what the operator typed stays.

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

class QComboBox;
class QWidget;

namespace widgets {

// What the operator is told when a read failed: the server's own reason
// when it refused the read, else "查询失败！".
QString ReadFailureText(const std::exception_ptr& error);

// Like RunDataSetQuery (all matching rows into ReplyDataSet, on its first
// row), but a failure leaves its text in `failure` (ReadFailureText).
bool ReadDataSet(const QString& table, const QString& fields, const QString& order, const QString& where,
                 QString* failure);

// Shows `text` to the operator unless the window of `widget` has already
// been told of a failed read since its last good one: a window with
// several lists filled from the same server tells an outage once.
void TellReadFailureOnce(QWidget* widget, const QString& text);
// A read of the window of `widget` succeeded: the next failure is told.
void ReadSucceeded(QWidget* widget);

// Fills the drop-down lists of `boxes` with the names of `table` (those
// meeting `where`, by name) in place of what they held. A failed read
// leaves the lists empty and is told once (TellReadFailureOnce on `teller`).
bool FillNameLists(QWidget* teller, const QList<QComboBox*>& boxes, const QString& table,
                   const QString& where = QString());

} // namespace widgets
