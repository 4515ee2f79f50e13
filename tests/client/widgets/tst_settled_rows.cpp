// A write whose reply is lost (the server killed right after its commit)
// and that the client settles later reaches the open windows that show its
// record, as the reply would have: a deleted room, paying unit, service
// item, department, notice or receipt leaves its list, an audited receipt
// shows its new state, a deleted service category leaves the item
// catalogue's tree, a counted print marks its bill printed, all without a
// reload by the operator. A record editor's save settled later, after the
// editor closed, re-reads its row in place or, for a new record, reloads
// the page only once no row is ticked: the ticks, the current row and the
// scroll are the operator's, and a batch then works on the rows he ticked.

#include "client/basedata/admin/department_window.h"
#include "client/basedata/admin/dictionary_window.h"
#include "client/basedata/admin/simple_editor.h"
#include "client/basedata/admin/staff_editor.h"
#include "client/basedata/admin/staff_window.h"
#include "client/basedata/goods/category_record.h"
#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/basedata/rooms/room_list.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/connection/write_notice.h"
#include "client/messaging/callboard.h"
#include "client/messaging/callboard_editor.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_folder.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client/receipts/lists/history_forms.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/paged_list_fixture.h"
#include "client/widgets/share_control.h"
#include "client_support/failure_box.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "client_support/window_steps.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using widgets::TPagedListView;

namespace {

QTreeWidgetItem* rowWithText(const TPagedListView* list, int column, const QString& text)
{
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->row(i)->text(column) == text)
            return list->row(i);
    return nullptr;
}

QTreeWidgetItem* rowWithHidden(const TPagedListView* list, const QString& field, const QString& value)
{
    for (int i = 0; i < list->rowCount(); ++i)
        if (TPagedListView::hiddenValue(list->row(i), field) == value)
            return list->row(i);
    return nullptr;
}

QTreeWidgetItem* rowShowing(const TPagedListView* list, const QString& text)
{
    for (int c = 0; c < list->columnCount(); ++c)
        if (QTreeWidgetItem* row = rowWithText(list, c, text))
            return row;
    return nullptr;
}

QTreeWidgetItem* nodeWithText(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestSettledRows : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!startSession())
            return;
        // The client gives up on a lost answer sooner than an office's would.
        ShareDM1->ShareConn.setResendWindowMs(1500);
    }
    void cleanupTestCase()
    {
        qunsetenv("LISHU_FAILPOINT");
        SessionTest::cleanupTestCase();
    }

    void deletedRowLeavesItsList_data();
    void deletedRowLeavesItsList();
    void auditedReceiptShowsItsState();
    void deletedCategoryLeavesTheTree();
    void settledCategoryWriteKeepsTheSelection();
    void settledPrintCountMarksTheBill();
    void settledSaveKeepsTheOperatorsRows_data();
    void settledSaveKeepsTheOperatorsRows();
    void settledAdminSaveRereadsItsRow_data();
    void settledAdminSaveRereadsItsRow();

private:
    // The server stores the write that `press` makes and dies before it
    // answers; it is back once `press` has returned.
    void loseReplyOf(const std::function<void()>& press)
    {
        restartServer("write-after-commit");
        press();
        QTRY_VERIFY(!m_session->server().isRunning());
        restartServer(QByteArray());
    }
    // A read the server answers, after which the client settles what it
    // keeps (it tries again every few seconds); true once nothing waits.
    static bool settledNow()
    {
        serverAnswered();
        return connection::UnsettledWrites::instance().waiting() == 0;
    }
    int m_serial = 0;
};

