// What every bill-entry frame does alike, against a real server, each case
// run through receipt entry in both layouts and through 服务开单: a stored
// bill whose room is typed over is filled again from the room typed (by
// name or by code); a room that cannot be read is not saved as typed; a
// saved bill is held, and looks held, until 新单; 刷新 leaves a saved bill
// as it shows; each list is read on its own; a save whose answer was lost
// is named by the bill's number and told when it is handed over; a copy
// that cannot be read leaves a clean new receipt.

#include "../account_set_db.h"
#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/server_trust.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/printing/sms_template.h"
#include "client/receipts/entry/bill_entry_core.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_edit_form.h"
#include "client/receipts/receipt_globals.h"
#include "client/receipts/service/service_frame.h"
#include "client/receipts/service/service_windows.h"
#include "client/widgets/record_editor.h"
#include "client_support/error_log_text.h"
#include "entry_steps.h"
#include "platform/localdb/local_files.h"
#include "support/call_relay.h"
#include "support/typing.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

using receipts::BillEntryCore;

namespace {

enum class Kind
{
    PartGrid,
    AllFees,
    Service,
};

// One frame as the cases see it: the boxes and commands every frame has.
struct FrameView
{
    QWidget* frame = nullptr;
    QComboBox* room = nullptr;
    QLineEdit* code = nullptr;
    QLineEdit* company = nullptr;
    QLineEdit* linkman = nullptr;
    QLineEdit* area = nullptr;
    QComboBox* collector = nullptr;
    QComboBox* payWay = nullptr;
    QComboBox* department = nullptr;
    QComboBox* remark = nullptr;
    QLineEdit* total = nullptr;
    QTableWidget* grid = nullptr;
    QTableWidget* rooms = nullptr;
    QPushButton* save = nullptr;
    QPushButton* newBill = nullptr;
    QToolButton* refresh = nullptr;
    BillEntryCore* core = nullptr;
    std::function<int()> billId;
    std::function<void()> startNew; // as a copy, a transfer or another operator does

    explicit operator bool() const { return frame != nullptr; }
};

template <class F> FrameView viewOf(F* f)
{
    FrameView v;
    if (!f)
        return v;
    v.frame = f;
    v.room = f->BoxAdr;
    v.code = f->Edit1;
    v.company = f->Edit15;
    v.linkman = f->Edit7;
    v.area = f->Edit17;
    v.collector = f->BoxSKR;
    v.payWay = f->BoxSKFS;
    v.department = f->BoxDepartment;
    v.remark = f->BoxRemark1;
    v.total = f->Edit3;
    v.grid = f->StringGrid1;
    v.rooms = f->AdrDB;
    v.save = f->BitBtn1;
    v.newBill = f->BitBtn4;
    v.refresh = f->SpeedButton1;
    v.core = &f->core();
    v.billId = [f] { return f->BillId; };
    v.startNew = [f] { f->InitBillGrid(); };
    return v;
}

const QString kStaffTable = QStringLiteral("aa_staff");

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestBillEntryCore : public testsupport::EntryBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void loadedRoomTypedOverIsFilledAgain_data();
    void loadedRoomTypedOverIsFilledAgain();
    void roomUnreadIsNotSavedAsTyped_data();
    void roomUnreadIsNotSavedAsTyped();
    void roomTypedIntoANewBillIsReadAtTheSave_data();
    void roomTypedIntoANewBillIsReadAtTheSave();
    void enterInTheRoomBox_data();
    void enterInTheRoomBox();
    void layoutSwitchSendsTheLayoutItRead();
    void savedBillIsHeldUntilNew_data();
    void savedBillIsHeldUntilNew();
    void refreshKeepsWhatASavedBillShows_data();
    void refreshKeepsWhatASavedBillShows();
    void eachListIsReadOnItsOwn_data();
    void eachListIsReadOnItsOwn();
    void lostSaveIsNamedAndToldWhenHandedOver_data();
    void lostSaveIsNamedAndToldWhenHandedOver();
    void closingAnEditWithALostSaveTells_data();
    void closingAnEditWithALostSaveTells();
    void copyThatCannotBeReadLeavesANewReceipt_data();
    void copyThatCannotBeReadLeavesANewReceipt();
    void serviceNumberBoxShowsAWholeNumber();
    void layoutUnreadAtTheFirstShowingIsTold();
    void editLayoutUnreadAtTheFirstShowingIsTold_data();
    void editLayoutUnreadAtTheFirstShowingIsTold();
    void numberUnreadAtNewIsReadAgainAtTheSave_data();
    void numberUnreadAtNewIsReadAgainAtTheSave();
    void messageWhoseTemplateCannotBeFilledIsNotQueued();
    void settledSaveWhoseReadBackFailsIsHeldAsShown_data();
    void settledSaveWhoseReadBackFailsIsHeldAsShown();

private:
    static void kinds();
    static void receiptKinds();
    // Each frame with A102 typed by its name and by its code.
    static void roomsTyped();
    // A new bill in the frame of `kind`, started with 新单.
    FrameView newBill(Kind kind);
    // The edit window of the bill `id`, shown.
    FrameView editBill(Kind kind, int id);
    // Picks the room from the list the typed text brings; a service bill
    // also gets a line, so that it can be saved.
    void pickRoom(const FrameView& v, const QString& typed);
    // A service bill's first line, so that it can be saved.
    static void addServiceLine(const FrameView& v);
    // A new bill of the room picked with `typed`, saved; its id.
    int storeBill(Kind kind, const QString& typed);
    // Saves while the server dies after its commit: the outcome unknown,
    // the server down when it returns.
    void loseTheAnswer(const FrameView& v);
    // The server up again and every kept write settled.
    void settleAll();
    // From here on, until the guard returned goes, the client talks to the
    // server through `relay`.
    [[nodiscard]] auto throughRelay(testsupport::CallRelay& relay)
    {
        testsupport::TestServer& server = m_session->server();
        ServerTrust trust;
        trust.plainNoticeShown = true;
        SaveServerTrust(localdb::localFilePath(m_session->appDir(), localdb::LocalFile::Local),
                        ServerEntry{0, server.host(), relay.port()}, trust);
        ServerPort = relay.port();
        const bool reconnected = ReconnectServer() && m_session->loginAsAdministrator();
        if (!reconnected)
            qWarning("the client could not reconnect through the relay");
        return qScopeGuard([this, &relay, &server] {
            relay.pass();
            ServerPort = server.port();
            if (!ReconnectServer() || !m_session->loginAsAdministrator())
                qWarning("the client could not reconnect to the server");
        });
    }
    static QString table(Kind kind) { return kind == Kind::Service ? "ss_service" : "ss_sale"; }
    static QString key(Kind kind) { return kind == Kind::Service ? "serviceid" : "saleid"; }
    QString stored(Kind kind, int id, const char* field)
    {
        return m_session->value(table(kind), QString::fromLatin1(field),
                                QStringLiteral("%1=%2").arg(key(kind)).arg(id));
    }

