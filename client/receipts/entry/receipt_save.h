#pragma once
// What a receipt save sends, without its widgets: the ss_sale master texts
// of a new or an edited receipt, the ss_saledetail insert parts of its fee
// lines, the deletion of the lines it replaces, the seven arrays of the
// AA_EditBill request and the reading of the reply.

#include "client/connection/json_array.h"
#include "client/receipts/entry/bill_header.h"
#include "client/receipts/entry/receipt_grid.h"
#include "platform/dataset/dataset.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>

namespace receipts {

inline const QString kDefaultCodeText = QStringLiteral("系统默认编号");
inline const QString kBookUsedUpText = QStringLiteral("您的票据已使用完，请先领用后再开单！");
inline const QString kBookQueryFailedText = QStringLiteral("读取领用票据号失败，请点新单重试！");

// The right to change a stored receipt (单据查询, 修改): the server refuses
// an edit of a receipt without it.
inline const QString kReceiptChangeRight = QStringLiteral("0100704");

// billtype of a receipt: the frame it was entered in.
constexpr int kPartGridBill = 0;
constexpr int kAllFeesBill = 1;

// The receipt's header as the frame shows it.
struct ReceiptHeader : BillHeader
{
    int billType = kPartGridBill;
    bool moveOut = false;
    QString shareuserqty, wifi;
    // 押金 … 其它费用: the boxes as typed, or the all-fees grid's 金额 cells.
    std::array<QString, kFixedFeeCount> fixedFees;
};

// The share-user count a save writes: a whole number of 1 or more, else 1
// (the count the shared rows are divided by).
QString ShareUserCountText(const QString& text);

// The first non-empty cell of 上月计数, 本月计数, 实用, 单价 or 金额 (row by row,
// hidden rows included) that is no number; false when every one is.
bool FindNonNumericCell(const FeeGrid& grid, const EntryLayout& layout, int* row, int* column);
// The first cell of the same columns whose number is beyond kMaxAmount
// either way; false when there is none.
bool FindOversizedCell(const FeeGrid& grid, const EntryLayout& layout, int* row, int* column);

struct MasterTexts
{
    QString fieldList; // new receipts only
    QString values;    // value list (new) or set list (edit)
};

// A new receipt's ss_sale insert (billtype of the header).
MasterTexts BuildNewMaster(const ReceiptHeader& header, const FeeGrid& grid, const EntryLayout& layout,
                           const QString& operatorName);

// The stored master row as text by column (AsString of the loaded row).
using StoredMaster = QHash<QString, QString>;
// The current row of a data set as text by column.
StoredMaster ReadStoredMaster(dataset::DataSet& set);
// The header a stored master row shows: every header column and the ten
// fixed fees as stored; total and capitals are left to the calculation.
ReceiptHeader HeaderFromStored(const StoredMaster& stored);

// An edited receipt's set list: the header columns and the amounts whose
// values differ from the stored ones (an amount or a total the operator did
// not change is not written again, whatever text the grid shows it in), and
// with a changed total its capitals and digits. With `linesSent` (the save
// replaces the receipt's lines) every amount, the total, its capitals and
// digits are written: the stored columns then come from the same screen as
// the lines, whatever the stored row held.
MasterTexts BuildEditMaster(const ReceiptHeader& header, const FeeGrid& grid, const EntryLayout& layout,
                            const StoredMaster& stored, bool linesSent = false);

// The column of a stored bill that counts its edits; its value as loaded is
// the base of the edit's request.
inline const QString kEditCountColumn = QStringLiteral("editqty");

// The texts of the fee rows (every column but the caption) and the fixed-fee
// boxes of a receipt at one moment: what an edited receipt showed when it
// was loaded, so that its save can tell whether any line changed.
struct EntrySnapshot
{
    QVector<QStringList> rows; // index 0 is the caption row
    QStringList fixedFees;
    bool taken = false;
};
EntrySnapshot TakeEntrySnapshot(const FeeGrid& grid, const QStringList& fixedFeeTexts);
// True when the grid and the boxes hold what the snapshot holds, a number
// counting as the same in any text of its value (a remark only as itself).
bool SameAsSnapshot(const EntrySnapshot& snapshot, const FeeGrid& grid, const EntryLayout& layout,
                    const QStringList& fixedFeeTexts);

// The insert parts (five texts each) of the fee lines: one per shown grid
// row (flag1 1 for the metered and shared items, 0 for fixed fees), then,
// when the fixed fees are boxes, one per fixed fee that is not zero. A box
// of a fee that `stored` (the edited receipt's lines) has a line of keeps
// that line's caption and remark, and with its amount unchanged its
// readings, quantity and price too.
struct LineParts
{
    QStringList parts;
    int count = 0;
};
inline const QString kDetailFieldList = QStringLiteral(
    "defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,"
    "flag1,printno");
LineParts BuildFeeLines(const ReceiptHeader& header, const FeeGrid& grid, const EntryLayout& layout,
                        const QList<StoredLine>& stored = {});

// The seven arrays of AA_EditBill for a receipt.
struct EditBillRequest
{
    connection::JsonArray master, insertCounts, insertRows, updateCounts, updateRows, deleteCounts,
        deleteRows;
};
// billId 0 inserts; otherwise mode "2" (or "0" with an empty set list).
// A non-empty `editBase` (the bill's edit count as loaded) goes as the
// master's eleventh element: the server refuses the edit of a bill edited
// since. An imported receipt says so in a twelfth (after an empty base), so
// that the server moves no paying unit's next payment date for it.
EditBillRequest BuildEditBillRequest(int billId, const MasterTexts& master, int operatorId,
                                     const QString& billCode, const QStringList& insertRows, int insertCount,
                                     const QStringList& deleteRows, int deleteCount,
                                     const QString& editBase = QString(), bool imported = false);

// The reply, element 0 first: the id and the code mean something only with
// an empty message.
struct EditBillReply
{
    QString message;
    bool idReadable = false;
    int id = 0;
    QString billCode;

    // What the reply says of a new bill, by the rule of every insert's
    // reply (connection::ReadInsertReply): an empty message means the server
    // took it. Without a usable id the bill is probably stored: a second save
    // would store it twice, so every window waits for its 新单 then.
    enum class NewBill
    {
        Refused,        // the message says why
        Stored,         // under id
        ProbablyStored, // no usable id
    };
    NewBill newBill() const
    {
        if (!message.isEmpty())
            return NewBill::Refused;
        return idReadable && id > 0 ? NewBill::Stored : NewBill::ProbablyStored;
    }
};
EditBillReply ReadEditBillReply(const connection::JsonArray& reply);

} // namespace receipts
