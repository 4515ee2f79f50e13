// The factory templates resources/Print_bak/Sample_sale.fr3 and
// Sample_service.fr3 filled with a seeded receipt and service bill as the
// server returns them, prepared and written to PDF, then read back.

#include "platform/report/report.h"

#include "client/common/amounts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

// The path is fixed at compile time: LISHU_SOURCE_DIR has to expand to a string literal, because
// it is joined to the folder literal next to it. The templates are therefore read from the source
// tree, whatever directory the test is started in.
QString templatePath(const QString& name)
{
    return QStringLiteral(LISHU_SOURCE_DIR "/resources/Print_bak/") + name;
}

// The rows of kAllFees fill this by position, so the order of the members is part of the data:
// inserting or swapping one silently shifts the numbers of every row.
struct FeeLine
{
    // UTF-8 bytes of a string literal, converted with QString::fromUtf8 wherever a QString is
    // needed.
    const char* name;
    // For metered rows qty = (curqty - lastqty) * rate and amt = qty * price: 电费2 gives (340 -
    // 300) * 2 = 80, and 80 * 0.56 = 44.8. Fixed fees leave all but amt at zero. Nothing
    // recomputes these values, so keep them consistent by hand.
    double lastqty, curqty, rate, qty, price, amt;
};

// Every fee item of a receipt: fixed fees, the metered ones with their
// readings, rates and prices, and the shared ones.
const FeeLine kAllFees[] = {
    {"押金", 0, 0, 0, 0, 0, 500},
    {"房租费", 0, 0, 0, 0, 0, 1500},
    {"管理费", 0, 0, 0, 0, 0, 120.5},
    {"卫生费", 0, 0, 0, 0, 0, 30},
    {"网络费", 0, 0, 0, 0, 0, 50},
    {"电视费", 0, 0, 0, 0, 0, 25},
    {"暖气费", 0, 0, 0, 0, 0, 200},
    {"停车包月费", 0, 0, 0, 0, 0, 150},
    {"厨房租赁费", 0, 0, 0, 0, 0, 80},
    {"其它费用", 0, 0, 0, 0, 0, 12.3},
    {"电费1(度)", 1200, 1350, 1, 150, 0.56, 84},
    {"电费2(度)", 300, 340, 2, 80, 0.56, 44.8},
    {"水费1(吨)", 30, 42, 1, 12, 3.5, 42},
    {"水费2(吨)", 10, 15, 1, 5, 3.5, 17.5},
    {"热水费1(吨)", 5, 8, 1, 3, 25, 75},
    {"热水费2(吨)", 2, 3, 1, 1, 25, 25},
    {"燃气费1(立方米)", 100, 120, 1, 20, 2.8, 56},
    {"燃气费2(立方米)", 50, 55, 1, 5, 2.8, 14},
    {"公摊电费(度)", 0, 0, 0, 40, 0.56, 22.4},
    {"公摊水费(吨)", 0, 0, 0, 3, 3.5, 10.5},
    {"公摊电梯费", 0, 0, 0, 0, 0, 15},
    {"污水处理费", 0, 0, 0, 0, 0, 8.6},
    {"生活垃圾清理费", 0, 0, 0, 0, 0, 10},
};

// Ordered from the smallest digit to the largest, since the index is handed to AmountDigit as the
// digit position. For 3092.60, index 0 (f1) is 0, index 1 (j1) is 6, index 2 (y1) is 2 and index 5
// (q1) is 3. Reordering the list puts digits into the wrong boxes.
const QStringList kDigitFields = {QStringLiteral("f1"), QStringLiteral("j1"),  QStringLiteral("y1"),
                                  QStringLiteral("s1"), QStringLiteral("b1"),  QStringLiteral("q1"),
                                  QStringLiteral("w1"), QStringLiteral("sw1"), QStringLiteral("bw1"),
                                  QStringLiteral("qw1")};