    std::unique_ptr<TForm_AA_AddBill1> m_service;
    std::unique_ptr<QDialog> m_edit;
};

void TestBillEntryCore::initTestCase()
{
    // Plain HTTP, so that the relay of the message case sees the calls.
    m_messages.start();
    testsupport::TestServer::Options options;
    options.tls = false;
    m_session = std::make_unique<testsupport::ClientSession>(options);
    QVERIFY2(m_session->isReady(), qPrintable(m_session->errorString()));
    testsupport::useEntrySettings();
    ServiceAmountFormula = QStringLiteral("数量*单价");
    RowCnt = 6;
    BillCodeLimit = false;
    ListSample = false;
    const QString fields = QStringLiteral("tablecode,name,namecode,acreage,fz_amt");
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields, "'R101','A101','a101',30,500"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", fields, "'R102','A102','a102',20,300"),
             QString());
    const QString payers = QStringLiteral("tablecode,name,linkman,phone,adr,useflag");
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2", payers,
                                       "'C01','张三商行','张三','13800000001','A101',0"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_company", "companyid", "2", payers,
                                       "'C02','李四商行','李四','13800000002','A102',0"),
             QString());
    QCOMPARE(m_session->insertNumbered("aa_goods", "goodsid", "6", "tablecode,name,unit_name,price",
                                       "'SV01','上门保洁','次',50"),
             QString());
    const auto add = [](const char* table, const char* key, const char* values) {
        return ServerProxy
            ->AA_Insert1(connection::JsonArray{table, "name,namecode,defaultflag", values,
                                               QStringLiteral("%1<0").arg(key), "名称", key})
            .text(0);
    };
    QCOMPARE(add("aa_chargetype", "chargetypeid", "'现金','XJ',1"), QString());
    QCOMPARE(add("aa_chargetype", "chargetypeid", "'微信','WX',0"), QString());
    QCOMPARE(add("aa_remark", "remarkid", "'月结','YJ',1"), QString());
    // The client gives up on a lost answer sooner than an office's would.
    ShareDM1->ShareConn.setResendWindowMs(1000);
}

void TestBillEntryCore::cleanupTestCase()
{
    m_edit.reset();
    m_service.reset();
    stopBench();
}

void TestBillEntryCore::cleanup()
{
    m_edit.reset();
}

