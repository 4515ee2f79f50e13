#pragma once
// The fixed vocabulary of a receipt: the 23 fee items in their fixed order,
// the eleven header items with configurable captions, and where each item
// lives in the room record (aa_adr) and the receipt record (ss_sale).
// Code finds an item by its default name or its position here, never by the
// caption an installation shows for it.

#include <QString>
#include <QStringList>
#include <array>

namespace receipts {

enum class FeeKind
{
    Fixed,       // one amount per receipt, typed in a box in the part grid
    Metered,     // readings, usage, price and amount
    UsagePriced, // a fixed usage and a price from the room
};

struct FeeItem
{
    QString defaultName;
    FeeKind kind;
    bool shared;        // divided by the share-user count when its setting is on
    QString saleColumn; // the ss_sale amount column
    QString roomQty;    // aa_adr: the current reading (metered) or fixed usage (usage-priced)
    QString roomRate;   // aa_adr: the meter rate of the two electricity meters
    QString roomPrice;  // aa_adr: unit price; the monthly amount for fixed items
};

constexpr int kFeeItemCount = 23;
constexpr int kFixedFeeCount = 10;
constexpr int kGridFeeCount = 13; // items 11 to 23

// 押金 … 其它费用, 电费1(度) … 生活垃圾清理费.
const std::array<FeeItem, kFeeItemCount>& FeeItems();

// Position of a default name in FeeItems, -1 when it is none.
int FeeItemIndex(const QString& defaultName);

// The eleven header items whose captions the layout "单据录入打印明细" sets.
const QStringList& HeaderItemNames();

// "电费1(度)" and "电费2(度)": the rows whose usage the meter rate multiplies.
bool IsElectricityMeter(const QString& defaultName);

// The ss_sale columns holding the sums of the two meters of one kind, with
// the fee items they add: df_amt = 电费1 + 电费2, ...
struct PairSum
{
    QString column;
    int firstItem;  // FeeItems index
    int secondItem; // FeeItems index
};
const std::array<PairSum, 4>& PairSums();

} // namespace receipts
