// Printing saved bills: receipts saved through the server print on the
// factory styles of a fresh program folder into a PDF with every field in
// place; the title rule, copies, the preview and the designer; a batch of
// receipts in one prepared report with their text messages; refusals for a
// missing style or template.

#include "client/common/amounts.h"
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_folder.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/lists/history_forms.h"
#include "client/receipts/service/service_frame.h"
#include "client/receipts/service/service_windows.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "platform/localdb/local_files.h"
#include "platform/report/report.h"
#include "printing_fixture.h"
#include "support/rpc_client.h"
#include "support/temp_app_dir.h"
#include "support/test_server.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPageRanges>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <memory>

using namespace printing;
using namespace printtest;
using connection::JsonArray;

namespace {

// Returns what the tool wrote to standard output. A tool that cannot be started or runs longer
// than 30 seconds yields a marker text instead of a failure here; the caller's own check then
// fails and shows that text.
QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(tool);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The final "-" sends the text to standard output, where runTool reads it. With -layout the
// columns are padded with spaces, so a comparison of whole phrases has to ignore spaces.
QString pdfText(const QString& path)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The tests search the result for its "Pages:" and "Page size:" lines.
QString pdfInfo(const QString& path)
{
    return runTool(QStringLiteral("pdfinfo"), {path});
}

// A style of our own in print.db; its RecID.
int addStyle(const QString& name, const QString& file, int type, const QString& title)
{
    // The style goes into the print database of the program folder the session uses, and stays
    // there for the tests that follow. The given type is written to both type and flag2, while
    // flag1 is 0; a null title or file is stored as an empty string.
    localdb::LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
    q.setSQL(
        QStringLiteral("insert into PrintConfig (stylename, MydefineName, PrintFile, type, flag1, flag2) "
                       "values (?, ?, ?, ?, 0, ?)"),
        {name, title.isNull() ? QStringLiteral("") : title, file.isNull() ? QStringLiteral("") : file, type,
         type});
    q.ExecSQL();
    // The new row is found as the one with the highest RecID, which relies on growing ids and on
    // nothing else inserting between the two statements.
    q.setSQL(QStringLiteral("select max(RecID) as id from PrintConfig"));
    q.Open();
    return q.FieldByName(QStringLiteral("id")).AsInteger();
}

} // namespace

class TestBillPrinting : public testsupport::SessionTest
{
    Q_OBJECT

private Q_SLOTS:
    // Saves receipts SK20240315001 to SK20240315003, with the payers 张三, 王五 and 钱七, and one
    // service bill. The ids are kept in that order, and the tests pick receipts by index.
    void initTestCase()
    {
        if (!startSession())
            return;
        QVERIFY(m_pdfDir.isValid());
        QVERIFY(PreparePrintFolder(AppDir));
        for (int i = 0; i < 3; ++i) {
            TestReceipt r;
            r.code = QStringLiteral("SK2024031500%1").arg(i + 1);
            r.payer =
                QStringList{QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("钱七")}.at(i);
            // The fifth line makes the totals differ: 1746.5 + 30, 31 and 32 give 1776.5, 1777.5
            // and 1778.5. It is also why a printed receipt has five line records.
            r.lines.append({QStringLiteral("卫生费"), 0, 0, 0, 0, 0, 30.0 + i});
            m_receipts.append(saveReceipt(r));
            QVERIFY(m_receipts.last() > 0);
        }
        m_serviceBill = saveServiceBill(QStringLiteral("FW20240316001"));
        QVERIFY(m_serviceBill > 0);
    }

    // Qt Test runs this before every test function and again before every data row. It puts back
    // the globals that tests change most often, so a test sets only what it needs to differ.
    void init()
    {
        SessionTest::init();
        PrintPreview = false;
        UseAccountName = true;
        UserInfoName = QStringLiteral("某某物业");
        SmsSendType = 0;
        // A new printer each time keeps an output file name or a page range from reaching the next
        // test. It has no file name yet; a test that wants paper sets one.
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_previews = 0;
        m_printFromPreview = false;
        BillOutput out;
        out.printer = m_printer.get();
        // Stands in for the preview window: it counts the call, keeps the prepared report for
        // later checks and answers at once whether the operator printed. With PrintPreview false
        // it is not expected to be called, and several tests check that m_previews stayed 0.
        out.preview = [this](report::Report& report) {
            ++m_previews;
            m_previewed = report.preparedReport();
            return m_printFromPreview;
        };
        setBillOutput(out);
    }

    // The installed output holds a bare pointer to m_printer and a lambda that captures this
    // object, so it is replaced before the session is cleaned up and before the next init()
    // destroys the printer.
    void cleanup()
    {
        setBillOutput(BillOutput());
        SessionTest::cleanup();
    }

    // Works in a temporary program folder of its own, because it removes a template that the other
    // tests need.
    void freshProgramFolderHasStylesAndTemplates()
    {
        testsupport::TempAppDir dir(true);
        QVERIFY(localdb::createMissingFromSeeds(dir.path()));
        // The seeds alone bring no Print folder. Checking that here shows that the templates found
        // below come from PreparePrintFolder.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Print"))));
        QVERIFY(PreparePrintFolder(dir.path()));
        for (const QString& file :
             {QStringLiteral("Print/ss_sale1.fr3"), QStringLiteral("Print/ss_service1.fr3")})
            QVERIFY2(QFileInfo(dir.filePath(file)).isFile(), qPrintable(file));
        QFile sale(dir.filePath(QStringLiteral("Print/ss_sale1.fr3")));
        QFile factory(dir.filePath(QStringLiteral("Print_bak/Sample_sale.fr3")));
        QVERIFY(sale.open(QIODevice::ReadOnly) && factory.open(QIODevice::ReadOnly));
        // The working template has to equal the factory sample byte for byte.
        QCOMPARE(sale.readAll(), factory.readAll());

        // A Print folder that exists is the operator's: a template removed
        // from it is not put back.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("Print/ss_service1.fr3"))));
        QVERIFY(PreparePrintFolder(dir.path()));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Print/ss_service1.fr3"))));
    }

    void reportFunctionsOfTheDataModule()
    {
        QStringList heads;
        // Head and category are joined with a bar, so that one comparison covers both, along with
        // the number of functions and their order.
        for (const report::FunctionInfo& f : ShareDM1->frxReport1.functions())
            heads << f.head + QLatin1Char('|') + f.category;
        QCOMPARE(heads,
                 (QStringList{QStringLiteral("function AmtToCN(dAmt: Double): String;|小写金额转大写"),
                              QStringLiteral("function NumToCN(sTmp: String): String;|数字转大写"),
                              QStringLiteral(
                                  "function AmtToNum(iFlag: Integer,dMoney: Double): String;|金额转数字")}));
    }