void TestBillEntryCore::kinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("part grid") << Kind::PartGrid;
    QTest::newRow("all fees") << Kind::AllFees;
    QTest::newRow("service") << Kind::Service;
}

void TestBillEntryCore::receiptKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("part grid") << Kind::PartGrid;
    QTest::newRow("all fees") << Kind::AllFees;
}

FrameView TestBillEntryCore::newBill(Kind kind)
{
    if (kind == Kind::Service) {
        if (!m_service) {
            m_service = std::make_unique<TForm_AA_AddBill1>();
            m_service->resize(1000, 700);
            m_service->show();
        }
        m_service->activateWindow();
        if (!QTest::qWaitForWindowActive(m_service.get()))
            return {};
        m_service->Frame->BitBtn4Click();
        return viewOf(m_service->Frame);
    }
    if (!m_form) {
        m_form = std::make_unique<TForm_SS_Sale>();
        m_form->resize(1000, 800);
        m_form->show();
    }
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        return {};
    return viewOf(testsupport::newReceiptIn(*m_form, kind == Kind::AllFees));
}

FrameView TestBillEntryCore::editBill(Kind kind, int id)
{
    if (kind == Kind::Service) {
        auto* window = new TForm_AA_EditBill1;
        m_edit.reset(window);
        window->BillId = id;
        window->show();
        if (!QTest::qWaitForWindowActive(window))
            return {};
        return viewOf(window->Frame);
    }
    auto* window = new TForm_SS_Sale_Edit1;
    m_edit.reset(window);
    window->BillId = id;
    window->BillType = kind == Kind::AllFees ? receipts::kAllFeesBill : receipts::kPartGridBill;
    window->show();
    if (!QTest::qWaitForWindowActive(window))
        return {};
    return viewOf(window->ShowDetailFrame);
}

void TestBillEntryCore::pickRoom(const FrameView& v, const QString& typed)
{
    v.room->setFocus();
    v.room->lineEdit()->clear();
    testsupport::typeText(v.room->lineEdit(), typed);
    QVERIFY(v.rooms->isVisible());
    QTest::keyClick(v.room->lineEdit(), Qt::Key_Return); // searches the text typed first
    QVERIFY(v.rooms->rowCount() >= 1);
    QVERIFY(!v.rooms->isVisible());
    addServiceLine(v);
}

void TestBillEntryCore::addServiceLine(const FrameView& v)
{
    if (auto* f = qobject_cast<TFrame_SS_Service_ShowDetail1*>(v.frame);
        f && f->cell(service::Code, 1).isEmpty()) {
        f->StringGrid1->setCurrentCell(0, f->columnOf(service::Code) - 1);
        f->BoxGoods->setFocus();
        testsupport::typeText(f->BoxGoods->lineEdit(), QStringLiteral("SV01"));
        QTest::keyClick(f->BoxGoods->lineEdit(), Qt::Key_Return);
        QCOMPARE(f->cell(service::Name, 1), QStringLiteral("上门保洁"));
    }
}

int TestBillEntryCore::storeBill(Kind kind, const QString& typed)
{
    const FrameView v = newBill(kind);
    if (!v)
        return 0;
    pickRoom(v, typed);
    QTest::mouseClick(v.save, Qt::LeftButton);
    if (m_messages->count() != 0)
        qWarning() << m_messages->texts();
    return v.billId();
}

void TestBillEntryCore::loseTheAnswer(const FrameView& v)
{
    restartServer("write-after-commit");
    m_messages->clear();
    QTest::mouseClick(v.save, Qt::LeftButton);
    QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
    m_messages->clear();
    QVERIFY(v.core->saveAction().unsettled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->server().isRunning(), 30000);
}

void TestBillEntryCore::settleAll()
{
    if (!m_session->server().isRunning())
        restartServer(QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswered() && connection::UnsettledWrites::instance().waiting() == 0,
                             30000);
    m_messages->clear();
}

// ---- the room ---------------------------------------------------------------------

void TestBillEntryCore::roomsTyped()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed");
    for (const auto& [name, kind] :
         {std::pair{"part grid", Kind::PartGrid}, std::pair{"all fees", Kind::AllFees},
          std::pair{"service", Kind::Service}}) {
        QTest::addRow("%s, room name", name) << kind << QStringLiteral("A102");
        QTest::addRow("%s, room code", name) << kind << QStringLiteral("R102");
    }
}

void TestBillEntryCore::loadedRoomTypedOverIsFilledAgain_data()
{
    roomsTyped();
}

