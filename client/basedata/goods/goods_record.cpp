#include "client/basedata/goods/goods_record.h"

#include "client/basedata/common/catalogue_batch.h"
#include "client/basedata/common/record_requests.h"
#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"
#include "shared/pinyin.h"

namespace goods {

namespace {

QString text(dataset::DataSet& record, const char* field)
{
    return record.FieldByName(QString::fromLatin1(field)).AsString();
}

double priceNumber(const QString& text)
{
    double value = 0;
    if (!ParseRequestNumber(text, value))
        return 0;
    return value;
}

// Prices compare in the form the server returns them, so that 12.50 typed
// over a loaded 12.5 is no change.
bool samePrice(const QString& text, double loaded)
{
    return RequestNumberText(priceNumber(text)) == RequestNumberText(loaded);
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

} // namespace

LoadedGoods LoadedFromRecord(dataset::DataSet& record)
{
    LoadedGoods l;
    l.tablecode = text(record, "tablecode");
    l.name = text(record, "name");
    l.namecode = text(record, "namecode");
    l.goodsmodal = text(record, "goodsmodal");
    l.unit_name = text(record, "unit_name");
    l.barcode = text(record, "barcode");
    l.remark = text(record, "remark");
    const dataset::FieldRef price = record.FieldByName(QStringLiteral("price"));
    l.price = price.IsNull() ? 0 : price.AsFloat();
    const dataset::FieldRef category = record.FieldByName(QStringLiteral("goodstypeid"));
    l.categoryId = category.IsNull() ? 0 : category.AsInteger();
    l.categoryName = text(record, "by_goodstype");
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

QString CheckedPriceText(const QString& text)
{
    double value = 0;
    if (!ParseRequestNumber(text, value) || value < 0)
        return QStringLiteral("0");
    return text;
}

QString GoodsCode(const GoodsFields& fields)
{
    return basedata::TrimmedCode(fields.tablecode);
}

SaveCheck CheckSave(const GoodsFields& fields, int mode)
{
    if (mode != 0 && GoodsCode(fields).isEmpty())
        return {QStringLiteral("编号不能为空！"), SaveField::Code};
    if (fields.name.isEmpty())
        return {QStringLiteral("名称不能为空！"), SaveField::Name};
    return {};
}

bool FieldsChanged(const GoodsFields& f, const LoadedGoods& l)
{
    return f.tablecode != l.tablecode || f.name != l.name || f.categoryId != l.categoryId ||
           f.namecode != l.namecode || f.goodsmodal != l.goodsmodal || f.remark != l.remark ||
           !samePrice(f.price, l.price) || f.unit_name != l.unit_name || f.barcode != l.barcode;
}

namespace {

basedata::FieldValues insertColumns(const GoodsFields& f)
{
    basedata::FieldValues v;
    const QString code = GoodsCode(f);
    if (!code.isEmpty())
        v.addText(QStringLiteral("tablecode"), code);
    if (!f.name.isEmpty())
        v.addText(QStringLiteral("name"), f.name);
    if (!f.namecode.isEmpty())
        v.addText(QStringLiteral("namecode"), f.namecode);
    if (f.categoryId != 0)
        v.addRaw(QStringLiteral("goodstypeid"), QString::number(f.categoryId));
    if (!f.goodsmodal.isEmpty())
        v.addText(QStringLiteral("goodsmodal"), f.goodsmodal);
    if (!f.unit_name.isEmpty())
        v.addText(QStringLiteral("unit_name"), f.unit_name);
    const QString price = priceValue(f.price);
    if (price != QLatin1String("0"))
        v.addRaw(QStringLiteral("price"), price);
    if (!f.barcode.isEmpty())
        v.addText(QStringLiteral("barcode"), f.barcode);
    if (!f.remark.isEmpty())
        v.addText(QStringLiteral("remark"), f.remark);
    return v;
}

} // namespace

QString InsertFieldList(const GoodsFields& fields)
{
    QString list = insertColumns(fields).fieldList();
    if (GoodsCode(fields).isEmpty())
        list += list.isEmpty() ? QStringLiteral("tablecode") : QStringLiteral(",tablecode");
    return list;
}

QString InsertValueList(const GoodsFields& fields)
{
    return insertColumns(fields).valueList();
}

QString CodeDuplicateCheck(const GoodsFields& fields)
{
    return QStringLiteral("tablecode=") + common::SqlText(GoodsCode(fields));
}

QString UpdateSetText(const GoodsFields& f, const LoadedGoods& l)
{
    basedata::FieldValues v;
    const QString code = GoodsCode(f);
    if (code != l.tablecode)
        v.addText(QStringLiteral("tablecode"), code);
    if (f.name != l.name)
        v.addText(QStringLiteral("name"), f.name);
    if (f.namecode != l.namecode)
        v.addText(QStringLiteral("namecode"), f.namecode);
    if (f.categoryId != l.categoryId)
        v.addRaw(QStringLiteral("goodstypeid"),
                 f.categoryId != 0 ? QString::number(f.categoryId) : QStringLiteral("NULL"));
    if (f.goodsmodal != l.goodsmodal)
        v.addText(QStringLiteral("goodsmodal"), f.goodsmodal);
    if (f.unit_name != l.unit_name)
        v.addText(QStringLiteral("unit_name"), f.unit_name);
    if (f.remark != l.remark)
        v.addText(QStringLiteral("remark"), f.remark);
    if (!samePrice(f.price, l.price))
        v.addRaw(QStringLiteral("price"), priceValue(f.price));
    if (f.barcode != l.barcode)
        v.addText(QStringLiteral("barcode"), f.barcode);
    return v.setText();
}

QString UpdateDuplicateCheck(const GoodsFields& fields, const LoadedGoods& loaded)
{
    const QString code = GoodsCode(fields);
    if (code != loaded.tablecode)
        return QStringLiteral("tablecode=") + common::SqlText(code);
    return QStringLiteral("goodsid<0");
}

} // namespace goods
