/*
 * Turns a tree selection or a keyword search into the SQL condition text for the item list.
 * Categories are matched by levelcode prefix, so a category brings in its descendants, and texts
 * pass through QuoteSqlText before they enter a literal.
 */
#include "client/basedata/goods/goods_conditions.h"

#include "client/common/sql_text.h"

namespace goods {

QString TreeCondition(bool root, const QString& levelcode)
{
    if (root)
        return kAllGoods;
    // Levelcode 0102 gives like '0102%', which matches 0102 itself and 010203 below it.
    return QStringLiteral(" (levelcode like '") + common::QuoteSqlText(levelcode) + QStringLiteral("%')");
}

QString ShowAllCondition(const QString& levelcode)
{
    if (levelcode.isEmpty())
        return QString();
    return QStringLiteral("levelcode like '") + common::QuoteSqlText(levelcode) + QStringLiteral("%'");
}

bool SearchCondition(int mode, const QString& keyword, const QString& levelcode, QString* condition)
{
    const QString k = common::QuoteSqlText(keyword);
    QString where;
    // An empty keyword skips the mode altogether. The neutral 1=1 leaves a valid left side for the
    // category clause added below.
    if (k.isEmpty()) {
        where = QStringLiteral(" 1=1");
    } else {
        const QString like = QStringLiteral(" like '%") + k + QStringLiteral("%'");
        switch (mode) {
        case ByCode:
            where = QStringLiteral(" a.tablecode") + like;
            break;
        // The parentheses are needed: and binds tighter than or, so without them the category
        // would limit only the namecode match.
        case ByName:
            where = QStringLiteral(" (a.name") + like + QStringLiteral(" or a.namecode") + like +
                    QStringLiteral(")");
            break;
        case ByModel:
            where = QStringLiteral(" a.goodsmodal") + like;
            break;
        case ByUnit:
            where = QStringLiteral(" (a.unit_name") + like + QStringLiteral(")");
            break;
        case ByBarcode:
            where = QStringLiteral(" a.barcode") + like + QStringLiteral(" ");
            break;
        case Fuzzy:
            // Code, name, 助记码, unit and bar code; not the model.
            where = QStringLiteral(" (a.tablecode") + like + QStringLiteral(" or ") +
                    QStringLiteral(" (a.name") + like + QStringLiteral(" or a.namecode") + like +
                    QStringLiteral(") or") + QStringLiteral(" a.unit_name") + like + QStringLiteral(" or") +
                    QStringLiteral(" a.barcode") + like + QStringLiteral(")");
            break;
        default:
            // Returns before *condition is written, so the caller's text is unchanged.
            return false;
        }
    }
    // Searching by code for A1 in category 0102 ends as a.tablecode like '%A1%' and a.levelcode
    // like '0102%'.
    if (!levelcode.isEmpty())
        where += QStringLiteral(" and a.levelcode like '") + common::QuoteSqlText(levelcode) +
                 QStringLiteral("%'");
    *condition = where;
    return true;
}

} // namespace goods
