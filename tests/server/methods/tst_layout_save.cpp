// A grid's shared column layout replaced in one AA_MutliTB request: the old
// rows go and the new ones come in one transaction, so a refused row
// leaves the whole old layout; only an administrator replaces a layout, and only the rows of the grid it
// names.

#include "server/server_fixture.h"

#include <QMutex>

using namespace servertest;

namespace {

const QString kFields = QStringLiteral(
    "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno");

QString row(const QString& grid, const QString& column, const QString& caption, int width = 80)
{
    return QStringLiteral("'%1','%2','%3',%4,0,1,'%2',80,1")
        .arg(QString(grid).replace("'", "''"), column, QString(caption).replace("'", "''"))
        .arg(width);
}

QJsonArray replaceRequest(qint64 operatorId, const QString& grid, const QStringList& rows,
                          const QString& where = QString(), const QString& count = QString())
{
    const QJsonValue none(QJsonValue::Null);
    const QString gridWhere = where.isNull() ? "gridname='" + QString(grid).replace("'", "''") + "'" : where;
    return QJsonArray{QJsonArray{"2"},
                      QJsonArray{QString::number(operatorId)},
                      QJsonArray{"xt_lvcfg", gridWhere},
                      none,
                      QJsonArray{"xt_lvcfg", kFields},
                      QJsonArray{count.isNull() ? QString::number(rows.size()) : count},
                      QJsonArray::fromStringList(rows),
                      none,
                      none,
                      none,
                      none};
}

} // namespace

class TestLayoutSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void replacesTheRowsWhole();
    void refusedReplacementKeepsTheOldRows_data();
    void refusedReplacementKeepsTheOldRows();
    void replacementFromAnOldReading();
    void twoFirstSavesAtOnce();

private:
    // "colname:colcaption" of the grid's rows in key order.
    QStringList rowsOf(const QString& grid)
    {
        QStringList out;
        m_servers.db().read(1, [&](const QSqlDatabase& db) {
            QSqlQuery q = store::exec(
                db, "SELECT colname, colcaption FROM xt_lvcfg WHERE gridname = ? ORDER BY lvcfgid", {grid});
            while (q.next())
                out << q.value(0).toString() + u':' + q.value(1).toString();
        });
        return out;
    }
    // The grid holds the layout a, b, c.
    void oldLayout(const QString& grid)
    {
        RpcClient& a = m_servers.adminClient();
        const RpcReply r = a.call(
            "AA_MutliTB", replaceRequest(a.operatorId(), grid,
                                         {row(grid, "a", "甲"), row(grid, "b", "乙"), row(grid, "c", "丙")}));
        QCOMPARE(r.strings(), QStringList({"", "3", ""}));
        QCOMPARE(rowsOf(grid), QStringList({"a:甲", "b:乙", "c:丙"}));
    }

    Servers m_servers;
};

void TestLayoutSave::replacesTheRowsWhole()
{
    const QString grid = "单据's明细";
    oldLayout(grid);
    oldLayout("服务明细");
    RpcClient& a = m_servers.adminClient();
    const RpcReply r = a.call(
        "AA_MutliTB", replaceRequest(a.operatorId(), grid, {row(grid, "b", "乙's"), row(grid, "d", "丁")}));
    QCOMPARE(r.strings(), QStringList({"", "2", ""}));
    QCOMPARE(rowsOf(grid), QStringList({"b:乙's", "d:丁"}));
    // Another grid's layout stays as it was.
    QCOMPARE(rowsOf("服务明细"), QStringList({"a:甲", "b:乙", "c:丙"}));
    // No rows at all: the grid has none on the server afterwards.
    QCOMPARE(a.call("AA_MutliTB", replaceRequest(a.operatorId(), grid, {})).strings(),
             QStringList({"", "0", ""}));
    QCOMPARE(rowsOf(grid), QStringList());
}

void TestLayoutSave::refusedReplacementKeepsTheOldRows_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("a row of another grid") << "other grid";
    QTest::newRow("a caption longer than its column, last") << "too long";
    QTest::newRow("a count that is not the rows'") << "count";
    QTest::newRow("a where that is not the grid's") << "where";
    QTest::newRow("not an administrator") << "clerk";
}

void TestLayoutSave::refusedReplacementKeepsTheOldRows()
{
    QFETCH(QString, why);
    const QString grid = "单据汇总";
    oldLayout(grid);
    oldLayout("服务汇总");
    QStringList rows{row(grid, "a", "新甲"), row(grid, "b", "新乙")};
    QString where;
    QString count;
    if (why == "other grid")
        rows << row("服务汇总", "x", "外");
    else if (why == "too long")
        rows << row(grid, "c", QString(60, QChar(0x5B57)));
    else if (why == "count")
        count = "3";
    else if (why == "where")
        where = "lvcfgid>0";

    RpcReply r;
    if (why == "clerk") {
        addStaff(m_servers.db(), "L" + m_servers.currentStore(), "收款员", "收款人", "pw", {});
        const qint64 id = scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = ?",
                                 {"L" + m_servers.currentStore()})
                              .toLongLong();
        auto clerk = loggedIn(m_servers.server(), id, "pw");
        QVERIFY(clerk);
        r = clerk->call("AA_MutliTB", replaceRequest(id, grid, rows));
    } else {
        RpcClient& a = m_servers.adminClient();
        r = a.call("AA_MutliTB", replaceRequest(a.operatorId(), grid, rows, where, count));
    }
    QVERIFY2(r.isError() || !r.at(0).isEmpty(), qPrintable(r.describe()));
    QCOMPARE(rowsOf(grid), QStringList({"a:甲", "b:乙", "c:丙"}));
    QCOMPARE(rowsOf("服务汇总"), QStringList({"a:甲", "b:乙", "c:丙"}));
}

