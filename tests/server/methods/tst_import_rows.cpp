// The master-data import (AA_InputData): rooms, paying units and service
// items from raw cell texts, the values the server derives (codes,
// initials, rates, birth dates, categories), the run's log entry, each
// refusal, the administrator-only gate, and that a refused row writes
// nothing.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// The replies are compared with this whole text, so the line breaks and full-width punctuation
// must match the server's message exactly.
const QString kAdminOnly = QStringLiteral(
    "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");

} // namespace

// The slots share one set of servers and leave their rows behind. Each slot therefore uses codes
// of its own, and the checks on numbers of rows compare with a count taken beforehand, not with a
// fixed total.
class TestImportRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Global test data: Qt Test runs every slot again for each row added here, so a slot must not
    // count on data made under another row.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void rooms();
    void units();
    void items();
    void refused_data();
    void refused();
    void gates();

private:
    // Sends one sheet row as three arrays: a header (category, number of names, row number,
    // operator), the names and the values. The header counts the names alone, so a values list of
    // another length reaches the server as a mismatch. An operatorId of 0 stands for the client's
    // own, so 0 itself cannot be sent. The default row 3 keeps a call from counting as the start
    // of a run.
    RpcReply import(RpcClient& c, int category, const QStringList& names, const QStringList& values,
                    int row = 3, qint64 operatorId = 0)
    {
        return c.callArrays("AA_InputData",
                            {{QString::number(category), QString::number(names.size()), QString::number(row),
                              QString::number(operatorId ? operatorId : c.operatorId())},
                             names,
                             values});
    }
    // Table and column are spliced into the SQL because identifiers cannot be bound, so pass
    // literals only; the code is bound. refused() relies on a null result when no row has the
    // code.
    QVariant value(const QString& table, const QString& column, const QString& code)
    {
        return scalar(m_servers.db(),
                      QStringLiteral("SELECT %1 FROM %2 WHERE tablecode = ?").arg(column, table), {code});
    }
    qint64 count(const QString& table)
    {
        return scalar(m_servers.db(), "SELECT COUNT(*) FROM " + table).toLongLong();
    }

    Servers m_servers;
};

void TestImportRows::rooms()
{
    RpcClient& a = m_servers.adminClient();
    // Taken before the import, since the log may already hold entries of this kind.
    const qint64 logs =
        scalar(m_servers.db(), "SELECT COUNT(*) FROM xt_log WHERE opcontent = '导入数据'").toLongLong();
    RpcReply r =
        import(a, 0, {"*房间编号", "*房间地址", "房间面积", "房租费", "电费倍率1", "电费倍率2", "wifi信息"},
               {"F101", "和平里1号", "35.5", "1200", "", "2", "wifi: x'y"}, 2);
    // One empty string is the answer to an accepted row; a refusal puts its message there.
    QCOMPARE(r.strings(), QStringList{""});
    QCOMPARE(value("aa_adr", "name", "F101").toString(), QStringLiteral("和平里1号"));
    // Each Chinese character gives its pinyin initial and the digit stays: 和平里1号 becomes HPL1H.
    QCOMPARE(value("aa_adr", "namecode", "F101").toString(), QStringLiteral("HPL1H"));
    QCOMPARE(value("aa_adr", "acreage", "F101").toDouble(), 35.5);
    // A rate sent blank becomes 1, not 0, while the second rate keeps the 2 it was sent.
    QCOMPARE(value("aa_adr", "d_rate", "F101").toDouble(), 1.0);
    QCOMPARE(value("aa_adr", "d_rate2", "F101").toDouble(), 2.0);
    // This column was not among the names sent, so 0 is what an omitted amount ends up as.
    QCOMPARE(value("aa_adr", "gl_amt", "F101").toDouble(), 0.0);
    QCOMPARE(value("aa_adr", "wifi", "F101").toString(), QStringLiteral("wifi: x'y"));
    QCOMPARE(value("aa_adr", "useflag", "F101").toBool(), false);
    // The first data row of a run is logged once.
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM xt_log WHERE opcontent = '导入数据'").toLongLong(),
             logs + 1);

    // A blank code is numbered; later rows are not logged again.
    r = import(a, 0, {"*房间编号", "*房间地址"}, {"", "和平里2号"});
    QCOMPARE(r.at(0), QString());
    // Only the length of the generated code is checked, so the test does not depend on which
    // numbers are already taken.
    QCOMPARE(
        scalar(m_servers.db(), "SELECT tablecode FROM aa_adr WHERE name = '和平里2号'").toString().size(), 4);
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM xt_log WHERE opcontent = '导入数据'").toLongLong(),
             logs + 1);
}

