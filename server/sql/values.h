#pragma once
// Values of the client's fragments and how they become stored values: the
// typing rules for numbers, dates, flags and texts, and the parameter each
// dialect binds for a value of a column type.

#include "server/sql/catalogue.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace sql::detail {

// A literal as the client wrote it.
struct Literal
{
    enum class Kind
    {
        String,
        Number,
        Null,
    };
    Kind kind = Kind::Null;
    QString text; // string contents, or the number as written with its sign
};

// "12.50", "0150", "+3", "1e3", " 8 ", "-20"; nullopt when not a number.
std::optional<double> parseNumber(const QString& text);
// A whole number written without fraction or exponent ("0150", "-1").
std::optional<qint64> parseWholeNumber(const QString& text);
// 'yyyy-mm-dd' or 'yyyy-mm-dd hh:mm:ss'; nullopt when not a valid date.
std::optional<QDateTime> parseDateTime(const QString& text);
QString canonicalDateTime(const QDateTime& value); // "yyyy-MM-dd hh:mm:ss"

// A literal written into a column of a value or set list, as the natural
// value of the column's type: qint64, double, QString, QDateTime (dt),
// QDate (date), bool (flag), or a null QVariant for NULL. Throws
// FragmentError "数据格式不正确：<column>" or "<column>内容太长！".
QVariant coerceLiteral(const Literal& literal, const Column& column);
// The same rules for a value the server supplies.
QVariant coerceValue(const QVariant& value, const Column& column);

// The SQL placeholder and bound value that store or compare a natural
// value of `type`: "?" in SQLite, "CAST(? AS ...)" in PostgreSQL so that
// the server never depends on the driver's guess of a parameter's type.
struct Param
{
    QString sql;
    QVariant value;
    bool bound = true; // false: `sql` is NULL and nothing is bound
};
Param makeParam(const QVariant& natural, ColumnType type, Dialect dialect);

} // namespace sql::detail
