// Which phone texts a text message can go to.

#include "client/common/mobile_number.h"

#include <QTest>

using namespace common;

class TestMobileNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalize_data();
    void normalize();
};

// Qt Test fills this table first, then runs normalize() once per row. An empty number means the
// text is refused.
void TestMobileNumber::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::newRow("groups with blanks") << "138 1234 5678"
                                        << "13812345678";
    QTest::newRow("blanks around") << "  138 1234 5678  "
                                   << "13812345678";
    QTest::newRow("plain eleven digits") << "13812345678"
                                         << "13812345678";
    QTest::newRow("prefix 15") << "15012345678"
                               << "15012345678";
    QTest::newRow("prefix 16") << "16612345678"
                               << "16612345678";
    QTest::newRow("prefix 17") << "17012345678"
                               << "17012345678";
    QTest::newRow("prefix 18") << "18012345678"
                               << "18012345678";
    // Prefix 19 is taken only in part: 199 passes here, while 195 and 193 must give an empty
    // result further down.
    QTest::newRow("prefix 199 accepted") << "19912345678"
                                         << "19912345678";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ten digits") << "1381234567"
                                << "";
    QTest::newRow("prefix 12") << "12812345678"
                               << "";
    QTest::newRow("prefix 14") << "14812345678"
                               << "";
    // Thirteen digits that begin with 86: the valid number inside must not be searched out, so the
    // result is empty.
    QTest::newRow("country code") << "8613812345678"
                                  << "";
    QTest::newRow("country code with plus") << "+8613812345678"
                                            << "";
    QTest::newRow("prefix 195 refused") << "19512345678"
                                        << "";
    QTest::newRow("prefix 193 refused") << "19312345678"
                                        << "";
    QTest::newRow("prefix 162 refused") << "16212345678"
                                        << "";
    // What follows a full number is dropped instead of spoiling it: 16 characters go in and the
    // first eleven come out.
    QTest::newRow("extension after a blank") << "13812345678 8001"
                                             << "13812345678";
    QTest::newRow("second number after a comma") << "13812345678,13912345678"
                                                 << "13812345678";
    // Only the plain blank may separate groups. Hyphens, tabs and ideographic spaces each make the
    // text fail.
    QTest::newRow("hyphens") << "138-1234-5678"
                             << "";
    QTest::newRow("tabs") << "138\t1234\t5678"
                          << "";
    QTest::newRow("ideographic spaces") << "138\u30001234\u30005678"
                                        << "";
    QTest::newRow("ten digits and a letter") << "1381234567a"
                                             << "";
    // This text is eleven characters long, so a length check alone would let it through. A
    // conversion to an integer could also take the sign as part of the number.
    QTest::newRow("sign after the prefix") << "13+12345678"
                                           << "";
    QTest::newRow("hexadecimal after the prefix") << "13x1234567F"
                                                  << "";
    // QChar::isDigit() is true for these characters as well, so a check built on it would wrongly
    // accept this row.
    QTest::newRow("full-width digits") << "１３８１２３４５６７８"
                                       << "";
}

void TestMobileNumber::normalize()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    // This copy keeps its own value if the call changes text, which lets the last comparison prove
    // that the argument is left alone.
    const QString original = text;
    QCOMPARE(NormalizeMobileNumber(text), number);
    QCOMPARE(text, original);
}

QTEST_GUILESS_MAIN(TestMobileNumber)
#include "tst_mobile_number.moc"