void TestImportRows::units()
{
    RpcClient& a = m_servers.adminClient();
    // One row mixes the accepted date spellings: slashes without leading zeros, and a date
    // followed by a time. The birth date is blank so that it has to come from the identity number.
    RpcReply r = import(a, 1,
                        {"*编号", "*名称", "身份证号", "出生日期", "交费方式", "天数/日期", "租房日期",
                         "下次交费", "押金", "房间地址"},
                        {"U01", "张三", "110101199003071234", "", "固定每月日期", "5", "2024/3/5",
                         "2024-04-05 00:00:00", "500", "和平里1号"});
    QCOMPARE(r.strings(), QStringList{""});
    QCOMPARE(value("aa_company", "chargetype", "U01").toInt(), 1);
    QCOMPARE(value("aa_company", "cycledays", "U01").toInt(), 5);
    // Goes through the wire conversion first and then formats the day alone, so a time part cannot
    // upset the comparison.
    const auto date = [&](const QString& column, const QString& code) {
        return sql::toWireValue(value("aa_company", column, code), sql::ColumnType::Date)
            .toDateTime()
            .toString("yyyy-MM-dd");
    };
    // Characters 7 to 14 of the identity number, 19900307, read as year, month and day.
    QCOMPARE(date("birthday", "U01"), QStringLiteral("1990-03-07"));
    QCOMPARE(date("indate", "U01"), QStringLiteral("2024-03-05"));
    QCOMPARE(date("nextdate", "U01"), QStringLiteral("2024-04-05"));
    // No such date was sent, and it stays null instead of getting a default.
    QVERIFY(value("aa_company", "outdate", "U01").isNull());
    QCOMPARE(value("aa_company", "yj_amt", "U01").toDouble(), 500.0);

    // The cycle by its index; a typed birth date wins over the card.
    r = import(a, 1, {"*编号", "*名称", "身份证号", "出生日期", "交费方式"},
               {"U02", "李四", "110101199003071234", "1985-12-01", "14"});
    QCOMPARE(r.at(0), QString());
    // The cycle is stored as its index either way: the text 固定每月日期 gave 1 above, and "14" gives 14
    // here.
    QCOMPARE(value("aa_company", "chargetype", "U02").toInt(), 14);
    QCOMPARE(date("birthday", "U02"), QStringLiteral("1985-12-01"));
}

void TestImportRows::items()
{
    RpcClient& a = m_servers.adminClient();
    // The category has to exist before the imports below, which refer to it by its name 保洁 and by
    // its code C1.
    QCOMPARE(a.call("AA_Tree1", QJsonArray{0, QJsonArray{"aa_goodstype", "'保洁','BJ',-1", "tablecode='C1'",
                                                         "goodstypeid", "-1", "C1"}})
                 .at(0),
             QString());
    const qint64 category =
        scalar(m_servers.db(), "SELECT goodstypeid FROM aa_goodstype WHERE tablecode = 'C1'").toLongLong();
    const QStringList names{"*编号", "*名称", "单价", "项目类别"};
    // Three ways to fill the category cell: by name, by code, and blank, which stores null. The
    // blank price of the second row is stored as 0.
    QCOMPARE(import(a, 2, names, {"G1", "擦窗", "50", "保洁"}).at(0), QString());
    QCOMPARE(import(a, 2, names, {"G2", "拖地", "", "C1"}).at(0), QString());
    QCOMPARE(import(a, 2, names, {"G3", "修锁", "12.5", ""}).at(0), QString());
    QCOMPARE(value("aa_goods", "goodstypeid", "G1").toLongLong(), category);
    QCOMPARE(value("aa_goods", "goodstypeid", "G2").toLongLong(), category);
    QVERIFY(value("aa_goods", "goodstypeid", "G3").isNull());
    QCOMPARE(value("aa_goods", "price", "G2").toDouble(), 0.0);
    QCOMPARE(value("aa_goods", "price", "G3").toDouble(), 12.5);
}

