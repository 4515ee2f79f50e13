#pragma once
// The request and reply arrays of the server calls: lists of texts, as the
// client builds them (integers as decimal text, SQL fragments as text) and
// as the server answers. A default-made array is null: it travels as JSON
// null, the way an optional argument the caller leaves out does.

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <stdexcept>

namespace connection {

// A reply element that was to be a number and is not. The text can be shown.
class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

class JsonArray
{
public:
    JsonArray() = default; // null
    JsonArray(std::initializer_list<QString> values) : m_values(values), m_null(false) {}
    explicit JsonArray(const QStringList& values) : m_values(values), m_null(false) {}
    static JsonArray empty() { return JsonArray(QStringList()); }

    bool isNull() const { return m_null; }
    int count() const { return m_values.size(); }
    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }

    // Appending makes a null array an empty one first.
    JsonArray& Add(const QString& text)
    {
        m_null = false;
        m_values.append(text);
        return *this;
    }
    JsonArray& operator<<(const QString& text) { return Add(text); }

    // Elements by index as text; an element the reply does not have reads
    // as the empty text.
    QString operator[](int index) const { return text(index); }
    QString text(int index) const { return m_values.value(index); }
    // Strict conversions of an element: optional sign and digits (blanks
    // around allowed); anything else raises ConvertError.
    int toInt(int index) const;
    qint64 toInt64(int index) const;
    // Decimal text in the C locale ("." as the point).
    double toDouble(int index) const;

    const QStringList& values() const { return m_values; }
    QJsonValue toJson() const;
    // Reads a reply array; false when the value is not an array of texts
    // (numbers are taken as their decimal text).
    static bool fromJson(const QJsonValue& value, JsonArray& out);

    bool operator==(const JsonArray& other) const
    {
        return m_null == other.m_null && m_values == other.m_values;
    }

private:
    QStringList m_values;
    bool m_null = true;
};

// Strict parses shared with the request builders.
bool parseIntText(const QString& text, qint64& out);
bool parseDecimalText(const QString& text, double& out);

} // namespace connection
