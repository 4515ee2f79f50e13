#pragma once
// One service item as its editor holds it, without a window: the values of
// the nine boxes and the chosen category, the values as last loaded, the
// input rules (the 助记码 from the name, the 单价 check), the checks of a
// save and the texts of its requests (the insert's field and value lists,
// the update's set text and duplicate checks). aa_goods is written, the
// view v_aa_goodslist read.

#include "client/basedata/common/record_fields.h"

#include <QString>

namespace dataset {
class DataSet;
}

namespace goods {

// aa_goods, read back from v_aa_goodslist; a blank code is numbered as a
// service item.
inline const basedata::CatalogueTable kGoodsTable{QStringLiteral("aa_goods"), QStringLiteral("goodsid"),
                                                  QStringLiteral("v_aa_goodslist a"),
                                                  QStringLiteral("goodsid asc"), 6};

// The boxes of the editor as the operator left them; the category as its
// id (0: none).
struct GoodsFields
{
    QString tablecode, name, namecode, goodsmodal, unit_name;
    QString price = QStringLiteral("0");
    QString barcode, remark;
    int categoryId = 0;
};

// The item as last loaded (all empty and zero for a new item).
struct LoadedGoods
{
    QString tablecode, name, namecode, goodsmodal, unit_name, barcode, remark;
    double price = 0;
    int categoryId = 0;
    QString categoryName; // by_goodstype, shown only
};

// The current row of a v_aa_goodslist read; a NULL category reads 0.
LoadedGoods LoadedFromRecord(dataset::DataSet& record);
// The boxes that show a loaded item; 单价 in the plain form of the number.
GoodsFields FieldsFromLoaded(const LoadedGoods& loaded);

// --- input rules ---------------------------------------------------------------

// Leaving 名称 or 助记码: an empty 助记码 takes the initials of a name that
// is not empty; one typed by hand stays. Leaving 单价 applies
// basedata::CheckedNumberText.
void NameCodeLeft(const QString& name, QString& namecode);

// --- save -------------------------------------------------------------------------

// The code: 编号 without blanks and control characters around it.
QString GoodsCode(const GoodsFields& fields);

// The field a refused save puts the focus in: Code (Edit1) or Name (Edit5).
using SaveField = basedata::CodeNameField;
using SaveCheck = basedata::CodeNameCheck;
// Mode 0 (new item: a blank code asks the server for a number) or any other
// mode (change: the code is required). A name of blanks passes.
SaveCheck CheckSave(const GoodsFields& fields, int mode);

// Whether any box differs from the loaded item: texts exactly (the code as
// typed), the price as a number (12.50 over a loaded 12.5 is no change).
bool FieldsChanged(const GoodsFields& fields, const LoadedGoods& loaded);

// The insert: each column that holds something, in table order; an empty
// code names tablecode last without a value, for the server to number.
basedata::InsertTexts Insert(const GoodsFields& fields);

// The update's set text: the changed columns only (the code trimmed against
// the loaded one), in the order tablecode, name, namecode, goodstypeid,
// goodsmodal, unit_name, remark, price, barcode; empty when nothing changed.
QString UpdateSetText(const GoodsFields& fields, const LoadedGoods& loaded);
// The values read of the columns the set text changes, for the server to
// refuse a change of a field another operator changed since.
QString UpdateReadText(const GoodsFields& fields, const LoadedGoods& loaded);
// The new code when it changed, else a condition no item meets.
QString UpdateDuplicateCheck(const GoodsFields& fields, const LoadedGoods& loaded);

} // namespace goods
