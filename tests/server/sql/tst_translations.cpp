// Every construct the client's fragments use, translated by the gateway and
// run on both stores against rows whose answer is known.

#include "server/sql/catalogue.h"
#include "server/sql/gateway.h"
#include "sql_test_db.h"

#include <QtTest>
#include <algorithm>
#include <memory>

using sql::Dialect;

namespace {

// An ISO date counted from today, negative for the past. Rows tested against the current date are
// written with it, so their distance from today is the same on whatever day the test runs.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// The next birthday on or after today, 29 Feb falling on 28 Feb in other years.
QDate nextBirthday(const QDate& birthday)
{
    const QDate today = QDate::currentDate();
    // The day is adjusted before the date is built because QDate(2023, 2, 29) would be an invalid
    // date, not the nearest valid one.
    auto inYear = [&](int year) {
        int d = birthday.day();
        if (birthday.month() == 2 && d == 29 && !QDate::isLeapYear(year))
            d = 28;
        return QDate(year, birthday.month(), d);
    };
    const QDate thisYear = inYear(today.year());
    // A birthday that falls today counts as the coming one. Next year's date is worked out from
    // the original birthday, so 29 Feb returns in a leap year: for 2000-02-29, asked on 1 March
    // 2027, the answer is 2028-02-29.
    return thisYear >= today ? thisYear : inYear(today.year() + 1);
}

} // namespace

// The fixtures are written once per store and the tests then only read. Keys follow the order of
// insertion from 1, and nearly all expected texts are lists of those keys, so a fixture row added
// anywhere but at the end of its table shifts the answers of many tests. Each test takes a
// dialect, builds a statement with the gateway and runs it on that store; a store that is not set
// up skips its rows.
class TestTranslations : public QObject
{
    Q_OBJECT

private:
    sqltest::BothStores m_stores;

    sqltest::TestDatabase* database(Dialect d) { return m_stores.get(d); }

    // Inserts one row per text, in list order, which is what fixes the keys. The extra values go
    // to every row of the call, so lines of different parents need separate calls.
    static void insertRows(sqltest::TestDatabase& db, const QString& table, const QString& fields,
                           const QStringList& rows, const QVector<sql::ExtraValue>& extra = {})
    {
        const sql::Gateway gateway(db.dialect());
        for (const QString& values : rows)
            db.insert(gateway.insert(table, fields, values, extra));
    }

