#pragma once
// A service bill without its widgets: the goods lines and their amounts
// (quantity and price through the account set's amount formula), the total
// and its capital figures, the checks of a save in their fixed order, the
// ss_service master texts of a new or an edited bill, the ss_servicedetail
// insert parts of its lines, the deletion of the lines an edit replaces and
// the seven arrays of the AA_EditBill request of kind 2.

#include "client/receipts/entry/receipt_save.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace service {

// The line fields, by the default captions of the layout "服务录入明细".
enum LineField
{
    Code,    // 编号
    Name,    // 名称
    Model,   // 规格型号
    Barcode, // 条码
    Unit,    // 单位
    Qty,     // 数量
    Price,   // 单价
    Amount,  // 金额
    Remark,  // 备注
    LineFieldCount,
};
const QStringList& LineDefaultCaptions();
// The ss_servicedetail column of each line field, in field order.
const QStringList& LineColumns();
// The characters the column of a text field holds; 0 for the numbers (and
// for no field).
int LineColumnWidth(int field);

// One goods line as the grid holds it, texts as typed. A line is in use when
// its 编号 is not the empty text (blanks count).
struct ServiceLine
{
    std::array<QString, LineFieldCount> cells;
    QString& operator[](int field) { return cells[field]; }
    const QString& operator[](int field) const { return cells[field]; }
    bool inUse() const { return !cells[Code].isEmpty(); }
};

// The items whose code, name, 助记码 or model contain the typed text
// (single quotes doubled; "%" and "_" stay wildcards); empty for no text.
QString GoodsSearchCondition(const QString& typed);

// The quantity a chosen item starts with: "1" when the formula uses 数量.
QString DefaultQuantity(const QString& formula);

// The amount of a line in use: the formula with 数量 and 单价 replaced by
// the cells (a cell that is no number counts as 0), in the display precision
// amtPoint. False, amount untouched, when the formula has no value.
bool LineAmount(const ServiceLine& line, const QString& formula, int amtPoint, QString* amount);

struct BillTotal
{
    double total = 0;
    QString totalText; // general format: 12.5, 0, -3
    QString capitals;  // 大写金额
};
// The sum of the amounts of the lines in use; an amount that is no number adds nothing.
BillTotal CalcBillTotal(const QVector<ServiceLine>& lines);

// The bill's header as the frame shows it.
struct ServiceHeader : receipts::BillHeader
{
    QString fwrname; // 服务人
};

// --- checks ------------------------------------------------------------------------

struct BillCheck
{
    enum Focus
    {
        None,
        BillCode, // Edit1
        Room,     // BoxAdr
        Cell,     // the line `line`, field `field`
        Area,     // Edit17
    };
    QString message; // empty: the save may go on
    Focus focus = None;
    int line = -1; // index into the lines (grid row - 1)
    int field = -1;
};
// The checks of a save in their order: the right (hasAddRight), the bill
// code of an edit, the room, an area or a total beyond what the database
// holds, a negative total, each line in use (empty,
// no number, negative quantity, price and amount; `captions` are the
// captions the grid shows, by line field), and at least one line in use.
// `allowNegative` is the account set's editminus.
BillCheck CheckBill(const ServiceHeader& header, const QVector<ServiceLine>& lines,
                    const QStringList& captions, bool editing, bool allowNegative, bool hasAddRight);

// --- save --------------------------------------------------------------------------

// A new bill's ss_service insert: the header columns that hold something,
// the total, the capital figures and the amount digits.
receipts::MasterTexts BuildNewMaster(const ServiceHeader& header, const QString& operatorName);

// The stored master row as text by column (AsString of the loaded row).
using StoredMaster = QHash<QString, QString>;
// The header a stored row shows.
ServiceHeader HeaderFromStored(const StoredMaster& stored);
// An edited bill's set list: the changed header columns (the department
// among them, between fwrname and remark), then always the total, the
// capital figures and the amount digits.
receipts::MasterTexts BuildEditMaster(const ServiceHeader& header, const StoredMaster& stored);

// The value list of one line: nineteen values in the order of
// kLineFieldList.
inline const QString kDefaultCode = receipts::kDefaultCodeText;

inline const QString kLineFieldList = QStringLiteral(
    "tablecode,name,goodsmodal,barcode,unit_name,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
QString LineValueList(const ServiceLine& line);

// The insert parts (five texts each) of the lines in use.
receipts::LineParts BuildLineParts(const QVector<ServiceLine>& lines);

// The seven arrays: billId 0 inserts (no update and delete part arrays at
// all), any other id updates the bill and replaces its lines, based on the
// bill's edit count as loaded (`editBase`, sent when not empty).
receipts::EditBillRequest BuildServiceEditBill(int billId, const receipts::MasterTexts& master,
                                               int operatorId, const QString& billCode,
                                               const receipts::LineParts& lines,
                                               const QVector<int>& storedLineIds,
                                               const QString& editBase = QString());

} // namespace service