void TestSettledRows::deletedRowLeavesItsList_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"room", "paying unit", "service item", "department", "notice", "receipt"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestSettledRows::deletedRowLeavesItsList()
{
    QFETCH(QString, kind);
    const QString code = QStringLiteral("SR%1").arg(++m_serial);
    std::unique_ptr<QWidget> window;
    TPagedListView* list = nullptr;
    std::function<QTreeWidgetItem*()> row;
    std::function<void()> remove;
    std::function<QString()> stored;

    // A catalogue searched for its new record by code.
    const auto catalogue = [&](auto* w, const QString& table, const QString& key, const QString& fields,
                               const QString& values, const QString& numbering) {
        int id = 0;
        QCOMPARE(m_session->insertNumbered(table, key, numbering, fields, values, &id), QString());
        window.reset(w);
        w->show();
        w->ComboBox1->setCurrentIndex(0);
        w->Edit1->setText(code);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        list = w->ListView1;
        row = [list, code] { return rowWithHidden(list, "tablecode", code); };
        remove = [w] { w->SpBtDeleteClick(); };
        stored = [this, table, key, id] {
            return m_session->value(table, key, QStringLiteral("%1=%2").arg(key).arg(id));
        };
    };
    if (kind == "room") {
        catalogue(new TForm_AA_Adr, "aa_adr", "adrid", "tablecode,name,namecode",
                  "'" + code + "','删房" + code + "','SF'", "1");
    } else if (kind == "paying unit") {
        catalogue(new TForm_AA_Company, "aa_company", "companyid", "tablecode,name,namecode",
                  "'" + code + "','删单位" + code + "','SDW'", "2");
    } else if (kind == "service item") {
        catalogue(new TForm_AA_Goods, "aa_goods", "goodsid", "tablecode,name,namecode",
                  "'" + code + "','删项目" + code + "','SXM'", "6");
    } else if (kind == "department") {
        const QString name = "删部门" + code;
        const connection::JsonArray reply =
            ServerProxy->AA_Insert1({"aa_department", "name,namecode", "'" + name + "','SBM'",
                                     "name='" + name + "'", "部门", "departmentid"});
        QCOMPARE(reply.text(0), QString());
        auto* w = new TForm_AA_Department;
        window.reset(w);
        w->show();
        list = w->ListView1;
        row = [list, name] { return rowWithText(list, 0, name); };
        remove = [w] { w->SpBtDeleteClick(); };
        stored = [this, name] {
            return m_session->value("aa_department", "departmentid", "name='" + name + "'");
        };
    } else if (kind == "notice") {
        const QString title = "删公告" + code;
        const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        const connection::JsonArray reply = ServerProxy->AA_BigFld(connection::JsonArray{
            "0", "2", "title,content,opdate,opname,startdate,enddate,updatetime,updateopname",
            messaging::NoticeValueList({title, now, now, "内容"}, now, OperatorName), "0"});
        QCOMPARE(reply.text(0), QString());
        auto* w = new TForm_OA_Callboard;
        window.reset(w);
        w->show();
        list = w->ListView1;
        row = [list, title] { return rowWithText(list, 0, title); };
        remove = [w] { w->SpBtDeleteClick(); };
        stored = [this, title] {
            return m_session->value("oa_callboard", "callboardid", "title='" + title + "'");
        };
    } else {
        listtest::Bill b;
        b.code = code;
        QVERIFY(listtest::saveReceipt(b) > 0);
        auto* w = new TForm_SS_History;
        window.reset(w);
        w->show();
        list = w->ListView1;
        row = [list, code] { return testsupport::rowWithCode(list, code); };
        remove = [w] { w->BitBtn3Click(); };
        stored = [this, code] { return m_session->value("ss_sale", "saleid", "billcode='" + code + "'"); };
    }
    QVERIFY(row());
    list->setCurrentItem(row());
    QVERIFY(!stored().isNull());

    m_messages->answerNext(ui::Answer::Yes);
    loseReplyOf([&] {
        testsupport::FailureBox box;
        remove();
    });
    // Stored, but the window could not know: the row stays for now.
    QVERIFY(stored().isNull());
    QVERIFY(row());

    // The server answers again: the client settles the delete, and the
    // list drops the row as the answer would have had it come at once.
    QTRY_VERIFY_WITH_TIMEOUT(settledNow() && !row(), 20000);
    window.reset();
}