// Turns a map into a table of exactly one row whose columns are the map's keys. Any field the
// template needs must already be in the map, because no columns are added afterwards.
std::shared_ptr<TableSource> masterRow(const QVariantMap& values)
{
    // QVariantMap is sorted by key, and keys() and the loop over the values walk it in that same
    // order. This is what keeps each value under its own column.
    auto source = std::make_shared<TableSource>(values.keys());
    QVector<QVariant> row;
    for (const auto& value : values)
        row.append(value);
    source->addRow(row);
    return source;
}

// Writes one entry per digit field into the caller's map, replacing entries that already have
// those keys. It has to run before masterRow, which takes its columns from the map as it stands.
void addDigits(QVariantMap& row, double amount)
{
    for (int i = 0; i < kDigitFields.size(); ++i)
        row.insert(kDigitFields.at(i), common::AmountDigit(i, amount));
}

// The v_ss_sale row and ss_saledetail rows of one receipt.
struct Receipt
{
    std::shared_ptr<TableSource> master;
    std::shared_ptr<TableSource> lines;
};

// Builds the bill header and the first lineCount entries of kAllFees, and derives the total, its
// Chinese wording and its digits from those same lines. lineCount must lie between 0 and 23, the
// size of the table, as the index is not checked. With 0 the line table keeps its columns but has
// no rows, and the total is 0.
Receipt seedReceipt(const QString& billcode, const QString& payer, int lineCount)
{
    // addRow below passes its values in this order, so a field added here needs a value at the
    // same place there.
    const QStringList lineFields = {
        QStringLiteral("saledetailid"), QStringLiteral("saleid"),  QStringLiteral("defaultname"),
        QStringLiteral("name"),         QStringLiteral("lastqty"), QStringLiteral("curqty"),
        QStringLiteral("rate"),         QStringLiteral("qty"),     QStringLiteral("price"),
        QStringLiteral("amt"),          QStringLiteral("remark"),  QStringLiteral("flag1"),
        QStringLiteral("printno")};
    auto lines = std::make_shared<TableSource>(lineFields);
    double total = 0;
    for (int i = 0; i < lineCount; ++i) {
        const FeeLine& fee = kAllFees[i];
        const QString name = QString::fromUtf8(fee.name);
        // All lines carry saleid 815, the same as the header. flag1 is 1 when the fee has a
        // quantity, which includes the shared electricity and water fees that have no readings;
        // printno counts from 0 while saledetailid counts from 1.
        lines->addRow({qlonglong(i + 1), qlonglong(815), name, name, fee.lastqty, fee.curqty, fee.rate,
                       fee.qty, fee.price, fee.amt, QString(), qlonglong(fee.qty > 0 ? 1 : 0), qlonglong(i)});
        total += fee.amt;
    }
    // Summing doubles can leave a tiny error below a cent. Rounding to cents first means the
    // wording, the digits and totalamt all start from the same amount, 3092.60 for all 23 fees.
    total = std::round(total * 100) / 100;
    QVariantMap master = {
        {QStringLiteral("saleid"), qlonglong(815)},
        {QStringLiteral("billtype"), qlonglong(0)},
        {QStringLiteral("billdate"), QDateTime(QDate(2024, 3, 15), QTime(0, 0))},
        {QStringLiteral("billcode"), billcode},
        {QStringLiteral("opname"), QStringLiteral("王五")},
        {QStringLiteral("useflag"), false},
        {QStringLiteral("adrname"), QStringLiteral("一号楼1单元101")},
        {QStringLiteral("acreage"), 35.5},
        {QStringLiteral("companyname"), QStringLiteral("东方贸易公司")},
        {QStringLiteral("linkman"), payer},
        {QStringLiteral("phone"), QStringLiteral("13812345678")},
        {QStringLiteral("skrname"), QStringLiteral("李四")},
        {QStringLiteral("skfsname"), QStringLiteral("现金")},
        {QStringLiteral("departmentname"), QStringLiteral("物业部")},
        {QStringLiteral("remark"), QStringLiteral("三月费用")},
        {QStringLiteral("shareuserqty"), qlonglong(4)},
        {QStringLiteral("totalamt"), total},
        {QStringLiteral("cnamt"), common::AmtToCN(total)},
        {QStringLiteral("billstate"), qlonglong(1)},
        {QStringLiteral("printqty"), qlonglong(0)},
    };
    // Last change to the map before masterRow turns its keys into columns.
    addDigits(master, total);
    return {masterRow(master), lines};
}

