#pragma once
// Sharing a column layout with every client of the account set: the server's
// rows of a grid name (xt_lvcfg) are replaced by this workstation's rows
// (config.db's g_config). The layout dialog does it when an administrator
// saves, the receipt frames when they switch between their layout modes.
//
// The server is written first and this workstation's rows only once the
// server holds the whole copy, so a refused write changes nothing here.
// A reader takes the server's rows whenever there are any, so the server
// replaces a grid's rows in one request and one transaction: a copy that
// stops half-way, or whose answer is lost, leaves the whole old layout or
// the whole new one, never a part.

#include "client/layout/column_layout.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QWidget;

// One row of a grid's layout with its factory width and order, as both
// tables hold it.
struct StoredLayoutRow : ColumnLayoutRow
{
    qint64 recid = 0; // the local key; the server gives its rows keys of its own
    int defaultwidth = 0;
    int defaultcolno = 0;
};

// This workstation's rows of `gridName` in the order they were created.
// A failing local query raises dataset::DataSetError.
QVector<StoredLayoutRow> ReadLocalLayoutRows(const QString& gridName);

// The width of xt_lvcfg.colcaption: a caption cell takes no more.
inline constexpr int kLayoutCaptionWidth = 50;

// The fields of a layout row as the layout dialog reads them, and one such
// row as a value list of them.
inline const QString kReadLayoutFields = QStringLiteral("defaultcaption,colcaption,colwidth,colno");
QString ReadLayoutValues(const QString& defaultCaption, const QString& caption, int width, int colno);

// One change of a grid's layout for every client, as the layout dialog and
// the receipt frames' layout modes make it: the server's half (its rows
// replaced or removed) and then this workstation's half (its rows written
// or put back to their factory values).
struct LayoutChange
{
    QString gridName;
    // false: the server's rows are replaced by this workstation's rows, each
    // passed through `edit` first; true: the server's rows are removed and
    // this workstation's rows get their default caption, width and order.
    bool restore = false;
    std::function<void(StoredLayoutRow&)> edit;
    // The default captions of the rows the caller read and edited. A copy
    // that holds no row, or no row for one of these, is not sent: it would
    // put an empty or an unedited layout on the server for every client.
    QStringList edited;
    // The server's rows the change was made from (ReadLayoutValues; none:
    // none were read, this workstation's showed). Sent with the copy, so
    // that the server refuses it when another administrator saved the
    // grid's layout since. Without it (the receipt frames' modes, which
    // read nothing), no such check.
    std::optional<QStringList> read;
    // Put in front of why a write failed ("保存失败！", "设置失败！").
    QString failedText;
    // How a refusal is told, from the server's reason and the rows sent
    // (none for a restore); empty: `failedText` alone.
    std::function<QString(const QString& reason, const QVector<StoredLayoutRow>& rows)> refusalText;
};

struct LayoutStepResult
{
    enum class Outcome
    {
        Applied,     // both halves
        Refused,     // the server refused it: nothing changed anywhere
        Failed,      // it did not reach the server, nothing could be read here, or the copy
                     // could not be built from this workstation's rows: nothing changed
        Unknown,     // its answer was lost: this workstation's half follows once the outcome is known
        LocalFailed, // the server took it; this workstation's rows could not be written
    };
    Outcome outcome = Outcome::Failed;
    QString message; // the server's reason, or what failed

    // Whether what the readers take has changed: the caller reads its layout again.
    bool layoutChanged() const { return outcome == Outcome::Applied || outcome == Outcome::LocalFailed; }
};

// Makes `change` and tells the operator over `parent` what did not apply,
// naming the half that did not when the server took it and this
// workstation did not. A change whose answer was lost and that the client
// settles later as done gets its local half then. Every window that
// changes a layout goes through here, so that they all keep the same order
// of the halves and tell the same things.
LayoutStepResult ChangeLayout(const LayoutChange& change, QWidget* parent = nullptr);

// What the operator is told when the server took a change and this
// workstation's rows could not follow (`why`).
QString LocalHalfFailedText(bool restore, const QString& why);
