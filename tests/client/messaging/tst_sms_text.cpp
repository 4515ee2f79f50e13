// What the message windows work out before anything reaches the server:
// the recipients of typed or imported lines, the text of a recipient file
// whatever editor saved it, and the set text and the values read that a
// change of a notice sends.

#include "client/messaging/callboard_editor.h"
#include "client/messaging/sms_text.h"
#include "platform/spreadsheet/text_file.h"

#include <QtTest>

using namespace messaging;

// QTest::addColumn and QFETCH carry a table column in a QVariant, so the "fields" column of
// noticeChange_data needs NoticeFields known as a meta type. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(messaging::NoticeFields)

namespace {
// Title, start, end and content of the notice as loaded. The quote in the title shows whether the
// values read are escaped as well as the values set.
const NoticeFields kLoadedNotice{"O'Neil 停水", "2026-01-01 08:00:00", "2026-01-31 18:00:00", "周六停水"};
} // namespace

class TestSmsText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a _data slot first, then calls the slot of the same name once for each row it
    // added.
    void recipients_data();
    void recipients();
    void recipientFile_data();
    void recipientFile();
    void noticeChange_data();
    void noticeChange();
};

void TestSmsText::recipients_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unique");
    QTest::addColumn<QStringList>("valid"); // "mobile|name"
    QTest::addColumn<QStringList>("invalid");
    QTest::newRow("number and name") << "13800001111,张三" << false << QStringList{"13800001111|张三"}
                                     << QStringList{};
    // The blanks inside the number are dropped, and a missing name leaves nothing after the bar:
    // "138 0000 1111" becomes "13800001111|".
    QTest::newRow("number alone, blanks between groups")
        << "138 0000 1111" << false << QStringList{"13800001111|"} << QStringList{};
    QTest::newRow("second comma belongs to the name")
        << "13800001111,张三,经理" << false << QStringList{"13800001111|张三,经理"} << QStringList{};
    // An invalid line is listed whole, name included, and in the order of the text. The last one
    // shows that eleven digits alone do not make a mobile number.
    QTest::newRow("blank lines passed over, bad ones listed")
        << "\r\n13800001111\r\n   \r\n0571-88881234,李四\r\n1380000\r\n16200001111\r\n"
        << false << QStringList{"13800001111|"}
        << QStringList{"0571-88881234,李四", "1380000", "16200001111"};
    QTest::newRow("duplicates kept when typed")
        << "13800001111\n13800001111,王五" << false << QStringList{"13800001111|", "13800001111|王五"}
        << QStringList{};
    // Numbers are compared after their blanks are dropped, so the second line repeats the first.
    // The first one wins, and its empty name is not filled with 王五.
    QTest::newRow("duplicates once from a file")
        << "13800001111\n138 0000 1111,王五\n13900002222" << true
        << QStringList{"13800001111|", "13900002222|"} << QStringList{};
}

void TestSmsText::recipients()
{
    QFETCH(QString, text);
    QFETCH(bool, unique);
    QFETCH(QStringList, valid);
    QFETCH(QStringList, invalid);
    const RecipientLines lines = ParseRecipients(text, unique);
    QStringList got;
    // The bar keeps number and name apart even where the name holds a comma, as in
    // "13800001111|张三,经理".
    for (const Recipient& r : lines.valid)
        got << r.mobile + u'|' + r.name;
    QCOMPARE(got, valid);
    QCOMPARE(lines.invalid, invalid);
}

void TestSmsText::recipientFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("13800001111,张三\r\n13900002222,李四");
    QByteArray gb;
    // QVERIFY returns from the function on failure, so no row runs with a half-made GB18030 text.
    QVERIFY(spreadsheet::encodeText(text, spreadsheet::kLegacyChineseCharset, &gb));
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GB18030") << gb;
    // Little-endian UTF-16, the low byte first: '1' becomes 31 00 and 张 (U+5F20) becomes 20 5F.
    // The zero bytes have to be appended as single characters, since a C string would end at the
    // first one.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-16 with byte-order mark") << utf16;
}

void TestSmsText::recipientFile()
{
    QFETCH(QByteArray, bytes);
    // Read as an import, with duplicates removed. The last line has no line break after it and
    // must still count.
    const RecipientLines lines = ParseRecipients(DecodeRecipientFile(bytes), true);
    // The size is compared first because a failed QCOMPARE returns, which keeps the indexing below
    // inside the list.
    QCOMPARE(lines.valid.size(), 2);
    QCOMPARE(lines.valid[0].name, QStringLiteral("张三"));
    QCOMPARE(lines.valid[1].mobile, QStringLiteral("13900002222"));
    QCOMPARE(lines.valid[1].name, QStringLiteral("李四"));
}

// A change names only the fields that differ from the notice as loaded,
// each with the value loaded as the value read; the stamp is never compared.
void TestSmsText::noticeChange_data()
{
    QTest::addColumn<NoticeFields>("fields");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("read");
    // Both rows end their set text with the new stamp and the operator, whose quote is doubled.
    // Neither appears among the values read.
    const QString tail = QStringLiteral("updatetime='2026-01-02 09:00:00',updateopname='O''Neil'");
    NoticeFields content = kLoadedNotice;
    content.content = QStringLiteral("周日停水");
    QTest::newRow("only the content") << content << "content='周日停水'," + tail << "content='周六停水'";
    // All four fields differ from the loaded notice, so each is set and each is named among the
    // values read, in the order title, start, end, content.
    const NoticeFields all{"停水 '通知'", "2026-01-02 08:00:00", "2026-02-01 18:00:00", "x"};
    QTest::newRow("every field, quotes doubled")
        << all
        << "title='停水 ''通知''',startdate='2026-01-02 08:00:00',enddate='2026-02-01 "
           "18:00:00',content='x'," +
               tail
        << "title='O''Neil 停水',startdate='2026-01-01 08:00:00',enddate='2026-01-31 18:00:00',"
           "content='周六停水'";
}

void TestSmsText::noticeChange()
{
    QFETCH(NoticeFields, fields);
    QFETCH(QString, set);
    QFETCH(QString, read);
    // The edited fields come first and the loaded ones second; swapped, the set text would write
    // the old values back.
    const basedata::FieldValues change =
        NoticeChange(fields, kLoadedNotice, QStringLiteral("2026-01-02 09:00:00"), QStringLiteral("O'Neil"));
    QCOMPARE(change.setText(), set);
    QCOMPARE(change.readText(), read);
}

// Nothing here opens a window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestSmsText)
#include "tst_sms_text.moc"
