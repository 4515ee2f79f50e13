#include "protocol/wire.h"

#include <QLocale>
#include <cmath>

namespace protocol {

namespace {
struct KindName
{
    ErrorKind kind;
    const char* name;
};
const KindName kErrorKinds[] = {
    {ErrorKind::UnknownSession, "unknown_session"},
    {ErrorKind::NotLoggedIn, "not_logged_in"},
    {ErrorKind::BadRequest, "bad_request"},
    {ErrorKind::Refused, "refused"},
    {ErrorKind::Server, "server"},
};

struct TypeName
{
    FieldType type;
    const char* name;
};
const TypeName kFieldTypes[] = {
    {FieldType::Integer, "int"}, {FieldType::Decimal, "dec"}, {FieldType::Text, "text"},
    {FieldType::DateTime, "dt"}, {FieldType::Flag, "flag"},
};

// JSON text of a string: quotes, backslashes and control characters
// escaped, everything else as UTF-8.
void appendJsonString(QByteArray& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    qsizetype run = 0; // start of the bytes not yet copied
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
    out += '"';
}

void appendJsonValue(QByteArray& out, const QVariant& value, FieldType type)
{
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
    case FieldType::Integer:
        out += QByteArray::number(value.toLongLong());
        return;
    case FieldType::Decimal:
        appendJsonString(out, formatGeneral(value.toDouble()));
        return;
    case FieldType::Text:
        appendJsonString(out, value.toString());
        return;
    case FieldType::DateTime:
        appendJsonString(out, formatDateTime(value.toDateTime()));
        return;
    case FieldType::Flag:
        out += value.toBool() ? "true" : "false";
        return;
    }
    out += "null";
}

bool decodeValue(const QJsonValue& json, FieldType type, QVariant& out)
{
    if (json.isNull() || json.isUndefined()) {
        out = QVariant();
        return true;
    }
    switch (type) {
    case FieldType::Integer:
        if (!json.isDouble())
            return false;
        out = static_cast<qint64>(json.toDouble());
        return true;
    case FieldType::Decimal: {
        bool ok = false;
        const double d = json.isDouble() ? json.toDouble() : json.toString().toDouble(&ok);
        if (!json.isDouble() && !ok)
            return false;
        out = d;
        return true;
    }
    case FieldType::Text:
        if (!json.isString())
            return false;
        out = json.toString();
        return true;
    case FieldType::DateTime: {
        const QDateTime dt = parseDateTime(json.toString());
        if (!dt.isValid())
            return false;
        out = dt;
        return true;
    }
    case FieldType::Flag:
        if (json.isBool())
            out = json.toBool();
        else if (json.isDouble())
            out = json.toDouble() != 0;
        else
            return false;
        return true;
    }
    return false;
}
} // namespace

QString errorKindName(ErrorKind kind)
{
    for (const auto& k : kErrorKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QString();
}

ErrorKind errorKindFromName(const QString& name)
{
    for (const auto& k : kErrorKinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return ErrorKind::Server;
}

QString fieldTypeName(FieldType type)
{
    for (const auto& t : kFieldTypes)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QStringLiteral("text");
}

std::optional<FieldType> fieldTypeFromName(const QString& name)
{
    for (const auto& t : kFieldTypes)
        if (name == QLatin1String(t.name))
            return t.type;
    return std::nullopt;
}

int DataSetPayload::indexOf(const QString& name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString formatGeneral(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 15);
    return text;
}

QString formatDateTime(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateTime parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    return dt;
}

QByteArray dataSetReplyJson(const DataSetPayload& data)
{
    QByteArray out;
    out.reserve(64 + data.fields.size() * 32 + data.rows.size() * (2 + data.fields.size() * 12));
    out += R"({"result":{"fields":[)";
    for (qsizetype i = 0; i < data.fields.size(); ++i) {
        if (i)
            out += ',';
        out += R"({"name":)";
        appendJsonString(out, data.fields[i].name);
        out += R"(,"type":)";
        appendJsonString(out, fieldTypeName(data.fields[i].type));
        out += '}';
    }
    out += R"(],"rows":[)";
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        const QVector<QVariant>& row = data.rows[r];
        out += r ? ",[" : "[";
        for (qsizetype i = 0; i < data.fields.size(); ++i) {
            if (i)
                out += ',';
            if (i < row.size())
                appendJsonValue(out, row[i], data.fields[i].type);
            else
                out += "null";
        }
        out += ']';
    }
    out += "]}}";
    return out;
}

bool decodeDataSet(const QJsonObject& object, DataSetPayload& data, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    data = DataSetPayload();
    if (!object.value("fields").isArray() || !object.value("rows").isArray())
        return fail(QStringLiteral("数据集格式错误：缺少字段或记录"));
    for (const QJsonValue& v : object.value("fields").toArray()) {
        const QJsonObject f = v.toObject();
        const auto type = fieldTypeFromName(f.value("type").toString());
        if (!type || f.value("name").toString().isEmpty())
            return fail(QStringLiteral("数据集格式错误：字段说明无效"));
        data.fields.append(Field{f.value("name").toString(), *type});
    }
    const QJsonArray rows = object.value("rows").toArray();
    data.rows.reserve(rows.size());
    for (const QJsonValue& rv : rows) {
        const QJsonArray r = rv.toArray();
        if (r.size() != data.fields.size())
            return fail(QStringLiteral("数据集格式错误：记录的列数不符"));
        QVector<QVariant> row(r.size());
        for (int i = 0; i < r.size(); ++i)
            if (!decodeValue(r[i], data.fields[i].type, row[i]))
                return fail(QStringLiteral("数据集格式错误：字段 %1 的值无效").arg(data.fields[i].name));
        data.rows.append(std::move(row));
    }
    return true;
}

QJsonArray stringArray(const QStringList& values)
{
    QJsonArray a;
    for (const QString& v : values)
        a.append(v);
    return a;
}

std::optional<QStringList> toStringList(const QJsonValue& value, bool* ok)
{
    *ok = true;
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isArray()) {
        *ok = false;
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString()) {
            *ok = false;
            return std::nullopt;
        }
        out.append(v.toString());
    }
    return out;
}

QJsonObject resultReply(const QStringList& values)
{
    return QJsonObject{{"result", stringArray(values)}};
}

QJsonObject resultReply(const QString& text)
{
    return QJsonObject{{"result", text}};
}

QJsonObject errorReply(ErrorKind kind, const QString& message)
{
    return QJsonObject{{"error", message}, {"kind", errorKindName(kind)}};
}

} // namespace protocol