// A stored bill of A101 (area 30, 张三) with A102 typed over its room, by
// name or by code: leaving the box fills the area and payer of A102, and
// 保存修改 stores A102 with them.
void TestBillEntryCore::loadedRoomTypedOverIsFilledAgain()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    const int id = storeBill(kind, QStringLiteral("R101"));
    QVERIFY(id > 0);
    QCOMPARE(stored(kind, id, "adrname"), QStringLiteral("A101"));
    const FrameView v = editBill(kind, id);
    QVERIFY(v);
    QCOMPARE(v.room->currentText(), QStringLiteral("A101"));
    QCOMPARE(v.company->text(), QStringLiteral("张三商行"));

    // Saved before the box is left (Alt+S in it): the stored room is the
    // room whose data the bill holds, so the save is refused.
    v.room->setFocus();
    v.room->lineEdit()->selectAll();
    testsupport::typeText(v.room->lineEdit(), typed);
    v.save->click();
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("房间地址“%1”不是所填").arg(typed)),
             qPrintable(m_messages->lastText()));
    QCOMPARE(stored(kind, id, "adrname"), QStringLiteral("A101"));
    m_messages->clear();

    v.company->setFocus();
    QCOMPARE(v.room->currentText(), QStringLiteral("A102"));
    QCOMPARE(v.area->text().toDouble(), 20.0);
    QCOMPARE(v.company->text(), QStringLiteral("李四商行"));
    QCOMPARE(v.linkman->text(), QStringLiteral("李四"));
    QCOMPARE(m_messages->count(), 0);

    QTest::mouseClick(v.save, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QCOMPARE(stored(kind, id, "adrname"), QStringLiteral("A102"));
    QCOMPARE(stored(kind, id, "acreage").toDouble(), 20.0);
    QCOMPARE(stored(kind, id, "companyname"), QStringLiteral("李四商行"));
    QCOMPARE(stored(kind, id, "linkman"), QStringLiteral("李四"));
}

void TestBillEntryCore::roomUnreadIsNotSavedAsTyped_data()
{
    kinds();
}

// A room typed while the server is down is never read: the box is emptied
// and the operator told, so that the bill is not saved under the text
// typed with the data of no room, or of the room before.
void TestBillEntryCore::roomUnreadIsNotSavedAsTyped()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    pickRoom(v, QStringLiteral("R101"));
    QCOMPARE(v.company->text(), QStringLiteral("张三商行"));
    v.room->setFocus();
    v.room->lineEdit()->selectAll();
    testsupport::typeText(v.room->lineEdit(), QStringLiteral("A102"));
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [&v] { v.company->setFocus(); }, &told);
    QCOMPARE(told, QStringList{receipts::kRoomUnreadText});
    QCOMPARE(v.room->currentText(), QString());
    QCOMPARE(v.company->text(), QString());
    QCOMPARE(v.area->text().toDouble(), 0.0);
}

void TestBillEntryCore::roomTypedIntoANewBillIsReadAtTheSave_data()
{
    roomsTyped();
}

// A new bill no room filled, its room typed by name or code and saved with
// the caret still in the box (Alt+S): it is stored as A102 with A102's area
// and payer, never under the code typed or without the room's data. A
// receipt, whose fees the room fills, is shown filled first, the operator
// told so, and stored by the next save; a service bill takes only the area
// and payer and is stored at once.
void TestBillEntryCore::roomTypedIntoANewBillIsReadAtTheSave()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    addServiceLine(v);
    const qsizetype before = m_session->rows(table(kind), key(kind), key(kind) + ">0").size();
    v.room->setFocus();
    testsupport::typeText(v.room->lineEdit(), typed);
    v.save->click();
    if (kind != Kind::Service) {
        QCOMPARE(m_messages->texts(), QStringList{receipts::kRoomRefilledText.arg("A102")});
        m_messages->clear();
        QCOMPARE(m_session->rows(table(kind), key(kind), key(kind) + ">0").size(), before);
        QCOMPARE(v.room->currentText(), QStringLiteral("A102"));
        QCOMPARE(v.area->text().toDouble(), 20.0);
        QCOMPARE(v.company->text(), QStringLiteral("李四商行"));
        v.save->click();
    }
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const int id = v.billId();
    QVERIFY(id > 0);
    QCOMPARE(stored(kind, id, "adrname"), QStringLiteral("A102"));
    QCOMPARE(stored(kind, id, "acreage").toDouble(), 20.0);
    QCOMPARE(stored(kind, id, "companyname"), QStringLiteral("李四商行"));
}

void TestBillEntryCore::enterInTheRoomBox_data()
{
    kinds();
}

