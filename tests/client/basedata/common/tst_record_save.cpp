// The save step of the record editors against a real server: a reply the
// editor cannot read (no new key where it needs one) is a failed save told
// as "保存失败！", never an exception that leaves the click handler; a
// refusal is told with the server's own text. Two operators on one record:
// in every editor, a field another operator changed since the editor read
// it is refused, not written over, and the editor then shows the record as
// stored; a field he left alone is saved beside his change.
#include "client/basedata/admin/admin_list.h"
#include "client/basedata/admin/department_window.h"
#include "client/basedata/admin/dictionary_window.h"
#include "client/basedata/admin/staff_editor.h"
#include "client/basedata/admin/staff_window.h"
#include "client/basedata/common/record_save.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/record_editor.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "support/rpc_client.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using connection::JsonArray;

namespace {

// Names the editor a case drives. A new value needs a case in onRecord(), which makes the record
// and opens the window, a case in tableOf(), which otherwise answers two empty names, and a row in
// staleFieldIsRefused_data() to be tested at all.
enum class Road
{
    Rooms,
    Units,
    Items,
    Departments,
    Dictionary,
    Staff,
};

} // namespace

// addColumn<Road>() and QFETCH(Road, ...) keep the value in a QVariant, which needs the type
// declared to Qt. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace and ahead of the first use.
Q_DECLARE_METATYPE(Road)

class TestRecordSave : public testsupport::SessionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
    }

    void staleFieldIsRefused_data();
    void staleFieldIsRefused();
    void anotherFieldIsKept();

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
        // Stays -1 in every row: two rows have no key to hand over, and the middle one passes no
        // reader at all. Another value at the end would mean that something was taken for a key.
        int key = -1;
        // Left empty when the row reads no key, so SendRowWrite gets a null std::function and has
        // nothing to call after the message has been accepted.
        basedata::ReplyReader readKey;
        if (readsKey)
            readKey = [&key](const JsonArray& reply) { key = reply.toInt(1); };
        bool saved = true;
        // An exception that got past SendRowWrite would otherwise end the test function with Qt's
        // own report of an unhandled exception. Caught here, it is told as what it means for the
        // editors: the save step let a failure out.
        try {
            saved = basedata::SendRowWrite(
                nullptr, &TServerMethods1Client::AA_Update1,
                JsonArray{"xt_accountset", "cfgvalues='50'", where, "accountsetid<0", where}, nullptr,
                QStringLiteral("保存失败！"), readKey);
        } catch (...) {
            QFAIL("the failure left the save step");
        }
        // The row's message decides both expectations. Empty means saved is true and no message
        // was shown; "保存失败！" means saved is false and that text was shown exactly once, since the
        // whole list is compared.
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(key, -1);
    }

    // An insert's reply is read by the one rule of every insert's reply: an
    // empty message is a stored record, whether or not a key follows it (a
    // window that told it as a failure would have it saved twice).
    // AA_Update1 stands for an insert whose reply lost its key: it answers
    // its message alone.
    void insertReplyIsReadByTheOneRule_data()
    {
        // "insert" and "refused" both send AA_Insert1 and differ only in whether the name is
        // already there; "update" sends AA_Update1 instead.
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("keyKnown");
        QTest::addColumn<QString>("message");
        QTest::newRow("stored, with its key") << "insert" << true << true << "";
        QTest::newRow("stored, no key to read") << "update" << true << false << "";
        QTest::newRow("refused") << "refused" << false << false << "项目单位名称已存在，请重新输入！";
    }

    void insertReplyIsReadByTheOneRule()
    {
        QFETCH(QString, method);
        QFETCH(bool, taken);
        QFETCH(bool, keyKnown);
        QFETCH(QString, message);
        // The data tag goes into the name, so each row writes a record of its own and the "stored,
        // with its key" row cannot meet a name left by another row.
        const QString name = QStringLiteral("插入规则%1").arg(QTest::currentDataTag());
        // The other operator stores the same name first, which makes the insert below a duplicate.
        // The expected text begins with the fifth element of the request, "项目单位名称", so changing
        // that element changes the message too.
        if (method == QLatin1String("refused"))
            QCOMPARE(other().callArray("AA_Insert1", {"aa_unit", "name", "'" + name + "'", "name='" + name + "'",
                                                      "项目单位名称", "unitid"})
                         .at(0),
                     QString());
        // The request has to fit the method picked below: AA_Update1 takes five elements (table,
        // assignment, condition, a condition on a key below zero, condition again), AA_Insert1 six
        // (table, columns, values, the condition for a duplicate, its label, key column). Both
        // choices test the same word, so they have to be changed together.
        const JsonArray request =
            method == QLatin1String("update")
                ? JsonArray{"xt_accountset", "cfgvalues='50'", "accountsetid=4", "accountsetid<0", "accountsetid=4"}
                : JsonArray{"aa_unit", "name", "'" + name + "'", "name='" + name + "'", "项目单位名称", "unitid"};
        connection::InsertReply reply;
        const bool sent = basedata::SendInsert(
            nullptr, method == QLatin1String("update") ? &TServerMethods1Client::AA_Update1
                                                       : &TServerMethods1Client::AA_Insert1,
            request, &reply);
        QCOMPARE(sent, taken);
        QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // After a refusal there is no reply worth reading, and the row has left the setting with
        // accountsetid=4 alone, so both the key checks and the setSetting() call are skipped.
        if (!taken)
            return;
        QCOMPARE(reply.keyKnown(), keyKnown);
        // The key in the reply is held against the one stored under this name, so a reply that
        // carried the key of some other record would fail here.
        if (keyKnown)
            QCOMPARE(QString::number(reply.key), m_session->value("aa_unit", "unitid", "name='" + name + "'"));
        // The update row has written 50 to the setting with accountsetid=4; it is set to 20 here
        // so that the 50 does not stay for what runs next.
        QCOMPARE(m_session->setSetting(4, "20"), QString());
    }

