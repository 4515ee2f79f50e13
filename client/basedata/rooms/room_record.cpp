#include "client/basedata/rooms/room_record.h"

#include "client/basedata/common/record_requests.h"
#include "client/common/decimal_text.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"

namespace rooms {

namespace {

// The insert's column order after the code.
const QStringList& insertColumns()
{
    static const QStringList columns =
        QStringLiteral("name,namecode,acreage,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
                       "d_curqty,d_price,d_curqty2,d_price2,s_curqty,s_price,s_curqty2,s_price2,r_curqty,r_"
                       "price,r_curqty2,r_price2,"
                       "rq_curqty,rq_price,rq_curqty2,rq_price2,gtdf_price,gtsf_price,wsclf_price,ljqlf_"
                       "price,gtdtf_price,"
                       "gtdf_qty,gtsf_qty,wsclf_qty,ljqlf_qty,gtdtf_qty,useflag,wifi,remark,d_rate,d_rate2")
            .split(QLatin1Char(','));
    return columns;
}

// The update's set order.
const QStringList& updateColumns()
{
    static const QStringList columns =
        QStringLiteral(
            "tablecode,name,namecode,acreage,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
            "d_curqty,d_price,d_rate,d_curqty2,d_price2,d_rate2,s_curqty,s_price,s_curqty2,s_price2,"
            "r_curqty,r_price,r_curqty2,r_price2,rq_curqty,rq_price,rq_curqty2,rq_price2,"
            "gtdf_qty,gtdf_price,gtsf_qty,gtsf_price,wsclf_qty,wsclf_price,ljqlf_qty,ljqlf_price,gtdtf_qty,"
            "gtdtf_price,"
            "useflag,wifi,remark")
            .split(QLatin1Char(','));
    return columns;
}

bool isNumberColumn(const QString& column)
{
    return RoomNumberColumns().contains(column);
}

// A typed number against a stored one: equal when both stand for the same
// value in the general format the server answers with (15 significant
// digits), so that binary noise never makes a change and "35.50" is 35.5.
bool sameNumber(const QString& typed, double stored)
{
    double value = 0;
    return ParseRequestNumber(typed, value) &&
           common::generalNumberText(value) == common::generalNumberText(stored);
}

int flagOf(const RoomFields& fields)
{
    return fields.rented ? -1 : 0;
}

bool columnDiffers(const RoomFields& fields, const RoomLoaded& loaded, const QString& column, bool trimCode)
{
    if (column == QLatin1String("useflag"))
        return flagOf(fields) != loaded.useflag;
    if (isNumberColumn(column))
        return !sameNumber(fields.text(column), loaded.numbers.value(column));
    if (trimCode && column == QLatin1String("tablecode"))
        return RoomCode(fields) != loaded.texts.value(column);
    return fields.text(column) != loaded.texts.value(column);
}

// How a column's value is written: texts quoted, numbers as typed (trimmed),
// the flag as -1 or 0.
QString written(const RoomFields& fields, const QString& column)
{
    if (column == QLatin1String("useflag"))
        return QString::number(flagOf(fields));
    if (column == QLatin1String("tablecode"))
        return basedata::SqlText(RoomCode(fields));
    if (isNumberColumn(column))
        return fields.text(column).trimmed();
    return basedata::SqlText(fields.text(column));
}

} // namespace

const QStringList& RoomTextColumns()
{
    static const QStringList columns{QStringLiteral("tablecode"), QStringLiteral("name"),
                                     QStringLiteral("namecode"), QStringLiteral("remark"),
                                     QStringLiteral("wifi")};
    return columns;
}

const QStringList& RoomNumberColumns()
{
    static const QStringList columns =
        QStringLiteral(
            "fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,d_curqty,d_price,s_curqty,s_"
            "price,"
            "rq_curqty,rq_price,d_curqty2,d_price2,s_curqty2,s_price2,rq_curqty2,rq_price2,acreage,gtdf_"
            "price,"
            "gtsf_price,wsclf_price,ljqlf_price,gtdtf_price,gtdf_qty,gtsf_qty,wsclf_qty,ljqlf_qty,gtdtf_qty,"
            "r_curqty,r_price,r_curqty2,r_price2,d_rate,d_rate2")
            .split(QLatin1Char(','));
    return columns;
}

bool IsRateColumn(const QString& column)
{
    return column.startsWith(QLatin1String("d_rate"));
}

RoomLoaded NewRoomLoaded()
{
    RoomLoaded loaded;
    for (const QString& t : RoomTextColumns())
        loaded.texts.insert(t, QString());
    for (const QString& n : RoomNumberColumns())
        loaded.numbers.insert(n, IsRateColumn(n) ? 1.0 : 0.0);
    return loaded;
}

RoomLoaded RoomLoadedFromRecord(dataset::DataSet& record)
{
    RoomLoaded loaded;
    for (const QString& t : RoomTextColumns())
        loaded.texts.insert(t, record.FieldByName(t).AsString());
    for (const QString& n : RoomNumberColumns())
        loaded.numbers.insert(n, record.FieldByName(n).AsFloat());
    loaded.useflag = record.FieldByName(QStringLiteral("useflag")).AsBoolean() ? -1 : 0;
    return loaded;
}

QString CheckedRoomNumberText(const QString& text, bool rate)
{
    double v = 0;
    const bool ok = ParseRequestNumber(text, v);
    if (rate)
        return !ok || v <= 0 ? QStringLiteral("1") : text;
    return !ok || v < 0 ? QStringLiteral("0") : text;
}

QString RoomCode(const RoomFields& fields)
{
    const QString text = fields.text(QStringLiteral("tablecode"));
    int b = 0;
    int e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

RoomSaveCheck CheckRoomSave(const RoomFields& fields, int mode)
{
    if (mode != 0 && RoomCode(fields).isEmpty())
        return {QStringLiteral("编号不能为空！"), QStringLiteral("tablecode")};
    if (fields.text(QStringLiteral("name")).isEmpty())
        return {QStringLiteral("地址不能为空！"), QStringLiteral("name")};
    // Nothing that is no number reaches a request.
    for (const QString& column : RoomNumberColumns()) {
        double v = 0;
        if (!ParseRequestNumber(fields.text(column), v))
            return {QStringLiteral("保存失败！"), QStringLiteral("tablecode")};
    }
    return {};
}

bool RoomChanged(const RoomFields& fields, const RoomLoaded& loaded, bool trimCode)
{
    for (const QString& column : updateColumns())
        if (columnDiffers(fields, loaded, column, trimCode))
            return true;
    return false;
}

QString RoomInsertFieldList(const RoomFields& fields)
{
    const bool numbered = RoomCode(fields).isEmpty();
    QStringList names;
    if (!numbered)
        names << QStringLiteral("tablecode");
    names << insertColumns();
    if (numbered)
        names << QStringLiteral("tablecode");
    return names.join(QLatin1Char(','));
}

QString RoomInsertValueList(const RoomFields& fields)
{
    QStringList values;
    if (!RoomCode(fields).isEmpty())
        values << written(fields, QStringLiteral("tablecode"));
    for (const QString& column : insertColumns())
        values << written(fields, column);
    return values.join(QLatin1Char(','));
}

QString RoomCodeDuplicateCheck(const RoomFields& fields)
{
    return QStringLiteral("tablecode=") + basedata::SqlText(RoomCode(fields));
}

QString RoomUpdateSetText(const RoomFields& fields, const RoomLoaded& loaded)
{
    basedata::FieldValues sets;
    for (const QString& column : updateColumns())
        if (columnDiffers(fields, loaded, column, true))
            sets.add(column, written(fields, column));
    return sets.setText();
}

QString RoomUpdateDuplicateCheck(const RoomFields& fields, const RoomLoaded& loaded)
{
    if (RoomCode(fields) != loaded.texts.value(QStringLiteral("tablecode")))
        return RoomCodeDuplicateCheck(fields);
    return QStringLiteral("adrid<0");
}

} // namespace rooms
