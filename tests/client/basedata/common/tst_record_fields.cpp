// The field rules every catalogue record shares: the number fields' check
// when they are left and their compare with the loaded value, the code as
// stored, the first checks of a save, the duplicate checks and the insert's
// lists of a record the server numbers.
#include "client/basedata/common/record_fields.h"

#include <QtTest>

using namespace basedata;

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so a new case
// is mostly a new row.
class TestRecordFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rate flag decides the fallback: text that is refused turns into 0 without it and into 1
    // with it.
    void checkedNumberText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("rate");
        QTest::addColumn<QString>("left");
        QTest::newRow("letters become 0") << "abc" << false << "0";
        QTest::newRow("negative becomes 0") << "-2" << false << "0";
        QTest::newRow("empty becomes 0") << "" << false << "0";
        // The whole text is dropped, so the 1 before the comma does not survive as a value.
        QTest::newRow("a decimal comma is no number") << "1,5" << false << "0";
        QTest::newRow("zero stays") << "0" << false << "0";
        QTest::newRow("a decimal stays as typed") << "12.5" << false << "12.5";
        // An accepted text comes back as typed; printing it anew from a number would shorten 12.50
        // to 12.5.
        QTest::newRow("a trailing zero stays") << "12.50" << false << "12.50";
        QTest::newRow("days above 31 stay until the save") << "40" << false << "40";
        // Zero is refused only for a rate; the same text without the flag stays 0.
        QTest::newRow("a rate of 0 becomes 1") << "0" << true << "1";
        QTest::newRow("a negative rate becomes 1") << "-2" << true << "1";
        QTest::newRow("a rate that is no number becomes 1") << "" << true << "1";
        QTest::newRow("a rate of 2.5 stays") << "2.5" << true << "2.5";
    }

    void checkedNumberText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, rate);
        QTEST(CheckedNumberText(typed, rate), "left");
    }

    void numbersCompareAsTheServerWritesThem()
    {
        // Compared as numbers, 12.50 in the field equals a loaded 12.5, so the trailing zero does
        // not count as a change.
        QVERIFY(SameNumber(FieldNumber(QStringLiteral("12.50")), 12.5));
        // In doubles the sum is 0.30000000000000004, which a plain == would tell apart from 0.3.
        // The tolerance must still stay below 0.01, as the next check shows.
        QVERIFY(SameNumber(0.1 + 0.2, 0.3)); // binary noise is no change
        QVERIFY(!SameNumber(12.5, 12.51));
        QCOMPARE(FieldNumber(QStringLiteral("abc")), 0.0);
    }

    // The focus column holds the enum as an int, and an empty message goes together with the focus
    // None.
    void codeAndNameChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        const int none = int(CodeNameField::None);
        const int code = int(CodeNameField::Code);
        const int name = int(CodeNameField::Name);
        // Mode 0 lets an empty code pass, while modes 1 and 2 below refuse one.
        QTest::newRow("new record without a code") << 0 << ""
                                                   << "甲"
                                                   << "" << none;
        // A code of blanks and tabs counts as empty.
        QTest::newRow("change without a code") << 1 << " \t"
                                               << "甲"
                                               << "编号不能为空！" << code;
        // Both fields are empty here, yet only the code's message and focus come back: the first
        // failure ends the check.
        QTest::newRow("the code before the name") << 2 << ""
                                                  << ""
                                                  << "编号不能为空！" << code;
        QTest::newRow("no name") << 0 << "A1"
                                 << ""
                                 << "地址不能为空！" << name;
        // Unlike the code, the name is not trimmed before it is tested for emptiness.
        QTest::newRow("a name of blanks passes") << 1 << "A1"
                                                 << " "
                                                 << "" << none;
    }

    void codeAndNameChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, code);
        QFETCH(QString, name);
        const CodeNameCheck check = CheckCodeAndName(code, name, mode, QStringLiteral("地址不能为空！"));
        QTEST(check.message, "message");
        QTEST(int(check.focus), "focus");
    }

    void duplicateChecks()
    {
        // The quote inside the code is doubled, so it stays part of the SQL literal instead of
        // ending it.
        QCOMPARE(CodeDuplicateCheck(QStringLiteral("O'1")), QStringLiteral("tablecode='O''1'"));
        QCOMPARE(CodeDuplicateCheck(QString()), QStringLiteral("tablecode=''"));
        // The new code comes first, then the old one. A changed code is looked up like that of a
        // new record.
        QCOMPARE(UpdateDuplicateCheck(QStringLiteral("B1"), QStringLiteral("A1"), QStringLiteral("adrid")),
                 QStringLiteral("tablecode='B1'"));
        // With the code unchanged, a lookup of A1 would find the record itself. The condition
        // adrid<0 matches nothing as long as keys are not negative.
        QCOMPARE(UpdateDuplicateCheck(QStringLiteral("A1"), QStringLiteral("A1"), QStringLiteral("adrid")),
                 QStringLiteral("adrid<0"));
    }

    void numberedInsertLists_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("others");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("values");
        QTest::newRow("a typed code goes first") << "A1" << true << "tablecode,name"
                                                 << "'A1','甲'";
        // The field list is one name longer than the value list. As tablecode stands last, a
        // number appended to the values lands in the right column.
        QTest::newRow("a blank code is named last") << "" << true << "name,tablecode"
                                                    << "'甲'";
        // With no other columns, neither list may carry a stray comma.
        QTest::newRow("only the code to number") << "" << false << "tablecode"
                                                 << "";
    }

    void numberedInsertLists()
    {
        QFETCH(QString, code);
        QFETCH(bool, others);
        FieldValues columns;
        if (others)
            columns.addText(QStringLiteral("name"), QStringLiteral("甲"));
        const InsertTexts insert = NumberedInsert(code, columns);
        QTEST(insert.fields, "fields");
        QTEST(insert.values, "values");
        // The duplicate condition is built from the code even when it is blank, giving
        // tablecode=''.
        QCOMPARE(insert.duplicate, CodeDuplicateCheck(code));
        QCOMPARE(insert.numbered, code.isEmpty());
    }

    void trimmedCode()
    {
        // Only the ends are trimmed; the blank inside the code is part of it.
        QCOMPARE(TrimmedCode(QStringLiteral(" \tA 1\r\n")), QStringLiteral("A 1"));
        QCOMPARE(TrimmedCode(QStringLiteral("  ")), QString());
    }
};

// No application object is created, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(TestRecordFields)
#include "tst_record_fields.moc"
