// What the record editors store when the operator saves, against a real
// server: Alt+S pressed while the focus is still in the name box stores
// the record as though the box had been left, with the 助记码 the name
// gives (a 助记码 typed by hand stays as typed), in every editor that
// fills one; and a change that the server stored counts as saved even when
// the read after it fails, so that leaving asks nothing and sends nothing
// again.

#include "client/basedata/admin/department_window.h"
#include "client/basedata/admin/dictionary_window.h"
#include "client/basedata/admin/simple_editor.h"
#include "client/basedata/admin/staff_editor.h"
#include "client/basedata/admin/staff_window.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/goods/goods_editor.h"
#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/payers/company_editor.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_trust.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "platform/localdb/local_files.h"
#include "support/call_relay.h"
#include "support/typing.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

enum class Editor
{
    Room,       // 房间资料
    Unit,       // 单位资料
    Item,       // 项目资料
    Dictionary, // a 项目单位 entry
    Department, // 部门资料
    Staff,      // 员工资料
};

// An editor over its list, shown without a modal loop, with the boxes the
// cases type in, and where it stores the record.
struct OpenEditor
{
    std::unique_ptr<QWidget> list;
    std::unique_ptr<widgets::TRecordEditor> editor;
    QLineEdit* name = nullptr;
    QLineEdit* code = nullptr;      // 助记码
    QLineEdit* tableCode = nullptr; // 编号, where the editor has one
    QLineEdit* remark = nullptr;    // 备注 of a room, paying unit or service item
};

// The table of the records an editor saves, and its key.
std::pair<QString, QString> storedIn(Editor kind)
{
    switch (kind) {
    case Editor::Room:
        return {QStringLiteral("aa_adr"), QStringLiteral("adrid")};
    case Editor::Unit:
        return {QStringLiteral("aa_company"), QStringLiteral("companyid")};
    case Editor::Item:
        return {QStringLiteral("aa_goods"), QStringLiteral("goodsid")};
    case Editor::Dictionary:
        return {QStringLiteral("aa_unit"), QStringLiteral("unitid")};
    case Editor::Department:
        return {QStringLiteral("aa_department"), QStringLiteral("departmentid")};
    case Editor::Staff:
        return {QStringLiteral("aa_staff"), QStringLiteral("staffid")};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Editor)

class TestRecordEditorSaves : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void altSFromTheNameBoxFillsTheCode_data();
    void altSFromTheNameBoxFillsTheCode();
    void storedChangeCountsAsSavedWhenItsReadFails_data();
    void storedChangeCountsAsSavedWhenItsReadFails();

private:
    // The editor of `kind` for a new record, or on the row of the stored
    // `code` for a change.
    static OpenEditor open(Editor kind, const QString& code = QString());
    int m_seq = 0;
};

void TestRecordEditorSaves::initTestCase()
{
    // Plain HTTP, so that the relay of the read-back case sees the calls.
    m_messages.start();
    testsupport::TestServer::Options options;
    options.tls = false;
    m_session = std::make_unique<testsupport::ClientSession>(options);
    QVERIFY2(m_session->isReady(), qPrintable(m_session->errorString()));
    PageSize = 20;
}

