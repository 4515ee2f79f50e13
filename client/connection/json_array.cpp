/*
 * Converts the text lists of the server calls to numbers and to and from JSON. Two strict parsers
 * do the number reading and report failure by their return value; the element accessors turn that
 * into a ConvertError quoting the element. An element past the end reads as empty text and so
 * fails the number conversions in the same way.
 */
#include "client/connection/json_array.h"

#include <QJsonArray>
#include <QLocale>
#include <cmath>
#include <limits>

namespace connection {

bool parseIntText(const QString& text, qint64& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit also accepts digits of other scripts; the bound leaves only 0 to 9.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')) && t.size() > 1)
            continue;
        return false;
    }
    bool ok = false;
    out = t.toLongLong(&ok);
    // Digits alone can still overflow 64 bits, which ok reports.
    return ok;
}

bool parseDecimalText(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Group separators are refused: "12,50" must not read as 1250.
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    out = c.toDouble(t, &ok);
    // The C locale also reads "inf" and "nan", which are refused here.
    return ok && std::isfinite(out);
}

qint64 JsonArray::toInt64(int index) const
{
    qint64 v = 0;
    if (!parseIntText(text(index), v))
        throw ConvertError(QStringLiteral("“%1”不是有效的整数！").arg(text(index)));
    return v;
}

int JsonArray::toInt(int index) const
{
    const qint64 v = toInt64(index);
    // Checked before the cast: 3000000000 fits qint64 but not a 32-bit int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ConvertError(QStringLiteral("“%1”不是有效的整数！").arg(text(index)));
    return static_cast<int>(v);
}

double JsonArray::toDouble(int index) const
{
    double d = 0;
    if (!parseDecimalText(text(index), d))
        throw ConvertError(QStringLiteral("“%1”不是有效的数值！").arg(text(index)));
    return d;
}

QJsonValue JsonArray::toJson() const
{
    if (m_null)
        return QJsonValue(QJsonValue::Null);
    QJsonArray a;
    for (const QString& v : m_values)
        a.append(v);
    return a;
}

bool JsonArray::fromJson(const QJsonValue& value, JsonArray& out)
{
    if (!value.isArray())
        return false;
    QStringList values;
    for (const QJsonValue& v : value.toArray()) {
        if (v.isString())
            values.append(v.toString());
        else if (v.isDouble()) {
            const double d = v.toDouble();
            // Whole numbers are printed as integers so that toInt64 can read them back: 'g' with
            // 15 digits would turn 1000000000000000 into "1e+15", which parseIntText refuses.
            values.append(d == std::trunc(d) && std::abs(d) < 9.0e15 ? QString::number(static_cast<qint64>(d))
                                                                     : QString::number(d, 'g', 15));
        } else if (v.isNull())
            values.append(QString());
        else
            return false;
    }
    // Assigned only after the last element, so a refused array leaves out unchanged.
    out = JsonArray(values);
    return true;
}

} // namespace connection
