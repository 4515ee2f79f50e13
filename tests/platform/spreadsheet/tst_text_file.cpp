// Comma-separated fields, the Chinese code page, and new numbered files.

#include "platform/spreadsheet/text_file.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace spreadsheet;

// Tests run in pairs: a slot ending in _data fills a table, and the slot of the same name runs
// once for each row, fetching the cells by column name. A renamed column must therefore be renamed
// in its QFETCH too. The remaining slots work without a table and check the bytes and file names
// that are produced.
class TestTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected field includes the outer quotes, which even an empty text gets.
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "A"
                               << "\"A\"";
        QTest::newRow("empty text") << ""
                                    << "\"\"";
        // The inner quote is written twice and the outer pair is added: 12"5 has four characters
        // and its field has seven.
        QTest::newRow("quote doubled") << "12\"5"
                                       << "\"12\"\"5\"";
        QTest::newRow("comma stays inside") << "a,b"
                                            << "\"a,b\"";
    }
    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(quoteCsvField(text), field);
    }

    // Where a text could be taken for a formula, the field gets an apostrophe inside the quotes,
    // ahead of the unchanged text. The rows fix which first characters count, which blanks are
    // skipped to find them, and which signed texts are let through.
    void formulaOpensAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("equals sign") << "=HYPERLINK(\"http://x\")"
                                     << "\"'=HYPERLINK(\"\"http://x\"\")\"";
        QTest::newRow("plus sign") << "+1+cmd|' /C calc'!A0"
                                   << "\"'+1+cmd|' /C calc'!A0\"";
        QTest::newRow("minus sign") << "-2+3"
                                    << "\"'-2+3\"";
        QTest::newRow("at sign") << "@SUM(A1)"
                                 << "\"'@SUM(A1)\"";
        // Starts with a minus sign like -2+3 above, but the whole text is a number, so it gets no
        // apostrophe.
        QTest::newRow("a negative amount stays a number") << "-12.50"
                                                          << "\"-12.50\"";
        QTest::newRow("sign inside the text") << "A=1"
                                              << "\"A=1\"";
        QTest::newRow("empty text") << ""
                                    << "\"\"";
        QTest::newRow("blanks before an equals sign") << "  =1+1"
                                                      << "\"'  =1+1\"";
        // U+3000 lies outside ASCII, so a check for plain spaces alone would miss the plus sign
        // behind it.
        QTest::newRow("ideographic blank before a plus sign") << "\u3000+A1"
                                                              << "\"'\u3000+A1\"";
        QTest::newRow("line feed before an at sign") << "\n@SUM(A1)"
                                                     << "\"'\n@SUM(A1)\"";
        // The tab alone calls for the apostrophe; the text behind it holds no formula sign.
        QTest::newRow("leading tab") << "\tcmd"
                                     << "\"'\tcmd\"";
        QTest::newRow("leading carriage return") << "\r=1"
                                                 << "\"'\r=1\"";
        // -1 by itself would pass as a negative amount, so it is the tab that decides here.
        QTest::newRow("blanks before a tab") << " \t-1"
                                             << "\"' \t-1\"";
        // The blank is kept in the field: text is not trimmed, only looked past.
        QTest::newRow("blanks before a negative amount") << " -12.50"
                                                         << "\" -12.50\"";
        QTest::newRow("blanks only") << "  "
                                     << "\"  \"";
        QTest::newRow("blanks before plain text") << " A=1"
                                                  << "\" A=1\"";
    }
    void formulaOpensAsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(csvTextField(text), field);
    }

    void legacyCodePage()
    {
        QByteArray bytes;
        QVERIFY(encodeText(QStringLiteral("导出A"), kLegacyChineseCharset, &bytes));
        // Two bytes for each Chinese character, b5bc and b3f6, then the plain ASCII 41 for the
        // letter.
        QCOMPARE(bytes.toHex(), QByteArray("b5bcb3f641"));
        // A character outside GBK still has a form, and comes back.
        const QString rare = QStringLiteral("𠀀€");
        // The same buffer is used again, so encodeText has to replace its content; appended bytes
        // would bring the earlier text back in front.
        QVERIFY(encodeText(rare, kLegacyChineseCharset, &bytes));
        QString back;
        QVERIFY(decodeText(bytes, kLegacyChineseCharset, &back));
        QCOMPARE(back, rare);
        // An unknown charset name must be reported as a failure, not answered with some other
        // encoding.
        QVERIFY(!encodeText(QStringLiteral("x"), "no-such-charset", &bytes));
    }

    // The steps build on each other: each write leaves a file in the folder that pushes the next
    // one to a higher number.
    void numberedNames()
    {
        QTemporaryDir dir;
        QString path, error;
        const QStringList lines = {QStringLiteral("\"a\","), QStringLiteral("\"b\",")};
        QVERIFY(writeNewNumberedFile(dir.path(), QStringLiteral("导出数据"), QStringLiteral(".csv"), lines,
                                     "UTF-8", &path, &error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("导出数据.csv"));
        // The taken name is left alone, and the number goes between base name and suffix, starting
        // at 1.
        QVERIFY(writeNewNumberedFile(dir.path(), QStringLiteral("导出数据"), QStringLiteral(".csv"), lines,
                                     "UTF-8", &path, &error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("导出数据1.csv"));
        QVERIFY(writeNewNumberedFile(dir.path(), QStringLiteral("导出数据"), QStringLiteral(".csv"), lines,
                                     "UTF-8", &path, &error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("导出数据2.csv"));
        // Only the numbered one present: the plain name is free again.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("导出数据.csv"))));
        // The search begins at the plain name, not after the highest number in use: files 1 and 2
        // are still there at this point.
        QCOMPARE(QFileInfo(firstFreePath(dir.path(), QStringLiteral("导出数据"), QStringLiteral(".csv")))
                     .fileName(),
                 QStringLiteral("导出数据.csv"));
        QFile file(dir.filePath(QStringLiteral("导出数据1.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each line ends in CR LF, the last one too, and no byte order mark comes first. The file
        // is opened without QIODevice::Text, so the line ends arrive untranslated.
        QCOMPARE(file.readAll(), QByteArray("\"a\",\r\n\"b\",\r\n"));
    }

    void cannotCreate()
    {
        QString path, error;
        // /proc accepts no new folders, not even from root, so the failure does not depend on the
        // rights of the user running the test.
        QVERIFY(!writeNewNumberedFile(QStringLiteral("/proc/lishu"), QStringLiteral("导出数据"),
                                      QStringLiteral(".csv"), {QStringLiteral("x")}, "UTF-8", &path, &error));
        // The message has to name the file that could not be made.
        QVERIFY2(error.contains(QStringLiteral("导出数据.csv")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_text_file.moc"