private:
    // The other operator, at another workstation.
    testsupport::RpcClient& other()
    {
        // Logs in at the first call and keeps the connection, so cases that need no second
        // operator do without the login. A failed login is only a warning: the QtTest check macros
        // leave with a plain return, which a function that returns a reference cannot use.
        if (!m_other) {
            testsupport::TestServer& server = m_session->server();
            m_other = std::make_unique<testsupport::RpcClient>(server);
            const QString why =
                m_other->login(server.accountSetId(), server.adminStaffId(), server.adminPassword());
            if (!why.isEmpty())
                qWarning("second login failed: %s", qPrintable(why));
        }
        return *m_other;
    }
    // Makes a record for the case (its key in `id`), opens the window of
    // `road` and runs `steps` in its editor opened with 修改 on the record's row.
    void onRecord(Road road, int& id, const std::function<void(widgets::TRecordEditor*)>& steps);

    // Lives as long as the test object, so one login serves all the cases that call other().
    std::unique_ptr<testsupport::RpcClient> m_other;
    // Counts the records made by onRecord() over the whole run, not per case, because the records
    // of earlier cases are not removed there.
    int m_made = 0;
};

// Stores the record first and opens the window after it, so that the list already holds the row.
// Each window is local to its case block and is gone when the function returns, so `steps` must
// not keep the editor for later. The check macros inside the lambdas leave only the lambda; a
// caller that has to know that its steps ran needs a flag of its own, as staleFieldIsRefused()
// has.
void TestRecordSave::onRecord(Road road, int& id, const std::function<void(widgets::TRecordEditor*)>& steps)
{
    // The first record is SR1 / 旧读1, the second SR2 / 旧读2. A case run alone therefore gets another
    // code than in a full run, and no test may rely on a fixed one.
    const QString code = QStringLiteral("SR%1").arg(++m_made);
    const QString name = QStringLiteral("旧读%1").arg(m_made);
    // For the tables whose rows are made through insertNumbered(). An empty text is success, and
    // the new key arrives in `id` through the pointer.
    auto numbered = [&](const char* table, const char* key, const char* kind, const QString& fields,
                        const QString& values) {
        QCOMPARE(m_session->insertNumbered(QString::fromLatin1(table), QString::fromLatin1(key),
                                           QString::fromLatin1(kind), fields, values, &id),
                 QString());
    };
    // For the tables without a tablecode column here: the same insert call that the client sends.
    // Element 0 of the reply is the refusal text, empty on success, and element 1 is the new key.
    auto plain = [&](const QString& table, const QString& fields, const QString& values, const QString& key) {
        const JsonArray r = ServerProxy->AA_Insert1(
            JsonArray({table, fields, values, "name='" + name + "'", QString(), key}));
        QCOMPARE(r.text(0), QString());
        id = r.toInt(1);
    };
    // Finds the row by the key of the new record, not by its position, so other records in the
    // list do no harm. If the row is missing the lambda ends before `click`, and `steps` never
    // runs.
    auto edit = [&](widgets::TPagedListView* list, const QString& key, const std::function<void()>& click) {
        QTreeWidgetItem* row = testsupport::RowWith(list, QString::number(id), key);
        QVERIFY2(row, qPrintable(key + " row not listed"));
        // Drops whatever the window selected by itself, so that the new record is the only row 修改
        // can mean.
        list->clearSelection();
        list->selectRow(row);
        // The editor exists only once `click` has opened it, so the click and the steps are handed
        // over together.
        testsupport::InEditor<widgets::TRecordEditor>(click, steps);
    };
    switch (road) {
    case Road::Rooms: {
        // The amounts are the old reading the tests build on: the rent 1300 is what Edit10 shows
        // in staleFieldIsRefused(), and the 60 in gl_amt is what anotherFieldIsKept() changes to
        // 80.
        numbered("aa_adr", "adrid", "1", "tablecode,name,fz_amt,gl_amt",
                 "'" + code + "','" + name + "',1300,60");
        TForm_AA_Adr window;
        window.show();
        edit(window.ListView1, "adrid", [&] { window.SpBtEditClick(); });
        break;
    }
    case Road::Units: {
        numbered("aa_company", "companyid", "2", "tablecode,name,yj_amt",
                 "'" + code + "','" + name + "',500");
        TForm_AA_Company window;
        window.show();
        edit(window.ListView1, "companyid", [&] { window.SpBtEditClick(); });
        break;
    }
    case Road::Items: {
        numbered("aa_goods", "goodsid", "6", "tablecode,name,price", "'" + code + "','" + name + "',10");
        TForm_AA_Goods window;
        window.show();
        edit(window.ListView1, "goodsid", [&] { window.SpBtEditClick(); });
        break;
    }
    case Road::Departments: {
        // '甲' is the value the "department head" row expects to see in the editor; the two have to
        // be changed together. The same holds for 'JD' in the dictionary case.
        plain("aa_department", "name,namecode,controller", "'" + name + "','','甲'", "departmentid");
        TForm_AA_Department window;
        window.show();
        edit(window.ListView1, "departmentid", [&] { window.SpBtEditClick(); });
        break;
    }
    case Road::Dictionary: {
        plain("aa_unit", "name,namecode,defaultflag", "'" + name + "','JD',0", "unitid");
        TForm_AA_BaseInfo window;
        window.show();
        edit(window.ListView1, "unitid", [&] { window.SpBtEditClick(); });
        break;
    }
    case Road::Staff: {
        // A staff record goes through AA_MutliTB, which takes the eleven arrays as separate
        // arguments, a[0] to a[10] in that order. Its reply is read like that of an insert: the
        // message in element 0, the new key in element 1.
        const auto a = admin::NewStaffArrays(
            {code, name, QString(), QString(), QStringLiteral("收款人"), true, true}, {}, OperatorId);
        const JsonArray r =
            ServerProxy->AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
        QCOMPARE(r.text(0), QString());
        id = r.toInt(1);
        TForm_AA_Staff window;
        window.show();
        edit(window.ListView1, "staffid", [&] { window.SpBtEditClick(); });
        break;
    }
    }
}

