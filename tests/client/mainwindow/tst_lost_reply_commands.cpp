// The commands whose reply is lost after the server stored their write
// (killed right after the commit): 审核 then 反审核 in the receipt list,
// 标记已出租/未出租 in the room list, 我的设置, a column layout save and
// 刷新首拼码, each followed by the same press again, by the state put back
// and the first action done again, or by the same action later. Every action
// the operator took is carried out exactly once, the window shows what is
// stored, and a lost reply is never told as a plain failure; a message
// send pressed again queues nothing twice. While the lost
// reply is waited for the busy hint says so, and the keep-alive opens no
// reconnect window over the operator's own dialog.

#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/dialogs/reconnect_dialog.h"
#include "client/widgets/show_bill_info.h"
#include "client/layout/layout_publish.h"
#include "client/mainwindow/hint_window.h"
#include "client/mainwindow/main_form.h"
#include "client/messaging/sms_send1.h"
#include "client/receipts/lists/bill_list_fixture.h"
#include "client/receipts/lists/history_forms.h"
#include "client/system/grid_config.h"
#include "client/system/my_config.h"
#include "client/system/system_config.h"
#include "client/widgets/batch_runner.h"
#include "client_support/keep_alive_tick.h"
#include "client_support/failure_box.h"
#include "client_support/list_window_test.h"
#include "client_support/server_restart.h"
#include "client_support/session_test.h"
#include "shared/pinyin.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <thread>

using widgets::TPagedListView;

namespace {

// What follows the lost reply.
enum class Then
{
    SamePress,   // the operator presses the same command again
    PutBack,     // the state put back, then the first action done again
    ActionLater, // the client settles it on its own; later the same action anew
};

void addThenRows()
{
    QTest::addColumn<int>("then");
    QTest::newRow("the same press again") << int(Then::SamePress);
    QTest::newRow("put back and done again") << int(Then::PutBack);
    QTest::newRow("the same action later") << int(Then::ActionLater);
}

const QString kSettledPrefix = QStringLiteral("服务器已核对此前未能确认结果的操作：");

// Records the text of the busy hint each time it paints.
class HintPaints : public QObject
{
public:
    explicit HintPaints(TForm_XT_MyHint* hint) : m_hint(hint) { hint->installEventFilter(this); }
    ~HintPaints() override { m_hint->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts << m_hint->StaticText1->text();
        return false;
    }

private:
    TForm_XT_MyHint* m_hint;
};

// Counts and closes the reconnect windows that open while it lives.
struct ReconnectWatch
{
    ReconnectWatch()
    {
        testsupport::whenShown<TForm_XT_RepeatLinkSrv>(
            [this](TForm_XT_RepeatLinkSrv* dialog) {
                ++shown;
                dialog->close();
            },
            &context, 2000);
    }
    QObject context;
    int shown = 0;
};

} // namespace

class TestLostReplyCommands : public testsupport::SessionTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void auditAfterALostReply_data() { addThenRows(); }
    void auditAfterALostReply();
    void auditSettledUnderItsResultList();
    void voidSettledClosesItsResultList();
    void roomMarkAfterALostReply_data() { addThenRows(); }
    void roomMarkAfterALostReply();
    void myConfigAfterALostReply_data() { addThenRows(); }
    void myConfigAfterALostReply();
    void layoutSaveAfterALostReply_data() { addThenRows(); }
    void layoutSaveAfterALostReply();
    void refreshAfterALostReply_data() { addThenRows(); }
    void refreshAfterALostReply();
    void smsSendAfterALostReply();
    void smsSendSettledByTheKeepAliveUnderItsDialog();
    void settingsSettledAfterTheirWindowClosed_data();
    void settingsSettledAfterTheirWindowClosed();
    void keepAliveWaitsForTheOperatorsDialog();
    void keepAliveWaitsForAWriteSentAgain();