// Enter in the room box takes the first room the list offers for the text
// as typed, even typed faster than the search; with the list closed it
// moves on to the paying unit and fills nothing.
void TestBillEntryCore::enterInTheRoomBox()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    v.room->setFocus();
    QTest::keyClicks(v.room->lineEdit(), QStringLiteral("R102"));
    QVERIFY(v.rooms->isVisible());
    QTest::keyClick(v.room->lineEdit(), Qt::Key_Return);
    QCOMPARE(v.room->currentText(), QStringLiteral("A102"));
    QCOMPARE(v.company->text(), QStringLiteral("李四商行"));
    QVERIFY(!v.rooms->isVisible());
    QVERIFY(v.company->hasFocus());

    v.room->setFocus();
    QVERIFY(!v.rooms->isVisible());
    QTest::keyClick(v.room->lineEdit(), Qt::Key_Return);
    QVERIFY(v.company->hasFocus());
    QVERIFY(!v.rooms->isVisible());
    QCOMPARE(v.room->currentText(), QStringLiteral("A102"));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// The layout switch of 单据录入 sends, with the layout it stores, the one it
// read before (the server compares the two within its write), and brings
// the stored setting along with what it shows.
void TestBillEntryCore::layoutSwitchSendsTheLayoutItRead()
{
    if (!m_form)
        QVERIFY(newBill(Kind::PartGrid));
    const bool shown = ListSample;
    const auto stored = [this] { return m_session->value("xt_accountset", "cfgvalues", "accountsetid=24"); };
    QCOMPARE(stored(), QString::number(int(shown)));
    testsupport::CallRelay relay(m_session->server().port());
    QVERIFY(relay.port() != 0);
    {
        const auto direct = throughRelay(relay);
        relay.clearRequests();
        QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
        QCOMPARE(ListSample, !shown);
        QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
        QCOMPARE(ListSample, shown);
    }
    QStringList sent;
    for (const QByteArray& request : relay.requests()) {
        if (!request.startsWith("AA_Update1\n"))
            continue;
        const QJsonArray arguments = QJsonDocument::fromJson(request.mid(request.indexOf('\n') + 1)).array();
        const QJsonArray update = arguments.first().isArray() ? arguments.first().toArray() : arguments;
        QStringList texts;
        for (const QJsonValue& text : update)
            texts << text.toString();
        sent << texts.join('|');
    }
    const auto update = [](bool to, bool from) {
        return QStringLiteral("xt_accountset|cfgvalues=%1|accountsetid=24|accountsetid<0|accountsetid=24|cfgvalues=%2")
            .arg(int(to))
            .arg(int(from));
    };
    QCOMPARE(sent, (QStringList{update(!shown, shown), update(shown, !shown)}));
    QCOMPARE(stored(), QString::number(int(shown)));
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
}

// ---- the hold ---------------------------------------------------------------------

void TestBillEntryCore::savedBillIsHeldUntilNew_data()
{
    kinds();
}

// After 保存新增 the bill is held as it was stored, and looks held: its
// boxes greyed, its grid closed to typing and greyed, its save greyed;
// 新单 opens the next bill.
void TestBillEntryCore::savedBillIsHeldUntilNew()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    pickRoom(v, QStringLiteral("R101"));
    const QPalette open = v.grid->palette();
    QVERIFY(open.color(QPalette::Base) != open.color(QPalette::Window));
    QTest::mouseClick(v.save, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    QVERIFY(v.billId() > 0);

    for (QWidget* box : std::initializer_list<QWidget*>{v.room, v.code, v.company, v.linkman, v.area,
                                                        v.payWay, v.remark, v.collector, v.department})
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
    QCOMPARE(v.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(v.grid->palette().color(QPalette::Base), v.grid->palette().color(QPalette::Window));
    QVERIFY(!v.save->isEnabled());
    QVERIFY(v.newBill->isEnabled());

    QTest::mouseClick(v.newBill, Qt::LeftButton);
    for (QWidget* box :
         std::initializer_list<QWidget*>{v.room, v.company, v.linkman, v.area, v.payWay, v.remark})
        QVERIFY2(box->isEnabled(), qPrintable(box->objectName()));
    QVERIFY(v.grid->editTriggers() != QAbstractItemView::NoEditTriggers);
    QCOMPARE(v.grid->palette().color(QPalette::Base), open.color(QPalette::Base));
    QVERIFY(v.save->isEnabled());
}

void TestBillEntryCore::refreshKeepsWhatASavedBillShows_data()
{
    kinds();
}

// 刷新 on a saved bill reads the lists again but leaves the payment way and
// the remark it was stored with on the screen, as 打印预览 prints them.
void TestBillEntryCore::refreshKeepsWhatASavedBillShows()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    pickRoom(v, QStringLiteral("R101"));
    v.payWay->setEditText(QStringLiteral("微信"));
    v.remark->setEditText(QStringLiteral("手写备注"));
    QTest::mouseClick(v.save, Qt::LeftButton);
    QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join('|')));
    const int id = v.billId();
    QVERIFY(id > 0);
    QCOMPARE(stored(kind, id, "skfsname"), QStringLiteral("微信"));

    QTest::mouseClick(v.refresh, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(v.payWay->currentText(), QStringLiteral("微信"));
    QCOMPARE(v.remark->currentText(), QStringLiteral("手写备注"));
}

