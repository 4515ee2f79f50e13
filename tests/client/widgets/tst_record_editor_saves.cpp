// What the record editors store when the operator saves with the keyboard,
// against a real server: Alt+S pressed while the focus is still in the
// name box stores the record as though the box had been left, with the
// 助记码 the name gives (a 助记码 typed by hand stays as typed), in every
// editor that fills one.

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
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "support/typing.h"

#include <QLineEdit>
#include <QPushButton>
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

// An editor for a new record over its list, shown without a modal loop,
// with its name box and its 助记码 box, and where it stores them.
struct OpenEditor
{
    std::unique_ptr<QWidget> list;
    std::unique_ptr<widgets::TRecordEditor> editor;
    QLineEdit* name = nullptr;
    QLineEdit* code = nullptr;
    QLineEdit* tableCode = nullptr; // 编号, where the editor has one
    QString table;
};

} // namespace

Q_DECLARE_METATYPE(Editor)

class TestRecordEditorSaves : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void altSFromTheNameBoxFillsTheCode_data();
    void altSFromTheNameBoxFillsTheCode();

private:
    static OpenEditor open(Editor kind);
    int m_seq = 0;
};

void TestRecordEditorSaves::initTestCase()
{
    if (!startSession())
        return;
    PageSize = 20;
}

OpenEditor TestRecordEditorSaves::open(Editor kind)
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
        o.table = QStringLiteral("aa_adr");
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
        o.table = QStringLiteral("aa_company");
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
        o.table = QStringLiteral("aa_goods");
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
            o.table = QStringLiteral("aa_unit");
            list = std::move(d);
        } else {
            auto d = std::make_unique<TForm_AA_Department>();
            rows = d->ListView1;
            e = NewDepartmentEditor(d.get());
            o.table = QStringLiteral("aa_department");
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
        o.table = QStringLiteral("aa_staff");
        o.list = std::move(list);
        break;
    }
    }
    o.list->show();
    o.editor->EditMode = 0;
    o.editor->OwnerListView = rows;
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
    const QString stored =
        m_session->value(o.table, QStringLiteral("namecode"), QStringLiteral("name='%1'").arg(name));
    QCOMPARE(stored, typedCode.isEmpty() ? QStringLiteral("KJBC") + seq : typedCode);
    o.editor->CancelRequested = 1;
    o.editor->close();
}

QTEST_MAIN(TestRecordEditorSaves)
#include "tst_record_editor_saves.moc"