private:
    void restartServer(const QByteArray& failpoint);
    // The next write is stored and its reply lost; `press` makes it.
    void loseReplyOf(const std::function<void()>& press);
    // The keep-alive of the main window: the server answers, the writes
    // without their answer are settled.
    void keepAlive();
    // What the operator was told apart from the questions and the outcomes
    // the client told of writes it settled on its own.
    QStringList told() const;
    int settledTold() const;
    // The case ends with nothing unsettled, and these outcomes told.
    void endsSettled(const QStringList& settled);
    int logged(int billId, const QString& content)
    {
        return int(
            m_session
                ->rows("xt_log", "logid",
                       QStringLiteral("billid=%1 and logflag=1 and opcontent='%2'").arg(billId).arg(content))
                .size());
    }

    // A new receipt, and a receipt list with its row alone selected (null
    // when either failed).
    std::unique_ptr<TForm_SS_History> openOnNewBill(listtest::Bill& bill, int& id);

    int m_serial = 0;
};

std::unique_ptr<TForm_SS_History> TestLostReplyCommands::openOnNewBill(listtest::Bill& bill, int& id)
{
    bill.code = QStringLiteral("LR%1").arg(++m_serial, 4, 10, QLatin1Char('0'));
    id = listtest::saveReceipt(bill);
    if (id <= 0)
        return {};
    auto w = testsupport::openWindow<TForm_SS_History>();
    QTreeWidgetItem* row = testsupport::rowWithCode(w->ListView1, bill.code);
    if (!row)
        return {};
    w->ListView1->clearChecks();
    w->ListView1->selectRow(row);
    return w;
}

void TestLostReplyCommands::initTestCase()
{
    qputenv("LISHU_NO_DESKTOP_OPEN", "1");
    if (!startSession())
        return;
    OperatorName = m_session->server().adminName();
    if (!showMainWindow())
        return;
    // The keep-alive runs when a case says so, not in the middle of one.
    m_main->MailTM->stop();
    m_main->LockTM->stop();
    // The client gives up on a lost answer sooner than an office's would.
    ShareDM1->ShareConn.setResendWindowMs(1500);
}

void TestLostReplyCommands::cleanupTestCase()
{
    qunsetenv("LISHU_FAILPOINT");
    SessionTest::cleanupTestCase();
}

void TestLostReplyCommands::restartServer(const QByteArray& failpoint)
{
    testsupport::restartServer(*m_session, failpoint);
}

void TestLostReplyCommands::loseReplyOf(const std::function<void()>& press)
{
    restartServer("write-after-commit");
    press();
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
}

void TestLostReplyCommands::keepAlive()
{
    testsupport::keepAliveTick(*m_main);
    m_main->MailTM->stop();
    m_main->LockTM->stop();
}

QStringList TestLostReplyCommands::told() const
{
    QStringList out;
    for (const QString& text : m_messages->texts())
        if (!text.startsWith(kSettledPrefix) && !text.startsWith(QStringLiteral("是否确定")))
            out << text;
    return out;
}

int TestLostReplyCommands::settledTold() const
{
    int n = 0;
    for (const QString& text : m_messages->texts())
        n += text.startsWith(kSettledPrefix) ? 1 : 0;
    return n;
}

void TestLostReplyCommands::endsSettled(const QStringList& settled)
{
    // Settled by the client on its own once the server answers: at the
    // latest by the keep-alive.
    keepAlive();
    QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
    QStringList out;
    for (const QString& text : m_messages->texts())
        if (text.startsWith(kSettledPrefix))
            out << text;
    QCOMPARE(out, settled);
}

