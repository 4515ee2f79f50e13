/*
 * Sends a sheet of rooms, paying units or service items to the server row by row, and gathers one
 * result line for each row it deals with. The key list of a kind becomes the field map, and run()
 * resolves that map to column indexes once, before the first row goes out. Each row is then built
 * into a header, names and values and passed to SendRowWrite, whose outcome becomes a success or a
 * failure line. One row's failure does not stop the rows after it; only a missing column or a
 * cancel ends the run early.
 */
#include "client/import/master_data_import.h"

#include "client/connection/insert_reply.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/import/row_write.h"

namespace importing {

// Returns a reference to a static list, so it stays valid for the caller, for an unknown kind too.
// The texts are more than labels: run() sends them to the server as field names, the leading "*"
// included, so rewording one changes the request.
const QStringList& MasterDataKeys(int category)
{
    static const QStringList rooms{
        QStringLiteral("*房间编号"),    QStringLiteral("*房间地址"),  QStringLiteral("房间面积"),
        QStringLiteral("房租费"),       QStringLiteral("管理费"),     QStringLiteral("卫生费"),
        QStringLiteral("网络费"),       QStringLiteral("电视费"),     QStringLiteral("暖气费"),
        QStringLiteral("停车包月费"),   QStringLiteral("厨房租赁费"), QStringLiteral("其它费用"),
        QStringLiteral("电费计数1"),    QStringLiteral("电费单价1"),  QStringLiteral("电费倍率1"),
        QStringLiteral("电费计数2"),    QStringLiteral("电费单价2"),  QStringLiteral("电费倍率2"),
        QStringLiteral("水费计数1"),    QStringLiteral("水费单价1"),  QStringLiteral("水费计数2"),
        QStringLiteral("水费单价2"),    QStringLiteral("热水计数1"),  QStringLiteral("热水单价1"),
        QStringLiteral("热水计数2"),    QStringLiteral("热水单价2"),  QStringLiteral("燃气计数1"),
        QStringLiteral("燃气单价1"),    QStringLiteral("燃气计数2"),  QStringLiteral("燃气单价2"),
        QStringLiteral("公摊电固定值"), QStringLiteral("公摊电价"),   QStringLiteral("公摊水固定值"),
        QStringLiteral("公摊水价"),     QStringLiteral("污水固定值"), QStringLiteral("污水处理价"),
        QStringLiteral("垃圾固定值"),   QStringLiteral("垃圾清运价"), QStringLiteral("电梯固定值"),
        QStringLiteral("公摊电梯价"),   QStringLiteral("wifi信息"),   QStringLiteral("备注")};
    static const QStringList units{
        QStringLiteral("*编号"),     QStringLiteral("*名称"),    QStringLiteral("联系人"),
        QStringLiteral("身份证号"),  QStringLiteral("出生日期"), QStringLiteral("联系电话"),
        QStringLiteral("房间地址"),  QStringLiteral("租房日期"), QStringLiteral("交费方式"),
        QStringLiteral("天数/日期"), QStringLiteral("下次交费"), QStringLiteral("退房日期"),
        QStringLiteral("押金"),      QStringLiteral("备注")};
    static const QStringList items{
        QStringLiteral("*编号"), QStringLiteral("*名称"), QStringLiteral("规格型号"), QStringLiteral("单位"),
        QStringLiteral("单价"),  QStringLiteral("条码"),  QStringLiteral("项目类别"), QStringLiteral("备注")};
    static const QStringList none;
    switch (category) {
    case RoomCategory:
        return rooms;
    case UnitCategory:
        return units;
    case ServiceCategory:
        return items;
    default:
        return none;
    }
}

namespace {

// Needs a set error, since rethrowing a null exception_ptr is undefined. The brackets tell the
// cases apart: row 5 gives "行(5)" when the server refused it, and "行【5】" for a lost connection or
// any other error.
QString failureLine(const std::exception_ptr& error, int n)
{
    try {
        std::rethrow_exception(error);
    } catch (const connection::ServerCallError& e) {
        const bool refused = e.kind() == connection::ServerCallError::Kind::Refused ||
                             e.kind() == connection::ServerCallError::Kind::BadRequest;
        if (refused)
            return RowFailureLine(error, QStringLiteral("导入失败！行(%1)").arg(n));
        if (e.isLostConnection())
            return RowFailureLine(error, QStringLiteral("导入失败！行【%1】").arg(n));
    } catch (...) {
    }
    // Reached by errors of other types and by server errors that are neither a refusal nor a lost
    // connection; the line then carries no reason.
    return QStringLiteral("导入失败！行【%1】").arg(n);
}

} // namespace

QString CategoryName(int category)
{
    switch (category) {
    case RoomCategory:
        return QStringLiteral("房间资料");
    case UnitCategory:
        return QStringLiteral("单位资料");
    case ServiceCategory:
        return QStringLiteral("项目资料");
    default:
        return QStringLiteral("资料");
    }
}

// The same name goes to SendRowWrite and to the notice at the end of the run, so both speak of one
// table.
QString CategoryTable(int category)
{
    switch (category) {
    case RoomCategory:
        return QStringLiteral("aa_adr");
    case UnitCategory:
        return QStringLiteral("aa_company");
    case ServiceCategory:
        return QStringLiteral("aa_goods");
    default:
        return QString();
    }
}

MasterDataImport::MasterDataImport(spreadsheet::SheetTable sheet, FieldMap map, int category, int operatorId,
                                   Sender send)
    : m_sheet(std::move(sheet)), m_map(std::move(map)), m_category(category), m_operatorId(operatorId),
      m_send(std::move(send))
{
}

MasterDataResult MasterDataImport::run()
{
    MasterDataResult result;
    // Keeps the returned list and the window's list in step; every failure of the run goes through
    // here.
    auto fail = [&](const QString& line) {
        result.failures << line;
        if (onFailure)
            onFailure(line);
    };
    QVector<int> columns;
    for (const FieldMapEntry& e : m_map) {
        // An unmapped key gets -1 instead of being dropped, so columns.at(e) keeps belonging to
        // m_map.at(e).
        const int index = e.column.isEmpty() ? -1 : m_sheet.columnIndex(e.column);
        // Checked before any row is sent, so a wrong map stores nothing. A sheet without rows
        // passes, as it has nothing to lose.
        if (!e.column.isEmpty() && index < 0 && !m_sheet.rows.isEmpty()) {
            fail(QStringLiteral("导入中断！工作表中没有列“%1”，没有导入任何数据！").arg(e.column));
            result.interrupted = true;
            LogImportFailures(result.failures);
            return result;
        }
        columns.append(index);
    }
    for (int r = 0; r < m_sheet.rows.size(); ++r) {
        const int n = r + 2; // the sheet's row number
        // Rows already sent stay stored. A cancel seen at r = 3 names sheet row 5 as the first one
        // not imported, and the break still leads to the log and the notice below.
        if (cancel && cancel->load()) {
            fail(QStringLiteral("导入中断！已取消，工作表第%1行起未导入！").arg(n));
            result.interrupted = true;
            break;
        }
        // One such cell fails the whole row, so no altered number is stored. The row still counts
        // as done, which lets the progress reach the end.
        const QString lost = FieldBeyondPrecision(m_sheet, r, m_map);
        if (!lost.isEmpty()) {
            fail(QStringLiteral("导入失败！行(%1)").arg(n) + kBeyondPrecisionText.arg(lost));
            result.rowsDone = r + 1;
            if (onRowDone)
                onRowDone(r + 1);
            continue;
        }
        connection::JsonArray names = connection::JsonArray::empty();
        connection::JsonArray values = connection::JsonArray::empty();
        int count = 0;
        for (int e = 0; e < m_map.size(); ++e) {
            // Unmapped keys are left out of the request, while a mapped but blank cell goes as an
            // empty text. With 3 of the 8 service item keys mapped, names and values hold 3
            // elements each and count is 3.
            if (columns.at(e) < 0)
                continue;
            names.Add(m_map.at(e).key);
            values.Add(TrimCell(m_sheet.rows.at(r).value(columns.at(e))));
            ++count;
        }
        // Element 2 of the header is the row's sheet row number; the server
        // takes row 2, the first data row, as the start of a run.
        const connection::JsonArray header{FormatInt(m_category), FormatInt(count), FormatInt(n),
                                           FormatInt(m_operatorId)};
        const QString what = QStringLiteral("导入的%1（工作表第%2行）").arg(CategoryName(m_category)).arg(n);
        const RowWriteResult sent = SendRowWrite(
            what, CategoryTable(m_category), [&] { return m_send(header, names, values); }, cancel,
            onChecking);
        const QString note = sent.checked ? kCheckedNote : QString();
        // Tested before the error and the reply, because a row handed over has no final result to
        // read here. It is listed as a failure and the run goes on.
        if (sent.handedOver) {
            fail(kHandedOverText.arg(QStringLiteral("行【%1】").arg(n)));
        } else if (!sent.error) {
            // Read as every insert's reply: an empty message says the row is
            // in, an answer without any element proves nothing.
            const QString message = sent.reply.text(0);
            if (connection::ReadInsertReply(sent.reply).taken()) {
                const QString line = QStringLiteral("导入成功！行(%1)").arg(n) + note;
                result.successes << line;
                if (onSuccess)
                    onSuccess(line);
            } else {
                fail(QStringLiteral("导入失败！行(%1)").arg(n) + message + note);
            }
        } else {
            // A refusal names its reason like a reply's message; a failing
            // server does not; a lost connection says that nothing was sent.
            fail(failureLine(sent.error, n) + note);
        }
        result.rowsDone = r + 1;
        if (onRowDone)
            onRowDone(r + 1);
    }
    if (!result.failures.isEmpty())
        LogImportFailures(result.failures);
    // Also reached after a cancel, since the rows stored before it are new to open lists.
    if (!result.successes.isEmpty())
        AnnounceImportedRows(CategoryTable(m_category), QStringLiteral("AA_InputData"),
                             QStringLiteral("导入的%1").arg(CategoryName(m_category)));
    return result;
}

} // namespace importing
