// Birth dates read from identity-card numbers.

#include "shared/id_card.h"

#include <QTest>

using namespace common;

// Compares what BirthDateFromIdCard returns with the text expected for a table of inputs. Qt Test
// runs birthDate once for each row that birthDate_data adds. A birth date is expected as
// yyyy-MM-dd, and input that gives no date must yield an empty string.
class TestIdCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void birthDate_data();
    void birthDate();
};

void TestIdCard::birthDate_data()
{
    QTest::addColumn<QString>("idCard");
    QTest::addColumn<QString>("date");
    QTest::newRow("18 characters") << "110101198507030012"
                                   << "1985-07-03";
    // The short form has a two-digit year: 850703 follows the first six characters and must come
    // back with the century added.
    QTest::newRow("15 characters") << "110101850703001"
                                   << "1985-07-03";
    QTest::newRow("ending in X, leap day") << "11010120000229002X"
                                           << "2000-02-29";
    QTest::newRow("only the date characters count") << "ABCDEF19850703WXYZ"
                                                    << "1985-07-03";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("16 characters") << "1101011985070300"
                                   << "";
    QTest::newRow("17 characters") << "11010119850703001"
                                   << "";
    QTest::newRow("1900 has no 29 February") << "110101190002290012"
                                             << "";
    // 000229 must be taken as 29 February 1900 and refused; read as 2000, a leap year, it would
    // pass.
    QTest::newRow("15 characters, 1900 has no 29 February") << "110101000229001"
                                                            << "";
    QTest::newRow("month 13") << "110101198513030012"
                              << "";
    QTest::newRow("April has no 31st") << "110101198504310012"
                                       << "";
    QTest::newRow("letter in the year") << "1101011985O7030012"
                                        << "";
    // The day reads " 3" here, which a number parser that skips blanks would accept as 3.
    QTest::newRow("blank in the day") << "110101198507 30012"
                                      << "";
}

void TestIdCard::birthDate()
{
    QFETCH(QString, idCard);
    QFETCH(QString, date);
    QCOMPARE(BirthDateFromIdCard(idCard), date);
}

QTEST_GUILESS_MAIN(TestIdCard)
#include "tst_id_card.moc"
