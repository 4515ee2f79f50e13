// The paying-unit editor's rules without its window: name and contact fill,
// 助记码, identity-card birth dates, the save checks and the texts of the
// insert and update requests.

#include "client/basedata/payers/company_record.h"
#include "shared/pinyin.h"

#include <QTest>

using namespace payers;

namespace {

// A unit as loaded, and the fields showing it unchanged.
LoadedValues loadedUnit()
{
    // The baseline for the update cases. Its values are picked so that a single edit shows up
    // clearly: the deposit 12.5 can be retyped as 12.50, and the charge type and days both differ
    // from those the "cycle" case sets.
    LoadedValues l;
    l.tablecode = QStringLiteral("U001");
    l.name = QStringLiteral("张三");
    l.namecode = QStringLiteral("ZS");
    l.linkman = QStringLiteral("张三");
    l.phone = QStringLiteral("13800000000");
    l.adr = QStringLiteral("A栋101");
    l.birthday = QStringLiteral("1985-07-03");
    l.nextdate = QStringLiteral("2027-01-05");
    l.chargetype = 1;
    l.cycledays = 5;
    l.yj_amt = 12.5;
    // -1 is the stored form of "moved out": insertLists() expects it for a ticked box, and
    // unticking it gives useflag=0.
    l.useflag = -1;
    l.remark = QStringLiteral("老租户");
    return l;
}

} // namespace

// Feeds plain structs and strings to the rule functions and compares the returned texts, so no
// session, server or widget is involved. Most slots are table driven: the _data slot lists the
// cases and its partner runs once for each row.
class TestCompanyRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameAndContact_data();
    void nameAndContact();
    void idCardBirthDate_data();
    void idCardBirthDate();
    void saveChecks_data();
    void saveChecks();
    void insertLists_data();
    void insertLists();
    void updateSetText_data();
    void updateSetText();
    void typedBlanksAroundTheCode();
};

void TestCompanyRecord::nameAndContact_data()
{
    QTest::addColumn<QString>("left"); // the field left: name, contact, code
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after"); // name, contact, 助记码
    // The expected initials come from the same helper, so these cases test when the code is
    // filled, not how characters map to letters.
    const QString zs = common::GetPinyinInitials(QStringLiteral("张三"));
    const QString ls = common::GetPinyinInitials(QStringLiteral("李四"));
    QTest::newRow("name fills contact and code")
        << "name" << QStringList{"张三", "", ""} << QStringList{"张三", "张三", zs};
    // ContactLeft() is not given the code, so a name filled from the contact leaves 助记码 empty
    // until the code field itself is left, as in the next case.
    QTest::newRow("contact fills an empty name, not the code")
        << "contact" << QStringList{"", "李四", ""} << QStringList{"李四", "李四", ""};
    QTest::newRow("leaving the code after that gives the initials")
        << "code" << QStringList{"李四", "李四", ""} << QStringList{"李四", "李四", ls};
    QTest::newRow("a typed code stays")
        << "name" << QStringList{"王五", "", "W5"} << QStringList{"王五", "王五", "W5"};
    // The fill rules test for an empty string without trimming: the single blank counts as a name
    // and is copied to the contact.
    QTest::newRow("blanks are not empty")
        << "name" << QStringList{" ", "", "x"} << QStringList{" ", " ", "x"};
    QTest::newRow("both filled: nothing moves")
        << "contact" << QStringList{"甲", "乙", ""} << QStringList{"甲", "乙", ""};
    QTest::newRow("code with no name stays empty")
        << "code" << QStringList{"", "", ""} << QStringList{"", "", ""};
}

void TestCompanyRecord::nameAndContact()
{
    QFETCH(QString, left);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    // The functions fill these variables in place. Comparing the three together afterwards also
    // catches a field that should have stayed as it was.
    QString name = before[0], linkman = before[1], namecode = before[2];
    if (left == QLatin1String("name"))
        NameLeft(name, linkman, namecode);
    else if (left == QLatin1String("contact"))
        ContactLeft(name, linkman);
    else
        NameCodeLeft(name, namecode);
    QCOMPARE((QStringList{name, linkman, namecode}), after);
}

void TestCompanyRecord::idCardBirthDate_data()
{
    QTest::addColumn<QString>("idcard");
    QTest::addColumn<QString>("birthday");
    // In the 18-character form the eight digits after the first six are the date: 110101 19850703
    // 0012.
    QTest::newRow("18 characters") << "110101198507030012"
                                   << "1985-07-03";
    QTest::newRow("blanks and a tab around") << "  110101198507030012\t"
                                             << "1985-07-03";
    // The older form has a two-digit year, 110101 850703 001, and 85 is read as 1985.
    QTest::newRow("15 characters") << "110101850703001"
                                   << "1985-07-03";
    // 2000 is a leap year, so 29 February is valid, and the closing X must not stop the date from
    // being read.
    QTest::newRow("leap day") << "11010120000229002X"
                              << "2000-02-29";
    // A readable 19850703 sits in the usual place, yet the length is neither 15 nor 18, so nothing
    // is returned.
    QTest::newRow("17 characters: none") << "11010119850703001"
                                         << "";
    // The length is right but 30 February does not exist; the result is empty rather than a date
    // moved into March.
    QTest::newRow("no valid date: none") << "110101198502300012"
                                         << "";
    QTest::newRow("empty: none") << ""
                                 << "";
}

