#pragma once
// The four row-writing requests every catalogue, list command and settings
// window sends (AA_Insert1, AA_Insert2, AA_Update1, AA_Delete1), built in
// one place so that their element order is written once.
//
// Fragments: table names bare ("aa_adr", no alias); field lists joined by
// "," without blanks; value lists one value per field, texts as SqlText()
// gives them, numbers as typed; conditions without "where". A condition no
// row meets ("adrid<0", "adrid=0") switches a duplicate check off.
//
// Replies: element 0 is the message, empty when the row was written.
// AA_Insert1 adds the new key (element 1), AA_Insert2 the key and the code
// (elements 1 and 2).

#include "client/common/sql_text.h"
#include "client/connection/json_array.h"

#include <QString>
#include <QStringList>

namespace basedata {

using common::SqlText;

// Where a catalogue's records live: the table written, its key column (a
// hidden Integer field of the list), the view the rows are read back from,
// and the server's numbering kind of a blank code.
struct CatalogueTable
{
    QString table;     // "aa_goods"
    QString key;       // "goodsid"
    QString source;    // "v_aa_goodslist a"
    QString order;     // "goodsid asc"
    int numbering = 0; // 1 rooms, 2 paying units, 6 service items
};

// [table, fields, values, duplicate condition, caption of the checked field, key column]
connection::JsonArray InsertRequest(const QString& table, const QString& fields, const QString& values,
                                    const QString& duplicateWhere, const QString& duplicateCaption,
                                    const QString& keyField);

// [table, fields, values, duplicate condition, caption, key column, "1"/"0" automatic number,
//  numbering kind, operator id]. Kinds: 1 rooms, 2 paying units, 6 service items.
connection::JsonArray NumberedInsertRequest(const QString& table, const QString& fields,
                                            const QString& values, const QString& duplicateWhere,
                                            const QString& duplicateCaption, const QString& keyField,
                                            bool autoNumber, int kind, int operatorId);

// [table, set text, where, duplicate condition, where of the row the check leaves out
//  (, values read)]. The values read, a set text of the columns the update
// changes with the values the editor read in them, make the server refuse
// the change of a field another operator changed since; without them (an
// empty text, no sixth element) the columns are written whatever they hold.
connection::JsonArray UpdateRequest(const QString& table, const QString& setText, const QString& where,
                                    const QString& duplicateWhere, const QString& excludeWhere,
                                    const QString& readText = QString());

// [table, where]
connection::JsonArray DeleteRequest(const QString& table, const QString& where);

// Collects "name=value" items of a set text, or parallel field and value
// lists of an insert, in the order they are added.
class FieldValues
{
public:
    void addText(const QString& field, const QString& text) { add(field, SqlText(text)); }
    void addRaw(const QString& field, const QString& value) { add(field, value); }
    void add(const QString& field, const QString& written)
    {
        m_fields << field;
        m_values << written;
    }
    // The text of an insert's column only when it holds something.
    void addGivenText(const QString& field, const QString& text)
    {
        if (!text.isEmpty())
            addText(field, text);
    }
    // An update's column with the value it writes and the value the editor
    // read in it (both as written in a set text).
    void addChanged(const QString& field, const QString& written, const QString& read)
    {
        add(field, written);
        m_read << field + QLatin1Char('=') + read;
    }
    // The text of an update's column only when it differs from the loaded one.
    void addChangedText(const QString& field, const QString& text, const QString& loaded)
    {
        if (text != loaded)
            addChanged(field, SqlText(text), SqlText(loaded));
    }
    bool isEmpty() const { return m_fields.isEmpty(); }
    int count() const { return m_fields.size(); }
    QString fieldList() const { return m_fields.join(QLatin1Char(',')); }
    QString valueList() const { return m_values.join(QLatin1Char(',')); }
    QString setText() const;
    // The values read of the columns added with them ("fz_amt=1300,remark=''"):
    // what the server compares with what the row holds before it writes.
    QString readText() const { return m_read.join(QLatin1Char(',')); }

private:
    QStringList m_fields;
    QStringList m_values;
    QStringList m_read;
};

} // namespace basedata