OpenEditor TestRecordEditorSaves::open(Editor kind, const QString& code)
{
    OpenEditor o;
    widgets::TPagedListView* rows = nullptr;
    switch (kind) {
    case Editor::Room: {
        auto list = std::make_unique<TForm_AA_Adr>();
        rows = list->ListView1;
        auto* e = new TForm_AA_Adr_Edit1(list.get());
        o.editor.reset(e);
        o.name = e->editByName(QStringLiteral("Edit5"));
        o.code = e->editByName(QStringLiteral("Edit2"));
        o.tableCode = e->editByName(QStringLiteral("Edit1"));
        o.remark = e->editByName(QStringLiteral("Edit6"));
        o.list = std::move(list);
        break;
    }
    case Editor::Unit: {
        auto list = std::make_unique<TForm_AA_Company>();
        rows = list->ListView1;
        auto* e = new TForm_AA_Company_Edit1(list.get());
        o.editor.reset(e);
        o.name = e->Edit1;
        o.code = e->Edit2;
        o.tableCode = e->Edit6;
        o.remark = e->Edit9;
        o.list = std::move(list);
        break;
    }
    case Editor::Item: {
        auto list = std::make_unique<TForm_AA_Goods>();
        rows = list->ListView1;
        auto* e = new TForm_AA_Goods_Edit1(list.get());
        o.editor.reset(e);
        o.name = e->Edit5;
        o.code = e->Edit2;
        o.tableCode = e->Edit1;
        o.remark = e->Edit11;
        o.list = std::move(list);
        break;
    }
    case Editor::Dictionary:
    case Editor::Department: {
        std::unique_ptr<QDialog> list;
        admin::TSimpleRecordEditor* e = nullptr;
        if (kind == Editor::Dictionary) {
            auto d = std::make_unique<TForm_AA_BaseInfo>();
            rows = d->ListView1;
            e = NewDictionaryEditor(d.get(), QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                                    QStringLiteral("单位"));
            list = std::move(d);
        } else {
            auto d = std::make_unique<TForm_AA_Department>();
            rows = d->ListView1;
            e = NewDepartmentEditor(d.get());
            list = std::move(d);
        }
        o.editor.reset(e);
        o.name = e->field(QStringLiteral("name"));
        o.code = e->field(QStringLiteral("namecode"));
        o.list = std::move(list);
        break;
    }
    case Editor::Staff: {
        auto list = std::make_unique<TForm_AA_Staff>();
        rows = list->ListView1;
        auto* e = new TForm_AA_Staff_Edit1(list.get());
        o.editor.reset(e);
        o.name = e->Edit5;
        o.code = e->Edit2;
        o.tableCode = e->Edit1;
        o.list = std::move(list);
        break;
    }
    }
    o.list->show();
    o.editor->EditMode = 0;
    o.editor->OwnerListView = rows;
    if (!code.isEmpty()) {
        QTreeWidgetItem* row = testsupport::RowWith(rows, code);
        if (!row)
            qWarning("no row of %s", qPrintable(code));
        rows->clearSelection();
        rows->selectRow(row);
        o.editor->EditMode = 1;
        o.editor->CurItem = row;
    }
    o.editor->show();
    o.editor->activateWindow();
    if (!QTest::qWaitForWindowActive(o.editor.get()))
        qWarning("the editor did not become active");
    return o;
}

void TestRecordEditorSaves::altSFromTheNameBoxFillsTheCode_data()
{
    QTest::addColumn<Editor>("kind");
    QTest::addColumn<QString>("typedCode"); // typed into 助记码 before the name
    const std::pair<const char*, Editor> editors[] = {
        {"room", Editor::Room},
        {"paying unit", Editor::Unit},
        {"service item", Editor::Item},
        {"dictionary entry", Editor::Dictionary},
        {"department", Editor::Department},
        {"staff member", Editor::Staff},
    };
    for (const auto& [name, kind] : editors) {
        QTest::addRow("%s, 助记码 left empty", name) << kind << QString();
        QTest::addRow("%s, 助记码 typed by hand", name) << kind << QStringLiteral("ZDY");
    }
}

