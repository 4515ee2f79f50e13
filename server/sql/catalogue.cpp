/*
 * Builds the schema of an account set in memory and answers case-insensitive lookups on it. Small
 * builders turn a name, type and width into a column, with flags or a default where needed;
 * accountSetTables() assembles the tables from them, and accountSetViews() derives the views by
 * copying columns out of those finished tables, so the tables have to come first.
 * Catalogue::accountSet() joins both lists once, on first use, and hands out the same constant
 * object from then on. Lookups return pointers into that object instead of copies, with nullptr
 * for an unknown name.
 */
#include "server/sql/catalogue.h"

namespace sql {

// Scans the columns in order and returns the first match, so "BillCode" finds "billcode". The
// pointer refers to an element of `columns` and stays usable only while that vector is neither
// changed nor destroyed.
const Column* Table::column(const QString& name) const
{
    for (const Column& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

Catalogue::Catalogue(QVector<Table> tables) : m_tables(std::move(tables)) {}

// Finds views as well as tables, and internal tables too: nothing is filtered here, so a caller
// handling a name from a client has to look at `internal` itself. The pointer lives as long as
// this catalogue.
const Table* Catalogue::table(const QString& name) const
{
    for (const Table& t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Lists names in catalogue order, with views and internal tables included. For the account set
// this means tables first, then views.
QStringList Catalogue::tableNames() const
{
    QStringList names;
    for (const Table& t : m_tables)
        names << t.name;
    return names;
}

namespace {

// Column builders: the schema below reads like the data reference it
// implements, one line per column or group of columns.
Column makeColumn(const QString& name, ColumnType type, int width = 0)
{
    Column c;
    c.name = name;
    c.type = type;
    c.width = width;
    return c;
}

// Gets no default because the server assigns the value. The flag marks the column itself; the
// table's `key` string names it separately, and the two have to agree.
Column keyCol(const QString& name)
{
    Column c = makeColumn(name, ColumnType::Int);
    c.key = true;
    return c;
}

// The default is a QVariant and not a number so that a caller can pass an empty QVariant() and get
// NULL instead of 0. The plain 0 is written as qint64 so the variant holds a 64-bit integer.
Column intCol(const QString& name, QVariant def = qint64(0))
{
    Column c = makeColumn(name, ColumnType::Int);
    c.defaultValue = def;
    return c;
}

Column decCol(const QString& name, double def = 0)
{
    Column c = makeColumn(name, ColumnType::Dec);
    c.defaultValue = def;
    return c;
}

// The default is a valid variant of string type, which differs from the invalid variant that dates
// and keys keep.
Column textCol(const QString& name, int width)
{
    Column c = makeColumn(name, ColumnType::Text, width);
    c.defaultValue = QString();
    return c;
}

// Dates and times carry no default, so a row has NULL there until a value is written.
Column dtCol(const QString& name)
{
    return makeColumn(name, ColumnType::DateTime);
}
Column dateCol(const QString& name)
{
    return makeColumn(name, ColumnType::Date);
}

Column flagCol(const QString& name, bool def = false)
{
    Column c = makeColumn(name, ColumnType::Flag);
    c.defaultValue = def;
    return c;
}

// Used for view columns that don't come straight from a table. The `computed` flag is what tells
// them apart from the copied columns beside them, which can be written through their own table.
Column computedCol(const QString& name, ColumnType type, int width = 0)
{
    Column c = makeColumn(name, type, width);
    c.computed = true;
    return c;
}

// Appends to the caller's vector in the order given, each with a default of 0. A decimal that
// needs another default has to be added by decCol() between two calls.
void addDecs(QVector<Column>& columns, const QStringList& names)
{
    for (const QString& n : names)
        columns << decCol(n);
}

// The digits of an amount as the bill forms print them: 分 角 元 拾 佰 仟 万
// 拾万 佰万 and everything left of 佰万.
void addDigits(QVector<Column>& columns)
{
    for (const char* n : {"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1"})
        columns << textCol(QString::fromLatin1(n), 1);
    // Wider than the others because it takes several digits. For 123456789.00 the 佰万 column bw1
    // gets the 3, and the 12 to its left goes here.
    columns << textCol(QStringLiteral("qw1"), 12);
}

// Each inner list of `unique` is one rule over its columns together: {{"a"}, {"b"}} makes a and b
// unique separately, while {{"a", "b"}} only forbids repeating the pair. `key` may be empty, in
// which case the caller fills `primaryKey` afterwards.
Table table(const QString& name, const QString& key, QVector<Column> columns,
            QVector<QStringList> unique = {})
{
    Table t;
    t.name = name;
    t.key = key;
    t.columns = std::move(columns);
    t.unique = std::move(unique);
    return t;
}

QVector<Table> accountSetTables()
{
    QVector<Table> tables;

    {
        QVector<Column> c{keyCol("adrid"), textCol("tablecode", 50), textCol("name", 200),
                          textCol("namecode", 200)};
        addDecs(c, {"acreage", "fz_amt", "gl_amt", "ws_amt", "wl_amt", "ds_amt", "nq_amt", "tc_amt", "cf_amt",
                    "qt_amt", "d_curqty", "d_price"});
        // The two rates start at 1 where addDecs() would give 0. The list is split around them so
        // that they keep their place among the quantities and prices.
        c << decCol("d_rate", 1);
        addDecs(c, {"d_curqty2", "d_price2"});
        c << decCol("d_rate2", 1);
        addDecs(c, {"s_curqty",  "s_price",     "s_curqty2", "s_price2",   "r_curqty",   "r_price",
                    "r_curqty2", "r_price2",    "rq_curqty", "rq_price",   "rq_curqty2", "rq_price2",
                    "gtdf_qty",  "gtdf_price",  "gtsf_qty",  "gtsf_price", "gtdtf_qty",  "gtdtf_price",
                    "wsclf_qty", "wsclf_price", "ljqlf_qty", "ljqlf_price"});
        c << flagCol("useflag") << textCol("wifi", 100) << textCol("remark", 100);
        // One room per name: payers and bills find their room by its name.
        tables << table("aa_adr", "adrid", c, {{"tablecode"}, {"name"}});
    }
    tables << table(
        "aa_company", "companyid",
        {keyCol("companyid"),    textCol("tablecode", 50), textCol("name", 100),  textCol("namecode", 100),
         textCol("linkman", 50), textCol("idcard", 50),    textCol("phone", 100), textCol("adr", 200),
         dateCol("birthday"),    dateCol("indate"),        dateCol("nextdate"),   dateCol("outdate"),
         intCol("chargetype"),   intCol("cycledays"),      decCol("yj_amt"),      flagCol("useflag"),
         textCol("remark", 50),  intCol("jf_smsqty"),      intCol("tf_smsqty"),   intCol("sr_smsqty")},
        {{"tablecode"}});
    {
        // Built with makeColumn() and not textCol(), so that an account without a password hash
        // has NULL and not a text default. `secret` bars reading for everyone, administrators
        // included, unlike `adminOnly`.
        Column pwd = makeColumn("pwdhash", ColumnType::Text);
        pwd.secret = true;
        tables << table("aa_staff", "staffid",
                        {keyCol("staffid"), textCol("tablecode", 50), textCol("name", 100),
                         textCol("namecode", 100), textCol("departmentname", 50), textCol("type", 50),
                         flagCol("loginflag", true), flagCol("loginflag_mobile", true), intCol("idlemin"),
                         pwd},
                        {{"tablecode"}});
    }
    // The pair is unique, not either column alone: one staffid may have many tablecodes and one
    // tablecode many staffids, but no combination is stored twice.
    tables << table("xt_authoritydetail", "authoritydetailid",
                    {keyCol("authoritydetailid"), intCol("staffid"), textCol("tablecode", 7)},
                    {{"staffid", "tablecode"}});
    tables << table("aa_department", "departmentid",
                    {keyCol("departmentid"), textCol("name", 50), textCol("namecode", 50),
                     textCol("controller", 50), textCol("billmark", 10), textCol("remark", 100)},
                    {{"name"}});
    // Four lists share one shape, with the table and key names made from the stem: "unit" gives
    // table aa_unit with key unitid.
    for (const char* stem : {"unit", "chargetype", "remark", "phrase"}) {
        const QString s = QString::fromLatin1(stem);
        tables << table(
            "aa_" + s, s + "id",
            {keyCol(s + "id"), textCol("name", 50), textCol("namecode", 50), flagCol("defaultflag")},
            {{"name"}});
    }
    tables << table("aa_goodstype", "goodstypeid",
                    {keyCol("goodstypeid"), intCol("parentid", qint64(-1)), textCol("name", 50),
                     textCol("namecode", 50), textCol("tablecode", 50), textCol("levelcode", 200)},
                    {{"tablecode"}});
    // goodstypeid defaults to NULL, so goods entered without a type don't point at a type with id
    // 0.
    tables << table("aa_goods", "goodsid",
                    {keyCol("goodsid"), textCol("tablecode", 50), textCol("name", 100),
                     textCol("namecode", 100), intCol("goodstypeid", QVariant()), textCol("goodsmodal", 100),
                     textCol("unit_name", 50), decCol("price"), textCol("barcode", 50),
                     textCol("remark", 50)},
                    {{"tablecode"}});
    {
        QVector<Column> c{keyCol("saleid"),
                          intCol("billtype"),
                          dtCol("billdate"),
                          textCol("billcode", 50),
                          textCol("opname", 100),
                          flagCol("useflag"),
                          textCol("adrname", 200),
                          decCol("acreage"),
                          textCol("companyname", 100),
                          textCol("linkman", 50),
                          textCol("phone", 100),
                          textCol("skrname", 100),
                          textCol("skfsname", 50),
                          textCol("departmentname", 50),
                          textCol("remark", 100),
                          textCol("wifi", 100)};
        addDecs(c, {"yj_amt",  "fz_amt",   "gl_amt",   "ws_amt",   "wl_amt",    "ds_amt",    "nq_amt",
                    "tc_amt",  "cf_amt",   "qt_amt",   "df_amt1",  "df_amt2",   "df_amt",    "sf_amt1",
                    "sf_amt2", "sf_amt",   "rf_amt1",  "rf_amt2",  "rf_amt",    "rq_amt1",   "rq_amt2",
                    "rq_amt",  "gtdf_amt", "gtsf_amt", "gtdt_amt", "wsclf_amt", "ljqlf_amt", "totalamt"});
        c << textCol("cnamt", 100);
        // Places the ten digit columns directly after cnamt; v_ss_sale copies this order.
        addDigits(c);
        c << intCol("shareuserqty") << intCol("billstate") << intCol("printqty") << intCol("smsqty")
          << textCol("empname", 100) << dtCol("empdate") << textCol("zfname", 100) << dtCol("zfdate")
          << intCol("editqty");
        // The receipt-book state of a number is found by joining on the code.
        tables << table("ss_sale", "saleid", c, {{"billcode"}});
    }
    {
        // Many rows may carry the same saleid, the key of ss_sale, so no unique rule is set on it.
        QVector<Column> c{keyCol("saledetailid"), intCol("saleid"), textCol("defaultname", 50),
                          textCol("name", 50)};
        addDecs(c, {"lastqty", "curqty", "rate", "qty", "price", "amt"});
        c << textCol("remark", 100);
        addDigits(c);
        c << intCol("flag1") << intCol("printno");
        tables << table("ss_saledetail", "saledetailid", c);
    }
    {
        QVector<Column> c{keyCol("serviceid"),     intCol("billtype"),
                          dtCol("billdate"),       textCol("billcode", 50),
                          textCol("opname", 100),  textCol("adrname", 200),
                          decCol("acreage"),       textCol("companyname", 100),
                          textCol("linkman", 50),  textCol("phone", 100),
                          textCol("skrname", 100), textCol("skfsname", 50),
                          textCol("fwrname", 100), textCol("departmentname", 50),
                          textCol("remark", 100),  decCol("totalamt"),
                          textCol("cnamt", 100)};
        addDigits(c);
        c << intCol("billstate") << intCol("printqty") << flagCol("useflag") << textCol("empname", 100)
          << dtCol("empdate") << textCol("zfname", 100) << dtCol("zfdate") << intCol("editqty");
        tables << table("ss_service", "serviceid", c, {{"billcode"}});
    }
    {
        QVector<Column> c{keyCol("servicedetailid"), intCol("serviceid"),        textCol("tablecode", 50),
                          textCol("name", 100),      textCol("goodsmodal", 100), textCol("barcode", 50),
                          textCol("unit_name", 50)};
        addDecs(c, {"qty", "price", "amt"});
        c << textCol("remark", 100);
        addDigits(c);
        // Both ids are optional and default to NULL, which keeps "none" distinct from an id of 0.
        c << intCol("designid", QVariant()) << intCol("providerid", QVariant());
        tables << table("ss_servicedetail", "servicedetailid", c);
    }
    tables << table("ss_receipt", "receiptid",
                    {keyCol("receiptid"), intCol("billtype"), dtCol("billdate"), textCol("billcode", 50),
                     textCol("opname", 100), intCol("billstate"), intCol("totalqty"), textCol("startno", 20),
                     textCol("endno", 20), textCol("skrname", 100), textCol("departmentname", 50),
                     textCol("remark", 100)});
    // One row per receipt number. The unique billcode means a number belongs to a single receiptid
    // and can't be registered twice.
    tables << table(
        "ss_receiptdetail", "receiptdetailid",
        {keyCol("receiptdetailid"), intCol("receiptid"), textCol("billcode", 50), textCol("skrname", 100)},
        {{"billcode"}});
    tables << table("xt_accountset", "accountsetid",
                    {keyCol("accountsetid"), textCol("cfgkey", 30), textCol("name", 50),
                     textCol("cfgvalues", 200), textCol("remark", 100), intCol("typeflag")});
    tables << table("xt_billconfig", "billconfigid",
                    {keyCol("billconfigid"), textCol("billtype", 20), textCol("billmark", 8),
                     textCol("codetype", 6), textCol("separator", 1), textCol("startno", 8),
                     textCol("example", 50), flagCol("notype"), textCol("tablename", 50),
                     flagCol("dateseparator"), flagCol("departmentlimit")});
    tables << table("xt_lvcfg", "lvcfgid",
                    {keyCol("lvcfgid"), textCol("gridname", 50), textCol("colname", 50),
                     textCol("colcaption", 50), intCol("colwidth"), intCol("alignment"), intCol("colno"),
                     textCol("defaultcaption", 50), intCol("defaultwidth"), intCol("defaultcolno")});
    tables << table("xt_log", "logid",
                    {keyCol("logid"), intCol("billid"), intCol("logflag"), textCol("billcode", 50),
                     textCol("opname", 100), dtCol("opdate"), textCol("opcontent", 200)});
    {
        // The flags are set on named columns first because textCol() has no parameter for them.
        // Binder refuses these two in a condition unless it was created with allowAdminOnly.
        Column webname = textCol("webname", 50);
        webname.adminOnly = true;
        Column webpwd = textCol("webpwd", 50);
        webpwd.adminOnly = true;
        tables << table("oa_smsconfig", "smsconfigid",
                        {keyCol("smsconfigid"), intCol("sendtype"), intCol("defaulttemplet"), webname, webpwd,
                         textCol("templet1", 0), textCol("templet2", 0), textCol("templet3", 0),
                         textCol("templet4", 0), textCol("templet5", 0), textCol("templet6", 0),
                         textCol("companyname", 50), textCol("signature", 50)});
    }
    tables << table("oa_sms", "smsid",
                    {keyCol("smsid"), intCol("state"), intCol("refertype"), intCol("referid"),
                     textCol("billcode", 50), textCol("mobile", 20), textCol("linkman", 100),
                     textCol("content", 0), dtCol("createdate"), textCol("opname", 100), dtCol("senddate"),
                     textCol("result", 200)});
    tables << table("oa_callboard", "callboardid",
                    {keyCol("callboardid"), textCol("title", 50), textCol("content", 0), dtCol("opdate"),
                     textCol("opname", 100), dtCol("startdate"), dtCol("enddate"), intCol("viewcnt"),
                     dtCol("updatetime"), textCol("updateopname", 100)});

    // Server bookkeeping: the bill-number and master-data code counters.
    {
        // The key is empty because no single column identifies a row. The composite primary key
        // set below gives each combination of billconfigid, period and departmentname its own
        // lastno, so a new period or another department counts separately.
        Table t = table(
            "xt_billcounter", "",
            {intCol("billconfigid"), textCol("period", 20), textCol("departmentname", 50), intCol("lastno")});
        t.internal = true;
        t.primaryKey = {"billconfigid", "period", "departmentname"};
        tables << t;
    }
    {
        // One counter row per kind. `kind` is an ordinary integer chosen by the writer, not a key
        // assigned by the server, which is why it goes into `primaryKey` and not `key`.
        Table t = table("xt_codecounter", "", {intCol("kind"), intCol("lastno")});
        t.internal = true;
        t.primaryKey = {"kind"};
        tables << t;
    }
    return tables;
}

// Returns copies, so callers can append to the result without touching the table. An empty `only`
// means the whole table in its own order; otherwise the order of `only` decides. Table names are
// compared with exact case here, an unknown table gives an empty list, and each name in `only`
// must exist in the table because the lookup result is dereferenced directly.
QVector<Column> columnsOf(const QVector<Table>& tables, const QString& name, const QStringList& only = {})
{
    for (const Table& t : tables) {
        if (t.name != name)
            continue;
        if (only.isEmpty())
            return t.columns;
        QVector<Column> picked;
        for (const QString& n : only)
            picked << *t.column(n);
        return picked;
    }
    return {};
}

// `unique` and `primaryKey` stay empty, as those rules belong to the underlying table. `key` names
// that table's key column, which has to be among `columns` for rows to be identified.
Table view(const QString& name, const QString& key, QVector<Column> columns)
{
    Table t;
    t.name = name;
    t.view = true;
    t.key = key;
    t.columns = std::move(columns);
    return t;
}

QVector<Table> accountSetViews(const QVector<Table>& tables)
{
    using T = ColumnType;
    QVector<Table> views;
    // Views built from a whole table pick up a column added to that table without a change here.
    // The computed columns always follow the copied ones.
    views << view("v_aa_company", "companyid",
                  columnsOf(tables, "aa_company")
                      << computedCol("by_chargetype", T::Text) << computedCol("newdate", T::Date)
                      << computedCol("by_birthday", T::Date));
    views << view("v_aa_goodslist", "goodsid",
                  columnsOf(tables, "aa_goods")
                      << computedCol("by_goodstype", T::Text) << computedCol("levelcode", T::Text));
    views << view("v_ss_sale", "saleid",
                  columnsOf(tables, "ss_sale")
                      << computedCol("by_billstate", T::Text) << computedCol("by_billtype", T::Text)
                      << computedCol("by_useflag", T::Text));
    views << view("v_ss_service", "serviceid",
                  columnsOf(tables, "ss_service") << computedCol("by_billstate", T::Text));
    views << view("v_ss_receipt", "receiptid",
                  columnsOf(tables, "ss_receipt")
                      << computedCol("by_usedqty", T::Int) << computedCol("by_unusedqty", T::Int));
    // Names its columns explicitly, so a column added later to ss_receiptdetail doesn't appear in
    // these views until it is listed here. The two views below share this one list and therefore
    // have identical columns.
    const QVector<Column> numbers =
        columnsOf(tables, "ss_receiptdetail", {"receiptdetailid", "receiptid", "billcode", "skrname"})
        << computedCol("by_billstate", T::Text) << computedCol("by_saleid", T::Int)
        << computedCol("by_usedate", T::DateTime) << computedCol("by_adrname", T::Text)
        << computedCol("by_totalamt", T::Dec) << computedCol("by_issuecode", T::Text)
        << computedCol("by_issuedate", T::DateTime) << computedCol("by_departmentname", T::Text);
    views << view("v_ss_receiptdetail", "receiptdetailid", numbers);
    views << view("v_ss_myreceiptdetail", "receiptdetailid", numbers);
    // The two computed columns sit in the middle, which takes two picks from oa_sms: eight columns
    // before them and four after, together the table's twelve.
    views << view(
        "v_oa_sms", "smsid",
        columnsOf(tables, "oa_sms",
                  {"smsid", "createdate", "opname", "senddate", "linkman", "mobile", "billcode", "content"})
            << computedCol("by_billstate", T::Text) << computedCol("by_referbilltype", T::Text)
            << columnsOf(tables, "oa_sms", {"refertype", "referid", "state", "result"}));
    // Copied columns bring their table defaults along, but a view has no column defaults of its
    // own. Clearing them changes only the copies; the tables keep theirs.
    for (Table& v : views)
        for (Column& c : v.columns)
            c.defaultValue = QVariant();
    return views;
}

} // namespace

const Catalogue& Catalogue::accountSet()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // isn't changed afterwards. Pointers to its tables and columns can therefore be kept while the
    // program runs.
    static const Catalogue catalogue = [] {
        QVector<Table> tables = accountSetTables();
        // The views are computed in full from the tables before anything is appended, so they land
        // after the last table.
        tables += accountSetViews(tables);
        return Catalogue(tables);
    }();
    return catalogue;
}

// A fixed number, not derived from the tables above: editing the schema doesn't change it by
// itself.
int schemaVersion()
{
    return 5;
}

} // namespace sql