// 审核 whose reply is lost: the line says its outcome is unknown, never that
// it failed; the bill is audited once, and the list shows it as stored. The
// same press again, settling the first, answers with that outcome alone.
void TestLostReplyCommands::auditAfterALostReply()
{
    QFETCH(int, then);
    listtest::Bill bill;
    bill.code = QStringLiteral("LR%1").arg(++m_serial, 4, 10, QLatin1Char('0'));
    const int id = listtest::saveReceipt(bill);
    QVERIFY(id > 0);
    auto w = testsupport::openWindow<TForm_SS_History>();
    const auto select = [&] {
        QTreeWidgetItem* row = testsupport::rowWithCode(w->ListView1, bill.code);
        QVERIFY(row);
        w->ListView1->clearChecks();
        w->ListView1->selectRow(row);
    };
    const auto shown = [&] {
        return testsupport::hidden(testsupport::rowWithCode(w->ListView1, bill.code), "billstate");
    };
    const auto stored = [&] {
        return m_session->value("ss_sale", "billstate", QStringLiteral("saleid=%1").arg(id));
    };
    QString kind;
    const auto run = [&](void (TBillListWindow::*command)()) {
        select();
        m_messages->answerNext(ui::Answer::Yes);
        testsupport::FailureBox box;
        (w.get()->*command)();
        kind = box.kind;
        return box.text;
    };

    QString line;
    loseReplyOf([&] { line = run(&TBillListWindow::N16Click); });
    QCOMPARE(line, bill.code + QStringLiteral("：") + widgets::kBatchRowUnknownText);
    QCOMPARE(kind, QStringLiteral("结果未能确认")); // not "失败"
    QCOMPARE(stored(), QStringLiteral("1"));
    QCOMPARE(logged(id, "审核单据"), 1);

    switch (Then(then)) {
    case Then::SamePress:
        // The lost audit is settled first, and its outcome is the press's
        // answer: the row is not sent again, nor listed as refused.
        QCOMPARE(run(&TBillListWindow::N16Click), QString());
        QCOMPARE(settledTold(), 1);
        QCOMPARE(logged(id, "审核单据"), 1);
        break;
    case Then::PutBack:
        QCOMPARE(run(&TBillListWindow::N17Click), QString());
        QCOMPARE(stored(), QStringLiteral("0"));
        QCOMPARE(shown(), QStringLiteral("0"));
        QCOMPARE(run(&TBillListWindow::N16Click), QString());
        QCOMPARE(logged(id, "审核单据"), 2);
        QCOMPARE(logged(id, "反审核单据"), 1);
        break;
    case Then::ActionLater:
        keepAlive();
        QCOMPARE(settledTold(), 1);
        QCOMPARE(run(&TBillListWindow::N17Click), QString());
        QCOMPARE(run(&TBillListWindow::N16Click), QString());
        QCOMPARE(logged(id, "审核单据"), 2);
        QCOMPARE(logged(id, "反审核单据"), 1);
        break;
    }
    QCOMPARE(stored(), QStringLiteral("1"));
    QTRY_COMPARE(shown(), QStringLiteral("1"));
    QCOMPARE(told(), QStringList());
    endsSettled({kSettledPrefix + QStringLiteral("单据 %1 的审核已经完成。").arg(bill.code)});
}

// 审核 whose reply is lost, and the operator leaves its result list open:
// once the server is back, the keep-alive settles it under the list, tells
// the outcome, and the bill's row shows it audited while the list is open.
void TestLostReplyCommands::auditSettledUnderItsResultList()
{
    listtest::Bill bill;
    int id = 0;
    const auto w = openOnNewBill(bill, id);
    QVERIFY(w);
    const auto shown = [&] {
        return testsupport::hidden(testsupport::rowWithCode(w->ListView1, bill.code), "billstate");
    };
    restartServer("write-after-commit");
    m_main->MailTM->start(); // the keep-alive runs; its own tick is far off
    const auto stopTimers = qScopeGuard([this] {
        m_main->MailTM->stop();
        m_main->LockTM->stop();
    });
    QString under;      // the row's state while the list was open
    int toldUnder = -1; // outcomes told meanwhile
    QString kind;
    QObject context;
    testsupport::whenShown<TForm_AA_ShowBillInfo>(
        [&](TForm_AA_ShowBillInfo* box) {
            const auto close = qScopeGuard([box] { box->BitBtn3->click(); });
            kind = box->Label1->text();
            if (!QTest::qWaitFor([&] { return !m_session->server().isRunning(); }, 30000))
                return;
            restartServer(QByteArray());
            // The keep-alive's next answer, with the list still open.
            testsupport::keepAliveTick(*m_main);
            QTest::qWaitFor([&] { return shown() == QStringLiteral("1"); }, 20000);
            under = shown();
            toldUnder = settledTold();
        },
        &context);
    m_messages->answerNext(ui::Answer::Yes);
    w->N16Click();
    QCOMPARE(kind, QStringLiteral("结果未能确认"));
    QCOMPARE(under, QStringLiteral("1"));
    QCOMPARE(toldUnder, 1);
    QCOMPARE(m_session->value("ss_sale", "billstate", QStringLiteral("saleid=%1").arg(id)), QStringLiteral("1"));
    QCOMPARE(logged(id, "审核单据"), 1);
    QCOMPARE(told(), QStringList());
    endsSettled({kSettledPrefix + QStringLiteral("单据 %1 的审核已经完成。").arg(bill.code)});
}