    static void fixtures(sqltest::TestDatabase& db)
    {
        const sql::Gateway gateway(db.dialect());
        // The names and remarks carry the characters that cause trouble in a condition: a quote,
        // an underscore, a percent sign, a bracket and a backslash. The flag is written as -1 for
        // room 1 and as 1 for room 3, and both must read as true.
        insertRows(db, "aa_adr", "tablecode,name,namecode,acreage,useflag,remark",
                   {"'A101','A栋101','AD101',35.5,-1,'x'", "'3''A','B栋_1','BD',20,0,'c:\\path'",
                    "'abc','Abc%[1]','ABC',0,1,''", "'X100','50%off','WS',12.25,0,'y'"});

        // Going back by the day of the month less one lands on the first: on the 17th that is 16
        // days. One day before it is the last day of the previous month, with no need to know
        // month lengths or to treat January apart.
        const QString firstOfMonth =
            QDate::currentDate().addDays(1 - QDate::currentDate().day()).toString(Qt::ISODate);
        const QString lastMonth =
            QDate::fromString(firstOfMonth, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
        // Sales 1 and 2 have fixed dates in March 2024, sale 3 is dated today, sale 4 on the first
        // of this month and sale 5 on the last day of the month before. Sale 2 lies one second
        // before midnight to show whether a day's end is included. The codes 0001 and 0002 are
        // also receipt numbers inserted below.
        insertRows(db, "ss_sale",
                   "billdate,billcode,opname,billstate,totalamt,adrname,useflag,skrname,departmentname",
                   {"'2024-03-05','SK-1','张三',0,12.5,'A栋101',0,'张三','财务部'",
                    "'2024-03-31 23:59:59','SK-2','李四',1,830,'A栋101',1,'王五',''",
                    QStringLiteral("'%1 10:00:00','SK-3','张三',2,0,'B栋_1',0,'',''").arg(day(0)),
                    QStringLiteral("'%1','0001','李四',0,5,'X100',0,'',''").arg(firstOfMonth),
                    QStringLiteral("'%1','0002','李四',2,5,'X100',0,'',''").arg(lastMonth)});

        // Each tenant sits near the edge of some window: payment is due in 3 days for C1, since
        // yesterday for C2 and in 5 days for C3. C5 is due tomorrow but has moved out, so only its
        // flag keeps it off the payment list. C6 to C9 have birthdays around the new year and on
        // 29 Feb.
        insertRows(
            db, "aa_company", "tablecode,name,useflag,nextdate,outdate,birthday,adr,indate",
            {QStringLiteral("'C1','三天后',0,'%1',NULL,NULL,'A栋101',NULL").arg(day(3)),
             QStringLiteral("'C2','已逾期',0,'%1',NULL,NULL,'',NULL").arg(day(-1)),
             QStringLiteral("'C3','还早',0,'%1',NULL,NULL,'',NULL").arg(day(5)),
             "'C4','无日期',0,NULL,NULL,NULL,'',NULL",
             QStringLiteral("'C5','已退房',-1,'%1','%1',NULL,'',NULL").arg(day(1)),
             "'C6','年末',0,NULL,NULL,'1990-12-31','',NULL", "'C7','年初',0,NULL,NULL,'1985-01-04','',NULL",
             "'C8','过了',0,NULL,NULL,'1990-01-05','',NULL", "'C9','闰日',0,NULL,NULL,'2000-02-29','',NULL",
             "'C10','新租户',0,NULL,NULL,NULL,'A栋101','2024-04-01'"});

        insertRows(db, "ss_service", "billdate,billcode,opname,remark",
                   {"'2024-03-05','FW-1','张三',''", "'2024-03-06','FW-2','李四','a'",
                    "'2024-03-07','FW-3','张三',''"});
        // The parent key travels as an extra value beside the text. Service 1 gets two lines,
        // service 2 gets one and service 3 none. The remark 'a' stands on a line of service 1 and
        // on service 2 itself, which later shows whose remark a bare column means.
        insertRows(db, "ss_servicedetail", "tablecode,name,remark", {"'S01','洗衣','a'", "'S02','保洁',''"},
                   {{"serviceid", qint64(1)}});
        insertRows(db, "ss_servicedetail", "tablecode,name,remark", {"'S03','洗车',''"},
                   {{"serviceid", qint64(2)}});

        insertRows(db, "ss_receipt", "billdate,billcode,opname,billstate,totalqty,skrname,departmentname",
                   {"'2024-03-01','LY-1','张三',1,4,'张三','财务部'"});
        // Four numbers of one issue: 0001 is taken by sale 4, 0002 by the voided sale 5, and 0003
        // and 0004 are free, the last one belonging to another collector.
        insertRows(db, "ss_receiptdetail", "billcode,skrname",
                   {"'0001','张三'", "'0002','张三'", "'0003','张三'", "'0004','李四'"},
                   {{"receiptid", qint64(1)}});

        // The time is read once, so all three notices are measured from the same moment. They are
        // a day or more away from it at either end, and a slow run does not change which one is
        // valid.
        const QDateTime now = QDateTime::currentDateTime();
        const auto at = [&](int days) {
            return now.addDays(days).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        };
        insertRows(db, "oa_callboard", "title,startdate,enddate,viewcnt",
                   {QStringLiteral("'有效','%1','%2',0").arg(at(-1), at(1)),
                    QStringLiteral("'过期','%1','%2',0").arg(at(-2), at(-1)),
                    QStringLiteral("'未来','%1','%2',0").arg(at(1), at(2))});

        insertRows(db, "aa_staff", "tablecode,name,type,loginflag",
                   {"'0001','管理员甲','管理员',-1", "'0002','收款员','收款人/服务人',0",
                    "'0003','会计乙','会计/管理员',1"});
        // A hash has to exist for fieldLists to show that it stays hidden; with a null there, a
        // leak would look the same as a blank. The next update fills the message settings for the
        // same reason.
        db.exec(
            gateway.update("aa_staff", "", "staffid=1", {{"pwdhash", QStringLiteral("$argon2id$secret")}}));
        db.exec(gateway.update("oa_smsconfig", "webname='gw',webpwd='pw',signature='栗舒'", "smsconfigid=1"));

        insertRows(db, "xt_log", "billid,logflag,billcode,opname,opdate,opcontent",
                   {"1,1,'SK-1','张三','2024-03-05 08:30:00','新增单据'",
                    "0,0,'','李四','2024-04-01 17:05:09','登录'"});
    }

    // The first column of the rows, as texts joined by ",".
    static QString firstColumn(const QList<QVariantList>& rows)
    {
        QStringList out;
        for (const QVariantList& r : rows)
            out << r.value(0).toString();
        // No rows and a single row with an empty text both come out as "". The row count taken in
        // conditions tells them apart.
        return out.join(QLatin1Char(','));
    }

    static void addRows(const char* name, const QString& table, const QString& fields, const QString& order,
                        const QString& where, const QString& expected)
    {
        // The values must be given in the order of the columns in conditions_data, since Qt Test
        // matches them by position.
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
            QTest::addRow("%s: %s", qPrintable(sqltest::dialectName(d)), name)
                << d << table << fields << order << where << expected;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The callback fills each store that is opened, so both hold the same rows under the same
        // keys.
        m_stores.open(QStringLiteral("translations"), [](sqltest::TestDatabase& test) { fixtures(test); });
    }

    void cleanupTestCase() { m_stores.close(); }

    void conditions_data()
    {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("where");
        // The first column of the expected rows, in order and separated by commas; empty when no
        // row should match.
        QTest::addColumn<QString>("expected");

        const QString rooms = "aa_adr a";
        addRows("empty condition is every row", rooms, "adrid", "adrid asc", "", "1,2,3,4");
        addRows("tautology with leading blank", rooms, "adrid", "adrid asc", " 1=1", "1,2,3,4");
        addRows("never-true key check", rooms, "adrid", "adrid asc", "adrid=0", "");
        // Rooms 1 and 3 were written as -1 and 1. The flag is compared as true or false, so both
        // match here, and both match again when the condition itself says -1.
        addRows("flag filter =1 finds rows written -1", rooms, "adrid", "adrid asc", "useflag=1", "1,3");
        addRows("flag filter =0", rooms, "adrid", "adrid asc", " 1=1 and useflag=0", "2,4");
        addRows("flag compared with -1 is true", rooms, "adrid", "adrid asc", "useflag=-1", "1,3");
        addRows("flag <> 0", rooms, "adrid", "adrid asc", "a.useflag<>0", "1,3");
        addRows("like with doubled quote", rooms, "adrid", "adrid asc", " a.tablecode like '%3''A%'", "2");
        // As a wildcard the underscore needs any one character before a 1, which rooms 1, 2 and 3
        // have. Taken literally it would find room 2 alone.
        addRows("like underscore stays a wildcard", rooms, "adrid", "adrid asc", "name like '%_1%'", "1,2,3");
        addRows("like percent stays a wildcard", rooms, "adrid", "adrid asc", "name like '50%'", "4");
        // Read as a character set, [1] would also match the plain 1 in rooms 1 and 2.
        addRows("like bracket is literal", rooms, "adrid", "adrid asc", "name like '%[1]%'", "3");
        // The doubled backslash is C++ spelling; the condition holds one. PostgreSQL treats a
        // backslash in LIKE as an escape by default, so without translation the pattern would look
        // for c:p and find nothing.
        addRows("like backslash is literal", rooms, "adrid", "adrid asc", "remark like '%c:\\p%'", "2");
        // The pattern has no wildcard, so it matches abc only if case is ignored. LIKE minds case
        // on PostgreSQL and ignores it for ASCII on SQLite, so the gateway has to level the two.
        addRows("like ignores ASCII case", rooms, "adrid", "adrid asc", "tablecode like 'ABC'", "3");
        addRows("keyword search over four columns", rooms, "adrid", "adrid asc",
                " (a.tablecode like '%b%' or  (a.name like '%b%' or a.namecode like '%b%') or a.remark like "
                "'%b%')",
                "2,3");
        // Rooms 1 and 4 both contain an x, and the flag then removes room 1. If the brackets were
        // lost, "and useflag=0" would apply to the last LIKE alone and room 1 would come back.
        addRows("picker search after 1=1", rooms, "adrid", "adrid asc",
                "1=1 and (tablecode like '%x%' or name like '%x%' or namecode like '%x%' or remark like "
                "'%x%') and "
                "useflag=0",
                "4");
        addRows("decimal equality", rooms, "adrid", "adrid asc", "acreage=35.50", "1");
        addRows("quoted number into a number column", rooms, "adrid", "adrid asc", "acreage='12.25'", "4");
        addRows("key range", rooms, "adrid", "adrid asc", "adrid>2", "3,4");
        addRows("national string literal", rooms, "adrid", "adrid asc", "name=N'A栋101'", "1");
        addRows("keywords and names in any case", rooms, "adrid", "adrid asc",
                "A.TableCode LIKE 'a%' AND UseFlag=1", "1,3");
        // The doubled quotes stay inside the literal, so the name is compared with the text x' or
        // '1'='1, which no room has. Ending the literal early would turn the rest into a condition
        // true for every row.
        addRows("quote trick stays a value", rooms, "adrid", "adrid asc", "name='x'' or ''1''=''1'", "");
        addRows("leading and of an appended condition", rooms, "adrid", "adrid asc", " and useflag=0", "2,4");
        addRows("never-true literal comparison", rooms, "adrid", "adrid asc", " 1=2", "");
        addRows("true literal comparison widens an or", rooms, "adrid", "adrid asc", "useflag=0 or 1=1",
                "1,2,3,4");
        // The false part drops out of the "or" and the true part out of the "and", leaving
        // useflag=0 to decide.
        addRows("false literal comparison leaves an or to the rows", rooms, "adrid", "adrid asc",
                "(1=2 or useflag=0) and 2>1", "2,4");
        // The false comparison stands between two equalities on the same column. Handling such a
        // run as one list must neither lose the equality after it nor take the whole "or" as
        // false.
        addRows("false literal comparison inside an or of one column", rooms, "adrid", "adrid asc",
                "adrid=1 or 1<>1 or adrid=3", "1,3");
        addRows("false literal comparison ends an and", rooms, "adrid", "adrid asc", "useflag=0 and 1>=2",
                "");
        // Numbers are compared by value; as texts, 1.0 and 1 would differ and no row would be
        // left.
        addRows("whole and decimal literals", rooms, "adrid", "adrid asc", "1.0=1 and adrid<3", "1,2");
        addRows("equal texts", rooms, "adrid", "adrid asc", "'a'='a' and useflag=1", "1,3");
        // Unlike LIKE, equality minds case: 'a'='A' is false, so adrid=4 alone decides.
        addRows("texts differing in case only", rooms, "adrid", "adrid asc", "'a'='A' or adrid=4", "4");
        addRows("texts in order", rooms, "adrid", "adrid asc", "'a'<'b' and adrid=2", "2");

        const QString sales = "v_ss_sale a";
        // On the first of a month sale 4, dated on the first, is also a sale of today. The
        // expected list has to allow for it, or the test would fail once a month.
        const bool firstDay = QDate::currentDate().day() == 1;
        addRows("today scope", sales, "saleid", "saleid asc",
                "convert(nvarchar,a.billdate,23)=convert(nvarchar,getdate(),23)", firstDay ? "3,4" : "3");
        addRows("this month scope", sales, "saleid", "saleid asc",
                "Year(billdate)=Year(getdate()) and Month(billdate)=Month(getdate())", "3,4");
        addRows("like on a datetime matches its ISO text", sales, "saleid", "saleid asc",
                " billdate like '%2024-03%' and saleid>0", "1,2");
        addRows("like on a datetime sees the time", sales, "saleid", "saleid asc", "billdate like '%23:59%'",
                "2");
        // Style 23 keeps only the day, so sale 2 at 23:59:59 on 31 March still falls within the
        // upper bound. A translation that compared with midnight of the 31st would lose it.
        addRows("report date range by convert 23", sales, "saleid", "saleid asc",
                " 1=1  and convert(nvarchar,a.billdate,23)>='2024-03-01' and "
                "convert(nvarchar,a.billdate,23)<='2024-03-31'",
                "1,2");
        // The strict upper bound leaves out the whole of 31 March, sale 2 included, and the lower
        // one leaves out all of 4 March.
        addRows("report date range by convert 23, strict bounds", sales, "saleid", "saleid asc",
                " and convert(nvarchar,a.billdate,23)>'2024-03-04' and "
                "convert(nvarchar,a.billdate,23)<'2024-03-31'",
                "1");
        // '2024-03-1' is not a full date, so characters are compared: 2024-03-05 sorts before it
        // because 0 comes before 1, and 2024-03-31 after it because 3 does. Reading it as 1 March
        // would wrongly bring in sale 1.
        addRows("convert 23 beside a text that is no day stays a text comparison", sales, "saleid",
                "saleid asc", "convert(nvarchar,a.billdate,23)>='2024-03-1'", "2,3,4,5");
        // Without the convert the upper bound is the first moment of 31 March, so sale 2, late
        // that day, is outside. Sale 1 lies exactly on the lower bound and counts.
        addRows("date literal means midnight", sales, "saleid", "saleid asc",
                "billdate between '2024-03-05' and '2024-03-31'", "1");
        addRows("datetime literal with time", sales, "saleid", "saleid asc",
                "billdate>'2024-03-31 23:59:58' and billdate<'2024-04-01'", "2");
        addRows("amount search", sales, "saleid", "saleid asc", " totalamt=12.5 and saleid>0", "1");
        addRows("amount search with trailing zeros", sales, "saleid", "saleid asc", "totalamt=830.00", "2");
        addRows("own bills restriction", sales, "saleid", "saleid asc",
                "saleid>0 and (a.opname='张三' or a.skrname='张三')", "1,3");
        addRows("computed state column", sales, "saleid", "saleid asc", "a.by_billstate='已作废'", "3,5");
        addRows("computed move-out column", sales, "saleid", "saleid asc", "by_useflag='退房'", "2");
        addRows("state scope", sales, "saleid", "saleid asc", "billstate=0", "1,4");

        const QString units = "v_aa_company a";
        // The difference is positive for a date still to come: C1 gives 3 and is just inside, C2
        // gives -1 and counts as overdue, C3 gives 5 and is outside. C5 gives 1 but fails
        // useflag=0. Ordered by date, C2 comes before C1.
        addRows("payment reminder", units, "companyid", "nextdate asc",
                "useflag=0 and nextdate is not null and (datediff(d,convert(nvarchar,getdate(),23),nextdate) "
                "between 0 "
                "and 3 or datediff(d,convert(nvarchar,getdate(),23),nextdate)<0)",
                "2,1");
        addRows("move-out reminder", units, "companyid", "outdate asc",
                "outdate is not null and datediff(d,convert(nvarchar,getdate(),23),outdate) between 0 and 7",
                "5");
        // The year difference subtracts the year numbers, so each half moves the birthday into the
        // year of one end of the window. C6 gets 34 years and lands on 2024-12-31, which the first
        // half finds; C7 needs the second half, where 40 years give 2025-01-04, the last day. C8
        // lands on 2025-01-05, one day too late. With one half, birthdays on one side of the new
        // year would be missed.
        addRows("birthday window across the new year", units, "companyid", "companyid asc",
                "useflag=0 and birthday is not null and "
                "(dateadd(year,datediff(year,birthday,'2024-12-30'),birthday) "
                "between '2024-12-30' and '2025-01-04' or "
                "dateadd(year,datediff(year,birthday,'2025-01-04'),birthday) "
                "between '2024-12-30' and '2025-01-04')",
                "6,7");
        // Adding 23 years to 2000-02-29 has to give 2023-02-28. Plain date arithmetic that runs
        // over into 1 March would put tenant 9 outside the window.
        addRows(
            "29 Feb falls on 28 Feb", units, "companyid", "companyid asc",
            "birthday is not null and dateadd(year,datediff(year,birthday,'2023-02-27'),birthday) between "
            "'2023-02-27' and '2023-02-28'",
            "9");
        addRows("null test", units, "companyid", "companyid asc", "nextdate is null", "4,6,7,8,9,10");
        addRows("moved-out flag written -1", units, "companyid", "companyid asc", "useflag=1", "5");

        const QString services = "v_ss_service a";
        addRows("line search through exists", services, "serviceid", "serviceid asc",
                " 1=1  and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and ( "
                "y.tablecode like "
                "'%S0%' and y.name like '%洗%' ))",
                "1,2");
        addRows("exists with the outer column on the right", services, "serviceid", "serviceid asc",
                "exists(select 1 from ss_servicedetail y where y.serviceid=a.serviceid and (y.tablecode like "
                "'%s01%'))",
                "1");
        // Both tables have a remark. Inside the sub-query the bare name must mean the line's,
        // which gives service 1; binding it to the outer service would give service 2.
        addRows(
            "bare column in a sub-query is the line's", services, "serviceid", "serviceid asc",
            "exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and (remark like '%a%'))",
            "1");

        const QString mine = "v_ss_myreceiptdetail a";
        // The numbers 0001 and 0002 are taken by sales, the second of them voided, and 0004
        // belongs to another collector. That leaves 0003 as the first free number of this one.
        addRows("next unused number", mine, "top 1 billcode", "receiptdetailid asc",
                "a.by_billstate='未使用' and (a.skrname='张三')", "0003");
        addRows("voided number", mine, "receiptdetailid", "receiptdetailid desc", "a.by_billstate='已作废'",
                "2");
        addRows("used number", mine, "receiptdetailid", "receiptdetailid desc", "a.by_billstate='已使用'",
                "1");
        addRows("all numbers of a collector", "v_ss_receiptdetail", "receiptdetailid", "receiptdetailid asc",
                "receiptid=1 and skrname='张三'", "1,2,3");

        // Style 20 is text down to the second, in which alphabetical order is also time order.
        // Both ends are compared with the current time, so the expired and the future notice each
        // fail one side.
        addRows("notices valid now by convert 20", "oa_callboard", "callboardid", "callboardid asc",
                "convert(nvarchar(20),startdate,20)<=convert(nvarchar(20),getdate(),20) and "
                "convert(nvarchar(20),enddate,20)>=convert(nvarchar(20),getdate(),20)",
                "1");
        // One text can hold several roles separated by a slash, so the search looks for a part of
        // it and finds staff 3 in 会计/管理员.
        addRows("role search", "aa_staff", "staffid", "staffid asc", "type like '%管理员%' and staffid<>1",
                "3");
        addRows("login list", "aa_staff", "staffid", "tablecode asc", "loginflag=1", "1,3");
        addRows(
            "system log search by time", "xt_log", "logid", "logid desc",
            "(billcode like '%17:05%' or opdate like '%17:05%' or opcontent like '%17:05%' or opname like "
            "'%17:05%')",
            "2");
        addRows("operation log of a bill", "xt_log", "opcontent", "logid asc", "billid=1 and logflag=1",
                "新增单据");
    }

    void conditions()
    {
        QFETCH(Dialect, dialect);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, order);
        QFETCH(QString, where);
        QFETCH(QString, expected);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        const sql::Gateway gateway(dialect);
        sql::Gateway::ReadRequest request;
        request.table = table;
        request.fields = fields;
        request.order = order;
        request.where = where;
        const sql::SelectStatement st = gateway.select(request);
        QString got;
        // An exception that leaves a test function would end the whole run. Caught here, a
        // statement the store refuses fails its own row, and the rows after it still run.
        try {
            got = firstColumn(db->exec(st));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        // The statement is part of the message, because the condition in the test data does not
        // show what the gateway made of it.
        QVERIFY2(got == expected,
                 qPrintable(QStringLiteral("got [%1], expected [%2]\n%3").arg(got, expected, st.sql)));

        // The page count of a list counts the same rows.
        if (!fields.startsWith(QLatin1String("top"))) {
            const auto rows = db->exec(gateway.count(request));
            // The number of keys is the number of commas plus one, so "1,3" stands for 2 rows. The
            // empty text needs its own case, as the sum would give 1 where no row is expected.
            QCOMPARE(rows.value(0).value(0).toLongLong(), expected.isEmpty() ? 0 : expected.count(',') + 1);
        }
    }

    // Pages: the client's order, then the key; "top N" before paging; NULLs
    // first in ascending order on both stores.
    void pages_data()
    {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("order");
        // A limit of -1 asks for all rows.
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        const auto add = [](const char* name, const QString& table, const QString& fields,
                            const QString& order, int limit, int offset, const QString& expected) {
            for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
                QTest::addRow("%s: %s", qPrintable(sqltest::dialectName(d)), name)
                    << d << table << fields << order << limit << offset << expected;
        };
        // Rooms 2 and 4 share the flag off and rooms 1 and 3 share it on. Without the key as the
        // last order column their order within a pair would be up to the store, and rows could
        // repeat or go missing between pages.
        add("ties broken by the key", "aa_adr a", "adrid", "useflag asc", -1, 0, "2,4,1,3");
        add("decimal order", "aa_adr a", "adrid", "acreage desc", -1, 0, "1,2,4,3");
        add("second page", "aa_adr a", "adrid", "adrid asc", 2, 2, "3,4");
        add("page past the end", "aa_adr a", "adrid", "adrid asc", 2, 10, "");
        // "top 3" leaves rooms 1 to 3, and the page then skips two of them, so room 3 remains.
        // Letting the page limit replace the top would return 3 and 4.
        add("top before paging", "aa_adr a", "top 3 adrid", "adrid asc", 2, 2, "3");
        add("top alone", "aa_adr a", "top 1 adrid", "adrid desc", -1, 0, "4");
        add("empty order is key order", "aa_adr", "adrid", "", -1, 0, "1,2,3,4");
        // SQLite puts nulls first in ascending order and PostgreSQL puts them last by default, so
        // the gateway has to state the place. Tenants 4 and 6 to 10 have no date and follow their
        // keys; then come 2, 5, 1 and 3, due at -1, 1, 3 and 5 days.
        add("nulls first ascending", "v_aa_company a", "companyid", "nextdate asc", -1, 0,
            "4,6,7,8,9,10,2,5,1,3");
        // Rows with a date turn round and the nulls move to the end, but among equal rows the key
        // still ascends.
        add("nulls last descending", "v_aa_company a", "companyid", "nextdate desc", -1, 0,
            "3,1,5,2,4,6,7,8,9,10");
        add("several order columns", "xt_log", "logid", "logflag asc,logid desc", -1, 0, "2,1");
    }

    void pages()
    {
        QFETCH(Dialect, dialect);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, order);
        QFETCH(int, limit);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        sql::Gateway::ReadRequest request;
        request.table = table;
        request.fields = fields;
        request.order = order;
        request.limit = limit;
        request.offset = offset;
        const sql::SelectStatement st = sql::Gateway(dialect).select(request);
        QCOMPARE(firstColumn(db->exec(st)), expected);
    }

