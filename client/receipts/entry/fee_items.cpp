/*
 * Supplies the constant tables that the receipt code shares: the fee items, the header names and
 * the meter pairs. Each table is built at its first call and handed out by const reference, so
 * callers may keep the reference but cannot change the data. The tables lean on each other by
 * position: PairSums names its meters by their index in FeeItems, and FeeItemIndex turns a stored
 * default name into such an index. Reordering one table therefore means checking each place that
 * counts on its positions.
 */
#include "client/receipts/entry/fee_items.h"

namespace receipts {

const std::array<FeeItem, kFeeItemCount>& FeeItems()
{
    using K = FeeKind;
    // The order is part of the contract. Indexes 0 to 9 are the fixed fees, which the part grid
    // puts in boxes, 10 to 17 the meters and 18 to 22 the usage-priced items. 押金 leaves all its
    // room columns empty, so the room record gives it no amount. Column names cannot be derived
    // from each other: 公摊电梯费 is stored in gtdt_amt but reads gtdtf_qty and gtdtf_price.
    static const std::array<FeeItem, kFeeItemCount> items{{
        {QStringLiteral("押金"), K::Fixed, false, QStringLiteral("yj_amt"), {}, {}, {}},
        {QStringLiteral("房租费"),
         K::Fixed,
         false,
         QStringLiteral("fz_amt"),
         {},
         {},
         QStringLiteral("fz_amt")},
        {QStringLiteral("管理费"),
         K::Fixed,
         false,
         QStringLiteral("gl_amt"),
         {},
         {},
         QStringLiteral("gl_amt")},
        {QStringLiteral("卫生费"),
         K::Fixed,
         false,
         QStringLiteral("ws_amt"),
         {},
         {},
         QStringLiteral("ws_amt")},
        {QStringLiteral("网络费"),
         K::Fixed,
         false,
         QStringLiteral("wl_amt"),
         {},
         {},
         QStringLiteral("wl_amt")},
        {QStringLiteral("电视费"),
         K::Fixed,
         false,
         QStringLiteral("ds_amt"),
         {},
         {},
         QStringLiteral("ds_amt")},
        {QStringLiteral("暖气费"),
         K::Fixed,
         false,
         QStringLiteral("nq_amt"),
         {},
         {},
         QStringLiteral("nq_amt")},
        {QStringLiteral("停车包月费"),
         K::Fixed,
         false,
         QStringLiteral("tc_amt"),
         {},
         {},
         QStringLiteral("tc_amt")},
        {QStringLiteral("厨房租赁费"),
         K::Fixed,
         false,
         QStringLiteral("cf_amt"),
         {},
         {},
         QStringLiteral("cf_amt")},
        {QStringLiteral("其它费用"),
         K::Fixed,
         false,
         QStringLiteral("qt_amt"),
         {},
         {},
         QStringLiteral("qt_amt")},
        {QStringLiteral("电费1(度)"), K::Metered, false, QStringLiteral("df_amt1"),
         QStringLiteral("d_curqty"), QStringLiteral("d_rate"), QStringLiteral("d_price")},
        {QStringLiteral("电费2(度)"), K::Metered, false, QStringLiteral("df_amt2"),
         QStringLiteral("d_curqty2"), QStringLiteral("d_rate2"), QStringLiteral("d_price2")},
        {QStringLiteral("水费1(吨)"),
         K::Metered,
         false,
         QStringLiteral("sf_amt1"),
         QStringLiteral("s_curqty"),
         {},
         QStringLiteral("s_price")},
        {QStringLiteral("水费2(吨)"),
         K::Metered,
         false,
         QStringLiteral("sf_amt2"),
         QStringLiteral("s_curqty2"),
         {},
         QStringLiteral("s_price2")},
        {QStringLiteral("热水费1(吨)"),
         K::Metered,
         false,
         QStringLiteral("rf_amt1"),
         QStringLiteral("r_curqty"),
         {},
         QStringLiteral("r_price")},
        {QStringLiteral("热水费2(吨)"),
         K::Metered,
         false,
         QStringLiteral("rf_amt2"),
         QStringLiteral("r_curqty2"),
         {},
         QStringLiteral("r_price2")},
        {QStringLiteral("燃气费1(立方米)"),
         K::Metered,
         false,
         QStringLiteral("rq_amt1"),
         QStringLiteral("rq_curqty"),
         {},
         QStringLiteral("rq_price")},
        {QStringLiteral("燃气费2(立方米)"),
         K::Metered,
         false,
         QStringLiteral("rq_amt2"),
         QStringLiteral("rq_curqty2"),
         {},
         QStringLiteral("rq_price2")},
        {QStringLiteral("公摊电费(度)"),
         K::UsagePriced,
         true,
         QStringLiteral("gtdf_amt"),
         QStringLiteral("gtdf_qty"),
         {},
         QStringLiteral("gtdf_price")},
        {QStringLiteral("公摊水费(吨)"),
         K::UsagePriced,
         true,
         QStringLiteral("gtsf_amt"),
         QStringLiteral("gtsf_qty"),
         {},
         QStringLiteral("gtsf_price")},
        {QStringLiteral("公摊电梯费"),
         K::UsagePriced,
         true,
         QStringLiteral("gtdt_amt"),
         QStringLiteral("gtdtf_qty"),
         {},
         QStringLiteral("gtdtf_price")},
        {QStringLiteral("污水处理费"),
         K::UsagePriced,
         false,
         QStringLiteral("wsclf_amt"),
         QStringLiteral("wsclf_qty"),
         {},
         QStringLiteral("wsclf_price")},
        {QStringLiteral("生活垃圾清理费"),
         K::UsagePriced,
         false,
         QStringLiteral("ljqlf_amt"),
         QStringLiteral("ljqlf_qty"),
         {},
         QStringLiteral("ljqlf_price")},
    }};
    return items;
}

int FeeItemIndex(const QString& defaultName)
{
    // The comparison is exact, brackets and unit included: "电费1(度)" gives 10, while "电费1" or a
    // caption changed by the layout gives -1.
    const auto& items = FeeItems();
    for (int i = 0; i < kFeeItemCount; ++i)
        if (items[i].defaultName == defaultName)
            return i;
    // Callers must test for -1 before they index FeeItems with the result; placeLines, for one,
    // checks item >= 0 before it treats a line as a fixed fee.
    return -1;
}

const QStringList& HeaderItemNames()
{
    // ReceiptEntryFrame::applyLayout walks this list and its header labels with one index, so a
    // name inserted or moved here needs the same change in m_headerLabels, or captions land on the
    // wrong boxes.
    static const QStringList names{
        QStringLiteral("房间地址"), QStringLiteral("交款单位"),   QStringLiteral("交款人"),
        QStringLiteral("联系电话"), QStringLiteral("收款人"),     QStringLiteral("收款方式"),
        QStringLiteral("房间面积"), QStringLiteral("公摊用户数"), QStringLiteral("业务部门"),
        QStringLiteral("备注"),     QStringLiteral("wifi信息"),
    };
    return names;
}

bool IsElectricityMeter(const QString& defaultName)
{
    // Compares default names rather than kinds, because water, hot water and gas are Metered too
    // but have no roomRate column in FeeItems.
    return defaultName == QStringLiteral("电费1(度)") || defaultName == QStringLiteral("电费2(度)");
}

const std::array<PairSum, 4>& PairSums()
{
    // The numbers are zero-based FeeItems indexes: 12 and 13 are 水费1 and 水费2, so readings that
    // cost 30 and 12 belong together as 42 in sf_amt. An item inserted before the meters shifts
    // all four pairs.
    static const std::array<PairSum, 4> sums{{
        {QStringLiteral("df_amt"), 10, 11},
        {QStringLiteral("sf_amt"), 12, 13},
        {QStringLiteral("rf_amt"), 14, 15},
        {QStringLiteral("rq_amt"), 16, 17},
    }};
    return sums;
}

} // namespace receipts