    void reportFunctionsInATemplate_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("text");
        QTest::newRow("capital figures") << "[AmtToCN(1010)]" << QStringLiteral("壹仟零壹拾元整");
        // Function names in an expression are found whatever their case.
        QTest::newRow("name in lower case") << "[amttocn(0.05)]" << QStringLiteral("伍分");
        QTest::newRow("one digit") << "[NumToCN('5')]" << QStringLiteral("伍");
        QTest::newRow("two digits are no digit") << "[NumToCN('12')]" << QStringLiteral("零");
        // Place 4 is the hundreds digit, which is 2 in 1234.5. Place 6 in the next row lies two
        // higher, at the ten thousands, which this amount does not reach, so the text is empty and
        // not a zero.
        QTest::newRow("digit of the hundreds") << "[AmtToNum(4, 1234.5)]" << QStringLiteral("2");
        QTest::newRow("place above the amount") << "[AmtToNum(6, 1234.5)]" << QString();
    }

    // Builds a one-page template whose single memo M holds the expression, prepares it and reads
    // back the text of M. The data module's report object is used because the three functions are
    // registered there.
    void reportFunctionsInATemplate()
    {
        QFETCH(QString, expression);
        QFETCH(QString, text);
        const QByteArray fr3 =
            QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\" "
                "PaperWidth=\"100\" PaperHeight=\"50\"><TfrxReportTitle Name=\"T\" Height=\"30\" "
                "Top=\"0\" Width=\"300\"><TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"300\" "
                "Height=\"20\" Text=\"") +
            expression.toHtmlEscaped().toUtf8() +
            QByteArrayLiteral("\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>");
        report::Report& report = ShareDM1->frxReport1;
        QVERIFY2(report.loadFromData(fr3, QStringLiteral("functions.fr3")), qPrintable(report.errorText()));
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        QCOMPARE(report.preparedReport().page(0).textOf(QStringLiteral("M")), text);
    }

    // Pins the order of the values sent for a print. The third follows the mode argument; the last
    // four are the bill id, the extra text, the operator and the use, which is 0 unless
    // PrintUse::Preview makes it 1.
    void printRequests()
    {
        PrintStyle style;
        style.flag2 = 1;
        const JsonArray first = PrintRequest(style, 0, 815, QString());
        const int operatorId = OperatorId;
        QCOMPARE(first.values(), (QStringList{"0", "1", "0", "815", "", QString::number(operatorId), "0"}));
        QCOMPARE(PrintRequest(style, 1, 815, QStringLiteral("x"), PrintUse::Preview).values(),
                 (QStringList{"0", "1", "1", "815", "x", QString::number(operatorId), "1"}));
    }

    // A preview is no print: the bills shown count only when the operator
    // prints from the preview, a single bill and a batch alike.
    void previewCountsOnlyWhenPrinted_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("printed");
        QTest::newRow("bill, preview closed") << false << false;
        QTest::newRow("bill, printed from the preview") << false << true;
        QTest::newRow("batch, preview closed") << true << false;
        QTest::newRow("batch, printed from the preview") << true << true;
    }

    void previewCountsOnlyWhenPrinted()
    {
        QFETCH(bool, batch);
        QFETCH(bool, printed);
        PrintPreview = true;
        m_printFromPreview = printed;
        auto printCount = [this](int id) {
            return m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id)).toInt();
        };
        // Both choices end with the second receipt, so before.last() is the count of the bill
        // whose row is fetched last, in the batch as well as for the single bill.
        const QList<int> ids = batch ? m_receipts.mid(0, 2) : m_receipts.mid(1, 1);
        QList<int> before;
        for (int id : ids)
            before << printCount(id);

        QTreeWidget list;
        fillAuditedRows(list, ids);
        // Columns 1 and 2 are where fillAuditedRows puts the id and the state.
        TreeWidgetBillRows rows(&list, 1, 2);
        if (batch) {
            PrintCheckedBills(rows, int(ids.size()), 1);
        } else {
            // Starts as the opposite of the expected answer, so the check passes only if PrintBill
            // really writes the flag.
            bool printedOut = !printed;
            // PrintBill returns true even when the preview is closed without printing. Whether
            // paper came out is told by the last argument alone.
            QVERIFY(PrintBill(0, ids.first(), QString(), 1, 1, &printedOut));
            QCOMPARE(printedOut, printed);
        }
        // Two bills in a batch share one preview, as they form one prepared report.
        QCOMPARE(m_previews, 1);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(QLatin1Char('|'))));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(printCount(ids.at(i)), before.at(i) + (printed ? 1 : 0));
        // The shown row is the paper of the print it would be: it carries
        // that print's count whether or not the print was made.
        QCOMPARE(ShareDM1->CltPrint1.FieldByName(QStringLiteral("printqty")).AsInteger(), before.last() + 1);
        if (batch) {
            // Audited rows show as printed only once they are.
            for (int i = 0; i < ids.size(); ++i)
                QCOMPARE(list.topLevelItem(i)->data(0, TreeWidgetBillRows::kRowImageRole).isValid(), printed);
        }
    }

    // The preview window itself: Esc closes it, and nothing is counted.
    void previewWindowClosedWithEscape()
    {
        setBillOutput(BillOutput());
        PrintPreview = true;
        const int id = m_receipts.at(2);
        const QString before = m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id));
        bool shown = false;
        // The handler has to be set up before PrintBill, which does not return until the preview
        // window is closed.
        testsupport::whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
            shown = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("打印预览"));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Closing the window without printing is no failure, so the result is still true.
        QVERIFY(PrintBill(0, id, QString(), 1, 1));
        QVERIFY(shown);
        QCOMPARE(m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id)), before);
    }

    // A print from the preview window that could not be drawn is told and
    // not counted: the window closes accepted all the same.
    void previewPrintThatFailedIsNotCounted()
    {
        setBillOutput(BillOutput());
        PrintPreview = true;
        const int id = m_receipts.at(2);
        const QString before = m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id));
        bool shown = false;
        testsupport::whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
            shown = true;
            // What the print button does once the print dialog is answered:
            // here with a file that cannot be written.
            dialog->printer()->setOutputFileName(m_pdfDir.filePath(QStringLiteral("no/such/folder/x.pdf")));
            auto* widget = dialog->findChild<QPrintPreviewWidget*>();
            QVERIFY(widget);
            // Draws with the printer settings as they stand now, so the file name has to be set
            // before this call. The dialog is then accepted although no file could be written,
            // which is why its result alone cannot decide the count.
            widget->print();
            dialog->accept();
        });
        bool printed = true;
        // Here the result is false, unlike after a preview closed with Esc: the operator asked for
        // a print and did not get it.
        QVERIFY(!PrintBill(0, id, QString(), 1, 1, &printed));
        QVERIFY(shown);
        QVERIFY(!printed);
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->messages().at(0).icon, ui::Icon::Warning);
        QCOMPARE(m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id)), before);
    }

    // Bills printed one after the other from their previews each propose a
    // file of their own.
    void previewProposesAFilePerBill()
    {
        setBillOutput(BillOutput());
        PrintPreview = true;
        QStringList names;
        for (int id : m_receipts.mid(0, 2)) {
            QObject context;
            testsupport::whenShown<QPrintPreviewDialog>(
                [&](QPrintPreviewDialog* dialog) {
                    // The proposed name is the template's base name, an underscore and the bill
                    // code, so ss_sale1.fr3 and SK20240315001 give ss_sale1_SK20240315001.
                    names << dialog->printer()->docName();
                    // Rejecting the dialog lets PrintBill return, and the loop goes on to the next
                    // bill.
                    dialog->reject();
                },
                &context);
            QVERIFY(PrintBill(0, id, QString(), 1, 1));
        }
        QCOMPARE(names, (QStringList{QStringLiteral("ss_sale1_SK20240315001"),
                                     QStringLiteral("ss_sale1_SK20240315002")}));
    }

    // The paper is out when the count fails: the operator is told which
    // bills went uncounted, not that the print failed, and their rows keep
    // their mark.
    void countThatFailsAfterThePrint_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("bill") << false;
        QTest::newRow("batch") << true;
    }

    // The connection is taken away inside the preview callback. By then the bill has been fetched
    // and shown, so the first thing to miss the server is the count.
    void countThatFailsAfterThePrint()
    {
        QFETCH(bool, batch);
        PrintPreview = true;
        const std::shared_ptr<TServerMethods1Client> proxy = ServerProxy;
        BillOutput out;
        out.preview = [](report::Report&) {
            ServerProxy.reset(); // the connection drops as the paper comes out
            return true;
        };
        setBillOutput(out);
        const QList<int> ids = batch ? m_receipts.mid(0, 2) : m_receipts.mid(1, 1);
        // For a single bill the first and last id are the same, and the condition just names it
        // twice.
        const QString where = QStringLiteral("saleid=%1 or saleid=%2").arg(ids.first()).arg(ids.last());
        const QList<QStringList> before = m_session->rows("ss_sale", "saleid,printqty", where, "saleid asc");
        QTreeWidget list;
        fillAuditedRows(list, ids);
        TreeWidgetBillRows rows(&list, 1, 2);
        bool printed = true;
        bool reached = true;
        bool raised = false;
        // No check stands between the loss of the connection and its return: a failing check
        // leaves the test function at once, and the tests after it would then run without a
        // connection. An exception is caught for the same reason and only noted.
        try {
            if (batch)
                PrintCheckedBills(rows, int(ids.size()), 1);
            else
                reached = PrintBill(0, ids.first(), QString(), 1, 1, &printed);
        } catch (...) {
            raised = true;
        }
        ServerProxy = proxy;
        QVERIFY(!raised);
        QVERIFY(reached);
        QCOMPARE(m_messages->count(), 1);
        // Several codes are listed in one message, joined by 、.
        const QString codes =
            batch ? QStringLiteral("SK20240315001、SK20240315002") : QStringLiteral("SK20240315002");
        QVERIFY2(
            m_messages->lastText().startsWith(QStringLiteral("以下单据已打印，但打印次数未能记入：") + codes),
            qPrintable(m_messages->lastText()));
        // The flag stays false although the preview answered printed, because the count was not
        // stored. The result of PrintBill is still true.
        if (!batch)
            QVERIFY(!printed);
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            QVERIFY(!list.topLevelItem(i)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());
        QCOMPARE(m_session->rows("ss_sale", "saleid,printqty", where, "saleid asc"), before);
    }

    // Prints straight to a PDF without a preview, then follows the bill through its traces: the
    // count on the server, the open data sets, the page size, the text on the paper and the digit
    // boxes.
    void receiptToPdf()
    {
        const int id = m_receipts.at(0);
        const QString pdf = m_pdfDir.filePath(QStringLiteral("receipt.pdf"));
        m_printer->setOutputFileName(pdf);
        const QString printedBefore =
            m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id));
        QVERIFY(PrintBill(0, id, QString(), 1, 1));
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(m_previews, 0);
        QCOMPARE(m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id)).toInt(),
                 printedBefore.toInt() + 1);
        // The two parts stay open for the preview to read.
        QCOMPARE(ShareDM1->CltPrint1.RecordCount(), 1);
        // The four default lines and the 卫生费 line that initTestCase() adds.
        QCOMPARE(ShareDM1->CltPrint2.RecordCount(), 5);

        const QString info = pdfInfo(pdf);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))), qPrintable(info));
        // pdfinfo gives the size in points, 72 to the inch. The form is 241 x 140 mm: 241 / 25.4 *
        // 72 is about 683.1 and 140 / 25.4 * 72 about 396.9. One point of rounding is allowed.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY2(qAbs(size.captured(1).toDouble() - 241 / 25.4 * 72) < 1, qPrintable(size.captured(0)));
        QVERIFY2(qAbs(size.captured(2).toDouble() - 140 / 25.4 * 72) < 1, qPrintable(size.captured(0)));

        const QString text = pdfText(pdf);
        // The total is 1500 + 120.5 + 84 + 42 + 30 = 1776.5, shown with two decimals in the
        // figures and in capital characters above them.
        const QStringList expected{AccountSetName + QStringLiteral("收款收据"),
                                   QStringLiteral("No. SK20240315001"),
                                   QStringLiteral("开单日期：2024年03月15日"),
                                   QStringLiteral("收款方式：现金"),
                                   QStringLiteral("业务部门：财务部"),
                                   QStringLiteral("房间地址：一号楼1单元101"),
                                   QStringLiteral("房间面积：35.5"),
                                   QStringLiteral("联系电话：138 1234 5678"),
                                   QStringLiteral("交款单位：东方贸易公司"),
                                   QStringLiteral("交款人：张三"),
                                   QStringLiteral("公摊用户数：4"),
                                   QStringLiteral("电费1(度)"),
                                   QStringLiteral("1200"),
                                   QStringLiteral("1350"),
                                   QStringLiteral("0.56"),
                                   QStringLiteral("84.00"),
                                   QStringLiteral("水费1(吨)"),
                                   QStringLiteral("3.5"),
                                   QStringLiteral("120.50"),
                                   QStringLiteral("1500.00"),
                                   QStringLiteral("壹仟柒佰柒拾陆元伍角"),
                                   QStringLiteral("小写：¥1776.50"),
                                   QStringLiteral("备注：三月房租"),
                                   QStringLiteral("收款人：李四"),
                                   QStringLiteral("开单人：") + OperatorName};
        // Spaces are removed from the text and from each expected part, because pdftotext pads
        // columns and a gap may fall inside a phrase. The failure message still shows the
        // untouched text.
        QString flat = text;
        flat.remove(QLatin1Char(' '));
        for (QString part : expected) {
            part.remove(QLatin1Char(' '));
            QVERIFY2(flat.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + text));
        }
        // The digit boxes of pre-printed paper: 1776.50 → 1 7 7 6 5 0.
        const report::PreparedPage& page = ShareDM1->frxReport1.preparedReport().page(0);
        // kDigitColumns starts at the lowest place, so prepending puts the highest in front. Ten
        // boxes are read; the four above the thousands are empty, which gives the four bars at the
        // start.
        QString digits;
        for (const QString& c : kDigitColumns)
            digits.prepend(page.textOf(QStringLiteral("Digit_") + c) + QLatin1Char('|'));
        QCOMPARE(digits, QStringLiteral("||||1|7|7|6|5|0|"));
    }

    // The printed title is a prefix followed by the style's own title. UseAccountName chooses the
    // prefix: AccountSetName when true, UserInfoName when false.
    void titleRule_data()
    {
        QTest::addColumn<bool>("useAccountName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("account set name")
            << true << QStringLiteral("收款收据") << QStringLiteral("测试帐套收款收据");
        QTest::newRow("user info name")
            << false << QStringLiteral("收款收据") << QStringLiteral("某某物业收款收据");
        // addStyle stores the null title as an empty string, and the prefix is printed alone. The
        // title inside the template does not step in for it.
        QTest::newRow("empty own title leaves the prefix")
            << false << QString() << QStringLiteral("某某物业");
        // A title that looks like a report expression has to be printed as typed. If it were
        // evaluated, the bill code would appear in its place.
        QTest::newRow("brackets stay text") << true << QStringLiteral("[frxDBDataset1.\"billcode\"]")
                                            << QStringLiteral("测试帐套[frxDBDataset1.\"billcode\"]");
    }

    void titleRule()
    {
        QFETCH(bool, useAccountName);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        AccountSetName = QStringLiteral("测试帐套");
        UseAccountName = useAccountName;
        PrintPreview = true;
        // Each data row adds a style with its own name, all on the same template, so only the
        // title differs.
        const int style = addStyle(QStringLiteral("标题%1").arg(QTest::currentDataTag()),
                                   QStringLiteral("ss_sale1.fr3"), 0, title);
        PrintBill(0, m_receipts.at(1), QString(), style, 1);
        QCOMPARE(m_previews, 1);
        QCOMPARE(m_previewed.page(0).textOf(QStringLiteral("Title")), expected);
        // The payer comes from the second receipt, which shows that replacing the title leaves the
        // other fields filled from the bill.
        QCOMPARE(m_previewed.page(0).textOf(QStringLiteral("Payer")), QStringLiteral("交款人：王五"));
    }

    // The last argument is the number of copies. A one-page receipt printed three times gives
    // three prepared pages with the same code.
    void copiesRepeatEveryPage()
    {
        PrintPreview = true;
        PrintBill(0, m_receipts.at(0), QString(), 1, 3);
        QCOMPARE(m_previews, 1);
        QCOMPARE(m_previewed.pageCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_previewed.page(i).textOf(QStringLiteral("BillCode")),
                     QStringLiteral("No. SK20240315001"));
        // The next print loads the template anew: one copy again.
        PrintBill(0, m_receipts.at(0), QString(), 1, 1);
        QCOMPARE(m_previewed.pageCount(), 1);
    }

    // Style 2 is the service style. With UseAccountName false, the prefix is the 某某物业 set in
    // init(), followed by the style's title 服务收费单.
    void serviceBillOnItsStyle()
    {
        PrintPreview = true;
        UseAccountName = false;
        PrintBill(0, m_serviceBill, QString(), 2, 1);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(m_previews, 1);
        const report::PreparedPage& page = m_previewed.page(0);
        QCOMPARE(page.textOf(QStringLiteral("Title")), QStringLiteral("某某物业服务收费单"));
        QCOMPARE(page.textOf(QStringLiteral("Server")), QStringLiteral("服务人：吴师傅"));
        QCOMPARE(page.textOf(QStringLiteral("TotalCN")), QStringLiteral("壹佰贰拾伍元整"));
        QCOMPARE(page.textOf(QStringLiteral("Line2")), QStringLiteral("换锁"));
    }

    // The first argument of PrintBill chooses the mode: 1 hands the loaded template to the
    // designer callback, and neither the printer nor the preview is used.
    void designModeHandsTheTemplateToTheDesigner()
    {
        PrintPreview = true;
        int designed = 0;
        QString title;
        // Starts from the installed output, so the printer and the preview counter stay in place
        // and a preview opened by mistake would be noticed.
        BillOutput out = billOutput();
        out.designer = [&](report::Report& report) {
            ++designed;
            // The designer has to see the title as the template holds it. With the prefix already
            // put in, saving the template would store it there, and the next print would add it
            // again.
            title = report.FindObject(QStringLiteral("Title"))->Text();
            QCOMPARE(QFileInfo(report.fileName()).fileName(), QStringLiteral("ss_sale1.fr3"));
        };
        setBillOutput(out);
        QVERIFY(PrintBill(1, 0, QString(), 1, 1));
        QCOMPARE(designed, 1);
        QCOMPARE(title, QStringLiteral("收款收据")); // the template's own text
        QCOMPARE(m_previews, 0);
        // Bill id 0: the columns without rows.
        QVERIFY(ShareDM1->CltPrint1.Active());
        QCOMPARE(ShareDM1->CltPrint1.RecordCount(), 0);
        // The designer needs the fields of a bill even when there is no bill, so the data set is
        // open with its columns.
        QVERIFY(ShareDM1->CltPrint1.HasField(QStringLiteral("totalamt")));

        // A style whose file is gone still opens the designer, on an empty layout.
        const int style = addStyle(QStringLiteral("无文件"), QStringLiteral("ss_sale99.fr3"), 0, QString());
        designed = 0;
        out.designer = [&](report::Report& report) {
            ++designed;
            QVERIFY(!report.hasLayout());
        };
        setBillOutput(out);
        PrintBill(1, 0, QString(), style, 1);
        QCOMPARE(designed, 1);
        QCOMPARE(m_messages->count(), 0);
    }

    // The rows differ in how far the print gets: no style, a style whose file is not there or not
    // named, and a file that is there but cannot be loaded. In the last case the message has to
    // name the file.
    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("addRow");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such style") << QString() << false << kStyleMissingText;
        QTest::newRow("template file missing")
            << QStringLiteral("ss_sale42.fr3") << true << kTemplateMissingText;
        QTest::newRow("style without a file") << QString() << true << kTemplateMissingText;
        QTest::newRow("template the engine cannot read")
            << QStringLiteral("broken.fr3") << true << QStringLiteral("broken.fr3");
    }

    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(bool, addRow);
        QFETCH(QString, message);
        // Puts a template into the session's Print folder whose band height is no number, so
        // loading it fails. It is written anew for each data row, though only the last row uses
        // it.
        QFile broken(StyleTemplatePath(AppDir, QStringLiteral("broken.fr3")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(
            "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" "
            "Height=\"oops\"/></TfrxReportPage></TfrxReport>");
        broken.close();
        // 99999 stands for a style id that is not in the table; the other rows add a real style to
        // refuse.
        const int style =
            addRow ? addStyle(QStringLiteral("拒绝%1").arg(QTest::currentDataTag()), file, 0, QString())
                   : 99999;
        const int id = m_receipts.at(2);
        const QString printedBefore =
            m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id));
        // The refusal comes before the bill is fetched, gives one message and leaves both the
        // preview and the print count alone.
        QVERIFY(!PrintBill(0, id, QString(), style, 1));
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(m_messages->lastText().contains(message), qPrintable(m_messages->lastText()));
        QCOMPARE(m_previews, 0);
        // Nothing was fetched, so nothing counts as printed.
        QCOMPARE(m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(id)), printedBefore);
    }

    // A printer that fails prints nothing: no bill counts as printed, none
    // is marked, no message follows.
    void printerFailureIsTold_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("bill") << false;
        QTest::newRow("batch") << true;
    }

    // Text messages are switched on here, so that a message would be queued if the print were
    // wrongly taken as done. The bills, their rows and the message table are then compared with
    // their state before.
    void printerFailureIsTold()
    {
        QFETCH(bool, batch);
        SmsSendType = 2;
        SmsDefaultTemplet = 0;
        SmsTemplets[0] = QStringLiteral("<交款人>您好，本次交费<总金额>元。");
        SmsSignature = QStringLiteral("【物业】");
        // The single bill is the first receipt and the batch the first two; the condition below is
        // joined from the same ids.
        const QList<int> ids = batch ? m_receipts.mid(0, 2) : m_receipts.mid(0, 1);
        QString where;
        for (int id : ids)
            where +=
                (where.isEmpty() ? QString() : QStringLiteral(" or ")) + QStringLiteral("saleid=%1").arg(id);
        auto counts = [&] { return m_session->rows("ss_sale", "saleid,printqty", where, "saleid asc"); };
        // Reuses the bill condition with the field renamed, which turns saleid=5 into referid=5.
        // replace() changes the string it is called on, so it works on a copy and where still fits
        // counts().
        const QString smsWhere = QStringLiteral("refertype=2 and (") +
                                 QString(where).replace("saleid", "referid") + QStringLiteral(")");
        const QList<QStringList> before = counts();
        const int smsBefore = m_session->rows("v_oa_sms a", "smsid", smsWhere).size();

        // A PDF printer without a file stands for a printer that is not there.
        QTreeWidget list;
        fillAuditedRows(list, ids);
        TreeWidgetBillRows rows(&list, 1, 2);
        if (batch) {
            PrintCheckedBills(rows, int(ids.size()), 1);
        } else {
            bool printed = true;
            QVERIFY(!PrintBill(0, ids.first(), QString(), 1, 1, &printed));
            QVERIFY(!printed);
        }
        // One message and no more, for the batch too: the failure is told once for the job, not
        // once per bill.
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("没有可用的打印机。")});
        QCOMPARE(counts(), before);
        QCOMPARE(m_session->rows("v_oa_sms a", "smsid", smsWhere).size(), smsBefore);
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            QVERIFY(!list.topLevelItem(i)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());
    }

    void serverFailureReachesTheCaller()
    {
        // The caller shows what went wrong; the print data sets stay closed
        // rather than holding the last bill.
        const std::shared_ptr<TServerMethods1Client> proxy = ServerProxy;
        ServerProxy.reset();
        bool raised = false;
        // Unlike a count that fails after the print, a failure while the bill is being fetched is
        // passed on as an exception.
        try {
            PrintBill(0, m_receipts.at(0), QString(), 1, 1);
        } catch (const connection::ServerCallError&) {
            raised = true;
        }
        // The connection goes back before the first check, since a failing check returns at once
        // and would leave the later tests without it.
        ServerProxy = proxy;
        QVERIFY(raised);
        QVERIFY(!ShareDM1->CltPrint1.Active());
        QVERIFY(!ShareDM1->CltPrint2.Active());
        QCOMPARE(m_previews, 0);
    }

    // A count whose answer is lost, or that a hung server holds, may be
    // stored: the operator is told it is being checked (never invited to
    // print again), the batch's counts wait as one write, and the client
    // settles it once the server answers, each bill counted once.
    void countWithoutAnswerIsChecked_data()
    {
        // The lost answer is tried with one bill and with a batch, and the hung server with a
        // batch. In each case the client cannot know whether the count was stored.
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("hung");
        QTest::newRow("bill, answer lost") << false << false;
        QTest::newRow("batch, answer lost") << true << false;
        QTest::newRow("batch, server hung") << true << true;
    }

    // The preview callback cuts the server off after the bills were fetched, so it is the count
    // that gets no answer. The test first checks what the operator is told and that one write is
    // kept waiting, then brings the server back and checks that the write settles with each bill
    // counted once.
    void countWithoutAnswerIsChecked()
    {
        QFETCH(bool, batch);
        QFETCH(bool, hung);
        PrintPreview = true;
        connection::ServerConnection& conn = ShareDM1->ShareConn;
        const int window = conn.resendWindowMs();
        const int readTimeout = conn.readTimeoutMs();
        // Shortened to one second, so that the client soon stops trying again and keeps the count
        // for later.
        conn.setResendWindowMs(1000);
        const qint64 server = m_session->server().processId();
        // Runs however the test ends, also when a check fails halfway. A server left stopped or a
        // connection with short limits would upset the tests that follow; SIGCONT does no harm to
        // a process that is already running.
        const auto restore = qScopeGuard([&] {
            if (hung)
                ::kill(pid_t(server), SIGCONT);
            conn.setResendWindowMs(window);
            conn.setReadTimeoutMs(readTimeout);
        });
        BillOutput out;
        out.preview = [&](report::Report&) {
            // The paper is out; then the server stops answering.
            if (hung) {
                // A stopped process keeps its sockets open and never replies, so only the read
                // timeout ends the wait. It is set here and not earlier, to keep the short limit
                // away from fetching the bills.
                conn.setReadTimeoutMs(2000);
                ::kill(pid_t(server), SIGSTOP);
            } else {
                // The server is started again in a mode in which the count gets no answer and the
                // process then ends by itself, which the wait further down relies on.
                restartServer("write-after-commit");
            }
            return true;
        };
        setBillOutput(out);
        // The batch here is all three receipts, not two as in the other batch tests.
        const QList<int> ids = batch ? m_receipts : m_receipts.mid(1, 1);
        const QStringList codes = batch ? QStringList{"SK20240315001", "SK20240315002", "SK20240315003"}
                                        : QStringList{"SK20240315002"};
        QStringList where;
        for (int id : ids)
            where << QStringLiteral("saleid=%1").arg(id);
        const QList<QStringList> before =
            m_session->rows("ss_sale", "saleid,printqty", where.join(QStringLiteral(" or ")), "saleid asc");
        QTreeWidget list;
        fillAuditedRows(list, ids);
        TreeWidgetBillRows rows(&list, 1, 2);
        if (batch) {
            PrintCheckedBills(rows, int(ids.size()), 1);
        } else {
            bool printed = true;
            // The paper is out, so the result is true, while the flag is false because the count
            // is not yet known to be stored.
            QVERIFY(PrintBill(0, ids.first(), QString(), 1, 1, &printed));
            QVERIFY(!printed);
        }
        const QString listed = codes.join(QStringLiteral("、"));
        QCOMPARE(m_messages->texts(), QStringList{kPrintCountCheckingText.arg(listed)});
        // The counts of a batch wait as a single write, so three bills give 1 here and not 3.
        QCOMPARE(connection::UnsettledWrites::instance().waiting(), 1);
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            QVERIFY(!list.topLevelItem(i)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());

        // The server answers again: the kept count settles and is told.
        if (hung) {
            QCOMPARE(::kill(pid_t(server), SIGCONT), 0);
            conn.setReadTimeoutMs(readTimeout);
        } else {
            // The old process has to be gone before a new one is started, this time with an empty
            // setting for normal service.
            QTRY_VERIFY_WITH_TIMEOUT(!m_session->server().isRunning(), 30000);
            restartServer(QByteArray());
        }
        const QString told =
            QStringLiteral("服务器已核对此前未能确认结果的操作：单据 %1 的打印计数已经完成。").arg(listed);
        // serverAnswered() is called again at each poll, and the comma then leaves the message
        // check as the condition. The settling happens while the event loop runs, so the result
        // cannot be checked right away.
        QTRY_VERIFY_WITH_TIMEOUT((serverAnswered(), m_messages->texts().contains(told)), 30000);
        QCOMPARE(connection::UnsettledWrites::instance().waiting(), 0);
        // Expects each count to be exactly one higher. A count stored both at the first attempt
        // and again when it was settled would show as two.
        QList<QStringList> after = before;
        for (QStringList& row : after)
            row[1] = QString::number(row[1].toInt() + 1);
        QCOMPARE(
            m_session->rows("ss_sale", "saleid,printqty", where.join(QStringLiteral(" or ")), "saleid asc"),
            after);
    }

    // A job of several bills printed with a page range from the preview's
    // print dialog: only the bills whose pages went to the printer count,
    // and only those of them that are audited show as printed.
    void pageRangeCountsOnlyItsBills()
    {
        setBillOutput(BillOutput());
        PrintPreview = true;
        const QString where = QStringLiteral("saleid=%1 or saleid=%2 or saleid=%3")
                                  .arg(m_receipts.at(0))
                                  .arg(m_receipts.at(1))
                                  .arg(m_receipts.at(2));
        const QList<QStringList> before = m_session->rows("ss_sale", "saleid,printqty", where, "saleid asc");
        const QString pdf = m_pdfDir.filePath(QStringLiteral("range.pdf"));
        bool shown = false;
        testsupport::whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
            shown = true;
            // What the print dialog leaves on the printer when the operator
            // asks for page 2 alone.
            dialog->printer()->setOutputFileName(pdf);
            // Both settings are needed: the range mode tells the printer to use a range, and the
            // page ranges tell which.
            dialog->printer()->setPrintRange(QPrinter::PageRange);
            dialog->printer()->setPageRanges(QPageRanges::fromString(QStringLiteral("2")));
            auto* widget = dialog->findChild<QPrintPreviewWidget*>();
            QVERIFY(widget);
            widget->print();
            dialog->accept();
        });
        QTreeWidget list;
        fillAuditedRows(list, m_receipts);
        TreeWidgetBillRows rows(&list, 1, 2);
        PrintCheckedBills(rows, 3, 1);
        QVERIFY(shown);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(QLatin1Char('|'))));
        QVERIFY(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("SK20240315002")));
        // The rows come sorted by saleid and the receipts were saved in code order, so index 1 is
        // the second receipt. Column 1 of a row is its print count.
        QList<QStringList> after = before;
        after[1][1] = QString::number(after[1][1].toInt() + 1);
        QCOMPARE(m_session->rows("ss_sale", "saleid,printqty", where, "saleid asc"), after);
        QVERIFY(!list.topLevelItem(0)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());
        // All three rows are audited in the list, so the missing marks on the first and third come
        // from their pages not being printed.
        QCOMPARE(list.topLevelItem(1)->data(0, TreeWidgetBillRows::kRowImageRole).toInt(), 1);
        QVERIFY(!list.topLevelItem(2)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());
    }

    void batchOfThreeReceipts()
    {
        // The bill list: code, room, hidden id and state columns.
        QTreeWidget list;
        list.setHeaderLabels({QStringLiteral("单据编号"), QStringLiteral("房间地址"), QStringLiteral("id"),
                              QStringLiteral("state")});
        // Audits the second receipt on the server; an empty first value in the reply means
        // success. The states given to the list below have to agree with this.
        const JsonArray reply = ServerProxy->AA_NoPassDelBill(
            JsonArray{"0", "1", "0", FormatInt(m_receipts.at(1)), FormatInt(OperatorId)});
        QCOMPARE(reply.text(0), QString());
        // The unticked service bill stands between ticked receipts, which shows that the batch
        // passes over a row and still keeps the order from top to bottom.
        const QList<int> ids{m_receipts.at(0), m_receipts.at(1), m_serviceBill, m_receipts.at(2)};
        const QStringList states{"0", "1", "0", "0"};
        for (int i = 0; i < ids.size(); ++i) {
            auto* item = new QTreeWidgetItem(&list, {QStringLiteral("bill%1").arg(i), QString(),
                                                     QString::number(ids.at(i)), states.at(i)});
            item->setCheckState(0, i == 2 ? Qt::Unchecked : Qt::Checked);
        }
        // This list has a room column, so the id and state are in columns 2 and 3 here instead of
        // 1 and 2.
        TreeWidgetBillRows rows(&list, 2, 3);

        SmsSendType = 2;
        SmsDefaultTemplet = 0;
        SmsTemplets[0] = QStringLiteral("<交款人>您好，本次交费<总金额>元。");
        SmsSignature = QStringLiteral("【物业】");
        const QString smsWhere = QStringLiteral("(referid=%1 or referid=%2 or referid=%3) and refertype=2")
                                     .arg(m_receipts.at(0))
                                     .arg(m_receipts.at(1))
                                     .arg(m_receipts.at(2));
        // Messages may remain from other prints of these receipts, so the test looks at the growth
        // and not at the number itself.
        const int smsBefore = m_session->rows("v_oa_sms a", "smsid", smsWhere).size();

        const QString pdf = m_pdfDir.filePath(QStringLiteral("batch.pdf"));
        m_printer->setOutputFileName(pdf);
        PrintCheckedBills(rows, 3, 1);
        QVERIFY2(m_messages->count() == 0, qPrintable(m_messages->texts().join(QLatin1Char('|'))));

        const report::PreparedReport& pages = ShareDM1->frxReport1.preparedReport();
        // Each bill keeps a page set of its own within the one report.
        QCOMPARE(pages.pageSetCount(), 3);
        QStringList codes;
        for (int i = 0; i < pages.pageCount(); ++i)
            codes << pages.page(i).textOf(QStringLiteral("BillCode"));
        QCOMPARE(codes, (QStringList{"No. SK20240315001", "No. SK20240315002", "No. SK20240315003"}));
        QVERIFY(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))));
        const QString text = pdfText(pdf);
        for (const QString& payer : {QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("钱七")})
            QVERIFY2(text.contains(payer), qPrintable(text));

        // Only the audited row is marked; the unticked row is untouched.
        QCOMPARE(list.topLevelItem(1)->data(0, TreeWidgetBillRows::kRowImageRole).toInt(), 1);
        QVERIFY(!list.topLevelItem(0)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());
        QVERIFY(!list.topLevelItem(2)->data(0, TreeWidgetBillRows::kRowImageRole).isValid());

        // One message per printed receipt, once the print succeeded.
        const QList<QStringList> sms =
            m_session->rows("v_oa_sms a", "referid,mobile,linkman,content", smsWhere, "smsid asc");
        QCOMPARE(sms.size() - smsBefore, 3);
        // The newest message belongs to the third receipt: 1746.5 + 32 = 1778.5. The phone number
        // 138 1234 5678 is stored without its spaces, the two placeholders are filled in and the
        // signature follows the text.
        QCOMPARE(sms.last(), (QStringList{QString::number(m_receipts.at(2)), QStringLiteral("13812345678"),
                                          QStringLiteral("钱七"),
                                          QStringLiteral("钱七您好，本次交费1778.5元。【物业】")}));
    }

    // The second argument of PrintCheckedBills is the number of ticked rows to print. A positive
    // number takes that many from the top, and 0 means the selected row instead of the ticks.
    void batchLimitsAndSelectedRow()
    {
        PrintPreview = true;
        QTreeWidget list;
        list.setHeaderLabels({QStringLiteral("单据编号"), QStringLiteral("id"), QStringLiteral("state")});
        for (int id : m_receipts) {
            auto* item = new QTreeWidgetItem(&list, {QString(), QString::number(id), QStringLiteral("0")});
            item->setCheckState(0, Qt::Checked);
        }
        TreeWidgetBillRows rows(&list, 1, 2);

        // Two of three ticked rows: the first two from the top.
        PrintCheckedBills(rows, 2, 1);
        QCOMPARE(m_previews, 1);
        QCOMPARE(m_previewed.pageSetCount(), 2);
        QCOMPARE(m_previewed.page(1).textOf(QStringLiteral("BillCode")), QStringLiteral("No. SK20240315002"));

        // No tick count and nothing selected: nothing at all.
        PrintCheckedBills(rows, 0, 1);
        QCOMPARE(m_previews, 1);

        // No tick count: the selected row alone, ticked or not.
        list.topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        // The row is unticked first, so that it can only be found through the selection.
        list.setCurrentItem(list.topLevelItem(2));
        PrintCheckedBills(rows, 0, 1);
        QCOMPARE(m_previews, 2);
        QCOMPARE(m_previewed.pageSetCount(), 1);
        QCOMPARE(m_previewed.page(0).textOf(QStringLiteral("BillCode")), QStringLiteral("No. SK20240315003"));

        // A tick count but no ticked row: nothing fetched, nothing shown.
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            list.topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        // The third row is still selected. With a tick count above 0 the selection does not step
        // in for missing ticks.
        PrintCheckedBills(rows, 2, 1);
        QCOMPARE(m_previews, 2);
        QCOMPARE(m_messages->count(), 0);
    }

    void serviceBatchQueuesNoMessages()
    {
        PrintPreview = true;
        SmsSendType = 2;
        SmsSignature = QStringLiteral("【物业】");
        QTreeWidget list;
        list.setHeaderLabels({QStringLiteral("单据编号"), QStringLiteral("id"), QStringLiteral("state")});
        auto* item =
            new QTreeWidgetItem(&list, {QString(), QString::number(m_serviceBill), QStringLiteral("0")});
        item->setCheckState(0, Qt::Checked);
        TreeWidgetBillRows rows(&list, 1, 2);
        // Counts the whole message table and not one bill's messages, so a message filed under
        // some other reference would show too.
        const int before = m_session->rows("v_oa_sms a", "smsid", QStringLiteral("smsid>0")).size();
        // Style 2 is the service style, which makes this a batch of service bills.
        PrintCheckedBills(rows, 1, 2);
        QCOMPARE(m_previews, 1);
        QCOMPARE(m_previewed.page(0).textOf(QStringLiteral("Server")), QStringLiteral("服务人：吴师傅"));
        QCOMPARE(m_session->rows("v_oa_sms a", "smsid", QStringLiteral("smsid>0")).size(), before);
    }

    // A bill another operator deleted after this workstation read it is not
    // printed on the numbered paper, nor counted, nor marked printed: the
    // print of one bill says so, a list's print names it and prints the others.
    void billDeletedElsewhereIsNotPrinted_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("单据查询 打印, bill after bill") << "list";
        QTest::newRow("单据查询 打印, one job") << "list as one job";
        QTest::newRow("单据录入 打印预览") << "receipt entry";
        QTest::newRow("服务开单 打印预览") << "service entry";
    }

    // Each road first reads the bill, then a second login deletes it, and only then is the print
    // asked for, so the workstation acts on a bill it still believes to be there. The list roads
    // have a second bill that has to come through; the entry roads have one bill and must give no
    // paper at all.
    void billDeletedElsewhereIsNotPrinted()
    {
        QFETCH(QString, road);
        static int run = 0;
        // The counter gives each data row its own codes, DEL1-, DEL2- and so on. The bills stay in
        // the database, and a shared prefix would let a later search find those of earlier rows.
        const QString prefix = QStringLiteral("DEL%1-").arg(++run);
        const bool list = road.startsWith(QLatin1String("list"));
        const bool service = road == QLatin1String("service entry");
        TestReceipt r;
        r.code = prefix + QStringLiteral("1");
        const int gone = service ? saveServiceBill(r.code) : saveReceipt(r);
        r.code = prefix + QStringLiteral("2");
        const int kept = list ? saveReceipt(r) : 0;
        QVERIFY(gone > 0 && (!list || kept > 0));
        testsupport::TestServer& server = m_session->server();
        // A connection of its own, logged in as the administrator, plays the other operator.
        // ServerProxy stays untouched and learns nothing of the delete.
        testsupport::RpcClient other(server);
        QCOMPARE(other.login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
        const QString admin = QString::number(server.adminStaffId());
        // Action 1 audits a bill, 2 takes the audit back and 0 deletes it. Target 0 is a receipt
        // and 2 a service bill. An empty first value in the reply means success.
        auto billOp = [&](const char* action, const char* target, int id) {
            return other.callArray("AA_NoPassDelBill", {"0", action, target, QString::number(id), admin}).at(0);
        };
        if (list) {
            // Both audited as the list reads them; the other operator then
            // takes one back and deletes it.
            QCOMPARE(billOp("1", "0", gone), QString());
            QCOMPARE(billOp("1", "0", kept), QString());
        }
        const QString pdf = m_pdfDir.filePath(prefix + QStringLiteral(".pdf"));
        m_printer->setOutputFileName(pdf);
        // The bills of the list roads were audited, so the audit is taken back before the delete.
        // It has to run after the list or the entry window has the bill.
        auto deleteGone = [&] {
            if (list)
                QCOMPARE(billOp("2", "0", gone), QString());
            QCOMPARE(billOp("0", service ? "2" : "0", gone), QString());
        };

        QString expected = kBillGoneText;
        std::unique_ptr<TForm_SS_History> history;
        if (list) {
            // PrintFixed true sends the ticked bills as one job, false sends them bill after bill.
            // Both ways have to end the same.
            PrintFixed = road == QLatin1String("list as one job");
            history = std::make_unique<TForm_SS_History>();
            searchBills(*history, prefix);
            QCOMPARE(history->ListView1->rowCount(), 2);
            for (int i = 0; i < 2; ++i)
                widgets::TPagedListView::setChecked(history->ListView1->row(i), true);
            deleteGone();
            // Drops what was shown while the window opened and searched, so the check below sees
            // only the messages of the print.
            m_messages->clear();
            history->PrintBillsWithStyle(1);
            expected = kBillsGoneText.arg(prefix + QStringLiteral("1"));
        } else if (service) {
            TForm_AA_AddBill1 window;
            window.show();
            window.Frame->BillId = gone;
            deleteGone();
            m_messages->clear();
            window.Frame->BitBtn2Click();
        } else {
            TForm_SS_Sale window;
            window.show();
            ReceiptEntryFrame* frame = window.shownFrame();
            frame->BillId = gone;
            QVERIFY(frame->LoadComboItems());
            deleteGone();
            m_messages->clear();
            frame->BitBtn2Click();
        }
        // init() does not reset PrintFixed, so it is put back here for the tests that follow.
        PrintFixed = false;
        QCOMPARE(m_messages->texts(), QStringList{expected});
        // No print may be logged for the deleted bill. The log is searched by bill id together
        // with logflag, which is 3 for a service bill and 1 for a receipt.
        QCOMPARE(m_session->rows("xt_log", "logid",
                                 QStringLiteral("billid=%1 and logflag=%2 and opcontent='打印单据'")
                                     .arg(gone)
                                     .arg(service ? 3 : 1))
                     .size(),
                 0);
        // An entry window has no second bill, so no file may have been written, and the checks on
        // the list do not apply.
        if (!list) {
            QVERIFY(!QFileInfo::exists(pdf));
            return;
        }
        // The other bill is printed, counted and marked; the deleted one's
        // row keeps its mark.
        const report::PreparedReport& pages = ShareDM1->frxReport1.preparedReport();
        QCOMPARE(pages.pageSetCount(), 1);
        QCOMPARE(pages.page(0).textOf(QStringLiteral("BillCode")), QStringLiteral("No. ") + prefix + "2");
        // The receipt was saved for this data row and never printed before, so its count can be
        // compared with a plain 1.
        QCOMPARE(m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(kept)),
                 QStringLiteral("1"));
        for (int i = 0; i < 2; ++i) {
            const QTreeWidgetItem* row = history->ListView1->row(i);
            const bool isKept = widgets::TPagedListView::hiddenValue(row, QStringLiteral("billcode")) == prefix + "2";
            // Both rows were audited and ticked alike; only the printed one may have its state
            // image changed to 1.
            QCOMPARE(widgets::TPagedListView::hiddenValue(row, QStringLiteral("stateimage")) == QStringLiteral("1"),
                     isKept);
        }
        // The deleted bill's row leaves as a settled delete's does, ticked
        // as it is, once the print is over; the other stays ticked.
        QTRY_COMPARE_WITH_TIMEOUT(history->ListView1->rowCount(), 1, 20000);
        QCOMPARE(widgets::TPagedListView::hiddenValue(history->ListView1->row(0), QStringLiteral("billcode")),
                 prefix + "2");
        QVERIFY(widgets::TPagedListView::isChecked(history->ListView1->row(0)));
        // The status bar has to follow the removal: two rows were ticked, one has left, so it
        // shows 1.
        QCOMPARE(history->List->StatusBar1->panelText(4), QStringLiteral("已勾选：1"));
    }

    // A bill deleted by another operator while its preview is open: the
    // paper is out, its count is refused, the operator is told which bill
    // went uncounted, and its row leaves the list at once, ticked or not,
    // the tick count following; the other bill is printed and counted.
    void billDeletedDuringItsPreview_data()
    {
        QTest::addColumn<bool>("ticked"); // both rows ticked; else the deleted one selected alone
        QTest::addColumn<bool>("oneJob"); // PrintFixed
        QTest::newRow("ticked, bill after bill") << true << false;
        QTest::newRow("ticked, one job") << true << true;
        QTest::newRow("selected, bill after bill") << false << false;
        QTest::newRow("selected, one job") << false << true;
    }

    // The delete happens inside the preview callback, after the bill was fetched and shown and
    // before it is counted. The bills are not audited, so the other operator can delete at once
    // without taking an audit back.
    void billDeletedDuringItsPreview()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, oneJob);
        static int run = 0;
        const QString prefix = QStringLiteral("PVD%1-").arg(++run);
        TestReceipt r;
        r.code = prefix + QStringLiteral("1");
        const int gone = saveReceipt(r);
        r.code = prefix + QStringLiteral("2");
        const int kept = saveReceipt(r);
        QVERIFY(gone > 0 && kept > 0);
        testsupport::TestServer& server = m_session->server();
        testsupport::RpcClient other(server);
        QCOMPARE(other.login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
        QString deleted;
        PrintPreview = true;
        BillOutput out;
        out.preview = [&](report::Report& report) {
            const report::PreparedReport& job = report.preparedReport();
            // A job shows the bill when one of its pages carries the code. Printed bill after
            // bill, the preview of the kept bill does not match, so the delete waits for the right
            // preview; as one job, a single preview shows both.
            bool showsGone = false;
            for (int i = 0; i < job.pageCount(); ++i)
                showsGone = showsGone || job.page(i).textOf(QStringLiteral("BillCode")) == "No. " + prefix + "1";
            if (showsGone && deleted.isNull())
                deleted = other
                              .callArray("AA_NoPassDelBill", {"0", "0", "0", QString::number(gone),
                                                              QString::number(server.adminStaffId())})
                              .at(0);
            return true; // printed from the preview
        };
        setBillOutput(out);

        TForm_SS_History history;
        searchBills(history, prefix);
        QCOMPARE(history.ListView1->rowCount(), 2);
        // Finds a row by its record id and not by position, since positions shift when a row
        // leaves. The result is null once the row is gone.
        const auto rowOf = [&](int id) {
            return history.ListView1->rowOfRecord(QString::number(id));
        };
        QVERIFY(rowOf(gone) && rowOf(kept));
        if (ticked) {
            widgets::TPagedListView::setChecked(rowOf(gone), true);
            widgets::TPagedListView::setChecked(rowOf(kept), true);
        } else {
            // With no row ticked, the print takes the selected one, so the selection is cleared
            // and set to the deleted bill alone.
            history.ListView1->clearSelection();
            history.ListView1->selectRow(rowOf(gone));
        }
        m_messages->clear();
        PrintFixed = oneJob;
        history.PrintBillsWithStyle(1);
        PrintFixed = false;
        // An empty reply means that the other operator's delete went through; a refusal would
        // appear here as text.
        QCOMPARE(deleted, QString());
        // One message, made of the bill code and the reason the server gave for refusing the
        // count.
        QCOMPARE(m_messages->texts(),
                 QStringList{kPrintNotCountedText.arg(prefix + QStringLiteral("1"), kBillGoneText)});
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf(gone), 20000);
        QCOMPARE(history.ListView1->rowCount(), 1);
        QCOMPARE(history.List->StatusBar1->panelText(4), QStringLiteral("已勾选：%1").arg(ticked ? 1 : 0));
        // The kept bill is printed only when both rows are ticked. In the selected case it was
        // never part of the job and stays at 0.
        QCOMPARE(m_session->value("ss_sale", "printqty", QStringLiteral("saleid=%1").arg(kept)).toInt(),
                 ticked ? 1 : 0);
    }

    // The selected bill of a list, deleted by another operator: the print
    // refused, its row leaves the list, as after a settled delete.
    void refusedPrintRemovesTheRow_data()
    {
        QTest::addColumn<bool>("service"); // 服务查询; otherwise 单据查询
        QTest::addColumn<bool>("oneJob");  // PrintFixed
        QTest::newRow("单据查询, bill after bill") << false << false;
        QTest::newRow("单据查询, one job") << false << true;
        QTest::newRow("服务查询, bill after bill") << true << false;
        QTest::newRow("服务查询, one job") << true << true;
    }
    // Runs the same steps on the receipt list and on the service list through their common base
    // TBillListWindow. The list is filled before the delete, so it still shows a bill that the
    // server no longer has.
    void refusedPrintRemovesTheRow()
    {
        QFETCH(bool, service);
        QFETCH(bool, oneJob);
        static int run = 0;
        const QString code = QStringLiteral("GONE%1").arg(++run);
        TestReceipt r;
        r.code = code;
        const int gone = service ? saveServiceBill(code) : saveReceipt(r);
        QVERIFY(gone > 0);
        std::unique_ptr<TBillListWindow> window;
        if (service)
            window = std::make_unique<TForm_SS_History2>();
        else
            window = std::make_unique<TForm_SS_History>();
        searchBills(*window, code);
        QCOMPARE(window->ListView1->rowCount(), 1);
        window->ListView1->selectRow(window->ListView1->row(0));
        // Makes sure that no tick is set, so the print has to go by the selected row.
        QCOMPARE(window->ListView1->checkedCount(), 0);

        testsupport::TestServer& server = m_session->server();
        testsupport::RpcClient other(server);
        QCOMPARE(other.login(server.accountSetId(), server.adminStaffId(), server.adminPassword()), QString());
        // The bill was never audited, so a single delete call is enough. Target 2 names a service
        // bill and 0 a receipt.
        QCOMPARE(other
                     .callArray("AA_NoPassDelBill", {"0", "0", service ? "2" : "0", QString::number(gone),
                                                     QString::number(server.adminStaffId())})
                     .at(0),
                 QString());
        m_messages->clear();
        const int previews = m_previews;
        PrintFixed = oneJob;
        window->PrintBillsWithStyle(service ? 2 : 1);
        PrintFixed = false;
        QCOMPARE(m_messages->count(), 1);
        // Only the start is compared, which leaves room for further text after it.
        QVERIFY2(m_messages->lastText().startsWith(kBillGoneText), qPrintable(m_messages->lastText()));
        QTRY_COMPARE_WITH_TIMEOUT(window->ListView1->rowCount(), 0, 20000);
        QCOMPARE(m_previews, previews);
    }