void TestSettledRows::auditedReceiptShowsItsState()
{
    listtest::Bill b;
    b.code = QStringLiteral("SA%1").arg(++m_serial);
    QVERIFY(listtest::saveReceipt(b) > 0);
    auto w = testsupport::openWindow<TForm_SS_History>();
    QTreeWidgetItem* row = testsupport::rowWithCode(w->ListView1, b.code);
    QVERIFY(row);
    w->ListView1->setCurrentItem(row);
    const QString before = testsupport::hidden(row, "billstate");

    m_messages->answerNext(ui::Answer::Yes);
    loseReplyOf([&] {
        testsupport::FailureBox box;
        w->N16Click();
    });
    const QString audited = m_session->value("ss_sale", "billstate", "billcode='" + b.code + "'");
    QVERIFY(audited != before);
    QCOMPARE(testsupport::hidden(row, "billstate"), before);

    QTRY_VERIFY_WITH_TIMEOUT(
        settledNow() &&
            testsupport::hidden(testsupport::rowWithCode(w->ListView1, b.code), "billstate") == audited,
        20000);
}

void TestSettledRows::deletedCategoryLeavesTheTree()
{
    const QString name = QStringLiteral("删类别%1").arg(++m_serial);
    const connection::JsonArray reply = ServerProxy->AA_Tree1(
        goods::kTreeInsert, goods::TreeInsertRequest("aa_goodstype", "goodstypeid", name, QString(), -1));
    QCOMPARE(reply.text(0), QString());
    const QString id = m_session->value("aa_goodstype", "goodstypeid", "name='" + name + "'");
    QVERIFY(!id.isNull());
    auto w = testsupport::openWindow<TForm_AA_Goods>();
    QVERIFY(nodeWithText(w->TreeView1, name));

    // The category goes in a write whose reply is lost, from elsewhere in
    // this client (the category window, closed since).
    loseReplyOf([&] {
        try {
            ServerProxy->AA_Delete1({"aa_goodstype", "goodstypeid=" + id});
        } catch (...) {
        }
    });
    QVERIFY(m_session->value("aa_goodstype", "goodstypeid", "goodstypeid=" + id).isNull());
    QVERIFY(nodeWithText(w->TreeView1, name));
    QTRY_VERIFY_WITH_TIMEOUT(settledNow() && !nodeWithText(w->TreeView1, name), 20000);
}