    void fieldLists_data()
    {
        // One row per dialect with no other data; the tests below whose data functions call this
        // one get the same two rows.
        QTest::addColumn<Dialect>("dialect");
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
            QTest::addRow("%s", qPrintable(sqltest::dialectName(d))) << d;
    }

    // "*" is every readable column; repeats are dropped; secrets never come
    // back; administrator-only columns are blank for everybody else.
    void fieldLists()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        const sql::Gateway gateway(dialect);
        sql::Gateway::ReadRequest request;
        request.table = "aa_adr a";
        // The second tablecode is dropped and the first keeps its place, so the positions of the
        // other columns do not shift.
        request.fields = "adrid,tablecode,useflag,tablecode,name";
        request.where = "adrid=1";
        sql::SelectStatement st = gateway.select(request);
        QStringList names;
        for (const sql::Column& c : st.columns)
            names << c.name;
        QCOMPARE(names, QStringList({"adrid", "tablecode", "useflag", "name"}));
        QCOMPARE(db->exec(st).value(0).size(), 4);

        request.table = "aa_staff";
        request.fields = "*";
        request.where = "staffid=1";
        st = gateway.select(request);
        for (const sql::Column& c : st.columns)
            QVERIFY(c.name != QLatin1String("pwdhash"));
        // The hash must be absent from the statement itself; fetching it and removing it from the
        // result would not pass.
        QVERIFY(!st.sql.contains("pwdhash"));
        QCOMPARE(db->exec(st).size(), 1);

