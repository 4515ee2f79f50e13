/*
 * Gives the report engine rows by index from memory or from a live data set, answering a row or
 * field out of range with a null value. A data set that is absent or closed looks like one with no
 * fields and no rows.
 */
#include "platform/report/data_source.h"

#include "platform/dataset/dataset.h"

namespace report {

int DataSource::fieldIndex(const QString& name) const
{
    const int count = fieldCount();
    for (int i = 0; i < count; ++i) {
        // When names repeat, the first field wins.
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList DataSource::fieldNames() const
{
    QStringList names;
    const int count = fieldCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(fieldName(i));
    return names;
}

QVariant TableSource::value(int row, int field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // QVector's value() gives a null QVariant for a field beyond the row's end, which covers short
    // rows.
    return m_rows.at(row).value(field);
}

int DataSetSource::fieldCount() const
{
    return m_dataSet && m_dataSet->Active() ? m_dataSet->FieldCount() : 0;
}

QString DataSetSource::fieldName(int field) const
{
    if (field < 0 || field >= fieldCount())
        return {};
    return m_dataSet->fieldDef(field).name;
}

int DataSetSource::rowCount() const
{
    return m_dataSet && m_dataSet->Active() ? m_dataSet->RecordCount() : 0;
}

QVariant DataSetSource::value(int row, int field) const
{
    // Both counts are 0 without an open data set, so this test also protects the pointer used
    // below.
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    return m_dataSet->valueAt(row, field);
}

int DataSetSource::fieldIndex(const QString& name) const
{
    return m_dataSet && m_dataSet->Active() ? m_dataSet->FieldIndex(name) : -1;
}

} // namespace report
