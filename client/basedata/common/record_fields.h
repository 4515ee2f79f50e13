#pragma once
// The rules every record of a catalogue (room, paying unit, service item,
// staff member) applies to its fields, written once: the code as it is
// stored, the number fields' check when they are left and their compare
// with the loaded value, the first checks of a save (code and name), the
// duplicate checks of the code, and the insert's lists of a record whose
// blank code the server numbers.

#include "client/basedata/common/record_requests.h"

#include <QString>

namespace dataset {
class DataSet;
}

namespace basedata {

// A record's code as it is stored: the typed text without the blanks and
// control characters around it.
QString TrimmedCode(const QString& text);

// --- number fields ---------------------------------------------------------------

// The number a number field stands for: 0 for a text that is no number.
double FieldNumber(const QString& text);
// Leaving a number field: a text that is no number, or a negative number,
// becomes "0"; in a rate field (`rate`) a text that is no number, or 0 or
// less, becomes "1". Any other text stays as typed.
QString CheckedNumberText(const QString& text, bool rate = false);
// Whether two numbers are one in the form the server answers with (15
// significant digits), so that binary noise never makes a change and a
// typed 12.50 is the loaded 12.5.
bool SameNumber(double a, double b);

// A column of the current row of `record`; a NULL number reads 0.
QString RecordText(dataset::DataSet& record, const QString& field);
double RecordNumber(dataset::DataSet& record, const QString& field);
int RecordInteger(dataset::DataSet& record, const QString& field);

// --- save ------------------------------------------------------------------------

enum class CodeNameField
{
    None,
    Code,
    Name,
};
struct CodeNameCheck
{
    QString message;                           // empty: the save may go on
    CodeNameField focus = CodeNameField::None; // the field to put the focus in
};
// The first checks of a save: in any mode but 0 (a new record, whose blank
// code the server numbers) the code must be given, then the name; a name of
// blanks passes. `nameMessage` is the refusal of an empty name.
CodeNameCheck CheckCodeAndName(const QString& typedCode, const QString& name, int mode,
                               const QString& nameMessage = QStringLiteral("名称不能为空！"));

// "tablecode='<code>'" with the quotes doubled (two quotes side by side for
// a blank code).
QString CodeDuplicateCheck(const QString& code);
// The update's duplicate check: the new code when it differs from the
// loaded one, else "<key><0", which no record meets.
QString UpdateDuplicateCheck(const QString& code, const QString& loadedCode, const QString& keyField);

// The texts of the insert of a record whose blank code the server numbers.
struct InsertTexts
{
    QString fields;        // a given code first; a blank one named last, without a value
    QString values;        // the code's value (when given), then the other columns'
    QString duplicate;     // CodeDuplicateCheck(code)
    bool numbered = false; // the code is blank: the server numbers the record
};
// The insert of `code` and the columns `others` (without the code).
InsertTexts NumberedInsert(const QString& code, const FieldValues& others);

} // namespace basedata
