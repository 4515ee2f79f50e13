// The receipt import run against a real server: workbooks made by a
// spreadsheet program become receipts stored to the cent, every failure rule
// gives its line and leaves the next receipt untouched, and the cell readings
// take their fallbacks.

#include "client/common/amounts.h"
#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"
#include "client/import/receipt_import.h"
#include "client/import/row_write.h"
#include "client/receipts/entry/receipt_grid.h"
#include "client_support/session_test.h"
#include "import_test_files.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <memory>

using namespace importing;
using namespace importtest;

namespace {

spreadsheet::SheetTable sheetOf(const QString& name)
{
    spreadsheet::WorkbookData book;
    QString error;
    if (!spreadsheet::readWorkbook(fixture(name), &book, &error) || book.sheets.isEmpty())
        return {};
    return spreadsheet::readSheetTable(book.sheets.at(0));
}

ReceiptImport::Sender serverSender()
{
    return [proxy = ServerProxy](const receipts::EditBillRequest& r) {
        return proxy->AA_EditBill(r.master, r.insertCounts, r.insertRows, r.updateCounts, r.updateRows,
                                  r.deleteCounts, r.deleteRows);
    };
}

const QDate kToday(2025, 6, 1);

// A sheet of fee lines, one per row: the receipt's row count (empty on its
// later rows), room, fee item, usage and price.
spreadsheet::SheetTable feeSheet(const QList<QStringList>& rows)
{
    spreadsheet::SheetTable sheet;
    sheet.columns = QStringList{
        "明细行数", "收据模式(0-输入框模式 1-列表模式)", "房间地址", "系统项目名称", "自定义项目名称", "实用",
        "单价"};
    for (const QStringList& r : rows)
        sheet.rows << QStringList{r.value(0), "0",        r.value(1), r.value(2),
                                  r.value(2), r.value(3), r.value(4)};
    return sheet;
}

// A sheet of one-line rent receipts: room, usage and price per row.
spreadsheet::SheetTable rentSheet(const QList<QStringList>& receipts)
{
    QList<QStringList> rows;
    for (const QStringList& r : receipts)
        rows << QStringList{"1", r.value(0), "房租费", r.value(1), r.value(2)};
    return feeSheet(rows);
}

// A sheet of one-line meter receipts: item, previous and current reading,
// meter rate and price per row.
spreadsheet::SheetTable meterSheet(const QStringList& line)
{
    spreadsheet::SheetTable sheet;
    sheet.columns = QStringList{"明细行数",
                                "收据模式(0-输入框模式 1-列表模式)",
                                "房间地址",
                                "系统项目名称",
                                "自定义项目名称",
                                "上月计数",
                                "本月计数",
                                "电表倍率",
                                "单价"};
    sheet.rows << QStringList{"1",           "0",           "读数房",      line.value(0), line.value(0),
                              line.value(1), line.value(2), line.value(3), line.value(4)};
    return sheet;
}

// The usage receipt entry works out when the same readings are typed into
// the row of `item`.
QString enteredUsage(const QString& item, const QString& last, const QString& current, const QString& rate)
{
    receipts::EntryLayout layout;
    layout.colDefaultCaptions = {"项目",
                                 receipts::col::Last,
                                 receipts::col::Current,
                                 receipts::col::Rate,
                                 receipts::col::Qty,
                                 receipts::col::Price,
                                 receipts::col::Amount,
                                 receipts::col::Remark};
    struct Share : receipts::ShareCountBox
    {
        QString value = QStringLiteral("1");
        QString text() const override { return value; }
        void setText(const QString& text) override { value = text; }
    } share;
    receipts::TextFeeGrid grid;
    const int row = grid.rowOfItem(receipts::FeeItemIndex(item));
    grid.setCell(layout.column(receipts::col::Last), row, last);
    grid.setCell(layout.column(receipts::col::Current), row, current);
    grid.setCell(layout.column(receipts::col::Rate), row, rate);
    receipts::CalcGridRow(grid, layout, layout.column(receipts::col::Current), row, receipts::CalcSettings(),
                          share);
    return grid.cell(layout.column(receipts::col::Qty), row);
}

// Something thrown that is no standard exception.
struct OddError
{
};

ReceiptImportSettings settings()
{
    ReceiptImportSettings s;
    s.operatorId = OperatorId;
    s.operatorName = OperatorName;
    s.amtPoint = 2;
    s.today = [] { return kToday; };
    return s;
}

} // namespace

class TestReceiptImport : public testsupport::SessionTest
{
    Q_OBJECT