void TestBillEntryCore::eachListIsReadOnItsOwn_data()
{
    kinds();
}

// The collectors cannot be read: the payment ways, departments and remarks
// are read all the same, and the failure is told once.
void TestBillEntryCore::eachListIsReadOnItsOwn()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    const QString way = QStringLiteral("银行%1").arg(int(kind));
    QCOMPARE(ServerProxy
                 ->AA_Insert1(connection::JsonArray{"aa_chargetype", "name,namecode,defaultflag",
                                                    QStringLiteral("'%1','YH%2',0").arg(way).arg(int(kind)),
                                                    "chargetypeid<0", "名称", "chargetypeid"})
                 .text(0),
             QString());
    QVERIFY(v.payWay->findText(way) < 0);
    {
        testsupport::TableAside aside(*m_session, kStaffTable);
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        QTest::mouseClick(v.refresh, Qt::LeftButton);
    }
    QCOMPARE(m_messages->texts(), QStringList{receipts::kListsUnreadText});
    QVERIFY(v.payWay->findText(way) >= 0);
}

// ---- the save's hand-over -----------------------------------------------------------

void TestBillEntryCore::lostSaveIsNamedAndToldWhenHandedOver_data()
{
    kinds();
}

// A new bill with its own number whose answer was lost is named by that
// number; starting another bill over it (as a copy, a transfer or another
// operator does) tells the operator at once that its outcome is unknown.
void TestBillEntryCore::lostSaveIsNamedAndToldWhenHandedOver()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    pickRoom(v, QStringLiteral("R102"));
    const QString number = kind == Kind::Service ? QStringLiteral("FW-LOST-%1").arg(int(kind))
                                                 : QStringLiteral("SK-LOST-%1").arg(int(kind));
    v.code->setText(number);
    loseTheAnswer(v);
    const QString what =
        (kind == Kind::Service ? QStringLiteral("服务单 ") : QStringLiteral("收据 ")) + number;
    QCOMPARE(v.core->saveAction().what(), what);

    v.startNew();
    QVERIFY2(m_messages->texts().contains(widgets::ClosedUnsettledText(what)),
             qPrintable(m_messages->texts().join('|')));
    QVERIFY(!v.core->saveAction().unsettled());
    settleAll();
    QCOMPARE(m_session->rows(table(kind), key(kind), QStringLiteral("billcode='%1'").arg(number)).size(), 1);
}

void TestBillEntryCore::closingAnEditWithALostSaveTells_data()
{
    kinds();
}

// 修改单据 closed while its save waits for its answer: the operator is told
// at once, in the words the record editors use.
void TestBillEntryCore::closingAnEditWithALostSaveTells()
{
    QFETCH(Kind, kind);
    const int id = storeBill(kind, QStringLiteral("R101"));
    QVERIFY(id > 0);
    const QString number = stored(kind, id, "billcode");
    const FrameView v = editBill(kind, id);
    QVERIFY(v);
    v.remark->setEditText(QStringLiteral("改过"));
    loseTheAnswer(v);
    QVERIFY(m_edit->isVisible());
    m_edit->close();
    QVERIFY(!m_edit->isVisible());
    const QString what =
        (kind == Kind::Service ? QStringLiteral("服务单 ") : QStringLiteral("收据 ")) + number;
    QCOMPARE(m_messages->texts(), QStringList{widgets::ClosedUnsettledText(what)});
    settleAll();
    QCOMPARE(stored(kind, id, "remark"), QStringLiteral("改过"));
}

// ---- the copy -----------------------------------------------------------------------

void TestBillEntryCore::copyThatCannotBeReadLeavesANewReceipt_data()
{
    receiptKinds();
}