// 作废 whose reply is lost, its result list left open: once the client has
// settled the void, the list that called its outcome unknown closes by
// itself beside the message that tells it was done.
void TestLostReplyCommands::voidSettledClosesItsResultList()
{
    listtest::Bill bill;
    int id = 0;
    const auto w = openOnNewBill(bill, id);
    QVERIFY(w);
    restartServer("write-after-commit");
    QString kind;
    QString line;
    bool closedByItself = false;
    QStringList toldWhileOpen;
    QObject context;
    testsupport::whenShown<TForm_AA_ShowBillInfo>(
        [&](TForm_AA_ShowBillInfo* box) {
            kind = box->Label1->text();
            line = box->Memo1->toPlainText();
            const auto close = qScopeGuard([box] {
                if (box->isVisible())
                    box->BitBtn3->click();
            });
            if (!QTest::qWaitFor([&] { return !m_session->server().isRunning(); }, 30000))
                return;
            restartServer(QByteArray());
            // What the keep-alive does when the server answers again.
            connection::UnsettledWrites::instance().settleWaiting(ShareDM1->ShareConn);
            closedByItself = QTest::qWaitFor([box] { return !box->isVisible(); }, 20000);
            toldWhileOpen = m_messages->texts();
        },
        &context);
    m_messages->answerNext(ui::Answer::Yes);
    w->N18Click();
    QCOMPARE(kind, QStringLiteral("结果未能确认"));
    QCOMPARE(line, bill.code + QStringLiteral("：") + widgets::kBatchRowUnknownText);
    const QString done = kSettledPrefix + QStringLiteral("单据 %1 的作废已经完成。").arg(bill.code);
    QVERIFY2(toldWhileOpen.contains(done), qPrintable(toldWhileOpen.join("|")));
    QVERIFY(closedByItself);
    QCOMPARE(told(), QStringList());
    endsSettled({done});
}

// 标记已出租 whose reply is lost: no "修改失败！"; the room ends as the
// operator last marked it, and its row shows the stored mark.
void TestLostReplyCommands::roomMarkAfterALostReply()
{
    QFETCH(int, then);
    const QString code = QStringLiteral("LM%1").arg(++m_serial);
    int id = 0;
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode,acreage,useflag",
                                       QStringLiteral("'%1','失联房%1','SLF',20,0").arg(code), &id),
             QString());
    auto w = std::make_unique<TForm_AA_Adr>();
    w->show();
    w->ComboBox1->setCurrentIndex(0);
    w->Edit1->setText(code);
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    QCOMPARE(w->ListView1->rowCount(), 1);
    QTreeWidgetItem* row = w->ListView1->row(0);
    w->ListView1->selectRow(row);
    const auto stored = [&] {
        return m_session->value("aa_adr", "useflag", QStringLiteral("adrid=%1").arg(id));
    };
    QString kind;
    const auto mark = [&](void (TForm_AA_Adr::*command)()) {
        testsupport::FailureBox box;
        (w.get()->*command)();
        kind = box.kind;
        return box.text;
    };

    QString line;
    loseReplyOf([&] { line = mark(&TForm_AA_Adr::N7Click); });
    QCOMPARE(line, code + QStringLiteral("：") + widgets::kBatchRowUnknownText);
    QCOMPARE(kind, QStringLiteral("结果未能确认")); // not "失败"
    QCOMPARE(told(), QStringList());
    QVERIFY(stored() != QStringLiteral("0"));

    QStringList done{QStringLiteral("修改成功！")};
    switch (Then(then)) {
    case Then::SamePress:
        QCOMPARE(mark(&TForm_AA_Adr::N7Click), QString());
        break;
    case Then::PutBack:
        QCOMPARE(mark(&TForm_AA_Adr::N6Click), QString());
        QCOMPARE(stored(), QStringLiteral("0"));
        QCOMPARE(TPagedListView::hiddenValue(row, "useflag"), QStringLiteral("0"));
        QCOMPARE(mark(&TForm_AA_Adr::N7Click), QString());
        done.append(done.first());
        break;
    case Then::ActionLater:
        keepAlive();
        QCOMPARE(settledTold(), 1);
        QCOMPARE(mark(&TForm_AA_Adr::N6Click), QString());
        QCOMPARE(stored(), QStringLiteral("0"));
        QCOMPARE(mark(&TForm_AA_Adr::N7Click), QString());
        done.append(done.first());
        break;
    }
    QVERIFY(stored() != QStringLiteral("0"));
    QCOMPARE(TPagedListView::hiddenValue(row, "useflag"), stored());
    QCOMPARE(told(), done);
    endsSettled({kSettledPrefix + code + QStringLiteral(" 的修改已经完成。")});
}