// The tree reloaded for a category write settled later keeps the category
// the operator had picked: the next 查询 searches in it, not in every one.
void TestSettledRows::settledCategoryWriteKeepsTheSelection()
{
    const QString kept = QStringLiteral("留类别%1").arg(++m_serial);
    const QString gone = QStringLiteral("删类别%1").arg(++m_serial);
    for (const QString& name : {kept, gone})
        QCOMPARE(ServerProxy
                     ->AA_Tree1(goods::kTreeInsert,
                                goods::TreeInsertRequest("aa_goodstype", "goodstypeid", name, QString(), -1))
                     .text(0),
                 QString());
    const QString id = m_session->value("aa_goodstype", "goodstypeid", "name='" + gone + "'");
    const QString levelcode = m_session->value("aa_goodstype", "levelcode", "name='" + kept + "'");
    QVERIFY(!levelcode.isEmpty());
    auto w = testsupport::openWindow<TForm_AA_Goods>();
    QTreeWidgetItem* node = nodeWithText(w->TreeView1, kept);
    QVERIFY(node);
    w->TreeView1->scrollToItem(node);
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {},
                      w->TreeView1->visualItemRect(node).center());
    QCOMPARE(w->TreeView1->selectedItems(), QList<QTreeWidgetItem*>{node});

    loseReplyOf([&] {
        try {
            ServerProxy->AA_Delete1({"aa_goodstype", "goodstypeid=" + id});
        } catch (...) {
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(settledNow() && !nodeWithText(w->TreeView1, gone), 20000);
    const QList<QTreeWidgetItem*> selected = w->TreeView1->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first()->text(0), kept);
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    QVERIFY2(w->PagedList->listCondition().contains(levelcode), qPrintable(w->PagedList->listCondition()));
}

void TestSettledRows::settledPrintCountMarksTheBill()
{
    listtest::Bill b;
    b.code = QStringLiteral("SP%1").arg(++m_serial);
    QVERIFY(listtest::saveReceipt(b) > 0);
    QVERIFY(printing::PreparePrintFolder(AppDir));
    localdb::LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
    q.setSQL("insert into PrintConfig (stylename, MydefineName, PrintFile, type, flag1, flag2) "
             "values ('计数测试', '', 'ss_sale1.fr3', 0, 0, 0)");
    q.ExecSQL();
    q.setSQL("select max(RecID) as id from PrintConfig");
    q.Open();
    const int style = q.FieldByName("id").AsInteger();
    q.Close();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("count.pdf"));
    printing::BillOutput out;
    out.printer = &printer;
    printing::setBillOutput(out);
    const bool preview = PrintPreview;
    const bool fixed = PrintFixed;
    const int sendType = SmsSendType;
    PrintPreview = false;
    PrintFixed = false;
    SmsSendType = 0;

    auto w = testsupport::openWindow<TForm_SS_History>();
    QTreeWidgetItem* row = testsupport::rowWithCode(w->ListView1, b.code);
    QVERIFY(row);
    w->ListView1->setCurrentItem(row);
    m_messages->answerNext(ui::Answer::Yes);
    w->N16Click(); // audited: a printed bill shows its printed mark
    row = testsupport::rowWithCode(w->ListView1, b.code);
    QCOMPARE(testsupport::hidden(row, "billstate"), QStringLiteral("1"));
    w->ListView1->setCurrentItem(row);

    // Printed; the count's reply is lost.
    loseReplyOf([&] { w->PrintBillsWithStyle(style); });
    printing::setBillOutput(printing::BillOutput());
    PrintPreview = preview;
    PrintFixed = fixed;
    SmsSendType = sendType;
    QCOMPARE(m_session->value("ss_sale", "printqty", "billcode='" + b.code + "'"), QStringLiteral("1"));

    // Settled as done: the list shows the count and the printed mark.
    QTRY_VERIFY_WITH_TIMEOUT(
        settledNow() &&
            testsupport::hidden(testsupport::rowWithCode(w->ListView1, b.code), "printqty") == "1",
        20000);
    QCOMPARE(testsupport::hidden(testsupport::rowWithCode(w->ListView1, b.code), "stateimage"),
             QString::number(BillStateImageIndex(1, 1)));
}

void TestSettledRows::settledSaveKeepsTheOperatorsRows_data()
{
    QTest::addColumn<bool>("adds");
    QTest::newRow("a room changed") << false;
    QTest::newRow("a room added") << true;
}

