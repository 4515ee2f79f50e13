// The save step of the record editors against a real server: a reply the
// editor cannot read (no new key where it needs one) is a failed save told
// as "保存失败！", never an exception that leaves the click handler; a
// refusal is told with the server's own text.
#include "client/basedata/common/record_save.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client_support/session_test.h"

#include <QtTest>

using connection::JsonArray;

class TestRecordSave : public testsupport::SessionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
    }

    void replyTheCallerCannotRead_data()
    {
        QTest::addColumn<QString>("where");   // the row written
        QTest::addColumn<bool>("readsKey");   // the caller reads a new key from element 1
        QTest::addColumn<QString>("message"); // shown; empty: the write succeeded
        // AA_Update1 answers its message alone: no element 1 to read.
        QTest::newRow("written, key read from a reply without one")
            << "accountsetid=4" << true << "保存失败！";
        QTest::newRow("written, nothing more read") << "accountsetid=4" << false << "";
        QTest::newRow("refused, key read from a reply without one")
            << "nosuchcolumn=4" << true << "保存失败！";
    }

    void replyTheCallerCannotRead()
    {
        QFETCH(QString, where);
        QFETCH(bool, readsKey);
        QFETCH(QString, message);
        int key = -1;
        basedata::ReplyReader readKey;
        if (readsKey)
            readKey = [&key](const JsonArray& reply) { key = reply.toInt(1); };
        bool saved = true;
        try {
            saved = basedata::SendRowWrite(
                nullptr, &TServerMethods1Client::AA_Update1,
                JsonArray{"xt_accountset", "cfgvalues='50'", where, "accountsetid<0", where}, nullptr,
                QStringLiteral("保存失败！"), readKey);
        } catch (...) {
            QFAIL("the failure left the save step");
        }
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(key, -1);
    }
};

QTEST_MAIN(TestRecordSave)
#include "tst_record_save.moc"
