/*
 * Turns what is typed in a catalogue record's fields into the SQL fragments and checks that a save
 * needs, and reads columns back from a data set. Nothing here shows a message or calls the server:
 * a check hands back its text and the field to focus, and the insert texts go on to the request
 * builders. The typed-number helpers share one parser, so the check on leaving a field and the
 * later reading agree on what counts as a number.
 */
#include "client/basedata/common/record_fields.h"

#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"

namespace basedata {

QString TrimmedCode(const QString& text)
{
    int begin = 0;
    int end = text.size();
    // Cuts every character up to code 32, so tabs and line breaks go as well as spaces: " A 1\n"
    // gives "A 1", the inner blank kept. A text of blanks alone ends with begin equal to end and
    // gives an empty code.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

double FieldNumber(const QString& text)
{
    double value = 0;
    if (!ParseRequestNumber(text, value))
        return 0;
    return value;
}

QString CheckedNumberText(const QString& text, bool rate)
{
    double value = 0;
    const bool ok = ParseRequestNumber(text, value);
    // Zero separates the two cases: "0" becomes "1" in a rate field but stays in a plain one,
    // where "-3" becomes "0".
    if (rate)
        return !ok || value <= 0 ? QStringLiteral("1") : text;
    return !ok || value < 0 ? QStringLiteral("0") : text;
}

bool SameNumber(double a, double b)
{
    return RequestNumberText(a) == RequestNumberText(b);
}

QString RecordText(dataset::DataSet& record, const QString& field)
{
    return record.FieldByName(field).AsString();
}

double RecordNumber(dataset::DataSet& record, const QString& field)
{
    const dataset::FieldRef f = record.FieldByName(field);
    return f.IsNull() ? 0 : f.AsFloat();
}

int RecordInteger(dataset::DataSet& record, const QString& field)
{
    const dataset::FieldRef f = record.FieldByName(field);
    return f.IsNull() ? 0 : f.AsInteger();
}

CodeNameCheck CheckCodeAndName(const QString& typedCode, const QString& name, int mode,
                               const QString& nameMessage)
{
    if (mode != 0 && TrimmedCode(typedCode).isEmpty())
        return {QStringLiteral("编号不能为空！"), CodeNameField::Code};
    if (name.isEmpty())
        return {nameMessage, CodeNameField::Name};
    return {};
}

QString CodeDuplicateCheck(const QString& code)
{
    return QStringLiteral("tablecode=") + SqlText(code);
}

QString UpdateDuplicateCheck(const QString& code, const QString& loadedCode, const QString& keyField)
{
    if (code != loadedCode)
        return CodeDuplicateCheck(code);
    // For key column goodsid this gives "goodsid<0", so an unchanged code cannot be refused as a
    // duplicate.
    return keyField + QStringLiteral("<0");
}

InsertTexts NumberedInsert(const QString& code, const FieldValues& others)
{
    InsertTexts insert;
    insert.numbered = code.isEmpty();
    insert.duplicate = CodeDuplicateCheck(code);
    QStringList fields;
    QStringList values;
    if (!insert.numbered) {
        fields << QStringLiteral("tablecode");
        values << SqlText(code);
    }
    if (!others.isEmpty()) {
        fields << others.fieldList();
        values << others.valueList();
    }
    // A numbered insert thus names one field more than it has values: with only name='A' the lists
    // are "name,tablecode" and "'A'".
    if (insert.numbered)
        fields << QStringLiteral("tablecode");
    insert.fields = fields.join(QLatin1Char(','));
    insert.values = values.join(QLatin1Char(','));
    return insert;
}

} // namespace basedata