// 我的设置 5 whose reply is lost: the box locks and the next 保存 settles it;
// then 10, then 5 again: the operator's idle time ends 5.
void TestLostReplyCommands::myConfigAfterALostReply()
{
    QFETCH(int, then);
    IdleLockMinutes = 3;
    const auto stored = [&] {
        return m_session->value("aa_staff", "idlemin", QStringLiteral("staffid=%1").arg(OperatorId));
    };
    const auto save = [&](const QString& minutes) {
        TForm_XT_MyConfig d;
        d.show();
        d.Edit1->setText(minutes);
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(IdleLockMinutes, minutes.toInt());
    };
    QCOMPARE(m_session->update("aa_staff", "idlemin=3", "staffid", OperatorId), QString());

    auto first = std::make_unique<TForm_XT_MyConfig>();
    first->show();
    first->Edit1->setText("5");
    restartServer("write-after-commit");
    QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});
    QVERIFY(first->isVisible());
    QVERIFY(first->saveUnsettled());
    QVERIFY(!first->Edit1->isEnabled());
    QCOMPARE(IdleLockMinutes, 3);
    QTRY_VERIFY(!m_session->server().isRunning());
    restartServer(QByteArray());
    QCOMPARE(stored(), QStringLiteral("5"));

    QStringList settled;
    switch (Then(then)) {
    case Then::SamePress:
        // (Unless the server's answer to a read settled it already.)
        if (first->isVisible())
            QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        QVERIFY(!first->isVisible());
        QCOMPARE(IdleLockMinutes, 5);
        break;
    case Then::PutBack:
        // Closed unsettled: the client keeps the save, and settles it
        // before the next one goes.
        if (first->saveUnsettled())
            settled << kSettledPrefix + QStringLiteral("我的设置的保存已经完成。");
        first.reset();
        save("10");
        QCOMPARE(stored(), QStringLiteral("10"));
        save("5");
        break;
    case Then::ActionLater:
        // The server answers the keep-alive: the window settles itself,
        // and the operator is told.
        keepAlive();
        QTRY_VERIFY(!first->isVisible());
        QCOMPARE(IdleLockMinutes, 5);
        settled << kSettledPrefix + QStringLiteral("我的设置的保存已经完成。");
        save("10");
        save("5");
        break;
    }
    QCOMPARE(stored(), QStringLiteral("5"));
    QCOMPARE(IdleLockMinutes, 5);
    QVERIFY2(told() == QStringList{connection::kOutcomeUnknownText},
             qPrintable(m_messages->texts().join('|')));
    endsSettled(settled);
}