// 复制单据 whose receipt cannot be read (the server down) or is gone: the
// operator is told, and the frame is the clean new receipt it started.
void TestBillEntryCore::copyThatCannotBeReadLeavesANewReceipt()
{
    QFETCH(Kind, kind);
    const int id = storeBill(kind, QStringLiteral("R101"));
    QVERIFY(id > 0);
    FrameView v = newBill(kind);
    QVERIFY(v);
    auto* frame = static_cast<ReceiptEntryFrame*>(v.frame);
    auto clean = [&] {
        QCOMPARE(v.room->currentText(), QString());
        QCOMPARE(v.company->text(), QString());
        QCOMPARE(v.total->text(), QStringLiteral("0"));
        QVERIFY(v.save->isEnabled());
    };

    CopyBillId = id;
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [frame] { frame->CopyBillToNew(); }, &told);
    QVERIFY2(told.contains(receipts::kListsUnreadText), qPrintable(told.join('|')));
    QVERIFY2(!told.join('|').contains(QStringLiteral("房间")), qPrintable(told.join('|')));
    clean();

    CopyBillId = id + 1000;
    frame->CopyBillToNew();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("单据不存在或已被删除！")});
    clean();

    // The copy that reads is whole.
    m_messages->clear();
    CopyBillId = id;
    frame->CopyBillToNew();
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(v.room->currentText(), QStringLiteral("A101"));
    QCOMPARE(v.total->text().toDouble(), stored(kind, id, "totalamt").toDouble());
}

void TestBillEntryCore::serviceNumberBoxShowsAWholeNumber()
{
    const FrameView v = newBill(Kind::Service);
    QVERIFY(v);
    const QString number = QStringLiteral("FW-20261219-0001");
    v.code->setText(number);
    const QMargins margins = v.code->textMargins();
    QVERIFY(v.code->width() - margins.left() - margins.right() - 8 >=
            v.code->fontMetrics().horizontalAdvance(number));
}

// ---- what a receipt frame reads at its first showing -----------------------------------

// The grid's layout cannot be read when 单据录入 is first shown: the
// operator is told at once, and 新单 reads it again.
void TestBillEntryCore::layoutUnreadAtTheFirstShowingIsTold()
{
    const QString told = ReceiptEntryFrame::layoutUnreadText(false);
    TForm_SS_Sale form;
    {
        testsupport::TableAside aside(*m_session, QStringLiteral("xt_lvcfg"));
        QVERIFY2(aside.isAside(), qPrintable(aside.error()));
        form.resize(1000, 800);
        form.show();
        QVERIFY(form.shownFrame());
    }
    QCOMPARE(m_messages->texts().count(told), 1);
    ReceiptEntryFrame* frame = form.shownFrame();
    QVERIFY(!frame->layout().loaded());
    QTest::mouseClick(frame->BitBtn4, Qt::LeftButton);
    QVERIFY(frame->layout().loaded());
    QVERIFY(!testsupport::shownItems(frame).isEmpty());
}

void TestBillEntryCore::editLayoutUnreadAtTheFirstShowingIsTold_data()
{
    receiptKinds();
}

void TestBillEntryCore::editLayoutUnreadAtTheFirstShowingIsTold()
{
    QFETCH(Kind, kind);
    const int id = storeBill(kind, QStringLiteral("R101"));
    QVERIFY(id > 0);
    m_messages->clear();
    testsupport::TableAside aside(*m_session, QStringLiteral("xt_lvcfg"));
    QVERIFY2(aside.isAside(), qPrintable(aside.error()));
    QVERIFY(editBill(kind, id));
    QCOMPARE(m_messages->texts().count(ReceiptEntryFrame::layoutUnreadText(true)), 1);
}

void TestBillEntryCore::numberUnreadAtNewIsReadAgainAtTheSave_data()
{
    receiptKinds();
}

// An operator limited to the numbers of his books starts a receipt while
// the server is down: its number could not be read. The save reads it
// again instead of sending him to 新单, which would empty the receipt.
void TestBillEntryCore::numberUnreadAtNewIsReadAgainAtTheSave()
{
    QFETCH(Kind, kind);
    const QString role = OperatorRole;
    const auto limit = [] {
        OperatorRole = QStringLiteral("收款人");
        OperatorRights = QStringLiteral("0100603");
        BillCodeLimit = true;
    };
    limit();
    auto restore = qScopeGuard([role] {
        OperatorRole = role;
        OperatorRights.clear();
        BillCodeLimit = false;
    });
    const FrameView v = newBill(kind);
    QVERIFY(v);
    QStringList told;
    testsupport::whileServerDown(
        *m_session, m_messages, [&v] { QTest::mouseClick(v.newBill, Qt::LeftButton); }, &told);
    QCOMPARE(v.code->text(), receipts::kBookQueryFailedText);
    limit(); // the login after the restart is the administrator's
    pickRoom(v, QStringLiteral("R101"));
    v.remark->setEditText(QStringLiteral("先录的"));
    QTest::mouseClick(v.save, Qt::LeftButton);
    // Read again: this operator has no book, and is told so.
    QCOMPARE(m_messages->texts(), QStringList{receipts::kBookUsedUpText});
    QCOMPARE(v.code->text(), receipts::kBookUsedUpText);
    QCOMPARE(v.remark->currentText(), QStringLiteral("先录的"));
}