// Makes the amount helpers callable from template expressions. Each lambda unpacks its arguments
// by position, so the order has to match the declaration string beside it. QVariantList::value
// gives an invalid QVariant for a missing argument, which converts to 0 or an empty string instead
// of reading out of range.
void registerFunctions(Report& report)
{
    report.AddFunction(
        QStringLiteral("function AmtToCN(dAmt: Double): String;"), QStringLiteral("小写金额转大写"),
        QStringLiteral("小写金额转大写的函数"),
        [](const QVariantList& args) { return QVariant(common::AmtToCN(args.value(0).toDouble())); });
    report.AddFunction(
        QStringLiteral("function NumToCN(sTmp: String): String;"), QStringLiteral("数字转大写"),
        QStringLiteral("数字转大写的函数"),
        [](const QVariantList& args) { return QVariant(common::NumToCN(args.value(0).toString())); });
    report.AddFunction(QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
                       QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"),
                       [](const QVariantList& args) {
                           return QVariant(common::AmtToNum(args.value(0).toInt(), args.value(1).toDouble()));
                       });
}

// Binds the header to frxDBDataset1 and the fee lines to frxDBDataset2. Datasets 3 to 5 get
// default-constructed sources, so those names are bound as well. The batch test passes a temporary
// Receipt that is gone before PrepareReport runs, so it counts on the report sharing ownership of
// the tables.
void feed(Report& report, const Receipt& receipt)
{
    report.setDataSource(QStringLiteral("frxDBDataset1"), receipt.master);
    report.setDataSource(QStringLiteral("frxDBDataset2"), receipt.lines);
    for (int i = 3; i <= 5; ++i)
        report.setDataSource(QStringLiteral("frxDBDataset%1").arg(i), std::make_shared<TableSource>());
}

// Removes blanks inside the text too, not just at the ends. Strings compared with the result must
// be written without them: a prepared "No. SK001" is looked up as "No.SK001". The pattern is
// static so that it is built once.
QString stripped(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// The text of a PDF (one page or all), without blanks and line ends.
QString pdfText(const QString& path, int page = 0)
{
    // Pages count from 1 here, which leaves 0 free to mean the whole document: no -f and -l are
    // passed then. For one page both options get the same number.
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // The final "-" makes pdftotext write to standard output instead of a file beside the PDF.
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), args);
    // The result of the wait is not looked at. If the tool does not start or yields nothing, the
    // returned text is empty, and the callers' checks for expected text then fail.
    process.waitForFinished(30000);
    return stripped(QString::fromUtf8(process.readAllStandardOutput()));
}