    int lastSaleId()
    {
        const QList<QStringList> rows =
            m_session->rows(QStringLiteral("ss_sale"), QStringLiteral("saleid"), QStringLiteral("saleid>0"),
                            QStringLiteral("saleid desc"));
        return rows.isEmpty() ? 0 : rows.first().first().toInt();
    }
    // The receipts stored after `after`, saleid order: the named columns as texts.
    QList<QStringList> salesAfter(int after, const QString& fields)
    {
        return m_session->rows(QStringLiteral("ss_sale"), fields, QStringLiteral("saleid>%1").arg(after),
                               QStringLiteral("saleid asc"));
    }
    QList<QStringList> linesAfter(int after, const QString& fields)
    {
        return m_session->rows(QStringLiteral("ss_saledetail"), fields,
                               QStringLiteral("saleid>%1").arg(after),
                               QStringLiteral("saleid asc, printno asc"));
    }

private Q_SLOTS:

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << "12" << true << 12;
        QTest::newRow("plus") << "+12" << true << 12;
        QTest::newRow("leading zero") << "012" << true << 12;
        QTest::newRow("dollar hex") << "$C" << true << 12;
        QTest::newRow("x hex") << "x0C" << true << 12;
        QTest::newRow("0X hex") << "0X0c" << true << 12;
        QTest::newRow("negative hex") << "-0x0C" << true << -12;
        QTest::newRow("leading spaces") << "  12" << true << 12;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("all ones pattern") << "$FFFFFFFF" << true << -1;
        QTest::newRow("trailing space") << "12 " << false << 0;
        QTest::newRow("tab before") << "\t12" << false << 0;
        QTest::newRow("decimal") << "12.0" << false << 0;
        QTest::newRow("exponent") << "1e1" << false << 0;
        QTest::newRow("letters after") << "12abc" << false << 0;
        QTest::newRow("sign then space") << "- 12" << false << 0;
        QTest::newRow("two signs") << "+-12" << false << 0;
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("hex too large") << "$100000000" << false << 0;
        QTest::newRow("prefix alone") << "x" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("spaces") << "   " << false << 0;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        int v = 0;
        QCOMPARE(ReadWholeNumber(text, &v), ok);
        if (ok)
            QCOMPARE(v, value);
    }

    void lenientNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "1234.5" << 0.0 << 1234.5;
        QTest::newRow("negative") << "-3" << 0.0 << -3.0;
        QTest::newRow("zero is a number") << "0" << 1.0 << 0.0;
        QTest::newRow("exponent") << "1e3" << 0.0 << 1000.0;
        QTest::newRow("empty") << "" << 1.0 << 1.0;
        QTest::newRow("unit after") << "12度" << 0.0 << 0.0;
        QTest::newRow("letters") << "abc" << 1.0 << 1.0;
        QTest::newRow("grouped") << "1,234" << 0.0 << 0.0;
        QTest::newRow("beyond double") << "1E400" << 0.0 << 0.0;
        QTest::newRow("infinity") << "INF" << 1.0 << 1.0;
        QTest::newRow("ideographic spaces") << "\u3000\u3000" << 0.0 << 0.0;
    }
    void lenientNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, fallback);
        QFETCH(double, value);
        QCOMPARE(CellToNumber(text, fallback), value);
    }

    void billDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::newRow("empty") << ""
                               << "2025-06-01";
        QTest::newRow("date") << "2024-03-05"
                              << "2024-03-05";
        QTest::newRow("one-digit month") << "2024-3-5"
                                         << "2024-03-05";
        QTest::newRow("date and time") << "2024-03-05 08:30:15"
                                       << "2024-03-05 08:30:15";
        QTest::newRow("midnight") << "2024-03-05 00:00:00"
                                  << "2024-03-05";
        // A time alone is no bill date: today, as for any cell without a date.
        QTest::newRow("time alone") << "08:30"
                                    << "2025-06-01";
        QTest::newRow("time alone with seconds") << "08:30:15"
                                                 << "2025-06-01";
        QTest::newRow("other separator") << "2024/03/05"
                                         << "2025-06-01";
        QTest::newRow("word") << "三月"
                              << "2025-06-01";
        QTest::newRow("no such day") << "2024-02-30"
                                     << "2025-06-01";
        QTest::newRow("no such hour") << "2024-03-05 25:00"
                                      << "2025-06-01";
        QTest::newRow("serial number") << "45356"
                                       << "2025-06-01";
        QTest::newRow("day zero") << "1899-12-30"
                                  << "2025-06-01";
        QTest::newRow("day zero with a time") << "1899-12-30 10:00:00"
                                              << "2025-06-01";
        QTest::newRow("before day zero") << "1800-01-01"
                                         << "2025-06-01";
        QTest::newRow("first day after day zero") << "1899-12-31"
                                                  << "1899-12-31";
    }
    void billDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        QCOMPARE(BillDateFromCell(text, kToday), date);
    }

    // The server is ours and answers [message, key, code]; read as every
    // insert's reply, an empty message says the receipt is stored whatever
    // follows it, and only a reply without any element proves nothing.
    void savedReplies_data()
    {
        QTest::addColumn<QStringList>("reply");
        QTest::addColumn<bool>("saved");
        QTest::newRow("stored") << QStringList{"", "12", "B-0001"} << true;
        QTest::newRow("stored without a code") << QStringList{"", "12", ""} << true;
        QTest::newRow("hexadecimal key") << QStringList{"", "$C", "B"} << true;
        QTest::newRow("refused") << QStringList{"单据编号重复！", "0", ""} << false;
        QTest::newRow("blank message") << QStringList{" ", "12", "B"} << false;
        QTest::newRow("no elements") << QStringList{} << false;
        QTest::newRow("empty message alone") << QStringList{""} << true;
        QTest::newRow("no code element") << QStringList{"", "x"} << true;
        QTest::newRow("key and no code") << QStringList{"", "12"} << true;
        QTest::newRow("empty key") << QStringList{"", "", "B"} << true;
        QTest::newRow("decimal key") << QStringList{"", "12.0", "B"} << true;
        QTest::newRow("key with a blank after") << QStringList{"", "12 ", "B"} << true;
        QTest::newRow("key beyond 32 bits") << QStringList{"", "4294967296", "B"} << true;
    }
    void savedReplies()
    {
        QFETCH(QStringList, reply);
        QFETCH(bool, saved);
        QCOMPARE(ReceiptReplySaved(connection::JsonArray(reply)), saved);
    }

    // A reply with an empty message lists its receipt as imported, whatever
    // follows the message; only a reply without any element fails it.
    void emptyMessageImportsTheReceipt()
    {
        const spreadsheet::SheetTable sheet = sheetOf(QStringLiteral("receipts_mixed.xls"));
        int calls = 0;
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          [&](const receipts::EditBillRequest&) -> connection::JsonArray {
                              switch (++calls) {
                              case 1:
                                  return connection::JsonArray::empty();
                              case 2:
                                  return {QString()};
                              case 3:
                                  return {QString(), QStringLiteral("x")};
                              case 4:
                                  return {QString(), QStringLiteral("7"), QStringLiteral("B-7")};
                              default:
                                  return {QString(), QStringLiteral("1.5"), QStringLiteral("B-8")};
                              }
                          });
        const ReceiptImportResult result = run.run();
        QCOMPARE(calls, 5);
        QCOMPARE(result.successes, QStringList({"导入成功！第(2)笔收据！（工作表第5行）",
                                                "导入成功！第(3)笔收据！（工作表第6-9行）",
                                                "导入成功！第(4)笔收据！（工作表第10-11行）",
                                                "导入成功！第(5)笔收据！（工作表第12行）"}));
        QCOMPARE(result.failures, QStringList{"导入失败！第【1】笔收据！（工作表第2-4行）"});
    }

    // The server stores each receipt and its answer reaches the import
    // without a readable key: listed as failed, the receipts would be
    // imported a second time. They are listed as imported, each stored once.
    void storedReceiptsWithoutTheirKeysAreImported()
    {
        const spreadsheet::SheetTable sheet =
            feeSheet({{"1", "无号房一", "房租费", "1", "100"}, {"1", "无号房二", "房租费", "1", "200"}});
        const int before = lastSaleId();
        const ReceiptImport::Sender server = serverSender();
        ReceiptImport run(
            sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
            [&](const receipts::EditBillRequest& r) {
                const connection::JsonArray reply = server(r);
                return reply.text(0).isEmpty() ? connection::JsonArray{QString(), QString()} : reply;
            });
        const ReceiptImportResult result = run.run();
        QCOMPARE(result.failures, QStringList());
        QCOMPARE(result.successes, QStringList({"导入成功！第(1)笔收据！（工作表第2行）",
                                                "导入成功！第(2)笔收据！（工作表第3行）"}));
        QCOMPARE(salesAfter(before, QStringLiteral("adrname")),
                 QList<QStringList>({{"无号房一"}, {"无号房二"}}));
    }

    // A receipt whose count of rows runs past the sheet's end fails with
    // the reason, after its rows; nothing of it is sent.
    void countBeyondTheRowsIsTheReason()
    {
        const spreadsheet::SheetTable sheet = feeSheet({{"1", "整房", "房租费", "1", "100"},
                                                        {"3", "缺行房", "房租费", "1", "100"},
                                                        {"", "缺行房", "管理费", "1", "10"}});
        const int before = lastSaleId();
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        const ReceiptImportResult result = run.run();
        QCOMPARE(result.successes, QStringList{"导入成功！第(1)笔收据！（工作表第2行）"});
        QCOMPARE(result.failures, QStringList{"导入失败！第【2】笔收据！（工作表第3-4行）明细行数错误"});
        QCOMPARE(result.receiptsSent, 1);
        QCOMPARE(salesAfter(before, QStringLiteral("adrname")), QList<QStringList>({{"整房"}}));
    }

    void presets_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("preset");
        const QStringList some{QStringLiteral("甲"), QStringLiteral("乙")};
        QTest::newRow("same name") << "单据编号" << QStringList{"单据编号"} << "单据编号";
        QTest::newRow("without star") << "*房间地址" << QStringList{"房间地址"} << "房间地址";
        QTest::newRow("with star") << "*房间地址" << QStringList{"*房间地址"} << "*房间地址";
        QTest::newRow("full-width brackets")
            << "*房间地址" << QStringList{"地址（房间地址）"} << "地址（房间地址）";
        QTest::newRow("lenticular with star")
            << "*房间地址" << QStringList{"x【*房间地址】"} << "x【*房间地址】";
        QTest::newRow("square") << "单价" << QStringList{"[单价]元"} << "[单价]元";
        QTest::newRow("no bare containment") << "单价" << QStringList{"单价电1"} << "";
        QTest::newRow("required key without its star")
            << "*房间编号" << QStringList{"编号(房间编号)"} << "编号(房间编号)";
        QTest::newRow("room code named alike") << "*房间编号" << QStringList{"房间编号"} << "房间编号";
        QTest::newRow("full-width after other text")
            << "*房间地址" << QStringList{"房号", "地址（*房间地址）"} << "地址（*房间地址）";
        QTest::newRow("shorter name is no match") << "房租费" << QStringList{"房租"} << "";
        // Every key is also tried less its first character, whatever it is.
        QTest::newRow("price from its last character") << "单价" << QStringList{"(价)"} << "(价)";
        QTest::newRow("remark from its last character") << "备注" << QStringList{"(注)"} << "(注)";
        QTest::newRow("deposit from full-width tail") << "押金" << QStringList{"（金）"} << "（金）";
        QTest::newRow("code from its tail")
            << "单据编号" << QStringList{"(据编号)", "x[单据编号]"} << "(据编号)";
        QTest::newRow("required key less its star only") << "*编号" << QStringList{"(号)"} << "";
        QTest::newRow("case counts") << "wifi信息" << QStringList{"WIFI信息"} << "";
        QTest::newRow("first column wins") << "实用" << QStringList{"(实用)a", "实用"} << "(实用)a";
        QTest::newRow("none") << "实用" << some << "";
    }
    void presets()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, columns);
        QFETCH(QString, preset);
        QCOMPARE(PresetColumn(key, columns), preset);
    }

    // The same workbook in both formats: every receipt to the cent (the server
    // records the operator who saves as 开单人, whatever the sheet says); the second
    // import's first receipt repeats a bill code and is refused by the server
    // without stopping the rest.
    void mixedWorkbookInBothFormats()
    {
        struct Expected
        {
            QString fields;
            QStringList values;
        };
        const QString master = QStringLiteral("billtype,billdate,opname,adrname,acreage,companyname,linkman,"
                                              "phone,skrname,skfsname,departmentname,"
                                              "remark,wifi,yj_amt,fz_amt,qt_amt,df_amt,df_amt1,df_amt2,sf_"
                                              "amt,sf_amt1,rf_amt1,gtdf_amt,totalamt,"
                                              "cnamt,shareuserqty,sw1,bw1,qw1");
        const QString op = OperatorName;
        // clang-format off
        const QList<QStringList> receipts{
            {"0", "2024-03-05", op, "A栋101", "45.5", "甲公司", "李四", "13800000001", op, "现金", "物业部", "三月",
             "wifi-101", "0", "1500", "0", "50", "50", "0", "27.2", "27.2", "0", "0", "1577.2", "壹仟伍佰柒拾柒元贰角",
             "2", "", "", ""},
            {"1", "2024-03-06 08:30:15", op, "B栋202", "0", "", "王五", "", "赵六", "转账", "", "", "", "1000", "0",
             "0", "0", "0", "0", "0", "0", "0", "0", "1000", "壹仟元整", "1", "", "", ""},
            {"0", "2024-03-07", op, "C栋303", "0", "", "", "", op, "", "", "", "", "300", "0", "0", "1419.68", "0",
             "1419.68", "0", "0", "0", "18", "1737.68", "壹仟柒佰叁拾柒元陆角捌分", "3", "", "", ""},
            {"0", "2024-03-08", op, "A栋101", "0", "", "", "", op, "", "", "", "", "0", "0", "0", "0", "0", "0", "0",
             "0", "56.25", "0", "556.25", "伍佰伍拾陆元贰角伍分", "1", "", "", ""},
            {"0", "2024-03-09", op, "B栋202", "0", "", "", "", op, "", "", "", "", "0", "0", "1234567.89", "0", "0",
             "0", "0", "0", "0", "0", "1234567.89", "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分", "1", "2", "1", ""},
        };
        // clang-format on
        const QString lineFields =
            QStringLiteral("defaultname,name,lastqty,curqty,rate,qty,price,amt,remark,flag1,printno,y1,bw1");
        const QList<QStringList> firstLines{
            {"房租费", "房租", "0", "0", "0", "1", "1500", "1500", "", "0", "0", "0", ""},
            {"电费1(度)", "电费", "100", "150", "2", "100", "0.5", "50", "峰电", "1", "1", "0", ""},
            {"水费1(吨)", "水费", "20", "28.5", "0", "8.5", "3.2", "27.2", "", "1", "2", "7", ""},
        };

        for (const QString& format : {QStringLiteral("xls"), QStringLiteral("xlsx")}) {
            const bool second = format == QLatin1String("xlsx");
            const int before = lastSaleId();
            const spreadsheet::SheetTable sheet = sheetOf(QStringLiteral("receipts_mixed.") + format);
            QCOMPARE(sheet.rows.size(), 11);
            QStringList progress;
            ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                              serverSender());
            int steps = 0;
            run.onRowDone = [&](int done) { QCOMPARE(done, ++steps); };
            const ReceiptImportResult result = run.run();
            QCOMPARE(steps, 11);
            QVERIFY(!result.interrupted);
            if (second) {
                QCOMPARE(result.failures, QStringList{QStringLiteral(
                                              "导入失败！第【1】笔收据！（工作表第2-4行）单据编号已存在！")});
                QCOMPARE(result.successes.size(), 4);
                QCOMPARE(result.successes.first(), QStringLiteral("导入成功！第(2)笔收据！（工作表第5行）"));
            } else {
                QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('\n'))));
                QCOMPARE(result.successes, QStringList({"导入成功！第(1)笔收据！（工作表第2-4行）",
                                                        "导入成功！第(2)笔收据！（工作表第5行）",
                                                        "导入成功！第(3)笔收据！（工作表第6-9行）",
                                                        "导入成功！第(4)笔收据！（工作表第10-11行）",
                                                        "导入成功！第(5)笔收据！（工作表第12行）"}));
            }
            const QList<QStringList> stored = salesAfter(before, master);
            const QList<QStringList> expected = second ? receipts.mid(1) : receipts;
            QCOMPARE(stored.size(), expected.size());
            for (int i = 0; i < stored.size(); ++i)
                QCOMPARE(stored.at(i), expected.at(i));
            if (!second) {
                QCOMPARE(m_session->value(QStringLiteral("ss_sale"), QStringLiteral("billcode"),
                                          QStringLiteral("saleid=%1").arg(before + 1)),
                         QStringLiteral("IMP-0001"));
                const QList<QStringList> lines = linesAfter(before, lineFields);
                QCOMPARE(lines.size(), 11);
                for (int i = 0; i < firstLines.size(); ++i)
                    QCOMPARE(lines.at(i), firstLines.at(i));
                // Receipt 3: two deposit lines, a shared line (flag1 0) and the
                // second electricity meter rounded half away from zero.
                QCOMPARE(lines.at(6).mid(0, 10), QStringList({"公摊电费(度)", "公摊电费", "0", "0", "0", "30",
                                                              "0.6", "18", "", "0"}));
                QCOMPARE(lines.at(7).at(7), QStringLiteral("1419.68"));
                // An item outside the fee list counts in the total only.
                QCOMPARE(lines.at(8).mid(0, 2), QStringList({"装修押金", "装修押金"}));
                QCOMPARE(lines.at(8).at(9), QStringLiteral("0"));
            }
        }
    }

    // Every failure rule of one sheet, in order; the receipts between them are
    // stored with their fallbacks, and the failure lines reach the error log.
    void faultsWorkbook_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::newRow("xls") << QStringLiteral("receipts_faults.xls");
        QTest::newRow("xlsx") << QStringLiteral("receipts_faults.xlsx");
    }
    void faultsWorkbook()
    {
        QFETCH(QString, workbook);
        // The sheet repeats the code DUP-1: its second use is refused; after
        // the first format's run the server knows the code already.
        const bool codeKnown = !m_session
                                    ->value(QStringLiteral("ss_sale"), QStringLiteral("saleid"),
                                            QStringLiteral("billcode='DUP-1'"))
                                    .isNull();
        const qint64 logSize = errorLogSize();
        const int before = lastSaleId();
        const spreadsheet::SheetTable sheet = sheetOf(workbook);
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        const ReceiptImportResult result = run.run();
        QVERIFY(!result.interrupted);
        QStringList failures{"导入失败！明细行数错误！（工作表第2行）",
                             "导入失败！明细行数错误！（工作表第3行）",
                             "导入失败！房间地址为空！（工作表第4-5行）",
                             "导入失败！第【7】笔收据！（工作表第10行）单据编号已存在！",
                             "导入失败！第【8】笔收据！（工作表第11-12行）明细行数错误"};
        QStringList successes{"导入成功！第(4)笔收据！（工作表第6-7行）",
                              "导入成功！第(5)笔收据！（工作表第8行）",
                              "导入成功！第(6)笔收据！（工作表第9行）"};
        if (codeKnown) {
            failures.insert(3, QStringLiteral("导入失败！第【6】笔收据！（工作表第9行）单据编号已存在！"));
            successes.removeLast();
        }
        QCOMPARE(result.failures, failures);
        QCOMPARE(result.successes, successes);
        QCOMPARE(result.receiptsSent, 4); // the refused duplicates are sent; the open last receipt is not
        QCOMPARE(result.rowsDone, 11);

        const QList<QStringList> stored = salesAfter(
            before, QStringLiteral("billtype,billdate,adrname,acreage,shareuserqty,totalamt,fz_amt,gl_amt,"
                                   "df_amt1,ws_amt"));
        QCOMPARE(stored.size(), codeKnown ? 2 : 3);
        // Text in number cells takes the fallbacks; a date of another form, today.
        QCOMPARE(stored.at(0),
                 QStringList({"1", "2025-06-01", "B栋202", "0", "2", "800", "800", "0", "0", "0"}));
        // An empty previous reading and meter rate: 120 units at rate 1.
        QCOMPARE(stored.at(1),
                 QStringList({"0", "2024-03-05", "C栋303", "0", "1", "120", "0", "0", "120", "0"}));
        // A serial number where a date belongs is no date.
        if (!codeKnown)
            QCOMPARE(stored.at(2),
                     QStringList({"0", "2025-06-01", "D栋404", "0", "1", "30", "0", "0", "0", "30"}));
        const QList<QStringList> lines = linesAfter(before, QStringLiteral("defaultname,price,amt,qty,rate"));
        QCOMPARE(lines.size(), codeKnown ? 3 : 4); // nothing of the failed receipts reached the saved ones
        QCOMPARE(lines.at(1), QStringList({"管理费", "0", "0", "1", "0"}));
        QCOMPARE(lines.at(2), QStringList({"电费1(度)", "1", "120", "120", "1"}));

        const QString text = errorLogSince(logSize);
        QVERIFY2(text.contains(QStringLiteral("导入失败！房间地址为空！（工作表第4-5行）【")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("导入失败！第【8】笔收据！（工作表第11-12行）明细行数错误【")));
    }

    // An error inside a row but outside the guard of a save ends the run
    // there: the receipts before it stay stored and listed, the rows after it
    // are not read, and the reason is listed and logged. Whatever is thrown.
    void errorInsideARowEndsTheRun_data()
    {
        QTest::addColumn<QString>("usage");  // of the second receipt
        QTest::addColumn<bool>("oddError");  // the date of the second receipt throws a non-standard error
        QTest::addColumn<QString>("reason"); // in the last failure line
        QTest::newRow("amount beyond any number") << "1e200" << false << "金额无法计算";
        QTest::newRow("an error of no known kind") << "1" << true << "未知错误";
    }
    void errorInsideARowEndsTheRun()
    {
        QFETCH(QString, usage);
        QFETCH(bool, oddError);
        QFETCH(QString, reason);
        const qint64 logSize = errorLogSize();
        const int before = lastSaleId();
        const spreadsheet::SheetTable sheet =
            rentSheet({{QStringLiteral("中断1"), QStringLiteral("1"), "100"},
                       {QStringLiteral("中断2"), usage, "1e200"},
                       {QStringLiteral("中断3"), QStringLiteral("1"), "100"}});
        ReceiptImportSettings s = settings();
        int receipts = 0;
        s.today = [&] {
            if (++receipts == 2 && oddError)
                throw OddError();
            return kToday;
        };
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), s, serverSender());
        QStringList listed;
        run.onFailure = [&](const QString& line) { listed << line; };
        const ReceiptImportResult result = run.run();
        QVERIFY(result.interrupted);
        QCOMPARE(result.successes, QStringList{QStringLiteral("导入成功！第(1)笔收据！（工作表第2行）")});
        const QString line = QStringLiteral("导入中断！工作表第3行：") + reason;
        QCOMPARE(result.failures, QStringList{line});
        QCOMPARE(listed, QStringList{line});
        QCOMPARE(result.rowsDone, 1);
        QCOMPARE(result.receiptsSent, 1);
        QCOMPARE(salesAfter(before, QStringLiteral("adrname")), QList<QStringList>{{"中断1"}});

        const QString text = errorLogSince(logSize);
        QVERIFY2(text.contains(QStringLiteral("错误代码：Import_00001\t错误信息：") + reason),
                 qPrintable(text));
        QVERIFY2(text.contains(line + QStringLiteral("【")), qPrintable(text));
    }

    void emptySheetSendsNothing()
    {
        const int before = lastSaleId();
        const spreadsheet::SheetTable sheet = sheetOf(QStringLiteral("receipts_header_only.xlsx"));
        int calls = 0;
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          [&](const receipts::EditBillRequest&) -> connection::JsonArray {
                              ++calls;
                              return {};
                          });
        const ReceiptImportResult result = run.run();
        QCOMPARE(calls, 0);
        QVERIFY(result.successes.isEmpty() && result.failures.isEmpty());
        QCOMPARE(lastSaleId(), before);
    }

    // A server that cannot be reached fails each receipt alone; the run goes on.
    void lostServerFailsEachReceipt()
    {
        const spreadsheet::SheetTable sheet = sheetOf(QStringLiteral("receipts_mixed.xls"));
        int calls = 0;
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          [&](const receipts::EditBillRequest& r) -> connection::JsonArray {
                              ++calls;
                              // Each request carries its own receipt's lines only.
                              const int lines = r.insertCounts.text(0).toInt();
                              if (r.insertRows.values().size() != lines * 5)
                                  throw std::logic_error("lines of another receipt");
                              throw connection::ServerCallError(
                                  connection::ServerCallError::Kind::LostConnection,
                                  QStringLiteral("连接中断"));
                          });
        const ReceiptImportResult result = run.run();
        QCOMPARE(calls, 5);
        QCOMPARE(result.failures.size(), 5);
        QCOMPARE(result.failures.last(), QStringLiteral("导入失败！第【5】笔收据！（工作表第12行）连接中断"));
    }

    // The server dies in the middle of a run, right after storing the third
    // receipt and before its answer leaves, and comes back while the run
    // waits. The run reads no further row until it has that receipt's true
    // answer, by its request sent again under its key; the identical fourth
    // receipt is a receipt of its own. Every receipt is stored once, and
    // every line says what the server did.
    void connectionDropsInTheMiddle()
    {
        const ShortResendWindow shortWait;
        const int before = lastSaleId();
        const spreadsheet::SheetTable sheet = rentSheet({{"断线1", "1", "100"},
                                                         {"断线2", "1", "100"},
                                                         {"断线3", "1", "100"},
                                                         {"断线3", "1", "100"},
                                                         {"断线4", "1", "100"}});
        testsupport::TestServer& server = m_session->server();
        std::atomic_int calls = 0;
        bool restarted = false;
        const ReceiptImport::Sender toServer = serverSender();
        ReceiptImport run(
            sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
            [&](const receipts::EditBillRequest& r) {
                if (++calls == 3) {
                    QMetaObject::invokeMethod(
                        this, [&] { restarted = importtest::restartServer(server, "write-after-commit"); },
                        Qt::BlockingQueuedConnection);
                }
                return toServer(r);
            });
        QStringList checking; // on the run's thread, read after it ended
        std::atomic_bool waits = false;
        run.onChecking = [&](const QString& what) {
            checking << what;
            waits = !what.isEmpty();
        };
        ReceiptImportResult result;
        std::unique_ptr<QThread> worker(QThread::create([&] { result = run.run(); }));
        worker->start();
        // Back only once the client has given up resending: the run itself
        // must settle the receipt.
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 3 && restarted && waits, kRunTimeoutMs);
        QVERIFY(!server.isRunning());
        QVERIFY(importtest::restartServer(server, QByteArray()));
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), kRunTimeoutMs);

        QCOMPARE(result.failures, QStringList());
        QCOMPARE(result.successes,
                 QStringList(
                     {"导入成功！第(1)笔收据！（工作表第2行）", "导入成功！第(2)笔收据！（工作表第3行）",
                      "导入成功！第(3)笔收据！（工作表第4行）" + kCheckedNote,
                      "导入成功！第(4)笔收据！（工作表第5行）", "导入成功！第(5)笔收据！（工作表第6行）"}));
        QCOMPARE(checking, QStringList({QStringLiteral("导入的第(3)笔收据（工作表第4行）"), QString()}));
        QCOMPARE(salesAfter(before, QStringLiteral("adrname")),
                 QList<QStringList>({{"断线1"}, {"断线2"}, {"断线3"}, {"断线3"}, {"断线4"}}));
    }

    // A cancel stops before the next row and says so, naming the row the
    // receipt in hand began on (it is not imported either); nothing after
    // it is sent.
    void cancelStopsBeforeTheNextRow_data()
    {
        QTest::addColumn<bool>("severalRows"); // receipts of several rows; else the mixed workbook
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("between receipts") << false << 4 << "导入中断！已取消，工作表第6行起未导入！"
                                          << QStringList{"B栋202"}; // receipt 2 only; 1 repeats its code
        // Data row 3 is sheet row 4, under the title row.
        QTest::newRow("inside a receipt of several rows")
            << true << 3 << "导入中断！已取消，工作表第4行起未导入！" << QStringList{"取消1"};
    }
    void cancelStopsBeforeTheNextRow()
    {
        QFETCH(bool, severalRows);
        QFETCH(int, cancelAfter);
        const int before = lastSaleId();
        const spreadsheet::SheetTable sheet = severalRows ? feeSheet({{"2", "取消1", "房租费", "1", "100"},
                                                                      {"", "", "管理费", "1", "10"},
                                                                      {"3", "取消2", "房租费", "1", "100"},
                                                                      {"", "", "管理费", "1", "10"},
                                                                      {"", "", "卫生费", "1", "5"}})
                                                          : sheetOf(QStringLiteral("receipts_mixed.xlsx"));
        std::atomic_bool cancel = false;
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        run.cancel = &cancel;
        run.onRowDone = [&](int done) {
            if (done == cancelAfter)
                cancel = true;
        };
        const ReceiptImportResult result = run.run();
        QVERIFY(result.interrupted);
        QCOMPARE(result.rowsDone, cancelAfter);
        QTEST(result.failures.last(), "line");
        QStringList rooms;
        for (const QStringList& row : salesAfter(before, QStringLiteral("adrname")))
            rooms << row.first();
        QTEST(rooms, "stored");
    }

    // A receipt the server refuses is listed with the server's reason.
    void refusedReceiptGivesTheReason()
    {
        const spreadsheet::SheetTable sheet =
            feeSheet({{"1", "退款房", "房租费", "1", "-100"}, {"1", "正常房", "房租费", "1", "100"}});
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        const ReceiptImportResult result = run.run();
        QCOMPARE(result.failures,
                 QStringList{QStringLiteral("导入失败！第【1】笔收据！（工作表第2行）总金额不能为负！")});
        QCOMPARE(result.successes, QStringList{QStringLiteral("导入成功！第(2)笔收据！（工作表第3行）")});
    }

    // Every amount is held at the amount precision with the one rounding
    // rule: the stored lines, the fee columns, the total and its capital
    // text agree.
    void amountsAtTheAmountPrecision_data()
    {
        QTest::addColumn<int>("amtPoint");
        QTest::addColumn<QList<QStringList>>("rows"); // item, usage, price
        QTest::addColumn<QStringList>("amounts");     // of the lines
        QTest::addColumn<QStringList>("columns");     // fz_amt, gl_amt, gtdf_amt
        QTest::addColumn<QString>("total");
        QTest::newRow("three decimals twice")
            << 2 << QList<QStringList>{{"房租费", "1", "1.005"}, {"管理费", "1", "1.005"}}
            << QStringList{"1.01", "1.01"} << QStringList{"1.01", "1.01", "0"} << "2.02";
        QTest::newRow("half below in binary")
            << 2 << QList<QStringList>{{"房租费", "1", "2.675"}} << QStringList{"2.68"}
            << QStringList{"2.68", "0", "0"} << "2.68";
        QTest::newRow("usage times price")
            << 2 << QList<QStringList>{{"公摊电费(度)", "3", "0.335"}, {"公摊电费(度)", "0.1", "3"}}
            << QStringList{"1.01", "0.3"} << QStringList{"0", "0", "1.31"} << "1.31";
        QTest::newRow("two lines of one item")
            << 2 << QList<QStringList>{{"房租费", "1", "1.005"}, {"房租费", "1", "1.005"}}
            << QStringList{"1.01", "1.01"} << QStringList{"2.02", "0", "0"} << "2.02";
        QTest::newRow("whole yuan") << 0 << QList<QStringList>{{"房租费", "1", "1.5"}, {"管理费", "1", "2.5"}}
                                    << QStringList{"2", "3"} << QStringList{"2", "3", "0"} << "5";
        // The lines keep the tenths of a fen; the total is paid, written in
        // capitals and in its digits to the fen.
        QTest::newRow("three decimals, total to the fen")
            << 3 << QList<QStringList>{{"房租费", "1", "1.001"}, {"管理费", "1", "1.001"}}
            << QStringList{"1.001", "1.001"} << QStringList{"1.001", "1.001", "0"} << "2";
        QTest::newRow("four decimals, total to the fen")
            << 4 << QList<QStringList>{{"房租费", "1", "2.0035"}, {"管理费", "1", "1.0011"}}
            << QStringList{"2.0035", "1.0011"} << QStringList{"2.0035", "1.0011", "0"} << "3";
    }
    void amountsAtTheAmountPrecision()
    {
        QFETCH(int, amtPoint);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, amounts);
        QFETCH(QStringList, columns);
        QFETCH(QString, total);
        const int before = lastSaleId();
        QList<QStringList> sheetRows;
        for (int i = 0; i < rows.size(); ++i)
            sheetRows << QStringList{i == 0 ? QString::number(rows.size()) : QString(), "精度房", rows[i][0],
                                     rows[i][1], rows[i][2]};
        const spreadsheet::SheetTable sheet = feeSheet(sheetRows);
        ReceiptImportSettings s = settings();
        s.amtPoint = amtPoint;
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), s, serverSender());
        const ReceiptImportResult result = run.run();
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(u'|')));
        QStringList stored;
        for (const QStringList& line : linesAfter(before, QStringLiteral("amt")))
            stored << line.first();
        QCOMPARE(stored, amounts);
        const QList<QStringList> sale =
            salesAfter(before, QStringLiteral("fz_amt,gl_amt,gtdf_amt,totalamt,cnamt"));
        QCOMPARE(sale.size(), 1);
        QCOMPARE(sale.first().mid(0, 3), columns);
        QCOMPARE(sale.first().at(3), total);
        QCOMPARE(sale.first().at(4), common::AmountToCapitals(total.toDouble()));
        const QList<QStringList> digits = salesAfter(before, QStringLiteral("f1,j1,y1"));
        const int fen = qRound(total.toDouble() * 100);
        QCOMPARE(digits.value(0), (QStringList{QString::number(fen % 10), QString::number(fen / 10 % 10),
                                               QString::number(fen / 100 % 10)}));
    }

    // Imported receipts are earlier payments: with the next payment date
    // worked out at each save, a year of monthly receipts would push the
    // unit's date a year ahead and out of the payment reminders.
    void importMovesNoPaymentDate()
    {
        QCOMPARE(
            m_session->insertNumbered("aa_company", "companyid", "2",
                                      "tablecode,name,namecode,adr,chargetype,cycledays,nextdate,useflag",
                                      "'IMPU','导入租户','drzh','交费日房',1,15,'2025-07-15',0"),
            QString());
        QCOMPARE(m_session->setSetting(30, QStringLiteral("1")), QString()); // autonextdate
        const auto off = qScopeGuard([this] { m_session->setSetting(30, QStringLiteral("0")); });
        QList<QStringList> months;
        for (int i = 0; i < 12; ++i)
            months << QStringList{"交费日房", "1", "500"};
        const spreadsheet::SheetTable sheet = rentSheet(months);
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        const ReceiptImportResult result = run.run();
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(u'|')));
        QCOMPARE(result.successes.size(), 12);
        QCOMPARE(m_session->value("aa_company", "nextdate", "tablecode='IMPU'").left(10),
                 QStringLiteral("2025-07-15"));
    }

    // A usage worked out from the readings (and the meter rate) is stored
    // rounded to the decimals they are written with, as receipt entry
    // rounds it, and the amount is priced from that usage.
    void meterUsageAsEntered_data()
    {
        QTest::addColumn<QStringList>("line"); // item, previous, current, rate, price
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("amt");
        QTest::newRow("one decimal") << QStringList{"水费1(吨)", "1385.6", "1400", "", "2"} << "14.4"
                                     << "28.8";
        QTest::newRow("large readings") << QStringList{"热水费1(吨)", "99999.1", "100000.3", "", "3"} << "1.2"
                                        << "3.6";
        QTest::newRow("amount at a half cent")
            << QStringList{"燃气费1(立方米)", "123456.78", "123500.01", "", "2.5"} << "43.23"
            << "108.08";
        QTest::newRow("rate decimals added")
            << QStringList{"电费1(度)", "99999.1", "100000.3", "1.5", "1"} << "1.8"
            << "1.8";
        QTest::newRow("rate of a water meter unused")
            << QStringList{"水费2(吨)", "99999.1", "100000.3", "1.5", "1"} << "1.2"
            << "1.2";
        // No meter makes its usage free: a rate of 0 or below counts as 1,
        // as a blank one does.
        QTest::newRow("rate of 0") << QStringList{"电费1(度)", "100", "150", "0", "0.6"} << "50"
                                   << "30";
        QTest::newRow("rate below 0") << QStringList{"电费2(度)", "100", "150", "-2", "0.6"} << "50"
                                      << "30";
    }
    void meterUsageAsEntered()
    {
        QFETCH(QStringList, line);
        QFETCH(QString, qty);
        QFETCH(QString, amt);
        const int before = lastSaleId();
        const spreadsheet::SheetTable sheet = meterSheet(line);
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        const ReceiptImportResult result = run.run();
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(u'|')));
        const QList<QStringList> lines = linesAfter(before, QStringLiteral("qty,amt"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), (QStringList{qty, amt}));
        QCOMPARE(enteredUsage(line[0], line[1], line[2], line[3].isEmpty() ? "1" : line[3]), qty);
        QCOMPARE(salesAfter(before, QStringLiteral("totalamt")).value(0), QStringList{amt});
    }

    // A phone number in a number cell that kept only 15 of its digits fails
    // its receipt, naming the field; the next receipt is stored.
    void numberBeyondPrecisionFailsTheReceipt()
    {
        const int before = lastSaleId();
        spreadsheet::SheetTable sheet;
        sheet.columns = QStringList{"明细行数",     "收据模式(0-输入框模式 1-列表模式)",
                                    "房间地址",     "联系电话",
                                    "系统项目名称", "自定义项目名称",
                                    "实用",         "单价"};
        sheet.rows << QStringList{"1", "0", "长号房", "138000000061235000000", "房租费", "房租", "1", "100"}
                   << QStringList{"1", "0", "长号房", "13800000006", "房租费", "房租", "1", "200"};
        sheet.beyondPrecision = {{0, {3}}};
        ReceiptImport run(sheet, PresetFieldMap(ReceiptImportKeys(), sheet.columns), settings(),
                          serverSender());
        const ReceiptImportResult result = run.run();
        QCOMPARE(result.failures, QStringList{QStringLiteral(
                                      "导入失败！“联系电话”的数字超过15位，数字单元格存不下它的全部数字，"
                                      "请将该列设为文本格式后重新输入！（工作表第2行）")});
        QCOMPARE(result.successes, QStringList{QStringLiteral("导入成功！第(2)笔收据！（工作表第3行）")});
        const QList<QStringList> stored{{QStringLiteral("13800000006"), QStringLiteral("200")}};
        QCOMPARE(salesAfter(before, QStringLiteral("phone,totalamt")), stored);
    }

    // A mapped column the sheet does not have ends the run at once, saying so.
    void missingColumnInterrupts()
    {
        const spreadsheet::SheetTable sheet = sheetOf(QStringLiteral("receipts_mixed.xls"));
        FieldMap map = PresetFieldMap(ReceiptImportKeys(), sheet.columns);
        map[2].column = QStringLiteral("没有的列");
        ReceiptImport run(sheet, map, settings(), serverSender());
        const ReceiptImportResult result = run.run();
        QVERIFY(result.interrupted);
        QCOMPARE(result.failures,
                 QStringList{QStringLiteral("导入中断！工作表中没有列“没有的列”，没有导入任何收据！")});
        QCOMPARE(result.receiptsSent, 0);
    }
};

QTEST_MAIN(TestReceiptImport)
#include "tst_receipt_import.moc"