// ---- the receipt's message ----------------------------------------------------------

// The receipt read for its payer's number, the read for its template
// fails: the message is not queued with its placeholders, and the log says
// why.
void TestBillEntryCore::messageWhoseTemplateCannotBeFilledIsNotQueued()
{
    const int id = storeBill(Kind::PartGrid, QStringLiteral("R101"));
    QVERIFY(id > 0);
    QVERIFY(!stored(Kind::PartGrid, id, "phone").isEmpty());
    const std::array<QString, 6> templets = SmsTemplets;
    const int templet = SmsDefaultTemplet;
    SmsTemplets[0] = QStringLiteral("尊敬的<交款人>，您的收据<单据编号>已开具。");
    SmsDefaultTemplet = 0;

    const auto restore = qScopeGuard([&] {
        SmsTemplets = templets;
        SmsDefaultTemplet = templet;
    });
    testsupport::CallRelay relay(m_session->server().port());
    QVERIFY(relay.port() != 0);
    const auto back = throughRelay(relay);

    const QString before = testsupport::TodaysErrorLog();
    relay.cutAfter("AA_GetPackData");
    printing::SendBillSms(id);
    QVERIFY2(relay.hasCut(), "the template's read was not cut");
    relay.pass();
    const QString added = testsupport::TodaysErrorLog().mid(before.size());
    QVERIFY2(added.contains(QStringLiteral("收据 %1 的短信模板未能填写").arg(id)), qPrintable(added));
    // Nothing was sent to be queued.
    QVERIFY2(!added.contains(QStringLiteral("请求未能发出")), qPrintable(added));
    QCOMPARE(m_messages->count(), 0);
}

void TestBillEntryCore::settledSaveWhoseReadBackFailsIsHeldAsShown_data()
{
    receiptKinds();
}

// A new receipt whose answer was lost is settled by the save pressed
// again, but the read of the receipt stored fails: the receipt stays as it
// was typed, held, and the operator is told it is stored.
void TestBillEntryCore::settledSaveWhoseReadBackFailsIsHeldAsShown()
{
    QFETCH(Kind, kind);
    const FrameView v = newBill(kind);
    QVERIFY(v);
    pickRoom(v, QStringLiteral("R102"));
    v.remark->setEditText(QStringLiteral("回读失败"));
    const QString total = v.total->text();
    QVERIFY(total.toDouble() > 0);

    // The save goes through the relay from its first try: a kept write is
    // settled only where it was sent.
    testsupport::TestServer& server = m_session->server();
    const quint16 port = server.port();
    auto restartOnItsPort = [&](const QByteArray& failpoint) {
        if (failpoint.isEmpty())
            qunsetenv("LISHU_FAILPOINT");
        else
            qputenv("LISHU_FAILPOINT", failpoint);
        QVERIFY2(server.restart(), qPrintable(server.errorString()));
        QCOMPARE(server.port(), port);
    };
    testsupport::CallRelay relay(port);
    QVERIFY(relay.port() != 0);
    {
        const auto back = throughRelay(relay);
        restartOnItsPort("write-after-commit");
        m_messages->clear();
        QTest::mouseClick(v.save, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
        m_messages->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!server.isRunning(), 30000);
        // Settled as soon as the server answers, or by the save pressed
        // again: the read after it fails either way.
        relay.cutAfter("AA_EditBill");
        restartOnItsPort(QByteArray());
        if (v.core->saveAction().unsettled())
            v.save->click();
        QTRY_VERIFY_WITH_TIMEOUT(relay.hasCut(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!v.core->saveAction().unsettled(), 30000);
    }
    QVERIFY(v.billId() > 0);
    QCOMPARE(stored(kind, v.billId(), "remark"), QStringLiteral("回读失败"));
    QVERIFY2(m_messages->texts().contains(
                 QStringLiteral("收据 %1 已经保存，但未能读取显示！请在单据查询中查看或修改该收据。")
                     .arg(stored(kind, v.billId(), "billcode"))),
             qPrintable(m_messages->texts().join('|')));
    QCOMPARE(v.room->currentText(), QStringLiteral("A102"));
    QCOMPARE(v.remark->currentText(), QStringLiteral("回读失败"));
    QCOMPARE(v.total->text(), total);
    QVERIFY(!v.save->isEnabled());
    QVERIFY(!v.room->isEnabled());
    settleAll();
}

QTEST_MAIN(TestBillEntryCore)
#include "tst_bill_entry_core.moc"