// Unlike pdfText this keeps the blanks, because the callers' patterns match the space between a
// label and its value, as in "Pages:   2".
QString pdfInfo(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Each test loads a template into its own Report, binds seeded tables, prepares the pages and
// checks them in memory. The first three then export to PDF and read the file back with the
// poppler tools. The in-memory checks come before the skip, so they still run on a machine without
// those tools.
class TestSampleTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots, and a failure here keeps them from running.
    // Both tools are needed for m_havePoppler to be true, since one test uses them together.
    void initTestCase()
    {
        m_havePoppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
                        !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
        QVERIFY(m_dir.isValid());
    }

    void receiptFillsEveryField()
    {
        Report report;
        registerFunctions(report);
        QVERIFY2(report.LoadFromFile(templatePath(QStringLiteral("Sample_sale.fr3"))),
                 qPrintable(report.errorText()));
        // All 23 fees are used, enough to run over onto a second page and to bring in fixed,
        // metered and shared lines at once.
        feed(report, seedReceipt(QStringLiteral("SK20240315001"), QStringLiteral("张三"), 23));
        ReportObject* title = report.FindObject(QStringLiteral("Title"));
        QVERIFY(title && title->isMemo());
        // The title is changed on the loaded template, so this must come after LoadFromFile and
        // before PrepareReport, which produces the pages checked below.
        title->setVisible(true);
        title->setText(QStringLiteral("一号楼收款收据"));
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));

        const PreparedReport& pages = report.preparedReport();
        // 241 x 140 mm receipt paper takes 14 lines on the first page.
        QCOMPARE(pages.pageCount(), 2);
        const PreparedPage& first = pages.page(0);
        QCOMPARE(first.textOf(QStringLiteral("Title")), QStringLiteral("一号楼收款收据"));
        // Prepared text keeps its blanks, unlike the text read back from the PDF further down.
        QCOMPARE(first.textOf(QStringLiteral("BillCode")), QStringLiteral("No. SK20240315001"));
        QCOMPARE(first.textOf(QStringLiteral("BillDate")), QStringLiteral("开单日期：2024年03月15日"));
        QCOMPARE(first.textOf(QStringLiteral("Payer")), QStringLiteral("交款人：张三"));
        QCOMPARE(first.textOf(QStringLiteral("RoomAddress")), QStringLiteral("房间地址：一号楼1单元101"));
        QCOMPARE(first.textOf(QStringLiteral("RoomArea")), QStringLiteral("房间面积：35.5"));
        QCOMPARE(first.textOf(QStringLiteral("Phone")), QStringLiteral("联系电话：13812345678"));
        QCOMPARE(first.textOf(QStringLiteral("Company")), QStringLiteral("交款单位：东方贸易公司"));
        QCOMPARE(first.textOf(QStringLiteral("ShareUsers")), QStringLiteral("公摊用户数：4"));
        QCOMPARE(first.textOf(QStringLiteral("Sign1")), QStringLiteral("收款人：李四"));
        QCOMPARE(first.textOf(QStringLiteral("Sign2")), QStringLiteral("开单人：王五"));
        QCOMPARE(first.textOf(QStringLiteral("TotalCN")), QStringLiteral("叁仟零玖拾贰元陆角"));
        QCOMPARE(first.textOf(QStringLiteral("TotalAmt")), QStringLiteral("小写：¥3092.60"));
        // The boxes of pre-printed paper: 3092.60 from 仟 down to 分.
        const QStringList boxes = {QStringLiteral("qw1"), QStringLiteral("bw1"), QStringLiteral("sw1"),
                                   QStringLiteral("w1"),  QStringLiteral("q1"),  QStringLiteral("b1"),
                                   QStringLiteral("s1"),  QStringLiteral("y1"),  QStringLiteral("j1"),
                                   QStringLiteral("f1")};
        // The separator after each box makes empty ones visible: the four leading bars stand for
        // qw1, bw1, sw1 and w1, which must be blank rather than 0, while the 0 in b1 inside the
        // number must be printed.
        QString digits;
        for (const QString& box : boxes)
            digits += first.textOf(QStringLiteral("Digit_") + box) + QLatin1Char('|');
        QCOMPARE(digits, QStringLiteral("||||3|0|9|2|6|0|"));
        // The lines: a metered item with readings, rate and unit price;
        // a fixed fee leaves the reading columns blank.
        QCOMPARE(first.countOf(QStringLiteral("Line1")), 14);
        // 14 lines on the first page and 9 here make up the 23 fees, so none is lost or repeated
        // at the page break.
        QCOMPARE(pages.page(1).countOf(QStringLiteral("Line1")), 9);
        const QStringList texts = first.texts();
        const int meter = texts.indexOf(QStringLiteral("电费2(度)"));
        QVERIFY(meter >= 0);
        // Relies on texts() listing the cells of a line one after another: name, two readings,
        // rate, quantity, unit price, amount. The rate of 2 tells the quantity 80 apart from the
        // plain reading difference of 40.
        QCOMPARE(texts.mid(meter, 7),
                 QStringList({QStringLiteral("电费2(度)"), QStringLiteral("300"), QStringLiteral("340"),
                              QStringLiteral("2"), QStringLiteral("80"), QStringLiteral("0.56"),
                              QStringLiteral("44.80")}));
        const int deposit = texts.indexOf(QStringLiteral("押金"));
        // The amount is expected directly after the name, so blank columns must not leave entries
        // of their own in texts().
        QCOMPARE(texts.mid(deposit, 2), QStringList({QStringLiteral("押金"), QStringLiteral("500.00")}));
        // The footer with the totals closes both pages.
        QCOMPARE(pages.page(1).textOf(QStringLiteral("TotalCN")), QStringLiteral("叁仟零玖拾贰元陆角"));
        // The title belongs to the first page only, although the totals appear on both.
        QCOMPARE(pages.page(1).countOf(QStringLiteral("Title")), 0);

        // QSKIP leaves the function at once, so everything after it needs the tools.
        if (!m_havePoppler)
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        const QString pdf = m_dir.filePath(QStringLiteral("receipt.pdf"));
        QVERIFY2(report.exportToPdf(pdf), qPrintable(report.errorText()));
        const QString info = pdfInfo(pdf);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))), qPrintable(info));
        // 241 x 140 mm; PDF page boxes are whole points.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // Millimetres to points: 241 / 25.4 * 72 is about 683.15 and 140 / 25.4 * 72 about 396.85.
        // A tolerance below one point accepts rounding either way to a whole point.
        QVERIFY2(qAbs(size.captured(1).toDouble() - 241 / 25.4 * 72) < 1, qPrintable(size.captured(0)));
        QVERIFY2(qAbs(size.captured(2).toDouble() - 140 / 25.4 * 72) < 1, qPrintable(size.captured(0)));
        // No page number is given, so the fee names of both pages are found in one text.
        const QString text = pdfText(pdf);
        const QStringList expected = {QStringLiteral("一号楼收款收据"),
                                      QStringLiteral("No.SK20240315001"),
                                      QStringLiteral("2024年03月15日"),
                                      QStringLiteral("交款人：张三"),
                                      QStringLiteral("一号楼1单元101"),
                                      QStringLiteral("东方贸易公司"),
                                      QStringLiteral("13812345678"),
                                      QStringLiteral("收款人：李四"),
                                      QStringLiteral("现金"),
                                      QStringLiteral("物业部"),
                                      QStringLiteral("叁仟零玖拾贰元陆角"),
                                      QStringLiteral("¥3092.60"),
                                      QStringLiteral("三月费用"),
                                      QStringLiteral("1350"),
                                      QStringLiteral("0.56"),
                                      QStringLiteral("44.80")};
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in ") + text));
        for (const FeeLine& fee : kAllFees)
            QVERIFY2(text.contains(QString::fromUtf8(fee.name)), fee.name);
    }

    // Checks that several bills can be collected in one prepared report, each starting its own
    // page set, and that data of one bill does not turn up on the page of another.
    void batchOfThreeReceipts()
    {
        Report report;
        registerFunctions(report);
        QVERIFY(report.LoadFromFile(templatePath(QStringLiteral("Sample_sale.fr3"))));
        const QStringList codes = {QStringLiteral("SK001"), QStringLiteral("SK002"), QStringLiteral("SK003")};
        const QStringList payers = {QStringLiteral("赵一"), QStringLiteral("钱二"), QStringLiteral("孙三")};
        for (int i = 0; i < 3; ++i) {
            // The bills get 3, 4 and 5 lines, so a page filled from the wrong bill shows up in the
            // line count as well as in the code. Feeding again replaces the tables bound under the
            // same names.
            feed(report, seedReceipt(codes.at(i), payers.at(i), 3 + i));
            // The argument is true for the first bill only. The later calls pass false so that
            // their pages are added to those already prepared; the three page sets checked below
            // depend on it.
            QVERIFY2(report.PrepareReport(i == 0), qPrintable(report.errorText()));
        }
        const PreparedReport& pages = report.preparedReport();
        QCOMPARE(pages.pageSetCount(), 3);
        QCOMPARE(pages.pageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // Goes through pageSetStart rather than using i as the page index, so the lookup stays
            // right if a bill grows beyond one page.
            const PreparedPage& page = pages.page(pages.pageSetStart(i));
            QCOMPARE(page.textOf(QStringLiteral("BillCode")), QStringLiteral("No. ") + codes.at(i));
            QCOMPARE(page.countOf(QStringLiteral("Line1")), 3 + i);
        }
        if (!m_havePoppler)
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        const QString pdf = m_dir.filePath(QStringLiteral("batch.pdf"));
        QVERIFY(report.exportToPdf(pdf));
        QVERIFY(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))));
        for (int i = 0; i < 3; ++i) {
            // Page sets count from 0 but pdftotext counts pages from 1.
            const QString text = pdfText(pdf, i + 1);
            QVERIFY2(text.contains(QStringLiteral("No.") + codes.at(i)), qPrintable(text));
            QVERIFY2(text.contains(payers.at(i)), qPrintable(text));
            for (int j = 0; j < 3; ++j) {
                // The codes have equal length and differ in the last digit, so none can match as
                // part of another. The checks that must find text come first, so an empty result
                // cannot pass through this negative one.
                if (j != i)
                    QVERIFY2(!text.contains(QStringLiteral("No.") + codes.at(j)), qPrintable(text));
            }
        }
    }

    // Covers the second template, whose lines have goods columns instead of meter readings. The
    // company, the header remark and some line fields are left empty.
    void serviceBill()
    {
        QVariantMap master = {
            {QStringLiteral("serviceid"), qlonglong(31)},
            {QStringLiteral("billdate"), QDateTime(QDate(2024, 4, 2), QTime(0, 0))},
            {QStringLiteral("billcode"), QStringLiteral("FW20240402003")},
            {QStringLiteral("opname"), QStringLiteral("王五")},
            {QStringLiteral("adrname"), QStringLiteral("二号楼205")},
            {QStringLiteral("acreage"), 60.0},
            {QStringLiteral("companyname"), QString()},
            {QStringLiteral("linkman"), QStringLiteral("周六")},
            {QStringLiteral("phone"), QStringLiteral("0571-8888666")},
            {QStringLiteral("skrname"), QStringLiteral("李四")},
            {QStringLiteral("skfsname"), QStringLiteral("微信")},
            {QStringLiteral("fwrname"), QStringLiteral("吴师傅")},
            {QStringLiteral("departmentname"), QStringLiteral("维修部")},
            {QStringLiteral("remark"), QString()},
            {QStringLiteral("totalamt"), 125.0},
            {QStringLiteral("cnamt"), common::AmtToCN(125)},
        };
        // 125 is the sum of the two lines, 85 + 40. It is written out separately here, in totalamt
        // and in cnamt, so a changed line amount has to be carried to all three.
        addDigits(master, 125);
        auto lines = std::make_shared<TableSource>(
            QStringList{QStringLiteral("servicedetailid"), QStringLiteral("serviceid"),
                        QStringLiteral("tablecode"), QStringLiteral("name"), QStringLiteral("goodsmodal"),
                        QStringLiteral("barcode"), QStringLiteral("unit_name"), QStringLiteral("qty"),
                        QStringLiteral("price"), QStringLiteral("amt"), QStringLiteral("remark")});
        lines->addRow({qlonglong(1), qlonglong(31), QStringLiteral("FW001"), QStringLiteral("更换水龙头"),
                       QStringLiteral("DN15"), QString(), QStringLiteral("个"), 1.0, 85.0, 85.0, QString()});
        lines->addRow({qlonglong(2), qlonglong(31), QStringLiteral("FW002"), QStringLiteral("上门费"),
                       QString(), QString(), QStringLiteral("次"), 1.0, 40.0, 40.0, QStringLiteral("夜间")});

        Report report;
        registerFunctions(report);
        QVERIFY2(report.LoadFromFile(templatePath(QStringLiteral("Sample_service.fr3"))),
                 qPrintable(report.errorText()));
        // Binds the two tables directly instead of through feed, so datasets 3 to 5 stay unbound
        // in this test.
        report.setDataSource(QStringLiteral("frxDBDataset1"), masterRow(master));
        report.setDataSource(QStringLiteral("frxDBDataset2"), lines);
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        QCOMPARE(report.preparedReport().pageCount(), 1);
        const PreparedPage& page = report.preparedReport().page(0);
        QCOMPARE(page.textOf(QStringLiteral("Title")), QStringLiteral("服务收费单"));
        QCOMPARE(page.textOf(QStringLiteral("Server")), QStringLiteral("服务人：吴师傅"));
        QCOMPARE(page.textOf(QStringLiteral("TotalCN")), QStringLiteral("壹佰贰拾伍元整"));
        // b1 is index 4 of kDigitFields, the hundreds: the 1 of 125.00.
        QCOMPARE(page.textOf(QStringLiteral("Digit_b1")), QStringLiteral("1"));
        const QStringList texts = page.texts();
        const int first = texts.indexOf(QStringLiteral("FW001"));
        // The empty barcode leaves no gap between DN15 and the unit. Quantity and price print
        // without trailing zeros, while the amount has two decimals.
        QCOMPARE(texts.mid(first, 7),
                 QStringList({QStringLiteral("FW001"), QStringLiteral("更换水龙头"), QStringLiteral("DN15"),
                              QStringLiteral("个"), QStringLiteral("1"), QStringLiteral("85"),
                              QStringLiteral("85.00")}));
        // Only the second line has this remark, so finding it shows that the second row was
        // printed too.
        QVERIFY(texts.contains(QStringLiteral("夜间")));
        if (!m_havePoppler)
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        const QString pdf = m_dir.filePath(QStringLiteral("service.pdf"));
        QVERIFY(report.exportToPdf(pdf));
        const QString text = pdfText(pdf);
        for (const QString& part : {QStringLiteral("服务收费单"), QStringLiteral("FW20240402003"),
                                    QStringLiteral("更换水龙头"), QStringLiteral("壹佰贰拾伍元整")})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in ") + text));
    }

    void designerSurroundingsOfAnEmptyBill()
    {
        // The print-style designer asks for bill 0: every column, no rows.
        Report report;
        registerFunctions(report);
        QVERIFY(report.LoadFromFile(templatePath(QStringLiteral("Sample_sale.fr3"))));
        // A line count of 0 gives a detail table with all its columns and no rows.
        Receipt receipt = seedReceipt(QStringLiteral("X"), QStringLiteral("Y"), 0);
        // Drops the header row but keeps the columns, so field names in the template can still be
        // resolved. An empty bill is still expected to give one page.
        receipt.master->clearRows();
        feed(report, receipt);
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        QCOMPARE(report.preparedReport().pageCount(), 1);
        QCOMPARE(report.preparedReport().page(0).countOf(QStringLiteral("Line1")), 0);
    }

private:
    // Removed with its contents when the test object is destroyed. The tests write differently
    // named files, so they do not overwrite each other's output.
    QTemporaryDir m_dir;
    // Stays false until initTestCase has looked for the tools.
    bool m_havePoppler = false;
};

// Supplies main() with the Qt application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is declared in a .cpp file rather than a header.
QTEST_MAIN(TestSampleTemplates)
#include "tst_sample_templates.moc"