        request.table = "oa_smsconfig a";
        request.fields = "webname,webpwd,signature";
        request.where = "";
        const auto blank = db->exec(gateway.select(request));
        // The two guarded columns stay in the result as empty texts, so the row keeps its width
        // and signature is still third. The same request with administrator set returns the stored
        // values, which shows that the blanks did not come from empty data.
        QCOMPARE(blank.value(0), QVariantList({QString(), QString(), QStringLiteral("栗舒")}));
        request.administrator = true;
        const auto full = db->exec(gateway.select(request));
        QCOMPARE(full.value(0),
                 QVariantList({QStringLiteral("gw"), QStringLiteral("pw"), QStringLiteral("栗舒")}));
    }

    void wireValues_data() { fieldLists_data(); }

    // What the store returns becomes the wire's types on both stores.
    void wireValues()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        sql::Gateway::ReadRequest request;
        request.table = "v_ss_sale a";
        request.fields = "saleid,billdate,totalamt,useflag,billcode,empdate";
        request.where = "saleid=2";
        const sql::SelectStatement st = sql::Gateway(dialect).select(request);
        const QVariantList row = db->exec(st).value(0);
        QCOMPARE(row.size(), 6);
        QVariantList wire;
        // The type comes from the statement's column list and not from the value, because each
        // store's driver may return its own type for the same column.
        for (int i = 0; i < row.size(); ++i)
            wire << sql::toWireValue(row.at(i), st.columns.at(i).type);
        QCOMPARE(wire.at(0).typeId(), QMetaType::LongLong);
        QCOMPARE(wire.at(0).toLongLong(), 2);
        QCOMPARE(wire.at(1).toDateTime().toString("yyyy-MM-dd hh:mm:ss"),
                 QStringLiteral("2024-03-31 23:59:59"));
        QCOMPARE(wire.at(2).typeId(), QMetaType::Double);
        QCOMPARE(wire.at(2).toDouble(), 830.0);
        QCOMPARE(wire.at(3), QVariant(true));
        QCOMPARE(wire.at(4), QVariant(QStringLiteral("SK-2")));
        // No fixture sets empdate, and a missing date has to stay null on the wire instead of
        // becoming some default day.
        QVERIFY(wire.at(5).isNull());
    }

    void computedColumns_data() { fieldLists_data(); }

    // The view columns: the next birthday, the latest payment since the
    // tenant moved in, the cycle text, the use of receipt-book numbers.
    void computedColumns()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        const sql::Gateway gateway(dialect);
        sql::Gateway::ReadRequest request;
        request.table = "v_aa_company a";
        request.fields = "companyid,by_birthday,newdate,by_chargetype";
        request.order = "by_birthday asc";
        const sql::SelectStatement st = gateway.select(request);
        QStringList order;
        QHash<qint64, QDate> birthdays;
        QHash<qint64, QVariant> latest;
        for (const QVariantList& row : db->exec(st)) {
            const qint64 id = row.at(0).toLongLong();
            order << QString::number(id);
            birthdays.insert(id, sql::toWireValue(row.at(1), sql::ColumnType::Date).toDate());
            latest.insert(id, sql::toWireValue(row.at(2), sql::ColumnType::Date));
            // No tenant in the fixtures sets a cycle, so each one must show the text for the
            // default.
            QCOMPARE(row.at(3).toString(), QStringLiteral("固定天数"));
        }
        QCOMPARE(birthdays.value(6), nextBirthday(QDate(1990, 12, 31)));
        QCOMPARE(birthdays.value(7), nextBirthday(QDate(1985, 1, 4)));
        QCOMPARE(birthdays.value(9), nextBirthday(QDate(2000, 2, 29)));
        QVERIFY(birthdays.value(1).isNull());

        // Rows without a birthday first, then by the coming birthday.
        QList<qint64> withBirthday{6, 7, 8, 9};
        // The order of the four depends on the day of the run, so it is worked out from the dates
        // that came back, which were checked above for 6, 7 and 9. On 10 March 2024 it is 6, 7, 8,
        // 9; on 5 January 2025 it is 8, 9, 6, 7. Equal dates fall back to the key, as the
        // gateway's ordering does.
        std::sort(withBirthday.begin(), withBirthday.end(), [&](qint64 a, qint64 b) {
            return birthdays.value(a) != birthdays.value(b) ? birthdays.value(a) < birthdays.value(b) : a < b;
        });
        QStringList expected{"1", "2", "3", "4", "5", "10"};
        for (qint64 id : withBirthday)
            expected << QString::number(id);
        QCOMPARE(order, expected);

        // Room A栋101: the voided receipt never counts; the tenant who moved
        // in on 1 April has no payment yet.
        QCOMPARE(latest.value(1).toDateTime().date(), QDate(2024, 3, 31));
        QVERIFY(latest.value(10).isNull());

        request.table = "v_ss_receipt a";
        request.fields = "by_usedqty,by_unusedqty";
        request.order = "";
        request.where = "receiptid=1";
        const QVariantList counts = db->exec(gateway.select(request)).value(0);
        // The voided number 0002 counts as used along with 0001, since a sale has taken it; 0003
        // and 0004 are unused.
        QCOMPARE(counts.value(0).toLongLong(), 2);
        QCOMPARE(counts.value(1).toLongLong(), 2);

        request.table = "v_ss_myreceiptdetail a";
        request.fields = "billcode,by_saleid,by_totalamt,by_issuecode,by_departmentname";
        request.where = "receiptdetailid=1";
        // Number 0001 leads to sale 4 through the shared code, which supplies the key and the
        // amount of 5. The department has to come from the issue LY-1, because that of the sale is
        // empty.
        const QVariantList used = db->exec(gateway.select(request)).value(0);
        QCOMPARE(used.value(0).toString(), QStringLiteral("0001"));
        QCOMPARE(used.value(1).toLongLong(), 4);
        QCOMPARE(sql::toWireValue(used.value(2), sql::ColumnType::Dec).toDouble(), 5.0);
        QCOMPARE(used.value(3).toString(), QStringLiteral("LY-1"));
        QCOMPARE(used.value(4).toString(), QStringLiteral("财务部"));
    }

    // A comparison of two literals ("1=1", the guard many conditions start
    // with) holds or fails for every row alike: it is answered before the
    // statement exists and leaves no parameters for a planner to guess at.
    void literalComparisonsBindNothing_data() { fieldLists_data(); }
    void literalComparisonsBindNothing()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        const sql::Gateway gateway(dialect);
        sql::Gateway::ReadRequest request;
        request.table = "aa_adr a";
        request.fields = "adrid";
        request.where = " 1=1  and useflag=0 and 'x'='x'";
        const sql::SelectStatement read = gateway.select(request);
        // Three comparisons go in, and the flag's value is the one parameter left.
        QCOMPARE(read.params.size(), 1);
        QVERIFY2(!read.sql.contains(QStringLiteral("TRUE")), qPrintable(read.sql));
        QCOMPARE(gateway.count(request).params.size(), 1);

        const QVector<sql::TableRef> rooms{{"aa_adr", "", "r"}};
        // A condition true for every row becomes an empty text, so a caller that writes its own
        // WHERE has to handle that case. One that is never true must still give text that can
        // follow WHERE, as the statement below shows by running it.
        QCOMPARE(gateway.condition(rooms, "1=1").sql, QString());
        const sql::Statement never = gateway.condition(rooms, " and 1=0");
        QVERIFY(never.params.isEmpty());
        QCOMPARE(firstColumn(db->exec(sql::Statement{"SELECT r.adrid FROM aa_adr r WHERE " + never.sql, {}})),
                 QString());

        // An update whose condition holds for every row still names them.
        const sql::Statement update = gateway.update("aa_adr", "remark='z'", "1=1");
        // The update is inspected and not run, so the remarks of the rooms stay as the fixtures
        // wrote them.
        QVERIFY2(update.sql.endsWith(QStringLiteral(" WHERE TRUE")), qPrintable(update.sql));
    }

    // Reports join two tables; bare columns resolve to the one that has them.
    void joinedConditions_data() { fieldLists_data(); }
    void joinedConditions()
    {
        QFETCH(Dialect, dialect);
        auto* db = database(dialect);
        if (!db)
            QSKIP("LISHU_TEST_PG is not set");
        const sql::Gateway gateway(dialect);
        const QVector<sql::TableRef> tables{{"ss_servicedetail", "d", "d"}, {"ss_service", "a", "a"}};
        const sql::Statement cond = gateway.condition(
            tables, " and (adrname='' or adrname='B') and d.amt=0 and a.billcode like 'FW%'");
        // The condition's text and its parameters belong together: passing the text without
        // cond.params would leave its placeholders unbound.
        sql::Statement st{
            QStringLiteral("SELECT d.servicedetailid FROM ss_servicedetail d JOIN ss_service a ON "
                           "a.serviceid = d.serviceid WHERE %1 ORDER BY d.servicedetailid")
                .arg(cond.sql),
            cond.params};
        QCOMPARE(firstColumn(db->exec(st)), QStringLiteral("1,2,3"));
        // Both joined tables have a remark and neither is nearer, unlike in a sub-query, so the
        // gateway must refuse the bare name. Picking one of the two would quietly answer a
        // different question.
        QVERIFY_THROWS_EXCEPTION(sql::FragmentError, gateway.condition(tables, "remark like '%a%'"));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