QTEST_MAIN(TestLayoutSave)
// The layout dialog sends, as argument 3, the grid's rows it read
// ([field list, one value list per row]): a copy made from a reading that
// another administrator's save has changed since is refused whole.
void TestLayoutSave::replacementFromAnOldReading()
{
    RpcClient& a = m_servers.adminClient();
    const QString grid = QStringLiteral("旧读数");
    auto replace = [&](const QStringList& rows, const QStringList& read) {
        QJsonArray request = replaceRequest(a.operatorId(), grid, rows);
        request[3] =
            QJsonArray::fromStringList(QStringList{"defaultcaption,colcaption,colwidth,colno"} + read);
        return a.call("AA_MutliTB", request).at(0);
    };
    const QString changed = QStringLiteral("表格列配置已被其他操作员修改，请重新读取后再改！");
    // Read with no rows on the server; another stored a layout since.
    oldLayout(grid);
    QCOMPARE(replace({row(grid, "a", "新甲")}, {}), changed);
    QCOMPARE(rowsOf(grid), QStringList({"a:甲", "b:乙", "c:丙"}));
    // Read as it is: stored (numbers compare as numbers, in any order).
    const QStringList asStored{"'c','丙',80,1", "'a','甲',80,1", "'b','乙',80,1"};
    QCOMPARE(replace({row(grid, "a", "新甲"), row(grid, "b", "乙"), row(grid, "c", "丙")}, asStored),
             QString());
    QCOMPARE(rowsOf(grid), QStringList({"a:新甲", "b:乙", "c:丙"}));
    // From the reading before that change: refused.
    QCOMPARE(replace({row(grid, "a", "甲"), row(grid, "b", "新乙"), row(grid, "c", "丙")}, asStored),
             changed);
    QCOMPARE(rowsOf(grid), QStringList({"a:新甲", "b:乙", "c:丙"}));
    // What is stored is what it writes: nothing of the other's is lost.
    QCOMPARE(replace({row(grid, "a", "新甲"), row(grid, "b", "乙"), row(grid, "c", "丙")}, asStored),
             QString());
    // A reading whose rows do not match its field list is a bad request.
    QCOMPARE(replace({row(grid, "a", "甲")}, {"'a'"}).isEmpty(), false);
}

// Two administrators save a grid's first layout at the same moment, each
// from a reading that found no rows on the server (on PostgreSQL the
// check's row lock then has no row to lock): one layout is stored whole,
// the other is refused as made from an old reading, never both mixed or
// the second over the first.
void TestLayoutSave::twoFirstSavesAtOnce()
{
    TestServer& s = m_servers.server();
    constexpr int kGrids = 150;
    const QString changed = QStringLiteral("表格列配置已被其他操作员修改，请重新读取后再改！");
    QMutex lock;
    QMap<QString, QStringList> answers; // grid → the two answers
    QStringList failures;
    runTogether(2, [&](int c) {
        const auto a = admin(s);
        if (!a) {
            QMutexLocker guard(&lock);
            failures << QStringLiteral("administrator %1 not logged in").arg(c);
            return;
        }
        for (int g = 0; g < kGrids; ++g) {
            const QString grid = QStringLiteral("首存%1").arg(g);
            const QString mine = c == 0 ? QStringLiteral("甲方") : QStringLiteral("乙方");
            QJsonArray request = replaceRequest(
                a->operatorId(), grid, {row(grid, "a", mine), row(grid, "b", mine), row(grid, "c", mine)});
            request[3] = QJsonArray::fromStringList(QStringList{"defaultcaption,colcaption,colwidth,colno"});
            const RpcReply r = a->call("AA_MutliTB", request);
            QMutexLocker guard(&lock);
            if (r.isError())
                failures << r.describe();
            answers[grid] << r.at(0);
        }
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    for (int g = 0; g < kGrids; ++g) {
        const QString grid = QStringLiteral("首存%1").arg(g);
        QStringList got = answers.value(grid);
        got.sort();
        QVERIFY2(got == QStringList({QString(), changed}), qPrintable(grid + u':' + got.join(u'|')));
        const QStringList stored = rowsOf(grid);
        QVERIFY2(stored == QStringList({"a:甲方", "b:甲方", "c:甲方"}) ||
                     stored == QStringList({"a:乙方", "b:乙方", "c:乙方"}),
                 qPrintable(grid + u':' + stored.join(u'|')));
    }
}

#include "tst_layout_save.moc"