void TestSettledRows::settledSaveKeepsTheOperatorsRows()
{
    QFETCH(bool, adds);
    // One page of the server's 20 rows, the added room among them.
    const QString prefix = QStringLiteral("TK%1-").arg(++m_serial);
    const QVector<int> ids = listfixture::addRooms(*m_session, prefix, 19);
    QCOMPARE(ids.size(), 19);
    auto w = std::make_unique<TForm_AA_Adr>();
    w->show();
    w->ComboBox1->setCurrentIndex(0);
    w->Edit1->setText(prefix);
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    TPagedListView* list = w->ListView1;
    QCOMPARE(list->rowCount(), 19);

    // 修改 of the first room (or 新增), saved while the server dies after
    // its commit; the editor is closed, leaving the save to the client.
    const QString name = prefix + QStringLiteral("改名");
    {
        list->clearSelection();
        list->selectRow(list->row(0));
        auto e = std::make_unique<TForm_AA_Adr_Edit1>(w.get());
        e->EditMode = adds ? 0 : 1;
        e->CurItem = adds ? nullptr : list->selectedRow();
        e->OwnerListView = list;
        e->show();
        if (adds)
            e->editByName(QStringLiteral("Edit1"))->setText(prefix + QStringLiteral("9999"));
        e->editByName(QStringLiteral("Edit5"))->setText(name);
        restartServer("write-after-commit");
        QTest::mouseClick(adds ? e->BitBtn1 : e->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
        QTest::mouseClick(e->BitBtn3, Qt::LeftButton);
        QVERIFY(!e->isVisible());
        m_messages->clear();
    }
    QCOMPARE(connection::UnsettledWrites::instance().count(), 1);
    QTRY_VERIFY(!m_session->server().isRunning());

    // Meanwhile the operator ticks three rooms, stands on another one and
    // scrolls: none of them the first, none rented.
    const QStringList ticked{QString::number(ids[2]), QString::number(ids[6]), QString::number(ids[12])};
    for (const QString& id : ticked)
        TPagedListView::setChecked(rowWithHidden(list, "adrid", id), true);
    QTreeWidgetItem* current = list->row(15);
    list->clearSelection();
    list->selectRow(current);
    QScrollBar* scroll = list->verticalScrollBar();
    QVERIFY2(scroll->maximum() > 0, "the rows do not fill the list");
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    const QString currentId = TPagedListView::hiddenValue(current, "adrid");

    // The server is back; the keep-alive settles the save and the list
    // takes its notice.
    QSignalSpy notices(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled);
    restartServer(QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(settledNow() && notices.count() > 0, 30000);
    QCoreApplication::processEvents();
    m_messages->clear(); // the client tells the save's outcome
    if (!adds)           // the changed row shows what is stored, in its place
        QTRY_COMPARE(rowShowing(list, name), list->row(0));

    QStringList stillTicked;
    for (QTreeWidgetItem* row : list->checkedItems())
        stillTicked << TPagedListView::hiddenValue(row, "adrid");
    QCOMPARE(stillTicked, ticked);
    QVERIFY(list->selectedRow());
    QCOMPARE(TPagedListView::hiddenValue(list->selectedRow(), "adrid"), currentId);
    QCOMPARE(scroll->value(), scrolled);

    // 标记已出租 works on the ticked rooms, and on them alone.
    w->N7Click();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("修改成功！")});
    m_messages->clear();
    const QList<QStringList> rented =
        m_session->rows("aa_adr", "adrid", "useflag=1 and tablecode like '" + prefix + "%'", "adrid asc");
    QStringList rentedIds;
    for (const QStringList& r : rented)
        rentedIds << r.value(0);
    for (const QString& id : ticked)
        QVERIFY2(rentedIds.contains(id), qPrintable(rentedIds.join(',')));
    QCOMPARE(m_session->value("aa_adr", "useflag", QStringLiteral("adrid=%1").arg(ids[0])),
             QStringLiteral("0"));
    QCOMPARE(rentedIds.size(), ticked.size() + 3); // every fifth room was rented before

    // The new room shows once no row is ticked, with the operator's row
    // still current.
    if (adds) {
        list->clearChecks();
        QTRY_VERIFY_WITH_TIMEOUT(rowShowing(list, name), 20000);
        QCOMPARE(TPagedListView::hiddenValue(list->selectedRow(), "adrid"), currentId);
    }
}

