// Conditions naming many rows one by one, the way a report names every
// ticked room: any number of them works on both stores, and the chain of
// equalities still means what it says when mixed with other conditions.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// Numbers run from 1 to count, and value must return its text already quoted, as nothing is
// escaped here: two rooms give a.name='长条件1号' or a.name='长条件2号'. The result carries no brackets,
// so a caller that adds an "and" has to wrap it, or the "and" binds to the last equality alone.
QString chain(const QString& column, int count, const std::function<QString(int)>& value)
{
    QStringList parts;
    parts.reserve(count);
    for (int i = 1; i <= count; ++i)
        parts << column + u'=' + value(i);
    return parts.join(QStringLiteral(" or "));
}

} // namespace

class TestLongConditions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();
    void manyEqualities_data();
    void manyEqualities();

private:
    Servers m_servers;
    QStringList m_prepared;
};

// Qt Test calls this before each data row, not once per store. m_prepared remembers the stores
// already filled, so the three rooms go in a single time and later rows on the same store find
// them unchanged.
void TestLongConditions::init()
{
    if (m_prepared.contains(m_servers.currentStore()))
        return;
    m_prepared << m_servers.currentStore();
    const QString insert =
        QStringLiteral("INSERT INTO aa_adr (tablecode, name, namecode, useflag) VALUES (?, ?, '', ?)");
    execAll(m_servers.db(), {{insert, {"R1", "长条件1号", false}},
                             {insert, {"R2", "长条件2号", true}},
                             {insert, {"R3", "长条件3号", false}}});
}

void TestLongConditions::manyEqualities_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("names"); // the rooms expected, by name

    auto room = [](int i) { return QStringLiteral("'长条件%1号'").arg(i); };
    // Of the 10,000 names, those numbered 1 to 3 exist; the others must neither fail nor match.
    QTest::newRow("10,000 room names")
        << "(" + chain("a.name", 10000, room) + ")" << QStringList{"长条件1号", "长条件2号", "长条件3号"};
    QTest::newRow("10,000 room names after 1=1")
        << " 1=1 and (" + chain("name", 10000, room) + ") and useflag=0"
        << QStringList{"长条件1号", "长条件3号"};
    // Counting down puts the matches last: i=1 gives 'R10000' and i=10000 gives 'R1'.
    QTest::newRow("10,000 codes in another order")
        << chain("tablecode", 10000, [](int i) { return QStringLiteral("'R%1'").arg(10001 - i); })
        << QStringList{"长条件1号", "长条件2号", "长条件3号"};
    // Equalities on two columns and other conditions in one chain.
    QTest::newRow("mixed chain")
        << "name='长条件2号' or tablecode='R3' or name='无此房间' or tablecode like 'R9%'"
        << QStringList{"长条件2号", "长条件3号"};
    QTest::newRow("equality the other way round")
        << "'R1'=tablecode or 'R2'=tablecode" << QStringList{"长条件1号", "长条件2号"};
    // Room 1 passes the name test but has its flag off, so room 2 is left. Merging the two
    // bracketed groups into one "or" would let room 1 in.
    QTest::newRow("flags") << "(useflag=1 or useflag=1) and (name='长条件1号' or name='长条件2号')"
                           << QStringList{"长条件2号"};
}

void TestLongConditions::manyEqualities()
{
    QFETCH(QString, where);
    QFETCH(QStringList, names);
    RpcClient& c = m_servers.adminClient();
    // The order "name asc" makes the list comparison below independent of the order in which a
    // store finds the rows.
    const RpcReply r = c.callArray("AA_GetDataSet", {"0", "aa_adr a", "name", "name asc", "1", where});
    protocol::DataSetPayload data;
    QString why;
    QVERIFY2(r.dataSet(data, &why), qPrintable(why + r.describe().left(300)));
    QStringList got;
    for (const auto& row : data.rows)
        got << row.value(0).toString();
    QCOMPARE(got, names);
}

QTEST_GUILESS_MAIN(TestLongConditions)
#include "tst_long_conditions.moc"
