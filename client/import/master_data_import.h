#pragma once
// The import of rooms, paying units and service items without its window:
// the keys of each kind and the run that sends every sheet row to the
// server's AA_InputData as the mapped keys and their trimmed cell texts. The
// server checks and stores the row, or refuses it with a message that names
// the field; it never overwrites a stored row.

#include "client/connection/json_array.h"
#include "client/import/receipt_import.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <QStringList>
#include <atomic>
#include <functional>

namespace importing {

enum ImportCategory
{
    RoomCategory = 0,   // 房间资料
    UnitCategory = 1,   // 单位资料
    ServiceCategory = 2 // 项目资料
};

// The keys of a kind, in map order; a key beginning with "*" needs a column.
const QStringList& MasterDataKeys(int category);
// The kind as the wizard offers it ("房间资料").
QString CategoryName(int category);
// The table a kind's rows are added to ("aa_adr"); "" for an unknown kind.
QString CategoryTable(int category);

struct MasterDataResult
{
    QStringList successes;
    QStringList failures;
    int rowsDone = 0;
    bool interrupted = false;
};

class MasterDataImport
{
public:
    // Sends one row's header, names and values; returns the reply; may raise.
    using Sender = std::function<connection::JsonArray(const connection::JsonArray& header,
                                                       const connection::JsonArray& names,
                                                       const connection::JsonArray& values)>;

    MasterDataImport(spreadsheet::SheetTable sheet, FieldMap map, int category, int operatorId, Sender send);

    std::function<void(const QString&)> onSuccess;
    std::function<void(const QString&)> onFailure;
    std::function<void(int rowsDone)> onRowDone;
    // Told while a row whose reply was lost is being settled, and with an
    // empty text when that is over.
    std::function<void(const QString& checking)> onChecking;
    std::atomic_bool* cancel = nullptr;

    // One line per sheet row: "导入成功！行(n)", "导入失败！行(n)" followed by
    // the server's message, or "导入失败！行【n】" when the exchange failed; n
    // counts sheet rows from 2 (row 1 names the columns). The failure lines
    // go to the daily error log at the end.
    // Each row is saved as an action of its own, with a request that does
    // not depend on where the row stands in the sheet; a row whose reply was
    // lost is settled before the next one is sent (row_write.h). A run that
    // stored any row tells the open lists of its table once, at its end.
    MasterDataResult run();

private:
    spreadsheet::SheetTable m_sheet;
    FieldMap m_map;
    int m_category;
    int m_operatorId;
    Sender m_send;
};

} // namespace importing
