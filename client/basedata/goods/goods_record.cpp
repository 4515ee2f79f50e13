#include "client/basedata/goods/goods_record.h"

#include "client/basedata/common/record_fields.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"
#include "shared/pinyin.h"

namespace goods {

namespace {

using basedata::FieldNumber;

// Prices compare in the form the server returns them, so that 12.50 typed
// over a loaded 12.5 is no change.
bool samePrice(const QString& text, double loaded)
{
    return basedata::SameNumber(FieldNumber(text), loaded);
}

// The price as it goes into a request: the digits as typed, or "0" for a
// text that is no number (it goes unquoted, so nothing else may pass).
QString priceValue(const QString& text)
{
    double value = 0;
    if (!ParseRequestNumber(text, value))
        return QStringLiteral("0");
    return text.trimmed();
}

// The columns that differ from the loaded item, in the update's order, with
// what the update writes for them; `code` is the code compared (as typed
// for the question before leaving, trimmed for the save).
basedata::FieldValues changedColumns(const GoodsFields& f, const LoadedGoods& l, const QString& code)
{
    basedata::FieldValues v;
    v.addChangedText(QStringLiteral("tablecode"), code, l.tablecode);
    v.addChangedText(QStringLiteral("name"), f.name, l.name);
    v.addChangedText(QStringLiteral("namecode"), f.namecode, l.namecode);
    const auto category = [](int id) { return id != 0 ? QString::number(id) : QStringLiteral("NULL"); };
    if (f.categoryId != l.categoryId)
        v.addChanged(QStringLiteral("goodstypeid"), category(f.categoryId), category(l.categoryId));
    v.addChangedText(QStringLiteral("goodsmodal"), f.goodsmodal, l.goodsmodal);
    v.addChangedText(QStringLiteral("unit_name"), f.unit_name, l.unit_name);
    v.addChangedText(QStringLiteral("remark"), f.remark, l.remark);
    if (!samePrice(f.price, l.price))
        v.addChanged(QStringLiteral("price"), priceValue(f.price), RequestNumberText(l.price));
    v.addChangedText(QStringLiteral("barcode"), f.barcode, l.barcode);
    return v;
}

// The insert's columns after the code: each that holds something, in table
// order.
basedata::FieldValues insertColumns(const GoodsFields& f)
{
    basedata::FieldValues v;
    v.addGivenText(QStringLiteral("name"), f.name);
    v.addGivenText(QStringLiteral("namecode"), f.namecode);
    if (f.categoryId != 0)
        v.addRaw(QStringLiteral("goodstypeid"), QString::number(f.categoryId));
    v.addGivenText(QStringLiteral("goodsmodal"), f.goodsmodal);
    v.addGivenText(QStringLiteral("unit_name"), f.unit_name);
    const QString price = priceValue(f.price);
    if (price != QLatin1String("0"))
        v.addRaw(QStringLiteral("price"), price);
    v.addGivenText(QStringLiteral("barcode"), f.barcode);
    v.addGivenText(QStringLiteral("remark"), f.remark);
    return v;
}

} // namespace

LoadedGoods LoadedFromRecord(dataset::DataSet& record)
{
    using basedata::RecordText;
    LoadedGoods l;
    l.tablecode = RecordText(record, QStringLiteral("tablecode"));
    l.name = RecordText(record, QStringLiteral("name"));
    l.namecode = RecordText(record, QStringLiteral("namecode"));
    l.goodsmodal = RecordText(record, QStringLiteral("goodsmodal"));
    l.unit_name = RecordText(record, QStringLiteral("unit_name"));
    l.barcode = RecordText(record, QStringLiteral("barcode"));
    l.remark = RecordText(record, QStringLiteral("remark"));
    l.price = basedata::RecordNumber(record, QStringLiteral("price"));
    l.categoryId = basedata::RecordInteger(record, QStringLiteral("goodstypeid"));
    l.categoryName = RecordText(record, QStringLiteral("by_goodstype"));
    return l;
}

GoodsFields FieldsFromLoaded(const LoadedGoods& loaded)
{
    GoodsFields f;
    f.tablecode = loaded.tablecode;
    f.name = loaded.name;
    f.namecode = loaded.namecode;
    f.goodsmodal = loaded.goodsmodal;
    f.unit_name = loaded.unit_name;
    f.price = RequestNumberText(loaded.price);
    f.barcode = loaded.barcode;
    f.remark = loaded.remark;
    f.categoryId = loaded.categoryId;
    return f;
}

void NameCodeLeft(const QString& name, QString& namecode)
{
    if (namecode.isEmpty() && !name.isEmpty())
        namecode = common::GetPinyinInitials(name);
}

QString GoodsCode(const GoodsFields& fields)
{
    return basedata::TrimmedCode(fields.tablecode);
}

SaveCheck CheckSave(const GoodsFields& fields, int mode)
{
    return basedata::CheckCodeAndName(fields.tablecode, fields.name, mode);
}

bool FieldsChanged(const GoodsFields& f, const LoadedGoods& l)
{
    return !changedColumns(f, l, f.tablecode).isEmpty();
}

basedata::InsertTexts Insert(const GoodsFields& fields)
{
    return basedata::NumberedInsert(GoodsCode(fields), insertColumns(fields));
}

QString UpdateSetText(const GoodsFields& f, const LoadedGoods& l)
{
    return changedColumns(f, l, GoodsCode(f)).setText();
}

QString UpdateReadText(const GoodsFields& f, const LoadedGoods& l)
{
    return changedColumns(f, l, GoodsCode(f)).readText();
}

QString UpdateDuplicateCheck(const GoodsFields& fields, const LoadedGoods& loaded)
{
    return basedata::UpdateDuplicateCheck(GoodsCode(fields), loaded.tablecode, kGoodsTable.key);
}

} // namespace goods
