// The program's version text.

#include "client/common/version_text.h"

#include <QTest>

using namespace common;

// Checks that a version's four parts are joined with dots and its build is padded with zeros.
// format runs once for each row of format_data, while programVersion covers the absent version and
// the program's own text.
class TestVersionText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void programVersion();
};

void TestVersionText::format_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("release");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("text");
    QTest::newRow("five-digit build stays whole") << 16 << 0 << 9656 << 29978 << "16.0.9656.29978";
    // Four digits is a minimum width: 4 becomes 0004, while 29978 above keeps all five.
    QTest::newRow("build padded to four digits") << 1 << 2 << 3 << 4 << "1.2.3.0004";
    QTest::newRow("build zero") << 1 << 2 << 3 << 0 << "1.2.3.0000";
}

void TestVersionText::format()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, release);
    QFETCH(int, build);
    QFETCH(QString, text);
    QCOMPARE(formatFileVersion(FileVersion{major, minor, release, build}), text);
}

void TestVersionText::programVersion()
{
    QCOMPARE(formatFileVersion(std::nullopt), QStringLiteral("()"));
    // The literal must change together with the program's version.
    QCOMPARE(GetExeVersionText(), QStringLiteral("16.0.9656.29978"));
}

QTEST_GUILESS_MAIN(TestVersionText)
#include "tst_version_text.moc"
