// The one reading of an insert's reply: an empty message is a stored
// record whatever follows it; a message (blanks too) is a refusal; a reply
// without any element is no answer.
#include "client/connection/insert_reply.h"

#include <QtTest>

class TestInsertReply : public QObject
{
    Q_OBJECT
private slots:
    void reply_data()
    {
        QTest::addColumn<QStringList>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("keyKnown");
        QTest::addColumn<qint64>("key");
        QTest::addColumn<QString>("code");
        QTest::newRow("stored") << QStringList{"", "57", "0003"} << true << true << qint64(57) << "0003";
        QTest::newRow("refused") << QStringList{"编号已存在！", "0", ""} << false << false << qint64(0) << "";
        QTest::newRow("blank message") << QStringList{" ", "57", ""} << false << false << qint64(57) << "";
        QTest::newRow("stored, key unreadable")
            << QStringList{"", "x", "0003"} << true << false << qint64(0) << "0003";
        QTest::newRow("stored, message alone") << QStringList{""} << true << false << qint64(0) << "";
        QTest::newRow("stored, key 0") << QStringList{"", "0", ""} << true << false << qint64(0) << "";
        QTest::newRow("no answer") << QStringList{} << false << false << qint64(0) << "";
    }

    void reply()
    {
        QFETCH(QStringList, reply);
        const connection::InsertReply r = connection::ReadInsertReply(connection::JsonArray(reply));
        QTEST(r.taken(), "taken");
        QTEST(r.keyKnown(), "keyKnown");
        if (r.keyRead)
            QTEST(r.key, "key");
        QTEST(r.code, "code");
    }
};

QTEST_GUILESS_MAIN(TestInsertReply)
#include "tst_insert_reply.moc"