void TestLostReplyCommands::settingsSettledAfterTheirWindowClosed_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("系统设置, the page size") << "系统设置";
    QTest::newRow("我的设置, the idle minutes") << "我的设置";
}

// A settings save whose reply is lost, its window closed before the server
// is back: once the client settles it, the session works with the saved
// value, as it would have had the reply come while the window was open.
void TestLostReplyCommands::settingsSettledAfterTheirWindowClosed()
{
    QFETCH(QString, window);
    const int pageSize = PageSize;
    const int idle = IdleLockMinutes;
    const int value = (window == "系统设置" ? pageSize : idle) + 3;
    std::unique_ptr<QDialog> d;
    if (window == "系统设置") {
        auto* w = new TForm_XT_Config;
        d.reset(w);
        w->show();
        dataset::DataSet& rows = w->ClientDataSet2;
        int row = -1;
        for (int r = 0; r < rows.RecordCount(); ++r)
            if (rows.valueAt(r, rows.FieldIndex("cfgkey")).toString() == QStringLiteral("pagesize"))
                row = r;
        QVERIFY(row >= 0);
        w->DBGridEh2->model()->setData(w->DBGridEh2->model()->index(row, 1), QString::number(value),
                                       Qt::EditRole);
        loseReplyOf([&] { QTest::mouseClick(w->BitBtn4, Qt::LeftButton); });
    } else {
        auto* w = new TForm_XT_MyConfig;
        d.reset(w);
        w->show();
        w->Edit1->setText(QString::number(value));
        loseReplyOf([&] { QTest::mouseClick(w->BitBtn1, Qt::LeftButton); });
    }
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});
    // Closed with the outcome unknown: the client keeps the save.
    d.reset();
    QCOMPARE(window == "系统设置" ? PageSize : IdleLockMinutes, window == "系统设置" ? pageSize : idle);

    keepAlive();
    QCOMPARE(settledTold(), 1);
    QTRY_COMPARE(window == "系统设置" ? PageSize : IdleLockMinutes, value);

    // Back as it was, for the cases that follow.
    if (window == "系统设置") {
        QCOMPARE(m_session->setSetting(4, QString::number(pageSize)), QString());
        PageSize = pageSize;
    } else {
        QCOMPARE(m_session->update("aa_staff", QStringLiteral("idlemin=%1").arg(idle), "staffid", OperatorId),
                 QString());
        IdleLockMinutes = idle;
    }
}

// A column layout save whose reply is lost: the operator is told the
// outcome is unknown, never "保存失败！"; the lost write is settled before
// the next save replaces the layout, and the server holds each column once.
void TestLostReplyCommands::layoutSaveAfterALostReply()
{
    QFETCH(int, then);
    // A grid of its own each time, whose layout the server has not kept yet.
    const QString grid = QStringLiteral("服务汇总%1").arg(then);
    const auto serverRows = [&] {
        return m_session->rows("xt_lvcfg", "defaultcaption,colcaption",
                               QStringLiteral("gridname='%1'").arg(grid), "defaultcaption asc");
    };
    QList<QStringList> local;
    QString column;
    const auto save = [&](const QString& caption) {
        TForm_XT_GridConfig d;
        d.GridName = grid;
        d.GridTitle = DefaultGridTitle(grid);
        d.show();
        column = d.StringGrid1->item(0, 0)->text();
        d.StringGrid1->item(0, 1)->setText(caption);
        local.clear();
        for (int r = 0; r < d.StringGrid1->rowCount(); ++r)
            local.append({d.StringGrid1->item(r, 0)->text(), d.StringGrid1->item(r, 1)->text()});
        std::sort(local.begin(), local.end());
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        return d.isVisible();
    };
    QCOMPARE(serverRows().size(), 0);

    bool open = false;
    loseReplyOf([&] { open = save(QStringLiteral("第一列")); });
    QVERIFY(open);
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});

    switch (Then(then)) {
    case Then::SamePress:
        QVERIFY(!save(QStringLiteral("第一列")));
        break;
    case Then::PutBack:
        QVERIFY(!save(column));
        QCOMPARE(serverRows(), local);
        QVERIFY(!save(QStringLiteral("第一列")));
        break;
    case Then::ActionLater:
        keepAlive();
        QCOMPARE(settledTold(), 1);
        QVERIFY(!save(QStringLiteral("第一列")));
        break;
    }
    // Every column once, as saved last.
    QCOMPARE(serverRows(), local);
    QVERIFY(local.contains(QStringList{column, QStringLiteral("第一列")}));
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});
    // The lost write was settled, and told, before the save that replaced it.
    endsSettled({kSettledPrefix + QStringLiteral("表格列配置“%1”的保存已经完成。").arg(grid)});
}

