// The where texts of the bill lists: scopes, the field search, the rights
// texts of restricted operators, the operation request, and the advanced
// query dialogs' conditions.
#include "client/common/globals.h"
#include "client/receipts/lists/advanced_query.h"
#include "client/receipts/lists/bill_conditions.h"

#include <QtTest>

using namespace billlists;

// Compares the SQL condition strings built for receipts and service bills with fixed expected
// texts, needing neither a server nor a window. Most checks are table-driven: a _data function
// fills rows of input and expected text, and the function of the same name without the suffix runs
// once for each row. Whole strings are compared, so a changed blank or a changed order of
// conditions fails too. The rights and request checks put the operator into global variables
// first, because the functions they call take no operator argument. The macro lets BillKind travel
// through the QVariant columns of those tables.
Q_DECLARE_METATYPE(billlists::BillKind)

namespace {
const BillKind R = BillKind::Receipt;
const BillKind S = BillKind::Service;
} // namespace

// The slots need no order among themselves: the two that depend on the operator set the globals
// they use right before the call.
class TestBillConditions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scopes_data()
    {
        QTest::addColumn<BillKind>("kind");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("alone");

        // Two day texts are compared, so the time of day in billdate plays no part. Among these
        // scopes it is the one that writes the column as a.billdate, so the query around it must
        // know the bill table as a.
        QTest::newRow("today qualifies the column")
            << R << "今日业务"
            << "convert(nvarchar,a.billdate,23)=convert(nvarchar,getdate(),23)";
        QTest::newRow("this month does not")
            << S << "本月业务"
            << "Year(billdate)=Year(getdate()) and Month(billdate)=Month(getdate())";
        QTest::newRow("waiting") << R << "待审核业务"
                                 << "billstate=0";
        QTest::newRow("audited") << S << "已审核业务"
                                 << "billstate=1";
        QTest::newRow("voided") << R << "已作废业务"
                                << "billstate=2";
        QTest::newRow("all receipts") << R << "全部业务"
                                      << "saleid>0";
        QTest::newRow("all service bills") << S << "全部业务"
                                           << "serviceid>0";
        // A caption outside the known ones gives the same text as 全部业务, here serviceid>0, rather
        // than an empty condition.
        QTest::newRow("an unknown caption is all") << S << "别的"
                                                   << "serviceid>0";
    }
    void scopes()
    {
        QFETCH(BillKind, kind);
        QFETCH(QString, scope);
        QFETCH(QString, alone);
        QCOMPARE(ScopeCondition(kind, scope), alone);
        // The second form is the first one behind " and ", ready to follow an existing condition:
        // billstate=0 becomes " and billstate=0".
        QCOMPARE(ScopeAndText(kind, scope), QStringLiteral(" and ") + alone);
    }

    void search_data()
    {
        QTest::addColumn<BillKind>("kind");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("condition");

        // The enumerator is stored as an int because Qt Test checks the type of each streamed
        // value against its column, and the action column is declared as int. The rows with other
        // outcomes cast for the same reason.
        const int L = SearchOutcome::Load;
        QTest::newRow("empty keyword waits for audit") << R << "待审核业务"
                                                       << "按备注查询"
                                                       << "" << L << " 1=1 and billstate=0";
        QTest::newRow("empty keyword in show all reloads") << S << "全部业务"
                                                           << "显示全部"
                                                           << "" << L << " 1=1 and serviceid>0";
        // The empty keyword is dealt with before the number check, so the amount field loads the
        // whole scope here instead of answering NotANumber.
        QTest::newRow("empty keyword needs no number") << R << "全部业务"
                                                       << "按总金额查询"
                                                       << "" << L << " 1=1 and saleid>0";
        // No text is expected with Nothing; search() compares the condition only when the outcome
        // is Load.
        QTest::newRow("keyword in show all does nothing") << R << "全部业务"
                                                          << "显示全部"
                                                          << "x" << int(SearchOutcome::Nothing) << "";
        QTest::newRow("bill code") << R << "已审核业务"
                                   << "按单据编号查询"
                                   << "SK01" << L << " billcode like '%SK01%' and billstate=1";
        QTest::newRow("date is a text match") << R << "全部业务"
                                              << "按开单日期查询"
                                              << "2024-03" << L << " billdate like '%2024-03%' and saleid>0";
        // The quote is doubled to stay inside the SQL string, while _ and % go through as LIKE
        // wildcards. The keyword's own % is followed by the closing one, so O'N_% ends up as
        // '%O''N_%%'.
        QTest::newRow("quote doubled, wildcards kept")
            << R << "全部业务"
            << "按房间地址查询"
            << "O'N_%" << L << " (adrname like '%O''N_%%') and saleid>0";
        // Two blanks are not an empty keyword: text fields search for them as typed, unlike the
        // amount field, which drops blanks around the number.
        QTest::newRow("blanks are searched") << R << "全部业务"
                                             << "按开单人查询"
                                             << "  " << L << " (opname like '%  %') and saleid>0";
        // The brackets matter here: without them the scope behind "and" would bind to the linkman
        // half alone, and a matching company would be listed from any month.
        QTest::newRow("payer twice")
            << R << "本月业务"
            << "按交款人查询"
            << "张" << L
            << " (companyname like '%张%' or linkman like '%张%') and Year(billdate)=Year(getdate()) and "
               "Month(billdate)=Month(getdate())";
        QTest::newRow("service person") << S << "全部业务"
                                        << "按服务人查询"
                                        << "吴" << L << " (fwrname like '%吴%') and serviceid>0";
        QTest::newRow("total as typed") << R << "全部业务"
                                        << "按总金额查询"
                                        << "12.5" << L << " totalamt=12.5 and saleid>0";
        // The blank is U+3000, as Chinese input methods type it. The expected text holds the bare
        // 12.5, since the blank would otherwise end up inside the SQL number.
        QTest::newRow("total with a full-width blank after it")
            << R << "全部业务"
            << "按总金额查询"
            << "12.5\u3000" << L << " totalamt=12.5 and saleid>0";
        QTest::newRow("total between blanks and a tab") << S << "全部业务"
                                                        << "按总金额查询"
                                                        << " 12.5\t" << L << " totalamt=12.5 and serviceid>0";
        // Emptiness is judged on the keyword as typed. Blanks alone are therefore no request to
        // load the scope; once they are dropped no number is left, hence NotANumber.
        QTest::newRow("total of full-width blanks alone")
            << R << "全部业务"
            << "按总金额查询"
            << "\u3000\u3000" << int(SearchOutcome::NotANumber) << "";
        QTest::newRow("total with letters") << S << "全部业务"
                                            << "按总金额查询"
                                            << "12a" << int(SearchOutcome::NotANumber) << "";
        QTest::newRow("total that is no finite number") << R << "全部业务"
                                                        << "按总金额查询"
                                                        << "inf" << int(SearchOutcome::NotANumber) << "";
        QTest::newRow("remark in this month") << S << "本月业务"
                                              << "按备注查询"
                                              << "押金" << L
                                              << " (remark like '%押金%') and Year(billdate)=Year(getdate()) "
                                                 "and Month(billdate)=Month(getdate())";
    }
    void search()
    {
        QFETCH(BillKind, kind);
        QFETCH(QString, scope);
        QFETCH(QString, field);
        QFETCH(QString, keyword);
        QFETCH(int, action);
        QFETCH(QString, condition);
        // SearchCondition takes the position of a field, not its caption. The rows name captions,
        // and a caption missing from the list gives -1, which the next check stops before it is
        // used as an index.
        const int index = FieldCaptions(kind).indexOf(field);
        QVERIFY(index >= 0);
        const SearchOutcome out = SearchCondition(kind, scope, index, keyword);
        QCOMPARE(int(out.action), action);
        if (action == SearchOutcome::Load)
            QCOMPARE(out.condition, condition);
    }

    // Positions are pinned because they are what the search receives. Service bills have the
    // service person at 8, which moves the total amount from 8 to 9 and makes the list twelve long
    // instead of eleven.
    void fieldPositions()
    {
        QCOMPARE(FieldCaptions(R).size(), 11);
        QCOMPARE(FieldCaptions(S).size(), 12);
        QCOMPARE(FieldCaptions(R).indexOf("按总金额查询"), 8);
        QCOMPARE(FieldCaptions(S).indexOf("按总金额查询"), 9);
        QCOMPARE(FieldCaptions(S).indexOf("按服务人查询"), 8);
        QCOMPARE(FieldCaptions(S).last(), QStringLiteral("显示全部"));
    }

    // The expected texts start with " and " so that they can be appended to a condition, and an
    // empty text means no restriction. Both the operator's name and the department carry a quote,
    // so each has to come out doubled.
    void rights_data()
    {
        QTest::addColumn<BillKind>("kind");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("expected");

        // Both restricting codes are present, yet the role wins and no text is added.
        QTest::newRow("administrator never") << R << "管理员"
                                             << "0101202,0101402"
                                             << "";
        QTest::newRow("no restriction") << R << "收款人"
                                        << "0100702"
                                        << "";
        QTest::newRow("own receipts, quote doubled") << R << "收款人"
                                                     << "0101202"
                                                     << " and (a.opname='O''Neil' or a.skrname='O''Neil')";
        QTest::newRow("own service bills include the service person")
            << S << "收款人"
            << "0101202"
            << " and (a.opname='O''Neil' or a.skrname='O''Neil' or a.fwrname='O''Neil')";
        QTest::newRow("department") << R << "收款人"
                                    << "0101402"
                                    << " and (departmentname='财''务')";
        // The rights list names the department code first, but the own-bills text still comes
        // first: the order is fixed and does not follow the list. The two are joined by "and", so
        // a bill has to meet both.
        QTest::newRow("both, own bills first")
            << R << "收款人"
            << "0101402,0101202"
            << " and (a.opname='O''Neil' or a.skrname='O''Neil') and (departmentname='财''务')";
    }
    // BillRightsCondition gets only the kind of bill, so role, rights, name and department are set
    // up as globals for each row.
    void rights()
    {
        QFETCH(BillKind, kind);
        QFETCH(QString, role);
        QFETCH(QString, rights);
        QFETCH(QString, expected);
        OperatorRole = role;
        OperatorRights = rights;
        OperatorName = QStringLiteral("O'Neil");
        OperatorDept = QStringLiteral("财'务");
        QCOMPARE(BillRightsCondition(kind), expected);
        OperatorRole.clear();
        OperatorRights.clear();
    }

    void operationRequest()
    {
        // The operator id is the last value of the request, behind the bill id: 42 and 7 in the
        // first case, 9 and 7 in the second.
        OperatorId = 7;
        QCOMPARE(BillOpRequest(ActionDelete, SpecOf(S).deleteTarget, "42").values(),
                 (QStringList{"0", "0", "2", "42", "7"}));
        QCOMPARE(BillOpRequest(ActionUndo, SpecOf(R).voidTarget, "9").values(),
                 (QStringList{"0", "2", "1", "9", "7"}));
        // The number is padded to two digits behind a prefix for the kind of list: 01007 and 05
        // for receipts, 01023 and 09 for service bills.
        QCOMPARE(ListRight(R, 5), QStringLiteral("0100705"));
        QCOMPARE(ListRight(S, 9), QStringLiteral("0102309"));
    }

    // Every text starts with " 1=1 " including its trailing blank, and each condition brings its
    // own leading " and ". That is where the double blank in " 1=1  and" comes from.
    void advanced_data()
    {
        QTest::addColumn<BillKind>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");

        // Both ends of the period belong to it. The bounds are compared with year-month-day texts,
        // whose text order is also their date order, so a bill late on 2024-03-15 still counts.
        QTest::newRow("defaults, receipts") << R << "defaults"
                                            << " 1=1  and convert(nvarchar,a.billdate,23)>='2024-03-01' and "
                                               "convert(nvarchar,a.billdate,23)<='2024-03-15' and a.saleid>0";
        QTest::newRow("defaults, service bills")
            << S << "defaults"
            << " 1=1  and convert(nvarchar,a.billdate,23)>='2024-03-01' and "
               "convert(nvarchar,a.billdate,23)<='2024-03-15' and a.serviceid>0";
        // With nothing ticked even the a.saleid>0 of the bill state is missing; that part appears
        // only when the state box is on.
        QTest::newRow("nothing ticked") << R << "none"
                                        << " 1=1 ";
        QTest::newRow("ticked but empty adds nothing") << S << "empty"
                                                       << " 1=1 ";
        QTest::newRow("payer quoted twice")
            << R << "payer"
            << " 1=1  and (a.companyname like '%O''N%' or a.linkman like '%O''N%')";
        // The order of the conditions is fixed per kind and differs from the order in which
        // advanced() fills the fields: voider first here, room first for service bills.
        QTest::newRow("receipt order")
            << R << "order"
            << " 1=1  and a.zfname like '%v%' and a.adrname like '%r%' and a.departmentname like '%d%' and "
               "a.skfsname like '%k%' and a.billstate=2 and a.yj_amt<>0 and a.useflag=0";
        // The same input as the receipt row, with deposit and move-out ticked, yet neither yields
        // a condition for service bills.
        QTest::newRow("service order")
            << S << "order"
            << " 1=1  and a.adrname like '%r%' and a.skfsname like '%k%' and a.zfname like '%v%' and "
               "a.departmentname like '%d%' and a.billstate=2";
        QTest::newRow("deposit and move-out included add nothing") << R << "included"
                                                                   << " 1=1 ";
        QTest::newRow("one line condition")
            << S << "one line"
            << " 1=1  and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and ( y.name "
               "like '%洗%' ))";
        // All line conditions share one exists over the same detail row y, so a single line of the
        // bill has to match code, name and remark together. Three separate exists would also
        // accept a bill whose matches lie on different lines.
        QTest::newRow("three line conditions")
            << S << "three lines"
            << " 1=1  and exists(select 1 from ss_servicedetail y where a.serviceid=y.serviceid and ( "
               "y.tablecode like '%S0%' and y.name like '%洗%' and y.remark like '%急%' ))";
    }
    void advanced()
    {
        QFETCH(BillKind, kind);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        // A fresh input has nothing ticked. The row "none" matches no branch below and so tests
        // exactly this state.
        AdvancedQueryInput in;
        if (what == "defaults") {
            in.billDate = {true, QDate(2024, 3, 1), QDate(2024, 3, 15)};
            in.billStateOn = true;
            in.billStateText = QStringLiteral("全部业务");
        } else if (what == "empty") {
            in.billCode.on = in.issuer.on = in.servicePerson.on = in.itemName.on = true;
        } else if (what == "payer") {
            in.payer = {true, QStringLiteral("O'N")};
        } else if (what == "order") {
            in.department = {true, "d"};
            in.chargeType = {true, "k"};
            in.room = {true, "r"};
            in.voider = {true, "v"};
            in.billStateOn = true;
            in.billStateText = QStringLiteral("已作废业务");
            in.depositOn = true;
            // Index 2 is expected to give a.yj_amt<>0 and move-out index 1 to give a.useflag=0.
            // The "included" row leaves both indexes at their defaults, which add nothing.
            in.depositIndex = 2;
            in.moveOutOn = true;
            in.moveOutIndex = 1;
        } else if (what == "included") {
            in.depositOn = in.moveOutOn = true;
        } else if (what == "one line") {
            in.itemName = {true, QStringLiteral("洗")};
            // Text without its tick: 急 must not turn up in the result.
            in.lineRemark = {false, QStringLiteral("急")};
        } else if (what == "three lines") {
            in.lineRemark = {true, QStringLiteral("急")};
            in.itemName = {true, QStringLiteral("洗")};
            in.itemCode = {true, QStringLiteral("S0")};
        }
        QCOMPARE(AdvancedConditionText(kind, in), expected);
    }
};

// Only strings are built, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestBillConditions)
#include "tst_bill_conditions.moc"