void TestCompanyRecord::idCardBirthDate()
{
    QFETCH(QString, idcard);
    QFETCH(QString, birthday);
    QCOMPARE(BirthDateFromIdCardField(idcard), birthday);
}

void TestCompanyRecord::saveChecks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chargetype");
    QTest::addColumn<QString>("cycledays");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    const QString days = QStringLiteral("天数/日期请填写0至31之间的整数！");
    // Mode 0 is a new unit, which may go without a code; mode 1 is a change to an existing one,
    // which may not.
    QTest::newRow("new unit without code passes") << 0 << ""
                                                  << "甲" << 0 << "30"
                                                  << "" << int(SaveField::None);
    // The code is trimmed before the check, so two blanks count as empty. The name is not trimmed,
    // as the blank name two cases further on shows.
    QTest::newRow("changed unit needs a code") << 1 << "  "
                                               << "甲" << 0 << "30"
                                               << "编号不能为空！" << int(SaveField::Code);
    QTest::newRow("name is needed") << 0 << "U1"
                                    << "" << 0 << "30"
                                    << "名称不能为空！" << int(SaveField::Name);
    QTest::newRow("a blank name passes") << 0 << "U1"
                                         << " " << 0 << "30"
                                         << "" << int(SaveField::None);
    // The 0 to 31 limit, both ends included, applies under charge types other than 0; these cases
    // use 1, 2 and 15.
    QTest::newRow("day 32 of a month") << 0 << "U1"
                                       << "甲" << 1 << "32" << days << int(SaveField::CycleDays);
    QTest::newRow("day 31") << 0 << "U1"
                            << "甲" << 1 << "31"
                            << "" << int(SaveField::None);
    QTest::newRow("day 0") << 0 << "U1"
                           << "甲" << 2 << "0"
                           << "" << int(SaveField::None);
    // The field arrives as typed text, so a fraction has to be refused here rather than rounded.
    QTest::newRow("day 5.5") << 0 << "U1"
                             << "甲" << 1 << "5.5" << days << int(SaveField::CycleDays);
    QTest::newRow("day -1") << 0 << "U1"
                            << "甲" << 15 << "-1" << days << int(SaveField::CycleDays);
    // Charge type 0 takes a number of days instead of a day of the month, so 40 passes where type
    // 1 already refuses 32.
    QTest::newRow("40 days under 固定天数") << 0 << "U1"
                                            << "甲" << 0 << "40"
                                            << "" << int(SaveField::None);
}

void TestCompanyRecord::saveChecks()
{
    QFETCH(int, mode);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(int, chargetype);
    QFETCH(QString, cycledays);
    QFETCH(QString, message);
    QFETCH(int, focus);
    CompanyFields f;
    f.tablecode = code;
    f.name = name;
    f.chargetype = chargetype;
    f.cycledays = cycledays;
    const SaveCheck check = CheckSave(f, mode);
    QCOMPARE(check.message, message);
    // The focus travels through the table as an int, which spares registering the enum as a
    // metatype; the cast here matches those in the data.
    QCOMPARE(int(check.focus), focus);
}

void TestCompanyRecord::insertLists_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("duplicate");
    // Fifteen columns; with tablecode added before or after them, the field list always has the
    // sixteen checked below.
    const QString tail = QStringLiteral(
        "name,namecode,linkman,idcard,phone,adr,birthday,indate,chargetype,cycledays,nextdate,outdate,yj_amt,"
        "useflag,remark");
    // Fields left unset differ by kind: the text columns idcard and remark become '', the dates
    // birthday, indate and outdate become NULL. The typed 12.50 is written as the number 12.5, and
    // quotes inside text are doubled.
    const QString values = QStringLiteral("'O''Neil','ON','李''四','','138','A栋101',NULL,NULL,1,5,"
                                          "'2027-01-05',NULL,12.5,-1,''");
    // Without a code, tablecode goes last and the values hold fifteen entries for sixteen fields,
    // leaving the final one to be supplied when the number is given.
    QTest::newRow("empty code: numbered by the server")
        << "" << tail + QStringLiteral(",tablecode") << values << "tablecode=''";
    QTest::newRow("blank code counts as empty")
        << "  " << tail + QStringLiteral(",tablecode") << values << "tablecode=''";
    // The typed " U'1 " is trimmed to U'1 and then quoted as 'U''1', in the values and in the
    // duplicate condition alike.
    QTest::newRow("code first, trimmed, quote doubled")
        << " U'1 " << QStringLiteral("tablecode,") + tail << QStringLiteral("'U''1',") + values
        << "tablecode='U''1'";
}