// 刷新首拼码 whose reply is lost: the hint says that the program waits for
// the server while the client tries again, the operator is told that the
// outcome is unknown, and a refresh pressed again or later is carried out.
void TestLostReplyCommands::refreshAfterALostReply()
{
    QFETCH(int, then);
    int id = 0;
    const QString code = QStringLiteral("LF%1").arg(++m_serial);
    const QString name = QStringLiteral("刷新房") + QString(QChar(0x7532 + then)); // 甲 and on
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode",
                                       QStringLiteral("'%1','%2','刷'").arg(code, name), &id),
             QString());
    const auto blank = [&] { QCOMPARE(m_session->update("aa_adr", "namecode=''", "adrid", id), QString()); };
    const auto initials = [&] {
        return m_session->value("aa_adr", "namecode", QStringLiteral("adrid=%1").arg(id));
    };
    const QString expected = common::GetPinyinInitials(name);
    const auto refresh = [&] { m_main->menuItem("N69")->trigger(); };
    blank();

    {
        // The hint is on screen, as after any earlier job: what it says
        // paints at once, with no event loop running.
        Form_XT_MyHint->showText(TForm_XT_MyHint::DefaultText());
        QVERIFY(QTest::qWaitForWindowExposed(Form_XT_MyHint));
        HintPaints paints(Form_XT_MyHint);
        loseReplyOf(refresh);
        QVERIFY2(paints.texts.contains(TForm_main::kResendWaitText), qPrintable(paints.texts.join('|')));
    }
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});
    QVERIFY(!Form_XT_MyHint->isVisible());
    QCOMPARE(Form_XT_MyHint->StaticText1->text(), TForm_XT_MyHint::DefaultText());
    QCOMPARE(initials(), expected);

    if (Then(then) != Then::SamePress) {
        keepAlive();
        QCOMPARE(settledTold(), 1);
    }
    blank();
    refresh();
    // Carried out, not answered from the first one's record.
    QCOMPARE(initials(), expected);
    QCOMPARE(told(), (QStringList{connection::kOutcomeUnknownText, QStringLiteral("刷新成功！")}));
    endsSettled({kSettledPrefix + QStringLiteral("上一次操作已经完成。")});
}

// 发送 whose reply is lost after the queue's commit: the boxes lock, and the
// press again queues nothing a second time and says that it was queued.
void TestLostReplyCommands::smsSendAfterALostReply()
{
    const QString mobile = QStringLiteral("13977770001");
    const auto queued = [&] {
        return m_session->rows("oa_sms", "smsid", QStringLiteral("mobile='%1'").arg(mobile)).size();
    };
    TForm_SM_Send1 w;
    w.show();
    w.RichEdit1->setPlainText(mobile);
    w.RichEdit2->setPlainText(QStringLiteral("失联短信"));
    loseReplyOf([&] { w.BitBtn4->click(); });
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});
    QCOMPARE(queued(), 1);
    // (Unless the server's answer to a read settled it already.)
    if (w.sendUnsettled()) {
        QVERIFY(!w.RichEdit1->isEnabled());
        QVERIFY(!w.RichEdit2->isEnabled());
        w.BitBtn4->click();
    }
    QVERIFY(!w.sendUnsettled());
    QCOMPARE(told(), (QStringList{connection::kOutcomeUnknownText, QStringLiteral("加入发送队列成功！")}));
    QCOMPARE(queued(), 1);
    QVERIFY(w.RichEdit1->isEnabled());
    QCOMPARE(w.RichEdit1->toPlainText(), QString());
    endsSettled({});
}