void TestImportRows::refused_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("message");
    // Codes such as G9, U9 and R9 recur across the rows below. That works because each of those
    // imports is refused; a stored one could make a later row fail for its code instead.
    const QStringList room{"*房间编号", "*房间地址"};
    const QStringList unit{"*编号", "*名称"};
    // E1 and the room 已有房间 are stored by refused() before it sends the row under test.
    QTest::newRow("existing code") << 1 << unit << QStringList{"E1", "甲"} << "编号已存在！";
    // The code R9 is free, so the clash can come from the name alone.
    QTest::newRow("existing room name") << 0 << room << QStringList{"R9", "已有房间"} << "房间地址已存在！";
    QTest::newRow("empty room name") << 0 << room << QStringList{"R9", ""} << "房间地址不能为空！";
    QTest::newRow("empty name") << 2 << unit << QStringList{"G9", ""} << "名称不能为空！";
    QTest::newRow("price not a number")
        << 2 << QStringList{"*编号", "*名称", "单价"} << QStringList{"G9", "乙", "五十"} << "单价应为数字！";
    QTest::newRow("unknown category") << 2 << QStringList{"*编号", "*名称", "项目类别"}
                                      << QStringList{"G9", "乙", "无此类"} << "项目类别不存在！";
    // Well formed, but February 2024 has 29 days, so the value must be checked against the
    // calendar and not just its pattern.
    QTest::newRow("invalid date") << 1 << QStringList{"*编号", "*名称", "出生日期"}
                                  << QStringList{"U9", "丙", "2024-02-30"} << "出生日期格式不正确！";
    QTest::newRow("unknown cycle") << 1 << QStringList{"*编号", "*名称", "交费方式"}
                                   << QStringList{"U9", "丙", "每周"} << "交费方式不正确！";
    // units() shows 14 being accepted; 16 lies beyond the range.
    QTest::newRow("cycle index out of range") << 1 << QStringList{"*编号", "*名称", "交费方式"}
                                              << QStringList{"U9", "丙", "16"} << "交费方式不正确！";
    QTest::newRow("days not whole") << 1 << QStringList{"*编号", "*名称", "天数/日期"}
                                    << QStringList{"U9", "丙", "1.5"} << "天数/日期应为整数！";
    QTest::newRow("rate not positive") << 0 << QStringList{"*房间编号", "*房间地址", "电费倍率1"}
                                       << QStringList{"R9", "新房", "0"} << "电费倍率1必须大于0！";
    QTest::newRow("text too long") << 2 << QStringList{"*编号", "*名称", "备注"}
                                   << QStringList{"G9", "乙", QString(51, u'长')} << "备注内容太长！";
    // A column name is not accepted as a key, so a sheet cannot set the row's id.
    QTest::newRow("unknown key") << 2 << QStringList{"*编号", "*名称", "goodsid"}
                                 << QStringList{"G9", "乙", "5"} << "请求参数错误！";
    QTest::newRow("key without its star")
        << 2 << QStringList{"编号", "*名称"} << QStringList{"G9", "乙"} << "请求参数错误！";
    QTest::newRow("unknown category index") << 3 << unit << QStringList{"G9", "乙"} << "请求参数错误！";
    // The header says 2 and three values follow. This is refused as a malformed request, with a
    // different message from the unknown keys above.
    QTest::newRow("more values than names") << 2 << unit << QStringList{"G9", "乙", "丙"} << "请求格式错误！";
}

void TestImportRows::refused()
{
    QFETCH(int, category);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    RpcClient& a = m_servers.adminClient();
    // Runs for every data row, but the two clashing records can be stored only once; a second
    // import of E1 would itself be refused.
    if (value("aa_company", "name", "E1").isNull()) {
        QCOMPARE(import(a, 1, {"*编号", "*名称"}, {"E1", "已有单位"}).at(0), QString());
        QCOMPARE(import(a, 0, {"*房间编号", "*房间地址"}, {"E2", "已有房间"}).at(0), QString());
    }
    // Counted after the two records above are in place. Summing the three tables also catches a
    // row written to the wrong one.
    const qint64 rows = count("aa_adr") + count("aa_company") + count("aa_goods");
    RpcReply r = a.callArrays("AA_InputData", {{QString::number(category), QString::number(names.size()), "5",
                                                QString::number(a.operatorId())},
                                               names,
                                               values});
    QCOMPARE(r.strings(), QStringList{message});
    QCOMPARE(count("aa_adr") + count("aa_company") + count("aa_goods"), rows);
}

void TestImportRows::gates()
{
    // The staff count makes the code differ from run to run. The clerk holds some rights but is no
    // administrator, and the import must still be refused.
    const qint64 id = addStaff(m_servers.db(), "I" + QString::number(count("aa_staff")), "录入员", "会计",
                               "pw", {"0100203", "0100303", "0102103"});
    auto clerk = loggedIn(m_servers.server(), id, "pw");
    const qint64 rooms = count("aa_adr");
    QCOMPARE(import(*clerk, 0, {"*房间编号", "*房间地址"}, {"Q1", "门房"}).strings(),
             QStringList{kAdminOnly});
    RpcClient& a = m_servers.adminClient();
    // The administrator's session names the clerk as operator, so the mismatch is what gets
    // refused, with its own message.
    QCOMPARE(import(a, 0, {"*房间编号", "*房间地址"}, {"Q1", "门房"}, 3, id).strings(),
             QStringList{"操作员与登录信息不符！"});
    QCOMPARE(count("aa_adr"), rooms);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestImportRows)
#include "tst_import_rows.moc"
