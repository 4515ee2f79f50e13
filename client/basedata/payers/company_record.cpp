/*
 * Carries one paying unit between a row of the view, the values held as loaded and the texts the
 * editor shows, and writes the texts of its insert and update. LoadedFromRecord reads the row,
 * FieldsFromLoaded turns it into editable fields, and a save compares those fields with the loaded
 * values again. The change test, the insert and the update take every column after the code from
 * the one function column(), so they agree on what differs and how it is written. No state is kept
 * between calls; the caller holds both structures.
 */
#include "client/basedata/payers/company_record.h"

#include "client/basedata/common/record_fields.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"
#include "shared/id_card.h"
#include "shared/pinyin.h"

#include <QDateTime>

namespace payers {

namespace {

using basedata::FieldNumber;

QString text(dataset::DataSet& record, const char* field)
{
    return basedata::RecordText(record, QString::fromLatin1(field));
}

// A date column as the editor keeps it: "yyyy-mm-dd", empty for NULL, so
// that an unchanged picker compares equal whatever time the server holds.
QString dateText(dataset::DataSet& record, const char* field)
{
    const dataset::FieldRef f = record.FieldByName(QString::fromLatin1(field));
    if (f.IsNull())
        return QString();
    if (f.DataType() == dataset::FieldType::DateTime)
        return f.AsDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // A date that arrives as text is cut to its first ten characters: "2024-05-01 08:30:00" is
    // kept as "2024-05-01".
    return f.AsString().left(10);
}

// Expects "yyyy-MM-dd" or an empty text. Empty becomes the bare word NULL, since quotes around it
// would make it a text.
QString dateValue(const QString& date)
{
    return date.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + date + QLatin1Char('\'');
}

// The typed text is read as a number and written anew from it, so the request never carries the
// typing itself.
QString numberValue(const QString& text)
{
    return RequestNumberText(FieldNumber(text));
}

// Compares numbers instead of texts, so another spelling of the loaded number is no change.
bool sameNumber(const QString& text, double loaded)
{
    return basedata::SameNumber(FieldNumber(text), loaded);
}

// Gives the same two values as LoadedFromRecord, -1 and 0, so that both sides compare directly.
int useflagOf(const CompanyFields& fields)
{
    return fields.movedOut ? -1 : 0;
}

// One column of the table: whether its field differs from the loaded value,
// and the value a request writes for it. Column 0, the code, is handled by
// the callers (typed or trimmed).
struct Column
{
    bool changed;
    QString value;
};

// `index` is the position in kCompanyColumns. Whoever inserts or moves a name there must renumber
// the cases here, or a value is written under its neighbour's column.
Column column(int index, const CompanyFields& f, const LoadedValues& l)
{
    switch (index) {
    case 1:
        return {f.name != l.name, basedata::SqlText(f.name)};
    case 2:
        return {f.namecode != l.namecode, basedata::SqlText(f.namecode)};
    case 3:
        return {f.linkman != l.linkman, basedata::SqlText(f.linkman)};
    case 4:
        return {f.idcard != l.idcard, basedata::SqlText(f.idcard)};
    case 5:
        return {f.phone != l.phone, basedata::SqlText(f.phone)};
    case 6:
        return {f.adr != l.adr, basedata::SqlText(f.adr)};
    case 7:
        return {f.birthday != l.birthday, dateValue(f.birthday)};
    case 8:
        return {f.indate != l.indate, dateValue(f.indate)};
    case 9:
        return {f.chargetype != l.chargetype, QString::number(f.chargetype)};
    case 10:
        return {!sameNumber(f.cycledays, l.cycledays), numberValue(f.cycledays)};
    case 11:
        return {f.nextdate != l.nextdate, dateValue(f.nextdate)};
    case 12:
        return {f.outdate != l.outdate, dateValue(f.outdate)};
    case 13:
        return {!sameNumber(f.yj_amt, l.yj_amt), numberValue(f.yj_amt)};
    case 14:
        return {useflagOf(f) != l.useflag, f.movedOut ? QStringLiteral("-1") : QStringLiteral("0")};
    case 15:
        return {f.remark != l.remark, basedata::SqlText(f.remark)};
    // An index without a case counts as unchanged: a name added only to kCompanyColumns would be
    // left out of every update and get an empty value in the insert.
    default:
        return {false, QString()};
    }
}

// The insert's columns after the code: every other column.
basedata::FieldValues insertColumns(const CompanyFields& fields)
{
    // Only the values are used, not the changed marks, so the empty unit just fills the argument
    // and columns left at their defaults are inserted too.
    const LoadedValues none;
    basedata::FieldValues columns;
    for (int i = 1; i < kCompanyColumns.size(); ++i)
        columns.add(kCompanyColumns.at(i), column(i, fields, none).value);
    return columns;
}

} // namespace

LoadedValues LoadedFromRecord(dataset::DataSet& record)
{
    LoadedValues l;
    l.tablecode = text(record, "tablecode");
    l.name = text(record, "name");
    l.namecode = text(record, "namecode");
    l.linkman = text(record, "linkman");
    l.idcard = text(record, "idcard");
    l.phone = text(record, "phone");
    l.adr = text(record, "adr");
    l.remark = text(record, "remark");
    l.birthday = dateText(record, "birthday");
    l.indate = dateText(record, "indate");
    l.nextdate = dateText(record, "nextdate");
    l.outdate = dateText(record, "outdate");
    l.chargetype = basedata::RecordInteger(record, QStringLiteral("chargetype"));
    l.cycledays = basedata::RecordNumber(record, QStringLiteral("cycledays"));
    l.yj_amt = basedata::RecordNumber(record, QStringLiteral("yj_amt"));
    // Reduced to -1 or 0 whatever form the field has, because column() compares it with useflagOf.
    l.useflag = record.FieldByName(QStringLiteral("useflag")).AsBoolean() ? -1 : 0;
    return l;
}

// Also used by updateColumns to write the old values, so a change to how a number is shown here
// also changes the read text of an update.
CompanyFields FieldsFromLoaded(const LoadedValues& l)
{
    CompanyFields f;
    f.tablecode = l.tablecode;
    f.name = l.name;
    f.namecode = l.namecode;
    f.linkman = l.linkman;
    f.idcard = l.idcard;
    f.phone = l.phone;
    f.adr = l.adr;
    f.birthday = l.birthday;
    f.indate = l.indate;
    f.nextdate = l.nextdate;
    f.outdate = l.outdate;
    f.chargetype = l.chargetype;
    f.cycledays = RequestNumberText(l.cycledays);
    f.yj_amt = RequestNumberText(l.yj_amt);
    f.movedOut = l.useflag != 0;
    f.remark = l.remark;
    return f;
}

LoadedValues LoadedFromFields(const CompanyFields& f)
{
    LoadedValues l;
    // A code left empty stays empty here: the number the server gives the unit is not known from
    // the fields.
    l.tablecode = CompanyCode(f);
    l.name = f.name;
    l.namecode = f.namecode;
    l.linkman = f.linkman;
    l.idcard = f.idcard;
    l.phone = f.phone;
    l.adr = f.adr;
    l.birthday = f.birthday;
    l.indate = f.indate;
    l.nextdate = f.nextdate;
    l.outdate = f.outdate;
    l.chargetype = f.chargetype;
    l.cycledays = FieldNumber(f.cycledays);
    l.yj_amt = FieldNumber(f.yj_amt);
    l.useflag = useflagOf(f);
    l.remark = f.remark;
    return l;
}

// The name is filled first, so that with only a contact typed the contact becomes the name and the
// initials are taken from it in the same step.
void NameLeft(QString& name, QString& linkman, QString& namecode)
{
    ContactLeft(name, linkman);
    if (namecode.isEmpty())
        namecode = common::GetPinyinInitials(name);
}

// Fills only the empty one of the two. When both are filled or both are empty, nothing changes.
void ContactLeft(QString& name, QString& linkman)
{
    if (name.isEmpty() && !linkman.isEmpty())
        name = linkman;
    else if (!name.isEmpty() && linkman.isEmpty())
        linkman = name;
}

void NameCodeLeft(const QString& name, QString& namecode)
{
    if (namecode.isEmpty() && !name.isEmpty())
        namecode = common::GetPinyinInitials(name);
}

QString BirthDateFromIdCardField(const QString& idcard)
{
    return common::BirthDateFromIdCard(basedata::TrimmedCode(idcard));
}

QString CompanyCode(const CompanyFields& fields)
{
    return basedata::TrimmedCode(fields.tablecode);
}

// Stops at the first failure and names the field to focus. The code and name are checked before
// the day, which counts only when chargetype is not 0.
SaveCheck CheckSave(const CompanyFields& fields, int mode)
{
    const basedata::CodeNameCheck first = basedata::CheckCodeAndName(fields.tablecode, fields.name, mode);
    if (first.focus != basedata::CodeNameField::None)
        return {first.message,
                first.focus == basedata::CodeNameField::Code ? SaveField::Code : SaveField::Name};
    if (fields.chargetype != 0) {
        // A day of the month: a whole number from 0 to 31, nothing else.
        const QString t = fields.cycledays.trimmed();
        // At most nine characters, so the conversion below cannot overflow: "000000031" passes as
        // 31, the same with one more zero is refused.
        bool ok = !t.isEmpty() && t.size() <= 9;
        // Each character is tested because toInt alone would also take a sign: "+5" is refused
        // here, and so is "3.0".
        for (int i = 0; ok && i < t.size(); ++i)
            ok = t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9');
        const int day = ok ? t.toInt(&ok) : -1;
        if (!ok || day < 0 || day > 31)
            return {QStringLiteral("天数/日期请填写0至31之间的整数！"), SaveField::CycleDays};
    }
    return {};
}

// The code is compared as typed, so "A1 " against a loaded "A1" counts as a change here although
// UpdateSetText, which trims it, has nothing to write.
bool FieldsChanged(const CompanyFields& fields, const LoadedValues& loaded)
{
    if (fields.tablecode != loaded.tablecode)
        return true;
    for (int i = 1; i < kCompanyColumns.size(); ++i)
        if (column(i, fields, loaded).changed)
            return true;
    return false;
}

// The trimmed code is passed on, so one made of blanks alone is treated as empty.
basedata::InsertTexts Insert(const CompanyFields& fields)
{
    return basedata::NumberedInsert(CompanyCode(fields), insertColumns(fields));
}

namespace {

// The columns a save changes, with what it writes and what was read: the
// loaded unit written as the update would write it.
basedata::FieldValues updateColumns(const CompanyFields& fields, const LoadedValues& loaded)
{
    basedata::FieldValues columns;
    // The code is added apart from the loop because column() has no case for position 0.
    columns.addChangedText(QStringLiteral("tablecode"), CompanyCode(fields), loaded.tablecode);
    // The loaded unit goes through the same formatting as the new values. If cycledays goes from
    // 30 to 15, the pair added is the text of 15 and the text of 30, both written by numberValue.
    const CompanyFields read = FieldsFromLoaded(loaded);
    for (int i = 1; i < kCompanyColumns.size(); ++i) {
        const Column c = column(i, fields, loaded);
        if (c.changed)
            columns.addChanged(kCompanyColumns.at(i), c.value, column(i, read, loaded).value);
    }
    return columns;
}

} // namespace

// Builds the column list anew, as UpdateReadText does. Both must get the same fields and loaded
// values, or the set text and the read text would speak of different columns.
QString UpdateSetText(const CompanyFields& fields, const LoadedValues& loaded)
{
    return updateColumns(fields, loaded).setText();
}

QString UpdateReadText(const CompanyFields& fields, const LoadedValues& loaded)
{
    return updateColumns(fields, loaded).readText();
}

QString UpdateDuplicateCheck(const CompanyFields& fields, const LoadedValues& loaded)
{
    return basedata::UpdateDuplicateCheck(CompanyCode(fields), loaded.tablecode, kCompanyTable.key);
}

} // namespace payers
