/*
 * Puts the row-writing requests together as positional arrays, so the order of the elements is
 * what gives each one its meaning. The SQL fragments are passed on as they come; quoting has to be
 * done before, as FieldValues does through SqlText.
 */
#include "client/basedata/common/record_requests.h"

#include "client/common/sql_text.h"

namespace basedata {

connection::JsonArray InsertRequest(const QString& table, const QString& fields, const QString& values,
                                    const QString& duplicateWhere, const QString& duplicateCaption,
                                    const QString& keyField)
{
    return connection::JsonArray({table, fields, values, duplicateWhere, duplicateCaption, keyField});
}

connection::JsonArray NumberedInsertRequest(const QString& table, const QString& fields,
                                            const QString& values, const QString& duplicateWhere,
                                            const QString& duplicateCaption, const QString& keyField,
                                            bool autoNumber, int kind, int operatorId)
{
    // The flag and both numbers travel as text, like the six elements before them.
    return connection::JsonArray({table, fields, values, duplicateWhere, duplicateCaption, keyField,
                                  autoNumber ? QStringLiteral("1") : QStringLiteral("0"),
                                  QString::number(kind), QString::number(operatorId)});
}

connection::JsonArray UpdateRequest(const QString& table, const QString& setText, const QString& where,
                                    const QString& duplicateWhere, const QString& excludeWhere,
                                    const QString& readText)
{
    connection::JsonArray request({table, setText, where, duplicateWhere, excludeWhere});
    // Left out altogether rather than sent empty: five elements mean no comparison with earlier
    // values, six ask for it.
    if (!readText.isEmpty())
        request << readText;
    return request;
}

connection::JsonArray DeleteRequest(const QString& table, const QString& where)
{
    return connection::JsonArray({table, where});
}

QString FieldValues::setText() const
{
    QStringList items;
    // Name and value are paired by index, which holds because add() always appends to both lists.
    // A text name A and a raw price 5 give "name='A',price=5"; with nothing added the result is
    // empty.
    for (int i = 0; i < m_fields.size(); ++i)
        items << m_fields[i] + QLatin1Char('=') + m_values[i];
    return items.join(QLatin1Char(','));
}

} // namespace basedata