private:
    // The bill list shown with the bills of every kind whose code starts
    // with `code`, as the operator searches them.
    static void searchBills(TBillListWindow& window, const QString& code)
    {
        // The callers hold the window on the stack or in a unique_ptr. If closing deleted it as
        // well, it would be destroyed twice.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        // The kind and the search field are chosen before the code is typed, as pressing Return
        // starts the search with whatever is set by then.
        window.ComboBox2->setCurrentText(QStringLiteral("全部业务"));
        window.ComboBox1->setCurrentText(QStringLiteral("按单据编号查询"));
        window.Edit1->setText(code);
        QTest::keyClick(window.Edit1, Qt::Key_Return);
    }

    // A bill list of audited bills, all ticked: code, id and state columns.
    static void fillAuditedRows(QTreeWidget& list, const QList<int>& ids)
    {
        // Column 0 holds the tick box and is otherwise blank; the id is in column 1 and the state
        // in column 2, so the callers pass 1 and 2 to TreeWidgetBillRows. State 1 means audited,
        // which is what lets a row be marked after its print.
        list.setHeaderLabels({QStringLiteral("单据编号"), QStringLiteral("id"), QStringLiteral("state")});
        for (int id : ids) {
            // Creating the item with the list as parent adds it at the end and leaves its deletion
            // to the list.
            auto* item = new QTreeWidgetItem(&list, {QString(), QString::number(id), QStringLiteral("1")});
            item->setCheckState(0, Qt::Checked);
        }
    }

    // Owned here and only lent to BillOutput as a bare pointer, so it has to outlive the output
    // installed in init().
    std::unique_ptr<QPrinter> m_printer;
    // Holds the PDF files of the whole run and is removed together with this object.
    QTemporaryDir m_pdfDir;
    // Ids in the order of the codes SK20240315001 to SK20240315003.
    QList<int> m_receipts;
    int m_serviceBill = 0;
    int m_previews = 0;
    bool m_printFromPreview = false; // what the stand-in preview answers
    // Kept as a value, so it can still be read after the report object has loaded its next
    // template. It holds the latest preview only and is not cleared by init(), so m_previews is
    // checked along with it.
    report::PreparedReport m_previewed;
};

QTEST_MAIN(TestBillPrinting)
#include "tst_bill_printing.moc"
