// 系统设置 against a real server: both pages load, typed values are
// corrected on post, flags toggle, the ellipsis button asks, the numbering
// rules keep their sample, and the save sends every change in one request
// that the server stores, or nothing when nothing changed.
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/system/settings_rules.h"
#include "client/system/system_config.h"
#include "client_support/client_session.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

using testsupport::ClientSession;
using testsupport::MessageRecorder;

namespace {

// The grid row of a settings row, found by its key.
int settingRow(TForm_XT_Config& w, int id)
{
    dataset::DataSet& d = w.ClientDataSet2;
    for (int r = 0; r < d.RecordCount(); ++r)
        if (d.valueAt(r, d.FieldIndex("accountsetid")).toInt() == id)
            return r;
    return -1;
}

QString settingValue(TForm_XT_Config& w, int id)
{
    dataset::DataSet& d = w.ClientDataSet2;
    return d.valueAt(settingRow(w, id), d.FieldIndex("cfgvalues")).toString();
}

QString ruleValue(TForm_XT_Config& w, int row, const char* field)
{
    return w.ClientDataSet6.valueAt(row, w.ClientDataSet6.FieldIndex(field)).toString();
}

// Types a value into a cell and leaves it, as the cell editor does.
void type(QTableView* grid, int row, int column, const QString& text)
{
    grid->model()->setData(grid->model()->index(row, column), text, Qt::EditRole);
}

// Types the receipt numbering rule into the first rule row (prefix, date
// part, separator) and saves the window.
void saveReceiptRule(TForm_XT_Config& w, const QString& prefix, const QString& date, const QString& separator)
{
    type(w.DBGridEh6, 0, 1, prefix);
    type(w.DBGridEh6, 0, 2, date);
    type(w.DBGridEh6, 0, 3, separator);
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    QCOMPARE(w.Saved, 1);
}

QString today(const char* format)
{
    return QDate::currentDate().toString(QLatin1String(format));
}

} // namespace

class TestSystemConfig : public testsupport::SessionTest
{
    Q_OBJECT
private:
    std::unique_ptr<TForm_XT_Config> openWindow()
    {
        auto w = std::make_unique<TForm_XT_Config>();
        w->show();
        return w;
    }