namespace {

// Gives the table and key column under which a test reads back, past the windows, what onRecord()
// stored. The pairs have to agree with the ones used there.
QPair<QString, QString> tableOf(Road road)
{
    switch (road) {
    case Road::Rooms:
        return {"aa_adr", "adrid"};
    case Road::Units:
        return {"aa_company", "companyid"};
    case Road::Items:
        return {"aa_goods", "goodsid"};
    case Road::Departments:
        return {"aa_department", "departmentid"};
    case Road::Dictionary:
        return {"aa_unit", "unitid"};
    case Road::Staff:
        return {"aa_staff", "staffid"};
    }
    return {};
}

// Numbers as numbers (1500 against 1500.0000), texts as texts.
bool sameStored(const QString& stored, const QString& expected)
{
    // Both sides have to parse before they are compared as numbers. "1500.0000" against "1500" is
    // equal; "SR-X" or an empty text does not parse and is compared as text. Two codes such as
    // "01" and "1" would count as equal here.
    bool a = false, b = false;
    const double x = stored.toDouble(&a), y = expected.toDouble(&b);
    return a && b ? x == y : stored == expected;
}

} // namespace

void TestRecordSave::staleFieldIsRefused_data()
{
    QTest::addColumn<Road>("road");
    // The object name of the line edit, as findChild() looks it up; renaming the widget in the
    // form breaks the row.
    QTest::addColumn<QString>("box");    // the field both change
    QTest::addColumn<QString>("shown");  // what it shows when the editor opens
    QTest::addColumn<QString>("others"); // the other operator's change, from his own window
    QTest::addColumn<QString>("typed");  // this operator's, from the old reading
    QTest::addColumn<QString>("stored"); // what the box shows after the refusal, as stored
    QTest::addColumn<QString>("message");
    const QString tail = QStringLiteral("已被其他操作员修改，请重新读取后再改！");
    // Traced: onRecord() stores 1300 and the editor reads it, the other operator writes 1500, this
    // one types 1600 and saves. The save is refused, the box turns to 1500, and 1500 is also what
    // the table holds at the end.
    QTest::newRow("room rent") << Road::Rooms << "Edit10"
                               << "1300"
                               << "fz_amt=1500"
                               << "1600"
                               << "1500"
                               << "房间资料" + tail;
    QTest::newRow("unit deposit") << Road::Units << "Edit8"
                                  << "500"
                                  << "yj_amt=800"
                                  << "600"
                                  << "800"
                                  << "单位资料" + tail;
    QTest::newRow("item price") << Road::Items << "Edit3"
                                << "10"
                                << "price=12"
                                << "15"
                                << "12"
                                << "项目资料" + tail;
    QTest::newRow("department head") << Road::Departments << "controller"
                                     << "甲"
                                     << "controller='乙'"
                                     << "丙"
                                     << "乙"
                                     << "部门资料" + tail;
    QTest::newRow("dictionary code") << Road::Dictionary << "namecode"
                                     << "JD"
                                     << "namecode='JE'"
                                     << "JF"
                                     << "JE"
                                     << "项目单位" + tail;
    // `shown` is empty because the code comes from the counter in onRecord() and depends on how
    // many records were made before; the test then skips the comparison of the opening text.
    QTest::newRow("staff code") << Road::Staff << "Edit1"
                                << ""
                                << "tablecode='SR-X'"
                                << "SR-Y"
                                << "SR-X"
                                << "员工资料" + tail;
}