void TestCompanyRecord::insertLists()
{
    QFETCH(QString, code);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, duplicate);
    CompanyFields f;
    f.tablecode = code;
    f.name = QStringLiteral("O'Neil");
    f.namecode = QStringLiteral("ON");
    f.linkman = QStringLiteral("李'四");
    f.phone = QStringLiteral("138");
    f.adr = QStringLiteral("A栋101");
    f.nextdate = QStringLiteral("2027-01-05");
    f.chargetype = 1;
    f.cycledays = QStringLiteral("5");
    f.yj_amt = QStringLiteral("12.50");
    f.movedOut = true;
    const basedata::InsertTexts insert = Insert(f);
    QCOMPARE(insert.fields, fields);
    QCOMPARE(insert.values, values);
    QCOMPARE(insert.duplicate, duplicate);
    QCOMPARE(insert.fields.split(',').size(), 16);
    // Numbering must follow the trimmed code, so a field holding just blanks is numbered as well.
    QCOMPARE(insert.numbered, CompanyCode(f).isEmpty());
}

void TestCompanyRecord::updateSetText_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("setText");
    QTest::addColumn<QString>("duplicate");
    // While the code is unchanged the duplicate condition is companyid<0 instead of a compare on
    // tablecode, so a unit does not collide with its own code.
    QTest::newRow("nothing changed") << ""
                                     << ""
                                     << "companyid<0";
    QTest::newRow("only the remark") << "remark"
                                     << "remark='新备注'"
                                     << "companyid<0";
    // Only changed columns are sent, with tablecode ahead of the rest, and the new code is what
    // the duplicate condition then looks for.
    QTest::newRow("the code first") << "code"
                                    << "tablecode='U''002',remark='新备注'"
                                    << "tablecode='U''002'";
    // The deposit is compared as a number, so a different spelling of the same amount sends
    // nothing.
    QTest::newRow("12.50 over 12.5 is no change") << "deposit"
                                                  << ""
                                                  << "companyid<0";
    QTest::newRow("a cleared date is NULL") << "nextdate"
                                            << "nextdate=NULL"
                                            << "companyid<0";
    QTest::newRow("untick moved out") << "useflag"
                                      << "useflag=0"
                                      << "companyid<0";
    QTest::newRow("day and kind") << "cycle"
                                  << "chargetype=0,cycledays=30"
                                  << "companyid<0";
}

void TestCompanyRecord::updateSetText()
{
    QFETCH(QString, change);
    QFETCH(QString, setText);
    QFETCH(QString, duplicate);
    const LoadedValues loaded = loadedUnit();
    CompanyFields f = FieldsFromLoaded(loaded);
    // Fields built from a loaded unit must count as unchanged before any edit; otherwise the
    // differences tested below would not come from the edit alone.
    QVERIFY(!FieldsChanged(f, loaded));
    // An empty change matches no branch, which leaves the fields as loaded for the "nothing
    // changed" case.
    if (change == QLatin1String("remark")) {
        f.remark = QStringLiteral("新备注");
    } else if (change == QLatin1String("code")) {
        f.tablecode = QStringLiteral("U'002");
        f.remark = QStringLiteral("新备注");
    } else if (change == QLatin1String("deposit")) {
        f.yj_amt = QStringLiteral("12.50");
    } else if (change == QLatin1String("nextdate")) {
        f.nextdate.clear();
    } else if (change == QLatin1String("useflag")) {
        f.movedOut = false;
    } else if (change == QLatin1String("cycle")) {
        f.chargetype = 0;
        f.cycledays = QStringLiteral("30");
    }
    QCOMPARE(UpdateSetText(f, loaded), setText);
    QCOMPARE(UpdateDuplicateCheck(f, loaded), duplicate);
    // For these edits the question about unsaved changes and the update text must agree: changed
    // exactly when there is something to send. typedBlanksAroundTheCode() covers the case where
    // they differ.
    QCOMPARE(FieldsChanged(f, loaded), !setText.isEmpty());
}

void TestCompanyRecord::typedBlanksAroundTheCode()
{
    // The question compares the code as typed, the update the trimmed code:
    // blanks around an unchanged code ask, but send nothing.
    const LoadedValues loaded = loadedUnit();
    CompanyFields f = FieldsFromLoaded(loaded);
    // The loaded code is U001, so trimming gives back the same value and the set text stays empty,
    // although the raw strings differ.
    f.tablecode = QStringLiteral(" U001 ");
    QVERIFY(FieldsChanged(f, loaded));
    QCOMPARE(UpdateSetText(f, loaded), QString());
}

// The guiless main creates a QCoreApplication, so this test runs without a display; code that
// needs widgets cannot be tested here.
QTEST_GUILESS_MAIN(TestCompanyRecord)
#include "tst_company_record.moc"
