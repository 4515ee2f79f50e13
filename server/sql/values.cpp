/*
 * Converts literals and server values into the natural value of a column, and that into what a
 * dialect binds. The parse functions answer nullopt for bad input; the coerce functions turn that
 * into a thrown FragmentError naming the column. coerceValue returns values that already fit and
 * rewrites the others as a literal, so the range and width checks behind coerceLiteral apply to
 * them too. makeParam comes last and does no range or width checks of its own.
 */
#include "server/sql/values.h"

#include "server/sql/gateway.h"

#include <QRegularExpression>
#include <cmath>

namespace sql::detail {

// The patterns are per thread: the server parses on many threads at once.
std::optional<double> parseNumber(const QString& text)
{
    static thread_local const QRegularExpression re(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "1e999" matches the pattern but overflows a double, and is refused here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    static thread_local const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Read in base 10 whatever the leading zeros: "0150" gives 150. Digits beyond the range of
    // qint64 clear ok and end in nullopt.
    const qint64 v = (t.startsWith(QLatin1Char('+')) ? t.mid(1) : t).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QDateTime> parseDateTime(const QString& text)
{
    static thread_local const QRegularExpression re(
        QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?:[ "
                       "T]([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.[0-9]{1,3})?)?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0, 0);
    // Without seconds captured(6) is empty and toInt gives 0, so "2024-3-5 7:30" becomes 07:30:00.
    // A fraction of a second matches the pattern but is dropped.
    if (m.capturedLength(4) > 0)
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits, not the calendar: 2023-02-29 and 25:00 get this far and are
    // refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Wall-clock fields without a zone: local time would shift or refuse the
    // hours a daylight-saving change skips.
    return QDateTime(date, time, Qt::UTC);
}

QString canonicalDateTime(const QDateTime& value)
{
    // Prints the fields as they stand, without a zone conversion. The fixed width makes these
    // texts sort in time order.
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

namespace {

// Because this does not return, callers can use an optional's value right after the check and end
// a switch case without a return.
[[noreturn]] void badFormat(const Column& column, const QString& detail)
{
    throw FragmentError(QStringLiteral("数据格式不正确：") + column.name, detail);
}

// PostgreSQL's integer and numeric(18,4) bound what a column holds; a value
// outside them is refused here rather than failing in the database.
constexpr double MaxDecimal = 1e14;
constexpr qint64 MaxInt = 2147483647;

QVariant checkedInt(double v, const Column& column)
{
    // "3.0" and "1e3" pass, "2.5" does not. The bound is the same on both sides, so -2147483648 is
    // refused too. A double holds whole numbers of this size exactly, so the cast loses nothing.
    if (v != std::floor(v) || std::fabs(v) > double(MaxInt))
        badFormat(column, QStringLiteral("not a whole number in range: %1").arg(v));
    return qint64(v);
}

QVariant checkedDec(double v, const Column& column)
{
    // numeric(18,4) leaves 14 digits before the point, so 1e14 itself is already refused.
    if (std::fabs(v) >= MaxDecimal)
        badFormat(column, QStringLiteral("number out of range: %1").arg(v));
    return v;
}

QVariant checkedText(const QString& text, const Column& column)
{
    // Counts code points, not UTF-16 units: an emoji stored as two QChars takes one character of
    // the width. A width of 0 sets no limit, and a text that is too long is refused, not cut.
    if (column.width > 0 && text.toUcs4().size() > column.width)
        throw FragmentError(
            column.name + QStringLiteral("内容太长！"),
            QStringLiteral("%1 characters into width %2").arg(text.toUcs4().size()).arg(column.width));
    return text;
}

QVariant fromNumberText(const QString& text, const Column& column)
{
    const auto number = parseNumber(text);
    if (!number)
        badFormat(column, QStringLiteral("not a number: '%1'").arg(text));
    switch (column.type) {
    case ColumnType::Int:
        return checkedInt(*number, column);
    case ColumnType::Dec:
        return checkedDec(*number, column);
    case ColumnType::Flag:
        // Editors write -1 for true: every non-zero whole number is true.
        if (*number != std::floor(*number))
            badFormat(column, QStringLiteral("flag not a whole number: '%1'").arg(text));
        return *number != 0;
    default:
        badFormat(column, QStringLiteral("number into a non-number column"));
    }
}

QVariant fromDateText(const QString& text, const Column& column)
{
    const auto value = parseDateTime(text);
    if (!value)
        badFormat(column, QStringLiteral("not a date: '%1'").arg(text));
    // The time has been validated even though a Date column drops it: "2024-03-05 25:00" is
    // refused for both types.
    if (column.type == ColumnType::Date)
        return value->date();
    return *value;
}

} // namespace

QVariant coerceLiteral(const Literal& literal, const Column& column)
{
    // NULL is accepted for every type; whether the column may hold it is not checked here.
    if (literal.kind == Literal::Kind::Null)
        return QVariant();
    switch (column.type) {
    case ColumnType::Text:
        // A number into a text column stores the number as written.
        return checkedText(literal.text, column);
    case ColumnType::Int:
    case ColumnType::Dec:
    case ColumnType::Flag:
        // A quoted number is accepted as the number; other text is refused.
        return fromNumberText(literal.text, column);
    case ColumnType::DateTime:
    case ColumnType::Date:
        if (literal.kind != Literal::Kind::String)
            badFormat(column, QStringLiteral("number into a date column"));
        return fromDateText(literal.text, column);
    }
    return QVariant();
}

QVariant coerceValue(const QVariant& value, const Column& column)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return coerceLiteral({Literal::Kind::String, value.toString()}, column);
    case QMetaType::QDateTime:
        if (column.type == ColumnType::DateTime)
            return value;
        if (column.type == ColumnType::Date)
            return value.toDateTime().date();
        // A text column gets the canonical text; for a number or flag column that text fails the
        // number pattern and throws.
        return coerceLiteral({Literal::Kind::String, canonicalDateTime(value.toDateTime())}, column);
    case QMetaType::QDate:
        if (column.type == ColumnType::Date)
            return value;
        if (column.type == ColumnType::DateTime)
            return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        return coerceLiteral({Literal::Kind::String, value.toDate().toString(Qt::ISODate)}, column);
    case QMetaType::Bool:
        if (column.type == ColumnType::Flag)
            return value;
        // As a Number literal, true becomes 1 in an Int or Dec column and the text "1" in a Text
        // column, while a date column refuses it.
        return coerceLiteral(
            {Literal::Kind::Number, value.toBool() ? QStringLiteral("1") : QStringLiteral("0")}, column);
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits drop binary noise: 0.1 + 0.2 is passed on as 0.3, not
        // 0.30000000000000004.
        return coerceLiteral({Literal::Kind::Number, QString::number(value.toDouble(), 'g', 15)}, column);
    default:
        if (value.canConvert<qint64>())
            return coerceLiteral({Literal::Kind::Number, QString::number(value.toLongLong())}, column);
        badFormat(column, QStringLiteral("unsupported value type %1").arg(value.typeName()));
    }
}

Param makeParam(const QVariant& natural, ColumnType type, Dialect dialect)
{
    // With bound false the caller must add nothing to its parameter list, or the values after it
    // would shift to the wrong placeholders.
    if (!natural.isValid() || natural.isNull())
        return {QStringLiteral("NULL"), QVariant(), false};
    const bool pg = dialect == Dialect::PostgreSQL;
    switch (type) {
    case ColumnType::Int:
        return {pg ? QStringLiteral("CAST(? AS bigint)") : QStringLiteral("?"), natural.toLongLong()};
    case ColumnType::Dec:
        // PostgreSQL gets the decimal digits as text, so 12.1 arrives as 12.1 and not as its
        // nearest binary fraction.
        if (pg)
            return {QStringLiteral("CAST(? AS numeric)"), QString::number(natural.toDouble(), 'g', 15)};
        return {QStringLiteral("?"), natural.toDouble()};
    case ColumnType::Text: {
        // A null QString binds as NULL; the empty text '' must stay a text.
        QString text = natural.toString();
        if (text.isNull())
            text = QLatin1String("");
        return {pg ? QStringLiteral("CAST(? AS text)") : QStringLiteral("?"), text};
    }
    case ColumnType::DateTime:
        return {pg ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?"),
                canonicalDateTime(natural.toDateTime())};
    case ColumnType::Date: {
        const QDate d = natural.typeId() == QMetaType::QDate ? natural.toDate() : natural.toDateTime().date();
        if (pg)
            return {QStringLiteral("CAST(? AS date)"), d.toString(Qt::ISODate)};
        // SQLite compares these values as texts: with midnight added, a Date has the same 19
        // characters as a DateTime at the start of that day, and the two compare equal.
        return {QStringLiteral("?"), d.toString(Qt::ISODate) + QStringLiteral(" 00:00:00")};
    }
    case ColumnType::Flag:
        if (pg)
            return {QStringLiteral("CAST(? AS boolean)"), natural.toBool()};
        // SQLite has no boolean storage class, so a flag is bound as the integer 1 or 0.
        return {QStringLiteral("?"), qint64(natural.toBool() ? 1 : 0)};
    }
    return {QStringLiteral("NULL"), QVariant(), false};
}

} // namespace sql::detail