void TestSettledRows::settledAdminSaveRereadsItsRow_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"department", "dictionary entry", "staff member"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A change saved in 部门资料, a dictionary entry's editor or 员工资料 whose
// reply was lost, settled after the editor closed: the list shows the
// stored row in its place, and the row the operator went on to, and the
// scroll, stay his.
void TestSettledRows::settledAdminSaveRereadsItsRow()
{
    QFETCH(QString, kind);
    const QString prefix = QStringLiteral("AL%1-").arg(++m_serial);
    // Enough rows to scroll the list.
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        names << name;
        connection::JsonArray reply;
        if (kind == "department")
            reply = ServerProxy->AA_Insert1({"aa_department", "name,namecode", "'" + name + "','BM'",
                                             "name='" + name + "'", "部门", "departmentid"});
        else if (kind == "dictionary entry")
            reply = ServerProxy->AA_Insert1({"aa_unit", "name,namecode,defaultflag", "'" + name + "','DW',0",
                                             "name='" + name + "'", "单位", "unitid"});
        else {
            const auto a = admin::NewStaffArrays(
                {name, name, QStringLiteral("YG"), QString(), QStringLiteral("收款人"), true, true}, {},
                OperatorId);
            reply =
                ServerProxy->AA_MutliTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
        }
        QCOMPARE(reply.text(0), QString());
    }
    std::unique_ptr<QWidget> window;
    TPagedListView* list = nullptr;
    std::function<void()> edit;
    // The column of 助记码, which the editor changes.
    int codeColumn = 1;
    if (kind == "department") {
        auto* w = new TForm_AA_Department;
        window.reset(w);
        list = w->ListView1;
        edit = [w] { w->SpBtEditClick(); };
    } else if (kind == "dictionary entry") {
        auto* w = new TForm_AA_BaseInfo;
        window.reset(w);
        list = w->ListView1;
        edit = [w] { w->SpBtEditClick(); };
    } else {
        auto* w = new TForm_AA_Staff;
        window.reset(w);
        list = w->ListView1;
        edit = [w] { w->SpBtEditClick(); };
        codeColumn = 2;
    }
    window->resize(520, 400);
    window->show();
    QTRY_VERIFY(rowShowing(list, names.first()));

    // 修改 of the first of them, saved while the server dies after its
    // commit; the editor is closed, leaving the save to the client.
    const QString code = prefix + QStringLiteral("GM");
    list->clearSelection();
    list->selectRow(rowShowing(list, names.first()));
    restartServer("write-after-commit");
    const auto save = [&](QWidget* editor, QLineEdit* nameCode, QAbstractButton* saveButton,
                          QAbstractButton* cancel) {
        nameCode->setText(code);
        QTest::mouseClick(saveButton, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
    };
    if (kind == "staff member")
        testsupport::InEditor<TForm_AA_Staff_Edit1>(
            edit, [&](TForm_AA_Staff_Edit1* e) { save(e, e->Edit2, e->BitBtn2, e->BitBtn3); });
    else
        testsupport::InEditor<admin::TSimpleRecordEditor>(edit, [&](admin::TSimpleRecordEditor* e) {
            save(e, e->field("namecode"), e->BitBtn2, e->BitBtn3);
        });
    m_messages->clear();
    QCOMPARE(connection::UnsettledWrites::instance().count(), 1);
    QTRY_VERIFY(!m_session->server().isRunning());
    const auto codeShown = [&] {
        const QTreeWidgetItem* row = rowShowing(list, names.first());
        return row ? row->text(codeColumn) : QString();
    };
    QVERIFY(!codeShown().isEmpty());
    QVERIFY(codeShown() != code);

    // Meanwhile the operator stands on another row and scrolls.
    const QString currentName = names.value(30);
    list->clearSelection();
    list->selectRow(rowShowing(list, currentName));
    QScrollBar* scroll = list->verticalScrollBar();
    QVERIFY2(scroll->maximum() > 0, "the rows do not fill the list");
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();

    QSignalSpy notices(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled);
    restartServer(QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(settledNow() && notices.count() > 0, 30000);
    QCoreApplication::processEvents();
    m_messages->clear(); // the client tells the save's outcome
    QTRY_COMPARE_WITH_TIMEOUT(codeShown(), code, 20000);
    QVERIFY(list->selectedRow());
    QCOMPARE(list->selectedRow(), rowShowing(list, currentName));
    QCOMPARE(list->currentItem(), list->selectedRow());
    QCOMPARE(scroll->value(), scrolled);
}

QTEST_MAIN(TestSettledRows)
#include "tst_settled_rows.moc"