// 发送短信 is a dialog of its own, on top while its send waits: the
// keep-alive that finds the server back settles it, without a second press.
void TestLostReplyCommands::smsSendSettledByTheKeepAliveUnderItsDialog()
{
    const QString mobile = QStringLiteral("13977770002");
    const auto queued = [&] {
        return m_session->rows("oa_sms", "smsid", QStringLiteral("mobile='%1'").arg(mobile)).size();
    };
    TForm_SM_Send1 w;
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &w);
    w.RichEdit1->setPlainText(mobile);
    w.RichEdit2->setPlainText(QStringLiteral("失联短信二"));
    loseReplyOf([&] { w.BitBtn4->click(); });
    QCOMPARE(told(), QStringList{connection::kOutcomeUnknownText});
    QCOMPARE(queued(), 1);
    QVERIFY(w.sendUnsettled());
    keepAlive();
    QTRY_VERIFY(!w.sendUnsettled());
    QCOMPARE(told(), (QStringList{connection::kOutcomeUnknownText, QStringLiteral("加入发送队列成功！")}));
    QCOMPARE(queued(), 1);
    QVERIFY(w.RichEdit1->isEnabled());
    w.close();
    endsSettled({});
}

// The server is gone while the operator's own dialog is open: the keep-alive
// leaves it on top, and offers the reconnect window once it is closed.
void TestLostReplyCommands::keepAliveWaitsForTheOperatorsDialog()
{
    QDialog outcome(m_main.get());
    outcome.setModal(true);
    outcome.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &outcome);
    m_session->server().stop();
    m_main->MailTM->start();
    ReconnectWatch reconnects;
    testsupport::keepAliveTick(*m_main);
    QCOMPARE(reconnects.shown, 0);
    QVERIFY(m_main->MailTM->isActive());
    outcome.close();

    bool shown = false;
    testsupport::whenShown<TForm_XT_RepeatLinkSrv>([&](TForm_XT_RepeatLinkSrv* dialog) {
        shown = true;
        QVERIFY(m_session->server().start());
        ServerPort = m_session->server().port();
        dialog->Countdown = 0;
        dialog->Timer1Timer();
    });
    testsupport::keepAliveTick(*m_main);
    QVERIFY(shown);
    QVERIFY(LoggedIn);
    m_main->MailTM->stop();
    m_main->LockTM->stop();
}

// A worker's write waits for its lost reply (an import's, say): the
// keep-alive neither waits for the connection it holds nor offers to
// reconnect; the write gets its answer once the server is back.
void TestLostReplyCommands::keepAliveWaitsForAWriteSentAgain()
{
    int id = 0;
    QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode",
                                       "'LW1','后台房','HTF'", &id),
             QString());
    ShareDM1->ShareConn.setResendWindowMs(120000);
    restartServer("write-after-commit");
    std::atomic<bool> done = false;
    QString error = QStringLiteral("unanswered");
    std::thread worker([&] {
        try {
            connection::WriteAction action;
            const connection::WriteScope scope(action);
            const QString key = QStringLiteral("adrid=%1").arg(id);
            ServerProxy->AA_Update1(connection::JsonArray{"aa_adr", "remark='后台'", key, "adrid=0", key});
            error.clear();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        done = true;
    });
    auto joined = qScopeGuard([&] {
        worker.join();
        ShareDM1->ShareConn.setResendWindowMs(1500);
    });
    QTRY_VERIFY(!m_session->server().isRunning());
    ReconnectWatch reconnects;
    testsupport::keepAliveTick(*m_main);
    QVERIFY(!done);
    QCOMPARE(reconnects.shown, 0);
    restartServer(QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QCOMPARE(error, QString());
    QCOMPARE(m_session->value("aa_adr", "remark", QStringLiteral("adrid=%1").arg(id)),
             QStringLiteral("后台"));
    keepAlive();
}

QTEST_MAIN(TestLostReplyCommands)
#include "tst_lost_reply_commands.moc"