void TestRecordSave::staleFieldIsRefused()
{
    QFETCH(Road, road);
    QFETCH(QString, box);
    QFETCH(QString, shown);
    QFETCH(QString, others);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    const auto [table, key] = tableOf(road);
    // The part before the first "=": "fz_amt=1500" gives fz_amt, "controller='乙'" gives
    // controller. The `others` text may therefore set one column only.
    const QString column = others.section('=', 0, 0);
    int id = 0;
    // The check macros inside the lambda leave only the lambda. The flag shows that the editor did
    // open and that the steps got past the refusal.
    bool refusedAndShown = false;
    onRecord(road, id, [&](widgets::TRecordEditor* editor) {
        QLineEdit* field = editor->findChild<QLineEdit*>(box);
        QVERIFY(field);
        if (!shown.isEmpty())
            QCOMPARE(field->text(), shown);
        const QString where = key + "=" + QString::number(id);
        if (road == Road::Staff) {
            // The code is taken from the open editor, so `was` holds the one really stored. The
            // remaining texts are left empty, which does no harm to the comparison: `now` is a
            // copy, so the two differ in the code alone.
            const admin::StaffFields was{field->text(), QString(), QString(), QString(),
                                         QString(),     true,      true};
            admin::StaffFields now = was;
            // Takes the text between the first pair of quotes: "tablecode='SR-X'" gives SR-X.
            now.code = others.section('\'', 1, 1);
            auto a = admin::ChangedStaffArrays(now, was, id, {}, {}, int(m_session->server().adminStaffId()));
            // call() takes the method's arguments as one JSON array, so each of the staff arrays
            // becomes one element of it; callArray() below is for methods whose single argument is
            // an array.
            QJsonArray args;
            for (const JsonArray& part : a)
                args << part.toJson();
            QCOMPARE(other().call("AA_MutliTB", args).at(0), QString());
        } else {
            // This write has to come while the editor is open and before its save: the editor has
            // read the old value by then, which is what makes its reading stale.
            QCOMPARE(other().callArray("AA_Update1", {table, others, where, key + "<0", where}).at(0),
                     QString());
        }
        field->setText(typed);
        editor->BitBtn2->click();
        QVERIFY(editor->isVisible());
        QCOMPARE(m_messages->texts(), QStringList{message});
        QCOMPARE(field->text(), stored);
        // Shown as stored: nothing is left to ask about, nor to send again.
        refusedAndShown = true;
        editor->BitBtn2->click();
        QVERIFY(!editor->isVisible());
        QCOMPARE(m_messages->count(), 1);
    });
    QVERIFY(refusedAndShown);
    // Read from the table once the editor has closed, so it also covers the second press of the
    // button: had that one sent the typed value after all, 1600 would stand here in place of 1500.
    const QString kept = m_session->value(table, column, key + "=" + QString::number(id));
    QVERIFY2(sameStored(kept, stored), qPrintable(column + ": " + kept));
}

void TestRecordSave::anotherFieldIsKept()
{
    // The administrator's rent and the collector's management fee, each
    // from the same old reading: both are stored.
    int id = 0;
    // Both start from rent 1300 and fee 60. The other operator stores rent 1500 while this editor
    // still shows 1300; this one changes only the fee to 80. Had the save sent every box, the rent
    // would be back at 1300.
    onRecord(Road::Rooms, id, [&](widgets::TRecordEditor* editor) {
        const QString where = "adrid=" + QString::number(id);
        QCOMPARE(other().callArray("AA_Update1", {"aa_adr", "fz_amt=1500", where, "adrid<0", where}).at(0),
                 QString());
        editor->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("80"));
        editor->BitBtn2->click();
        QVERIFY(!editor->isVisible());
        QCOMPARE(m_messages->count(), 0);
    });
    // Compared as numbers, because the column may come back with decimals, such as 80.0000.
    QCOMPARE(m_session->value("aa_adr", "gl_amt", "adrid=" + QString::number(id)).toDouble(), 80.0);
    QCOMPARE(m_session->value("aa_adr", "fz_amt", "adrid=" + QString::number(id)).toDouble(), 1500.0);
}

QTEST_MAIN(TestRecordSave)
#include "tst_record_save.moc"
