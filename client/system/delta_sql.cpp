/*
 * Walks the change log of a data set once and turns each record into SQL fragments for the shared
 * request lists. DeltaToSqlLists chooses the group of strings by the kind of change, keyText
 * supplies the key for the condition, and DeltaValueText writes each value by its field's type.
 * The lists outlive the call and are only appended to, while the counts start again at 0 each
 * time.
 */
#include "client/system/delta_sql.h"

#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"

#include <QDateTime>
#include <QStringList>

namespace {

using dataset::ChangeRecord;
using dataset::FieldType;

// The "by_" test matches anywhere in the name and minds case: "by_name" and "standby_no" are both
// left out, "BY_name" is written.
bool writable(const dataset::DataSet& data, int field)
{
    return field > 0 && !data.fieldDef(field).name.contains(QLatin1String("by_"));
}

// The key a row had when it was loaded, in decimal.
QString keyText(int keyField, const QVector<QVariant>& row)
{
    const QVariant v = row.value(keyField);
    bool ok = false;
    const qint64 key = v.toLongLong(&ok);
    // A typed null can convert to 0 with ok set, so null is tested on its own; otherwise a row
    // without a key would address key 0.
    if (v.isNull() || !ok)
        throw dataset::DataSetError(QStringLiteral("“%1”不是有效的整数值").arg(v.toString()));
    return QString::number(key);
}

} // namespace

QString DeltaValueText(const QVariant& value, int fieldType, const QString& fieldName,
                       const QString& keyColumn)
{
    // Tested before the type, because the conversions below would turn a null into 0 or an empty
    // text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    const auto type = static_cast<FieldType>(fieldType);
    switch (type) {
    case FieldType::Text:
        return common::SqlText(value.toString());
    case FieldType::DateTime:
        return QLatin1Char('\'') + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QLatin1Char('\'');
    case FieldType::Flag:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Integer:
        // With the key column servicedetailid a designid of 0 goes out as null and 17 as 17; under
        // another key column the 0 stays 0.
        if (keyColumn == QLatin1String("servicedetailid") && value.toLongLong() == 0 &&
            (fieldName == QLatin1String("designid") || fieldName == QLatin1String("providerid")))
            return QStringLiteral("null");
        return QString::number(value.toLongLong());
    case FieldType::Decimal:
        if (keyColumn == QLatin1String("servicedetailid") && value.toDouble() == 0 &&
            (fieldName == QLatin1String("designid") || fieldName == QLatin1String("providerid")))
            return QStringLiteral("null");
        return RequestNumberText(value.toDouble());
    }
    return value.toString();
}

void DeltaToSqlLists(const dataset::DataSet& dataSet, const QString& keyColumn, bool withReadValues,
                     const QStringList& derived)
{
    // Reset before the early return, so that a data set without changes does not leave the counts
    // of an earlier call standing.
    InsertSqlCount = 0;
    UpdateSqlCount = 0;
    DeleteSqlCount = 0;
    if (dataSet.ChangeCount() < 1)
        return;

    const int keyField = dataSet.FieldIndex(keyColumn);
    if (keyField < 0)
        throw dataset::DataSetError(QStringLiteral("字段“%1”不存在").arg(keyColumn));
    const int n = dataSet.FieldCount();
    auto text = [&](int field, const QVariant& v) {
        return DeltaValueText(v, static_cast<int>(dataSet.fieldDef(field).type), dataSet.fieldDef(field).name,
                              keyColumn);
    };

    for (const ChangeRecord& rec : dataSet.changeLog()) {
        switch (rec.kind) {
        case ChangeRecord::Kind::Inserted: {
            QStringList names;
            QStringList values;
            for (int f = 0; f < n; ++f) {
                // A null drops the name together with the value, which keeps both lists the same
                // length and in the same order.
                const QVariant v = rec.current.value(f);
                if (!writable(dataSet, f) || !v.isValid() || v.isNull())
                    continue;
                names << dataSet.fieldDef(f).name;
                values << text(f, v);
            }
            InsertSqlList << names.join(QLatin1Char(',')) << values.join(QLatin1Char(','))
                          << keyColumn + QStringLiteral("=0") << QString() << keyColumn;
            ++InsertSqlCount;
            break;
        }
        case ChangeRecord::Kind::Modified: {
            // Taken from the values as loaded, so that the condition finds the stored row even if
            // the key cell has changed since.
            const QString key = keyText(keyField, rec.original);
            QStringList sets;
            QStringList read;
            for (int f = 0; f < n; ++f)
                if (writable(dataSet, f) && rec.changed.value(f)) {
                    const QString name = dataSet.fieldDef(f).name;
                    // A name changed from A to B gives name='B' here and name='A' in the list of
                    // values read; a derived field gets only the first.
                    sets << name + QLatin1Char('=') + text(f, rec.current.value(f));
                    if (!derived.contains(name))
                        read << name + QLatin1Char('=') + text(f, rec.original.value(f));
                }
            // Leaves the switch, not the loop: the next record is still handled.
            if (sets.isEmpty())
                break;
            const QString where = keyColumn + QLatin1Char('=') + key;
            UpdateSqlList << sets.join(QLatin1Char(',')) << where << keyColumn + QStringLiteral("=0")
                          << where;
            // Appended even when it is empty, as when only derived fields changed, so that each
            // group keeps its five strings.
            if (withReadValues)
                UpdateSqlList << read.join(QLatin1Char(','));
            ++UpdateSqlCount;
            break;
        }
        case ChangeRecord::Kind::Deleted:
            DeleteSqlList << keyColumn + QLatin1Char('=') + keyText(keyField, rec.original);
            ++DeleteSqlCount;
            break;
        }
    }
}