// The name box is never left: the shortcut presses 保存新增 while the focus
// is in it, as on the desktop.
void TestRecordEditorSaves::altSFromTheNameBoxFillsTheCode()
{
    QFETCH(Editor, kind);
    QFETCH(QString, typedCode);
    OpenEditor o = open(kind);
    QVERIFY(o.name && o.code);
    const QString seq = QString::number(++m_seq);
    const QString name = QStringLiteral("快捷保存") + seq;
    if (o.tableCode)
        o.tableCode->setText(QStringLiteral("KJ") + seq);
    if (!typedCode.isEmpty()) {
        o.code->setFocus();
        testsupport::typeText(o.code, typedCode);
    }
    o.name->setFocus();
    QTRY_VERIFY(o.name->hasFocus());
    testsupport::typeText(o.name, name);
    QVERIFY(o.code->text() == typedCode);
    QSignalSpy pressed(o.editor->BitBtn1, &QPushButton::clicked);
    QTest::keyClick(o.name, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 20000);
    QCOMPARE(m_messages->texts(), QStringList());
    const QString stored = m_session->value(storedIn(kind).first, QStringLiteral("namecode"),
                                            QStringLiteral("name='%1'").arg(name));
    QCOMPARE(stored, typedCode.isEmpty() ? QStringLiteral("KJBC") + seq : typedCode);
    o.editor->CancelRequested = 1;
    o.editor->close();
}

void TestRecordEditorSaves::storedChangeCountsAsSavedWhenItsReadFails_data()
{
    QTest::addColumn<Editor>("kind");
    QTest::addColumn<QString>("numberedKind"); // the kind of AA_Insert2 that numbers it
    QTest::newRow("room") << Editor::Room << "1";
    QTest::newRow("paying unit") << Editor::Unit << "2";
    QTest::newRow("service item") << Editor::Item << "6";
}

// 保存退出 of a changed record: the server stores the change and answers,
// then the read of the stored record fails. The editor closes without the
// change question, whose 是 would send the same change again.
void TestRecordEditorSaves::storedChangeCountsAsSavedWhenItsReadFails()
{
    QFETCH(Editor, kind);
    QFETCH(QString, numberedKind);
    const QString code = QStringLiteral("RB%1").arg(++m_seq);
    const auto [table, key] = storedIn(kind);
    int id = 0;
    QCOMPARE(m_session->insertNumbered(table, key, numberedKind, QStringLiteral("tablecode,name"),
                                       QStringLiteral("'%1','回读%2'").arg(code).arg(m_seq), &id),
             QString());
    const QString where = QStringLiteral("%1=%2").arg(key).arg(id);

    // The client talks to the server through the relay from here on.
    testsupport::TestServer& server = m_session->server();
    testsupport::CallRelay relay(server.port());
    QVERIFY(relay.port() != 0);
    ServerTrust trust;
    trust.plainNoticeShown = true;
    SaveServerTrust(localdb::localFilePath(m_session->appDir(), localdb::LocalFile::Local),
                    ServerEntry{0, server.host(), relay.port()}, trust);
    ServerPort = relay.port();
    QVERIFY(ReconnectServer());
    QVERIFY(m_session->loginAsAdministrator());
    const auto back = qScopeGuard([&] {
        relay.pass();
        ServerPort = server.port();
        QVERIFY(ReconnectServer());
        QVERIFY(m_session->loginAsAdministrator());
    });

    OpenEditor o = open(kind, code);
    QVERIFY(o.editor->CurItem);
    QCOMPARE(o.tableCode->text(), code);
    o.remark->setText(QStringLiteral("回读失败"));
    // The code is stored trimmed: no change of it.
    o.tableCode->setText(QLatin1Char(' ') + code + QLatin1Char(' '));

    relay.cutAfter("AA_Update1");
    o.editor->BitBtn2->click();
    QVERIFY2(relay.hasCut(), "the read after the save was not cut");
    QCOMPARE(m_messages->texts(), QStringList());
    QVERIFY(!o.editor->isVisible());
    relay.pass();
    QCOMPARE(m_session->value(table, QStringLiteral("remark"), where), QStringLiteral("回读失败"));
    QCOMPARE(m_session->value(table, QStringLiteral("tablecode"), where), code);
}

QTEST_MAIN(TestRecordEditorSaves)
#include "tst_record_editor_saves.moc"
