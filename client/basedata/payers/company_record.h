#pragma once
// One paying unit as the record editor holds it, without a window: the
// values its fields show, the values as last loaded, the input rules (name
// and contact fill each other, the 助记码 from the name, the birth date from
// the identity-card number, the number fields refuse negatives), the checks
// of a save, and the texts of its requests (the insert's field and value
// lists, the update's set text, the duplicate checks).

#include "client/basedata/common/record_fields.h"

#include <QString>
#include <QStringList>

namespace dataset {
class DataSet;
}

namespace payers {

// aa_company, read back from v_aa_company; a blank code is numbered as a
// paying unit.
inline const basedata::CatalogueTable kCompanyTable{QStringLiteral("aa_company"), QStringLiteral("companyid"),
                                                    QStringLiteral("v_aa_company a"),
                                                    QStringLiteral("companyid asc"), 2};

// The sixteen columns in the order the insert lists them and the update
// writes them.
inline const QStringList kCompanyColumns{
    QStringLiteral("tablecode"),  QStringLiteral("name"),      QStringLiteral("namecode"),
    QStringLiteral("linkman"),    QStringLiteral("idcard"),    QStringLiteral("phone"),
    QStringLiteral("adr"),        QStringLiteral("birthday"),  QStringLiteral("indate"),
    QStringLiteral("chargetype"), QStringLiteral("cycledays"), QStringLiteral("nextdate"),
    QStringLiteral("outdate"),    QStringLiteral("yj_amt"),    QStringLiteral("useflag"),
    QStringLiteral("remark")};

// The fields of the editor as the operator left them. Dates are
// "yyyy-mm-dd" or empty for a blank picker; the number fields hold their
// texts as typed.
struct CompanyFields
{
    QString tablecode, name, namecode, linkman, idcard, phone, adr;
    QString birthday, indate, nextdate, outdate;
    int chargetype = 0;
    QString cycledays = QStringLiteral("0");
    QString yj_amt = QStringLiteral("0");
    bool movedOut = false; // 已退房
    QString remark;
};

// The unit as last loaded from the server (all empty and zero for a new unit).
struct LoadedValues
{
    QString tablecode, name, namecode, linkman, idcard, phone, adr;
    QString birthday, indate, nextdate, outdate;
    int chargetype = 0;
    double cycledays = 0;
    double yj_amt = 0;
    int useflag = 0; // -1 moved out, 0 not
    QString remark;
};

// The current row of a v_aa_company read: texts as the data set gives
// them (dates "yyyy-mm-dd", NULL empty), chargetype NULL as 0.
LoadedValues LoadedFromRecord(dataset::DataSet& record);
// The fields that show a loaded unit.
CompanyFields FieldsFromLoaded(const LoadedValues& loaded);
// The unit as a save of `fields` stored it (the code trimmed, the numbers
// as the numbers typed): what the editor holds as loaded when the read
// after the save fails.
LoadedValues LoadedFromFields(const CompanyFields& fields);

// --- input rules ---------------------------------------------------------------

// Leaving 名称: an empty name takes the contact, else an empty contact takes
// the name; then an empty 助记码 takes the name's initials.
void NameLeft(QString& name, QString& linkman, QString& namecode);
// Leaving 联系人: the same fill of name and contact, the 助记码 untouched.
void ContactLeft(QString& name, QString& linkman);
// Leaving 助记码: an empty one takes the initials of a name that is not empty.
void NameCodeLeft(const QString& name, QString& namecode);
// Leaving 身份证号: the birth date ("yyyy-mm-dd") the number holds, or empty
// when it holds none (the birth date then stays as it is).
QString BirthDateFromIdCardField(const QString& idcard);
// Leaving 押金 or 天数/日期 applies basedata::CheckedNumberText.

// --- save -------------------------------------------------------------------------

// The code of the unit: 编号 without blanks and control characters around it.
QString CompanyCode(const CompanyFields& fields);

enum class SaveField
{
    None,
    Code,      // Edit6
    Name,      // Edit1
    CycleDays, // Edit10
};
struct SaveCheck
{
    QString message; // empty: the save may go on
    SaveField focus = SaveField::None;
};
// The checks of a save in mode 0 (new unit) or any other mode (change).
SaveCheck CheckSave(const CompanyFields& fields, int mode);

// Whether any field differs from the loaded unit (the code as typed, not
// trimmed) — the question before closing or walking.
bool FieldsChanged(const CompanyFields& fields, const LoadedValues& loaded);

// The insert of every column. An empty code leaves the code's value out and
// names tablecode last, for the server to number it.
basedata::InsertTexts Insert(const CompanyFields& fields);

// The update's set text: the changed columns only (the code trimmed against
// the loaded one); empty when nothing changed.
QString UpdateSetText(const CompanyFields& fields, const LoadedValues& loaded);
// The values read of the columns the set text changes, for the server to
// refuse a change of a field another operator changed since.
QString UpdateReadText(const CompanyFields& fields, const LoadedValues& loaded);
// The update's duplicate check: the new code when it changed, else a
// condition no unit meets.
QString UpdateDuplicateCheck(const CompanyFields& fields, const LoadedValues& loaded);

} // namespace payers