    int logCount() { return m_session->rows("xt_log", "logid", "").size(); }

private slots:
    void loadsBothPages()
    {
        auto w = openWindow();
        QVERIFY(w->isLoaded());
        QVERIFY(w->BitBtn4->isEnabled());
        QCOMPARE(w->DBGridEh2->model()->rowCount(), 30);
        QCOMPARE(w->DBGridEh6->model()->rowCount(), 3);
        QCOMPARE(w->DBGridEh2->model()->headerData(1, Qt::Horizontal).toString(), QString("值"));
        QCOMPARE(w->DBGridEh6->model()->headerData(7, Qt::Horizontal).toString(), QString("例子"));
        // Read-only columns take no typing.
        QVERIFY(!(w->DBGridEh2->model()->flags(w->DBGridEh2->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(w->DBGridEh2->model()->flags(w->DBGridEh2->model()->index(0, 1)) & Qt::ItemIsEditable);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(w->ClientDataSet2.ChangeCount(), 0);
    }

    void typedValuesAreCorrected_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("page size with leading zeros") << 4 << "007"
                                                      << "7";
        QTest::newRow("flag 2") << 5 << "2"
                                << "1";
        QTest::newRow("flag 0 kept") << 9 << "0"
                                     << "0";
        QTest::newRow("folder typed in place, as typed") << 2 << "D:\\pic"
                                                         << "D:\\pic";
        QTest::newRow("free text as typed") << 1 << " 物业 "
                                            << " 物业 ";
    }

    void typedValuesAreCorrected()
    {
        QFETCH(int, id);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto w = openWindow();
        type(w->DBGridEh2, settingRow(*w, id), 1, typed);
        QCOMPARE(settingValue(*w, id), stored);
        QCOMPARE(w->DBGridEh2->model()->index(settingRow(*w, id), 1).data().toString(), stored);
    }

    // A value outside what the setting's 说明 allows is refused, naming the
    // setting: the cell keeps its value and nothing is posted.
    void valuesTheRemarkDoesNotAllowAreRefused_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("amount digits 9") << 3 << "9"
                                         << "“金额小数位数”的值只能是0至4的整数！";
        QTest::newRow("amount digits -1") << 3 << "-1"
                                          << "“金额小数位数”的值只能是0至4的整数！";
        QTest::newRow("page size letters") << 4 << "abc"
                                           << "“每页显示记录数”的值只能是1至2000的整数！";
        QTest::newRow("page size above 2000") << 4 << "2001"
                                              << "“每页显示记录数”的值只能是1至2000的整数！";
        QTest::newRow("days of letters") << 6 << "x"
                                         << "“交费提前提醒天数”的值只能是不小于0的整数！";
        QTest::newRow("no rows") << 23 << "0"
                                 << "“服务单明细行数”的值只能是不小于1的整数！";
    }

    void valuesTheRemarkDoesNotAllowAreRefused()
    {
        QFETCH(int, id);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        auto w = openWindow();
        const QString before = settingValue(*w, id);
        type(w->DBGridEh2, settingRow(*w, id), 1, typed);
        QCOMPARE(m_messages->texts(), QStringList{message});
        QCOMPARE(settingValue(*w, id), before);
        QCOMPARE(w->DBGridEh2->model()->index(settingRow(*w, id), 1).data().toString(), before);
        QCOMPARE(w->ClientDataSet2.ChangeCount(), 0);
        // A value within the 说明 is taken.
        type(w->DBGridEh2, settingRow(*w, 3), 1, "4");
        QCOMPARE(settingValue(*w, 3), QString("4"));
    }

    // The 值 cell takes no more than xt_accountset.cfgvalues holds.
    void valueCellTakesAtMostItsColumn()
    {
        auto w = openWindow();
        const QModelIndex cell = w->DBGridEh2->model()->index(settingRow(*w, 1), 1);
        w->DBGridEh2->setCurrentIndex(cell);
        w->DBGridEh2->edit(cell);
        auto* line = w->DBGridEh2->findChild<QLineEdit*>("ValueText");
        QVERIFY(line);
        line->clear();
        QTest::keyClicks(line, QString(210, QLatin1Char('a')));
        QCOMPARE(line->text().size(), 200);
    }

    // Two administrators on one rule: the second changes only the start
    // number, from a copy read before the first changed the mark. The
    // stored sample follows the stored rule, not the second one's copy.
    void sampleFollowsTheStoredRule()
    {
        auto first = openWindow();
        auto second = openWindow();
        type(first->DBGridEh6, 2, 1, "FX");
        QTest::mouseClick(first->BitBtn4, Qt::LeftButton);
        QCOMPARE(first->Saved, 1);
        type(second->DBGridEh6, 2, 4, "00001");
        QCOMPARE(ruleValue(*second, 2, "example"), "FW-" + today("yyyyMMdd") + "-00001");
        QTest::mouseClick(second->BitBtn4, Qt::LeftButton);
        QCOMPARE(second->Saved, 1);
        QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=3"), QString("FX"));
        QCOMPARE(m_session->value("xt_billconfig", "startno", "billconfigid=3"), QString("00001"));
        QCOMPARE(m_session->value("xt_billconfig", "example", "billconfigid=3"),
                 "FX-" + today("yyyyMMdd") + "-00001");

        // Put the fixture back for the other tests.
        auto again = openWindow();
        type(again->DBGridEh6, 2, 1, "FW");
        type(again->DBGridEh6, 2, 4, "0001");
        QTest::mouseClick(again->BitBtn4, Qt::LeftButton);
        QCOMPARE(again->Saved, 1);
        QCOMPARE(m_session->value("xt_billconfig", "example", "billconfigid=3"),
                 "FW-" + today("yyyyMMdd") + "-0001");
    }

    void doubleClickTogglesFlagsOnly()
    {
        auto w = openWindow();
        const int editMinus = settingRow(*w, 5); // "0"
        auto* model = w->DBGridEh2->model();
        w->DBGridEh2DblClick(model->index(editMinus, 1));
        QCOMPARE(settingValue(*w, 5), QString("1"));
        w->DBGridEh2DblClick(model->index(editMinus, 1));
        QCOMPARE(settingValue(*w, 5), QString("0"));
        // Back at its loaded value: no change is pending.
        QCOMPARE(w->ClientDataSet2.ChangeCount(), 0);
        w->DBGridEh2DblClick(model->index(editMinus, 0));
        w->DBGridEh2DblClick(model->index(editMinus, 2));
        w->DBGridEh2DblClick(model->index(settingRow(*w, 4), 1));
        QCOMPARE(w->ClientDataSet2.ChangeCount(), 0);
        QCOMPARE(settingValue(*w, 4), QString("20"));
    }

    void editButtonAsks()
    {
        auto w = openWindow();
        auto* model = w->DBGridEh2->model();
        QString answer;
        bool cancel = false;
        w->AskInputValue = [&]() -> std::optional<QString> {
            if (cancel)
                return std::nullopt;
            return answer;
        };
        auto press = [&](int id) {
            w->DBGridEh2->setCurrentIndex(model->index(settingRow(*w, id), 1));
            w->DBGridEh2EditButtonClick();
        };
        answer = "3";
        press(5);
        QCOMPARE(settingValue(*w, 5), QString("1")); // a flag row corrects the answer
        answer = "  abc \t";
        press(1);
        QCOMPARE(settingValue(*w, 1), QString("abc"));
        answer = "   ";
        press(1);
        QCOMPARE(settingValue(*w, 1), QString("abc"));
        cancel = true;
        press(1);
        QCOMPARE(settingValue(*w, 1), QString("abc"));
        // Not on the value column: nothing is asked.
        cancel = false;
        answer = "x";
        w->DBGridEh2->setCurrentIndex(model->index(settingRow(*w, 1), 0));
        w->DBGridEh2EditButtonClick();
        QCOMPARE(settingValue(*w, 1), QString("abc"));
    }

    void folderPicker()
    {
        auto w = openWindow();
        std::optional<QString> folder;
        w->AskFolder = [&] { return folder; };
        auto press = [&] {
            w->DBGridEh2->setCurrentIndex(w->DBGridEh2->model()->index(settingRow(*w, 2), 1));
            w->DBGridEh2EditButtonClick();
        };
        folder = QString(101, QLatin1Char('a'));
        press();
        QCOMPARE(m_messages->lastText(), QString("路径太长，请重新选择！"));
        QCOMPARE(settingValue(*w, 2), QString());
        folder = QString();
        press();
        QCOMPARE(m_messages->lastText(), QString("路径不能为空，请重新选择！"));
        folder = std::nullopt;
        m_messages->clear();
        press();
        QCOMPARE(m_messages->count(), 0);
        folder = QString(100, QLatin1Char('b'));
        press();
        QCOMPARE(settingValue(*w, 2), QString(100, QLatin1Char('b')) + QDir::separator());
    }

    void numberingRulesKeepTheirSample()
    {
        auto w = openWindow();
        auto* model = w->DBGridEh6->model();
        // 日期包含分隔符 on the receipt rule.
        w->DBGridEh6DblClick(model->index(0, 6));
        QCOMPARE(model->index(0, 6).data().toString(), QString("√"));
        QCOMPARE(ruleValue(*w, 0, "example"), "SK-" + today("yyyy-MM-dd") + "-0001");
        w->DBGridEh6DblClick(model->index(0, 6));
        QCOMPARE(model->index(0, 6).data().toString(), QString());
        QCOMPARE(ruleValue(*w, 0, "example"), "SK-" + today("yyyyMMdd") + "-0001");
        // 编号按部门生成 toggles its own flag.
        w->DBGridEh6DblClick(model->index(1, 5));
        QCOMPARE(w->ClientDataSet6.valueAt(1, w->ClientDataSet6.FieldIndex("departmentlimit")).toBool(),
                 true);
        // Other columns: no edit, no post.
        const int before = w->ClientDataSet6.ChangeCount();
        w->DBGridEh6DblClick(model->index(2, 1));
        w->DBGridEh6DblClick(model->index(2, 7));
        QCOMPARE(w->ClientDataSet6.ChangeCount(), before);
        // A typed 编号方式 outside the list is corrected and the sample follows.
        type(w->DBGridEh6, 2, 2, "年-月");
        QCOMPARE(ruleValue(*w, 2, "codetype"), QString("自定义"));
        QCOMPARE(ruleValue(*w, 2, "example"), QString("FW-0001"));
        // A start number outside the list is refused, never changed silently.
        const QString start = ruleValue(*w, 2, "startno");
        type(w->DBGridEh6, 2, 4, "0005");
        QCOMPARE(m_messages->lastText(),
                 QString("起始编号只能是01、001、0001、00001、000001、0000001、00000001中的一个！"));
        QCOMPARE(ruleValue(*w, 2, "startno"), start);
        type(w->DBGridEh6, 2, 4, "001");
        QCOMPARE(ruleValue(*w, 2, "startno"), QString("001"));
        type(w->DBGridEh6, 2, 4, start);
        type(w->DBGridEh6, 2, 2, "年");
        type(w->DBGridEh6, 2, 3, "");
        QCOMPARE(ruleValue(*w, 2, "example"), "FW" + today("yyyy") + "0001");
    }

    // Two changed settings and one new rule make one request with the
    // counts and parts of both groups.
    void saveRequestOfTwoSettingsAndOneNewRule()
    {
        auto w = openWindow();
        type(w->DBGridEh2, settingRow(*w, 24), 1, "1");
        type(w->DBGridEh2, settingRow(*w, 6), 1, "30");
        w->ClientDataSet6.Append();
        w->ClientDataSet6.FieldByName("billconfigid").SetValue(qint64(0));
        w->ClientDataSet6.FieldByName("billtype").SetAsString("测试单");
        w->ClientDataSet6.Post();

        QCOMPARE(w->BuildSaveRequest(), 3);
        QCOMPARE(RequestArrays[1].values(),
                 QStringList({"100", "0", "0", "0", "", "", "", QString::number(OperatorId), "", "2"}));
        QCOMPARE(RequestArrays[3].values(), QStringList({"0", "1"}));
        QCOMPARE(RequestArrays[5].values(), QStringList({"2", "0"}));
        QCOMPARE(RequestArrays[7].values(), QStringList({"0", "0"}));
        QCOMPARE(RequestArrays[6].count(), 10);
        QCOMPARE(RequestArrays[4].count(), 5);
        // The settings rows in the order they were changed, each with the
        // value the window read.
        QCOMPARE(RequestArrays[6].values().mid(0, 5), QStringList({"cfgvalues='1'", "accountsetid=24", "accountsetid=0",
                                                                   "accountsetid=24", "cfgvalues='0'"}));
        QCOMPARE(RequestArrays[6].values().mid(5, 5), QStringList({"cfgvalues='30'", "accountsetid=6", "accountsetid=0",
                                                                   "accountsetid=6", "cfgvalues='3'"}));
        QCOMPARE(RequestArrays[4].text(2), QString("billconfigid=0"));
        QCOMPARE(RequestArrays[4].text(4), QString("billconfigid"));
        QVERIFY(!RequestArrays[4].text(0).contains("by_"));
        ResetRequestBuffers();

        // The server adds no numbering rule: it refuses, and the window keeps everything.
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(m_messages->lastText(), QString("不允许新增或删除系统参数！"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=6"), QString("3"));
        QVERIFY(InsertSqlList.isEmpty() && UpdateSqlList.isEmpty());
        QVERIFY(RequestArrays[1].isNull() && ReplyArray.isNull());
    }

    void saveStoresEveryChange()
    {
        auto w = openWindow();
        type(w->DBGridEh2, settingRow(*w, 6), 1, "30");
        type(w->DBGridEh2, settingRow(*w, 1), 1, "it's");
        type(w->DBGridEh6, 0, 1, "SJ");
        w->DBGridEh6DblClick(w->DBGridEh6->model()->index(0, 6));
        const int logs = logCount();
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(w->Saved, 1);
        QVERIFY(!w->isVisible());
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=6"), QString("30"));
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=1"), QString("it's"));
        QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=1"), QString("SJ"));
        QCOMPARE(m_session->value("xt_billconfig", "example", "billconfigid=1"),
                 "SJ-" + today("yyyy-MM-dd") + "-0001");
        QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=2"), QString("LY"));
        QCOMPARE(logCount(), logs + 1);
        QVERIFY(UpdateSqlList.isEmpty() && RequestArrays[6].isNull());

        // Put the fixture back for the other tests.
        QCOMPARE(m_session->setSetting(6, "3"), QString());
        QCOMPARE(m_session->setSetting(1, ""), QString());
        auto again = openWindow();
        type(again->DBGridEh6, 0, 1, "SK");
        again->DBGridEh6DblClick(again->DBGridEh6->model()->index(0, 6));
        QTest::mouseClick(again->BitBtn4, Qt::LeftButton);
        QCOMPARE(again->Saved, 1);
    }

    // The next receipt takes its number from the rule the window saved.
    void nextReceiptFollowsTheSavedRule()
    {
        auto w = openWindow();
        saveReceiptRule(*w, "ZZ", "年", ".");
        if (QTest::currentTestFailed())
            return;

        const connection::JsonArray master{"0",
                                           "0",
                                           "1",
                                           "0",
                                           "saleid",
                                           "billtype,billdate,opname,useflag,adrname,acreage,totalamt",
                                           "0,'2024-03-05','x',0,'A栋101',0,0",
                                           QString::number(OperatorId),
                                           "",
                                           "1"};
        const connection::JsonArray reply =
            ServerProxy->AA_EditBill(master, {"0"}, connection::JsonArray::empty(), {"0"},
                                     connection::JsonArray::empty(), {"0"}, connection::JsonArray::empty());
        QCOMPARE(reply.text(0), QString());
        QCOMPARE(reply.text(2), QString("ZZ.2024.0001"));

        auto again = openWindow();
        saveReceiptRule(*again, "SK", "年月日", "-");
    }

    // A value still in the cell editor when 保存 is pressed is posted (and
    // corrected) first and travels with the save.
    void pendingCellEditIsPostedBySave()
    {
        auto w = openWindow();
        const QModelIndex cell = w->DBGridEh2->model()->index(settingRow(*w, 4), 1);
        w->DBGridEh2->setCurrentIndex(cell);
        w->DBGridEh2->edit(cell);
        auto* text = w->DBGridEh2->findChild<QLineEdit*>("ValueText");
        QVERIFY(text);
        text->setText("0150");
        QCOMPARE(w->BuildSaveRequest(), 0); // nothing posted yet
        ResetRequestBuffers();
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(w->Saved, 1);
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=4"), QString("150"));
        QCOMPARE(settingValue(*w, 4), QString("150"));
        QCOMPARE(m_session->setSetting(4, "20"), QString());
    }

    void ellipsisButtonOfTheCellEditor()
    {
        auto w = openWindow();
        w->AskInputValue = [] { return std::optional<QString>(QStringLiteral("新标题")); };
        const QModelIndex cell = w->DBGridEh2->model()->index(settingRow(*w, 1), 1);
        w->DBGridEh2->setCurrentIndex(cell);
        w->DBGridEh2->edit(cell);
        auto* button = w->DBGridEh2->findChild<QToolButton*>("EditButton");
        QVERIFY(button);
        button->click();
        QCOMPARE(settingValue(*w, 1), QString("新标题"));
    }

    void noChangeSendsNothing()
    {
        auto w = openWindow();
        type(w->DBGridEh2, settingRow(*w, 6), 1, "9");
        type(w->DBGridEh2, settingRow(*w, 6), 1, "3"); // back to what was loaded
        const int logs = logCount();
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->Saved, 0);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(logCount(), logs);
    }

    void refusedSaveKeepsTheEditsForAnotherTry()
    {
        auto w = openWindow();
        // A value longer than the server's column (put past the cell, which
        // takes no more) is refused by the server.
        type(w->DBGridEh2, settingRow(*w, 1), 1, QString(201, QLatin1Char('a')));
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(m_messages->lastText(), QString("cfgvalues内容太长！"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(m_messages->count(), 2);
        type(w->DBGridEh2, settingRow(*w, 1), 1, "物业");
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(w->Saved, 1);
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=1"), QString("物业"));
        QCOMPARE(m_session->setSetting(1, ""), QString());
    }

    // Two administrators: B's window was read before A saved. B's change of
    // the field A changed is refused, told, and B's window then shows what
    // is stored; a field A left alone is saved beside A's change. The same
    // for a numbering rule, whose sample the server builds and compares not.
    void changeFromAnOldReadingIsRefused_data()
    {
        QTest::addColumn<bool>("rule"); // on the numbering page
        QTest::addColumn<QString>("message");
        QTest::newRow("setting") << false << "系统设置已被其他操作员修改，请重新读取后再改！";
        QTest::newRow("numbering rule") << true << "编号配置已被其他操作员修改，请重新读取后再改！";
    }

    void changeFromAnOldReadingIsRefused()
    {
        QFETCH(bool, rule);
        QFETCH(QString, message);
        auto b = openWindow(); // B reads
        auto a = openWindow();
        if (rule) {
            type(a->DBGridEh6, 1, 1, "AA");
        } else {
            type(a->DBGridEh2, settingRow(*a, 1), 1, "甲的标题");
            type(a->DBGridEh2, settingRow(*a, 7), 1, "9");
        }
        QTest::mouseClick(a->BitBtn4, Qt::LeftButton);
        QCOMPARE(a->Saved, 1);

        // B changes the same field, and one A left alone.
        if (rule) {
            type(b->DBGridEh6, 1, 1, "BB");
        } else {
            type(b->DBGridEh2, settingRow(*b, 1), 1, "乙的标题");
            type(b->DBGridEh2, settingRow(*b, 8), 1, "5");
        }
        QTest::mouseClick(b->BitBtn4, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{message});
        QVERIFY(b->isVisible());
        QCOMPARE(b->Saved, 0);
        if (rule) {
            QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=2"), QString("AA"));
            QCOMPARE(ruleValue(*b, 1, "billmark"), QString("AA"));
        } else {
            QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=1"), QString("甲的标题"));
            QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=8"), QString("3"));
            QCOMPARE(settingValue(*b, 1), QString("甲的标题"));
        }
        QCOMPARE(b->ClientDataSet2.ChangeCount() + b->ClientDataSet6.ChangeCount(), 0);

        // From what it now shows, B's other field goes beside A's change.
        if (rule) {
            type(b->DBGridEh6, 1, 4, "001");
        } else {
            type(b->DBGridEh2, settingRow(*b, 8), 1, "5");
        }
        QTest::mouseClick(b->BitBtn4, Qt::LeftButton);
        QCOMPARE(b->Saved, 1);
        if (rule) {
            QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=2"), QString("AA"));
            QCOMPARE(m_session->value("xt_billconfig", "startno", "billconfigid=2"), QString("001"));
            auto again = openWindow();
            type(again->DBGridEh6, 1, 1, "LY");
            type(again->DBGridEh6, 1, 4, "0001");
            QTest::mouseClick(again->BitBtn4, Qt::LeftButton);
            QCOMPARE(again->Saved, 1);
        } else {
            QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=1"), QString("甲的标题"));
            QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=7"), QString("9"));
            QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=8"), QString("5"));
            QCOMPARE(m_session->setSetting(1, ""), QString());
            QCOMPARE(m_session->setSetting(7, "7"), QString());
            QCOMPARE(m_session->setSetting(8, "3"), QString());
        }
    }

    // A value refused as its cell is left (Enter, Tab, a click on another
    // cell) holds the save that follows, by its key or its button: the save
    // tells the refusal again, naming the rule, and stores nothing.
    void refusalIsToldAtTheSave_data()
    {
        QTest::addColumn<bool>("rules"); // the numbering page, else the settings
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leave");  // 0 Enter, 1 Tab, 2 a click on another cell
        QTest::addColumn<bool>("byKey"); // Alt+S, else a click on 保存
        QTest::addColumn<QString>("message");
        const QString days = QStringLiteral("“交费提前提醒天数”的值只能是不小于0的整数！");
        const QString start =
            QStringLiteral("起始编号只能是%1中的一个！").arg(StartNumbers().join(QStringLiteral("、")));
        QTest::newRow("days of letters, Enter, Alt+S") << false << "abc" << 0 << true << days;
        QTest::newRow("days of letters, Tab, 保存") << false << "abc" << 1 << false << days;
        QTest::newRow("days of letters, another cell, Alt+S") << false << "abc" << 2 << true << days;
        QTest::newRow("start number, Enter, 保存") << true << "12" << 0 << false << start;
    }

    void refusalIsToldAtTheSave()
    {
        QFETCH(bool, rules);
        QFETCH(QString, typed);
        QFETCH(int, leave);
        QFETCH(bool, byKey);
        QFETCH(QString, message);
        auto w = openWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTableView* grid = rules ? w->DBGridEh6 : w->DBGridEh2;
        if (rules)
            w->PageControl1->setCurrentWidget(w->TabSheet3);
        const QModelIndex cell = grid->model()->index(rules ? 0 : settingRow(*w, 6), rules ? 4 : 1);
        const QString before = cell.data().toString();
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTRY_VERIFY(grid->hasFocus());
        if (rules) {
            QTest::keyClick(grid, Qt::Key_F2);
            QTRY_VERIFY(grid->indexWidget(cell));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        }
        for (const QChar c : typed)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTRY_VERIFY(grid->indexWidget(cell));
        if (leave == 2) {
            const QModelIndex other = grid->model()->index(1, 0);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
        } else {
            QTest::keyClick(QApplication::focusWidget(), leave == 0 ? Qt::Key_Return : Qt::Key_Tab);
        }
        QTRY_COMPARE(m_messages->texts(), QStringList{message});
        // The cell opens again on what was typed.
        QTRY_VERIFY(grid->indexWidget(cell) &&
                    grid->indexWidget(cell)->isAncestorOf(QApplication::focusWidget()));
        if (byKey)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        else
            QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QTRY_COMPARE(m_messages->texts(), (QStringList{message, message}));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QCOMPARE(cell.data().toString(), before);
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=6"), QString("3"));
        QCOMPARE(m_session->value("xt_billconfig", "startno", "billconfigid=1"), QString("0001"));
    }

    // A value refused while still in its cell, with 保存 pressed by its key:
    // the window stays open on that cell with what was typed, and nothing
    // is saved, the other edits neither, until the value is mended.
    void refusedCellValueStopsTheSave()
    {
        auto w = openWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        type(w->DBGridEh2, settingRow(*w, 6), 1, "30");
        const QModelIndex cell = w->DBGridEh2->model()->index(settingRow(*w, 3), 1);
        w->DBGridEh2->setFocus();
        w->DBGridEh2->setCurrentIndex(cell);
        QTest::keyClicks(w->DBGridEh2, "8");
        QLineEdit* line = w->DBGridEh2->findChild<QLineEdit*>("ValueText");
        QVERIFY(line);
        QTRY_COMPARE(line->text(), QString("8"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(m_messages->texts(), QStringList{"“金额小数位数”的值只能是0至4的整数！"});
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QTRY_VERIFY(w->DBGridEh2->indexWidget(cell));
        line = w->DBGridEh2->findChild<QLineEdit*>("ValueText");
        QTRY_VERIFY(line && line->hasFocus());
        QCOMPARE(line->text(), QString("8"));
        // Pressed again on the refused value: still nothing is saved, and
        // the refusal is told again.
        QTest::keyClick(line, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(m_messages->count(), 2);
        QCOMPARE(m_messages->lastText(), QString("“金额小数位数”的值只能是0至4的整数！"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=6"), QString("3"));
        QCOMPARE(settingValue(*w, 3), QString("2"));

        // Mended, it goes with the other edit.
        line->selectAll();
        QTest::keyClicks(line, "3");
        QTest::keyClick(line, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(w->Saved, 1);
        QVERIFY(!w->isVisible());
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=3"), QString("3"));
        QCOMPARE(m_session->value("xt_accountset", "cfgvalues", "accountsetid=6"), QString("30"));
        QCOMPARE(m_messages->count(), 2);
        QCOMPARE(m_session->setSetting(3, "2"), QString());
        QCOMPARE(m_session->setSetting(6, "3"), QString());
    }

    // The same on the numbering page: a start number outside the list,
    // typed into its cell, holds the save until it is mended.
    void refusedStartNumberStopsTheSave()
    {
        auto w = openWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->PageControl1->setCurrentWidget(w->TabSheet3);
        type(w->DBGridEh6, 0, 1, "QQ");
        const QModelIndex cell = w->DBGridEh6->model()->index(0, 4);
        w->DBGridEh6->setFocus();
        w->DBGridEh6->setCurrentIndex(cell);
        QTest::keyClick(w->DBGridEh6, Qt::Key_F2);
        QTRY_VERIFY(w->DBGridEh6->indexWidget(cell));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "12");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(m_messages->count(), 1);
        QVERIFY(m_messages->lastText().startsWith("起始编号只能是"));
        QTRY_VERIFY(w->DBGridEh6->indexWidget(cell));
        QTRY_VERIFY(w->DBGridEh6->indexWidget(cell)->hasFocus());
        auto* box = qobject_cast<QComboBox*>(w->DBGridEh6->indexWidget(cell));
        QVERIFY(box);
        QCOMPARE(box->currentText(), QString("12"));
        QTest::qWait(300);
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=1"), QString("SK"));
        // Given up with Esc, the rule keeps its start number and the other
        // edit is saved.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w->DBGridEh6->indexWidget(cell));
        QVERIFY(w->isVisible());
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QCOMPARE(w->Saved, 1);
        QCOMPARE(m_session->value("xt_billconfig", "billmark", "billconfigid=1"), QString("QQ"));
        QCOMPARE(m_session->value("xt_billconfig", "startno", "billconfigid=1"), QString("0001"));
        auto again = openWindow();
        type(again->DBGridEh6, 0, 1, "SK");
        QTest::mouseClick(again->BitBtn4, Qt::LeftButton);
        QCOMPARE(again->Saved, 1);
    }

    // The value box takes no more than the column holds: a longer answer is
    // refused as the cell refuses it, not cut.
    void valueBoxRefusesWhatTheColumnCannotHold()
    {
        auto w = openWindow();
        const QModelIndex cell = w->DBGridEh2->model()->index(settingRow(*w, 1), 1);
        w->DBGridEh2->setCurrentIndex(cell);
        w->AskInputValue = [] { return std::optional<QString>(QString(201, QLatin1Char('a'))); };
        w->DBGridEh2EditButtonClick();
        QCOMPARE(m_messages->texts(), QStringList{"值太长，最多200个字符，请重新输入！"});
        QCOMPARE(settingValue(*w, 1), QString());
        QCOMPARE(w->ClientDataSet2.ChangeCount(), 0);
        w->AskInputValue = [] { return std::optional<QString>(QString(200, QLatin1Char('a')) + "  "); };
        w->DBGridEh2EditButtonClick();
        QCOMPARE(settingValue(*w, 1), QString(200, QLatin1Char('a')));
        QCOMPARE(m_messages->count(), 1);
    }

    void lostConnectionAtSave()
    {
        auto w = openWindow();
        type(w->DBGridEh2, settingRow(*w, 6), 1, "4");
        auto proxy = ServerProxy;
        ServerProxy.reset();
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        ServerProxy = proxy;
        // Nothing was sent: the operator is told why.
        QCOMPARE(m_messages->lastText(), QString("保存失败！\r\n未连接服务器"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Saved, 0);
        QCOMPARE(w->ClientDataSet2.ChangeCount(), 1);
        QVERIFY(UpdateSqlList.isEmpty() && RequestArrays[1].isNull());
    }

    void failedLoadSaysSoAndDisablesSaving()
    {
        auto proxy = ServerProxy;
        ServerProxy.reset();
        auto w = openWindow();
        ServerProxy = proxy;
        QVERIFY(!w->isLoaded());
        QVERIFY(!w->BitBtn4->isEnabled());
        QCOMPARE(m_messages->lastText(), QString("读取系统设置失败，不能保存！"));
        QCOMPARE(w->DBGridEh2->model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestSystemConfig)
#include "tst_system_config.moc"
