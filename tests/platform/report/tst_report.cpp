// The report engine: reading templates (and refusing what it cannot read),
// laying out bands over data, copies, appended page sets for batches, the
// "Title" object, user functions, and output to PDF, printer and preview.

#include "platform/report/report.h"

#include "client/common/amounts.h"
#include "platform/dataset/dataset.h"
#include "support/report_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace report;

namespace {

// A name only: the template bytes are passed in memory, and error messages are expected to quote
// this path.
const QString kFile = QStringLiteral("/tmp/测试模板.fr3");
// Portrait A4 with 10 mm margins leaves 190 x 277 mm. At 96 units to the inch that is about 718 x
// 1047 units, which gives the band width in band() and the row counts of the page tests.
const QString kA4 = QStringLiteral("PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
                                   "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\"");

// Wraps page content in a complete template, including a data page and a Datasets list that the
// loader has to pass over. Attributes and content go into one arg() call, which substitutes in a
// single pass; with chained calls a marker such as %2 inside the first text would be filled by the
// second.
QByteArray makeReport(const QString& pageContent, const QString& pageAttrs = kA4)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<TfrxReport Version=\"6.0\" ScriptLanguage=\"PascalScript\">\n"
                          "  <Datasets><item DataSet=\"ds\" DataSetName=\"ds\"/></Datasets>\n"
                          "  <Variables/>\n"
                          "  <TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>\n"
                          "  <TfrxReportPage Name=\"Page1\" %1>\n%2\n  </TfrxReportPage>\n"
                          "</TfrxReport>\n")
        .arg(pageAttrs, pageContent)
        .toUtf8();
}

// The text is escaped because expressions carry double quotes, which would otherwise end the Text
// attribute. The extra argument is inserted raw and must hold ready-made attributes. Both are
// filled in last and in one call, so a percent sign in either stays as it is.
QString memo(const QString& name, double left, double top, double width, double height, const QString& text,
             const QString& extra = QString())
{
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" "
                          "Font.Name=\"宋体\" Font.Height=\"-13\" %6 Text=\"%7\"/>")
        .arg(name)
        .arg(left)
        .arg(top)
        .arg(width)
        .arg(height)
        .arg(extra, text.toHtmlEscaped());
}

// Nests children in a band element; kind fills both the opening and the closing tag. Bands get Top
// 0 throughout, so their place on a prepared page cannot come from that attribute. What binds a
// band to data goes in extra.
QString band(const QString& kind, const QString& name, double height, const QString& children,
             const QString& extra = QString())
{
    return QStringLiteral("<%1 Name=\"%2\" Height=\"%3\" Left=\"0\" Top=\"0\" Width=\"718\" %4>%5</%1>")
        .arg(kind, name)
        .arg(height)
        .arg(extra, children);
}

// The words of a PDF with their boxes in points (pdftotext -bbox), and the
// tool's whole answer in `html` for a failure message; empty when the tool
// did not answer.
QHash<QString, QRectF> pdfWordBoxes(const QString& pdf, QString* html)
{
    QProcess bbox;
    // The final - sends the answer to standard output. waitForFinished gives false when the
    // program cannot start or takes longer than 60 seconds, and html is then left untouched.
    bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!bbox.waitForFinished(60000))
        return {};
    *html = QString::fromUtf8(bbox.readAllStandardOutput());
    QHash<QString, QRectF> words;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(*html); it.hasNext();) {
        const auto m = it.next();
        // insert() replaces an earlier entry, so a word printed twice keeps only its last box and
        // a test needs distinct words. y grows downwards from the top of the page.
        words.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    return words;
}

std::shared_ptr<TableSource> rows(const QStringList& fields, const QList<QVector<QVariant>>& values)
{
    auto source = std::make_shared<TableSource>(fields);
    for (const auto& row : values)
        source->addRow(row);
    return source;
}

// Rows are numbered from 1: numbered(2) holds 1/行1 and 2/行2. A count of 0 gives a source that has
// its fields but no rows.
std::shared_ptr<TableSource> numbered(int count)
{
    auto source = std::make_shared<TableSource>(QStringList{QStringLiteral("no"), QStringLiteral("name")});
    for (int i = 1; i <= count; ++i)
        source->addRow({qlonglong(i), QStringLiteral("行%1").arg(i)});
    return source;
}

// Builds picture data as the templates here carry it: one byte with the length of the class name,
// the name, optionally a 4-byte size, then the PNG stream, in upper-case hex. TPngImage has 9
// characters, so that form begins with 09. With the size prefix the name says JPEG although the
// bytes are PNG, so the name does not tell the format. The size is copied in the machine's own
// byte order, which is little-endian on x86.
QString pngPropData(const QImage& image, bool sizePrefix)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray className =
        sizePrefix ? QByteArrayLiteral("TJPEGImage") : QByteArrayLiteral("TPngImage");
    QByteArray data;
    data.append(char(className.size()));
    data.append(className);
    if (sizePrefix) {
        const quint32 size = quint32(png.size());
        data.append(reinterpret_cast<const char*>(&size), 4);
    }
    data.append(png);
    return QString::fromLatin1(data.toHex().toUpper());
}

// Adds three script functions whose names and parameters are given as Pascal declarations.
// Registrations last over later loads: the preparation error test registers once, then loads two
// templates and still calls AmtToNum.
void registerAmountFunctions(Report& report)
{
    report.AddFunction(
        QStringLiteral("function AmtToCN(dAmt: Double): String;"), QStringLiteral("小写金额转大写"),
        QStringLiteral("小写金额转大写的函数"),
        [](const QVariantList& args) { return QVariant(common::AmtToCN(args.value(0).toDouble())); });
    report.AddFunction(
        QStringLiteral("function NumToCN(sTmp: String): String;"), QStringLiteral("数字转大写"),
        QStringLiteral("数字转大写的函数"),
        [](const QVariantList& args) { return QVariant(common::NumToCN(args.value(0).toString())); });
    report.AddFunction(
        QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
        QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"), [](const QVariantList& args) {
            bool ok = false;
            const int flag = args.value(0).toInt(&ok);
            // Throwing ReportError is how a callback refuses an argument; PrepareReport then
            // returns false and its message carries this text. toInt reports failure for a text
            // like 'x', which would otherwise count as flag 0.
            if (!ok)
                throw ReportError(QStringLiteral("“%1”不是整数").arg(args.value(0).toString()));
            return QVariant(common::AmtToNum(flag, args.value(1).toDouble()));
        });
}

// The content streams of a PDF, inflated: every FlateDecode stream that
// reads as page drawing operators (fonts and pictures are left out).
QList<QByteArray> pdfContentStreams(const QByteArray& pdf)
{
    QList<QByteArray> out;
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 1)) {
        // "endstream\n" contains the searched text as well; a match preceded by "end" is the close
        // of a stream, not a start.
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        // The nearest " obj" before the stream opens its dictionary, where the compression filter
        // is named.
        const qsizetype object = pdf.lastIndexOf(" obj", at);
        if (!pdf.mid(object, at - object).contains("/FlateDecode"))
            continue;
        const qsizetype start = at + 7;
        const qsizetype end = pdf.indexOf("\nendstream", start);
        if (end < 0)
            break;
        // qUncompress wants the inflated size first, as a big-endian hint.
        QByteArray framed(4, '\0');
        // The real size is unknown. With this first byte the hint reads 0x7F000000, a large value
        // that still fits a signed 32-bit integer.
        framed[0] = char(0x7f);
        framed += pdf.mid(start, end - start);
        const QByteArray text = qUncompress(framed);
        // Page content is recognised by its operators: a graphics state set at the start, BT
        // opening a text block, or m moving to a point. qUncompress gives an empty array for data
        // it cannot inflate, and that matches none of them.
        if (text.startsWith("/GSa gs") || text.contains("\nBT\n") || text.contains(" m\n"))
            out << text;
    }
    return out;
}

// How many lines of a content stream are exactly `op`.
int operatorCount(const QByteArray& content, const QByteArray& op)
{
    // PDF operators follow their operands, so a line may be the bare operator or end with it after
    // a space. Case matters: S strokes, while s would close the path first. A line counts once,
    // however many operators it holds.
    int n = 0;
    for (const QByteArray& line : content.split('\n'))
        n += line.trimmed() == op || line.endsWith(' ' + op);
    return n;
}

} // namespace

// Follows the report engine from template to output: loading builds the layout, data sources and
// functions are attached by name, PrepareReport fills the bands and stores finished pages, and
// export, Print and the preview work from those pages. Loading replaces the layout but leaves
// prepared pages alone, which the preparation error test depends on. Layout is checked through
// item counts, texts and rectangles, drawing through pixels, and PDF output through its words and
// stroke operators. A slot ending in _data fills the table for the slot of the same name.
class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The second column lists fragments the message must contain, such as the offending element,
    // attribute or value, so that a user can find the place in the template.
    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("mustName");
        const QString title = band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 40,
                                   memo(QStringLiteral("Memo1"), 0, 0, 100, 20, QStringLiteral("A")));
        QTest::newRow("unknown object in a band")
            << makeReport(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 40,
                               QStringLiteral("<TfrxBarCodeView Name=\"BarCode1\" Left=\"0\" Top=\"0\"/>")))
            << QStringList{QStringLiteral("TfrxBarCodeView"), QStringLiteral("第 ")};
        QTest::newRow("unknown band")
            << makeReport(title + QStringLiteral("<TfrxGroupHeader Name=\"GroupHeader1\" Height=\"20\"/>"))
            << QStringList{QStringLiteral("TfrxGroupHeader")};
        QTest::newRow("object outside a band")
            << makeReport(memo(QStringLiteral("Memo9"), 0, 0, 100, 20, QStringLiteral("A")))
            << QStringList{QStringLiteral("TfrxMemoView")};
        QTest::newRow("dialog page")
            << QByteArray(
                   "<?xml version=\"1.0\"?><TfrxReport><TfrxDialogPage Name=\"Dialog1\"/></TfrxReport>")
            << QStringList{QStringLiteral("TfrxDialogPage")};
        QTest::newRow("not a report")
            << QByteArray("<?xml version=\"1.0\"?><Workbook/>")
            << QStringList{QStringLiteral("Workbook"), QStringLiteral("TfrxReport")};
        QTest::newRow("broken xml") << QByteArray("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage>")
                                    << QStringList{QStringLiteral("格式错误")};
        QTest::newRow("empty file") << QByteArray() << QStringList{QStringLiteral("空文件")};
        // The message has to give object, attribute and value; a silent conversion would turn abc
        // into 0 and put the memo at the left edge.
        QTest::newRow("number that is not one")
            << makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 40,
                               QStringLiteral("<TfrxMemoView Name=\"Memo1\" Left=\"abc\" Text=\"A\"/>")))
            << QStringList{QStringLiteral("Memo1"), QStringLiteral("Left"), QStringLiteral("abc")};
        QTest::newRow("unknown alignment")
            << makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 40,
                               memo(QStringLiteral("Memo1"), 0, 0, 10, 10, QStringLiteral("A"),
                                    QStringLiteral("HAlign=\"haMiddle\""))))
            << QStringList{QStringLiteral("HAlign"), QStringLiteral("haMiddle")};
        // Expression syntax is checked at load time. Whether a field or function exists is settled
        // only in preparation, so those errors belong to prepareErrorsNameTheObject.
        QTest::newRow("unreadable expression")
            << makeReport(
                   band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 40,
                        memo(QStringLiteral("Total"), 0, 0, 10, 10, QStringLiteral("合计[ds.\"amt\""))))
            << QStringList{QStringLiteral("Total"), QStringLiteral("[ds.\"amt\""), QStringLiteral("缺少")};
        QTest::newRow("picture data that is no picture")
            << makeReport(
                   band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 40,
                        QStringLiteral("<TfrxPictureView Name=\"Logo\" Left=\"0\" Top=\"0\" Width=\"10\" "
                                       "Height=\"10\" Picture.PropData=\"0454657374DEADBEEF\"/>")))
            << QStringList{QStringLiteral("Logo")};
        // 60 + 60 mm of margins on 100 mm of paper leave a width of -20 mm for the bands.
        QTest::newRow("margins wider than the paper")
            << makeReport(title, QStringLiteral("PaperWidth=\"100\" PaperHeight=\"100\" LeftMargin=\"60\" "
                                                "RightMargin=\"60\""))
            << QStringList{QStringLiteral("Page1")};
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, mustName);
        Report report;
        QVERIFY(!report.loadFromData(xml, kFile));
        const QString message = report.errorText();
        QVERIFY2(message.contains(kFile), qPrintable(message));
        for (const QString& part : mustName)
            QVERIFY2(message.contains(part), qPrintable(message + QStringLiteral(" / ") + part));
        // A refused template leaves no layout, so preparing has nothing to work on and must fail
        // too without producing pages.
        QVERIFY(!report.hasLayout());
        QVERIFY(!report.PrepareReport());
        QVERIFY(report.preparedReport().isEmpty());
    }

    void missingFile()
    {
        Report report;
        const QByteArray good =
            makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 20,
                            memo(QStringLiteral("M"), 0, 0, 10, 10, QStringLiteral("A"))));
        // Loading a good template first gives the check at the end its meaning: without it
        // hasLayout() would be false simply because nothing had ever been loaded.
        QVERIFY(report.loadFromData(good, kFile));
        const QString path = QStringLiteral("/nonexistent/Print/ss_sale9.fr3");
        QVERIFY(!report.LoadFromFile(path));
        QVERIFY2(report.errorText().contains(path) && report.errorText().contains(QStringLiteral("不存在")),
                 qPrintable(report.errorText()));
        // Loading clears the layout that was there before.
        QVERIFY(!report.hasLayout());
        QVERIFY(!report.PrepareReport());
    }

    void ignoresDesignerSurroundings()
    {
        // Elements and attributes that only concern the designer or the
        // script do not stop a template from loading.
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<TfrxReport Version=\"6.0\" ScriptText.Text=\"begin&#13;&#10;end.\">"
            "<Datasets><item DataSet=\"frxDBDataset1\" DataSetName=\"frxDBDataset1\"/></Datasets>"
            "<Variables><item Name=\"x\"/></Variables><Style/>"
            "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>"
            "<TfrxReportPage Name=\"Page1\" PaperSize=\"9\" Orientation=\"poPortrait\">"
            "<TfrxReportTitle Name=\"ReportTitle1\" Height=\"40\" FillType=\"ftBrush\" Stretched=\"True\">"
            "<TfrxMemoView Name=\"Memo1\" Width=\"100\" Height=\"20\" CharSpacing=\"2\" "
            "Memo.UTF8W=\"旧格式\">"
            "<Formats><item FormatStr=\"0.00\" Kind=\"fkNumeric\"/></Formats><Highlights/></TfrxMemoView>"
            "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
        Report report;
        QVERIFY2(report.loadFromData(xml, kFile), qPrintable(report.errorText()));
        QVERIFY(report.PrepareReport());
        // The memo has no Text attribute; its text comes from Memo.UTF8W instead.
        QCOMPARE(report.preparedReport().page(0).textOf(QStringLiteral("Memo1")), QStringLiteral("旧格式"));
        // The format is given here in a nested Formats item rather than in DisplayFormat
        // attributes, and lands in the memo's format all the same.
        QCOMPARE(report.FindObject(QStringLiteral("Memo1"))->format.formatStr, QStringLiteral("0.00"));
    }

    void bandsFlowOverPages()
    {
        const QString content =
            band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 100,
                 memo(QStringLiteral("Title"), 0, 0, 700, 30, QStringLiteral("标题"))) +
            band(QStringLiteral("TfrxPageHeader"), QStringLiteral("PageHeader1"), 50,
                 memo(QStringLiteral("Header"), 0, 0, 700, 20, QStringLiteral("页眉"))) +
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 40,
                 memo(QStringLiteral("Row"), 0, 0, 300, 20, QStringLiteral("[Line#]:[ds.\"name\"]")),
                 QStringLiteral("DataSet=\"ds\" DataSetName=\"ds\"")) +
            band(QStringLiteral("TfrxPageFooter"), QStringLiteral("PageFooter1"), 40,
                 memo(QStringLiteral("Footer"), 0, 0, 300, 20,
                      QStringLiteral("第[Page#]页 共[TotalPages#]页")));
        Report report;
        QVERIFY2(report.loadFromData(makeReport(content), kFile), qPrintable(report.errorText()));
        report.setDataSource(QStringLiteral("ds"), numbered(50));
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        const PreparedReport& pages = report.preparedReport();
        // A4 less 10 mm margins, a 40-unit footer: 21 rows under the title
        // and header on page 1, 23 under the header alone on page 2, 6 left.
        QCOMPARE(pages.pageCount(), 3);
        // The 277 mm between the margins are about 1046.9 units. Page 1 keeps 1046.9 - 100 - 50 -
        // 40 = 856.9 for rows of 40, which holds 21; page 2 has no title and keeps 956.9, which
        // holds 23. A row is not split, so the rest goes to page 3: 50 - 44 = 6.
        QCOMPARE(pages.page(0).countOf(QStringLiteral("Row")), 21);
        QCOMPARE(pages.page(1).countOf(QStringLiteral("Row")), 23);
        QCOMPARE(pages.page(2).countOf(QStringLiteral("Row")), 6);
        QCOMPARE(pages.page(0).countOf(QStringLiteral("Title")), 1);
        QCOMPARE(pages.page(1).countOf(QStringLiteral("Title")), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages.page(i).countOf(QStringLiteral("Header")), 1);
            // Page 1 already shows the total of 3, a number known only once the last row is
            // placed, so TotalPages# cannot be settled while its page is being filled.
            QCOMPARE(pages.page(i).textOf(QStringLiteral("Footer")),
                     QStringLiteral("第%1页 共3页").arg(i + 1));
        }
        // Line# runs on over page breaks instead of starting again; textOf gives the first Row of
        // the page, number 22 after the 21 on page 1.
        QCOMPARE(pages.page(1).textOf(QStringLiteral("Row")), QStringLiteral("22:行22"));
        QCOMPARE(pages.page(2).texts().last(), QStringLiteral("第3页 共3页"));
        // The footer sits at the bottom margin whatever the page holds.
        const auto footerTop = [&](int page) {
            for (const auto& item : pages.page(page).items)
                if (item.objectName == QLatin1String("Footer"))
                    return item.rect.top();
            return -1.0;
        };
        // Item rectangles are measured from the paper's edge, not from the margin: the footer's
        // top lies at 287 mm, about 1084.7 units, less its height of 40.
        QVERIFY(qAbs(footerTop(2) - (297 - 10) * kUnitsPerMm + 40) < 0.01);
        QCOMPARE(footerTop(0), footerTop(2));
    }

    void detailRowsUnderEachMasterRow()
    {
        // The detail band names its own data set but can read the master's current row as well,
        // through [bill."code"].
        const QString content =
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20,
                 memo(QStringLiteral("Bill"), 0, 0, 300, 20, QStringLiteral("单据[bill.\"code\"]")),
                 QStringLiteral("DataSet=\"bill\"")) +
            band(QStringLiteral("TfrxDetailData"), QStringLiteral("DetailData1"), 20,
                 memo(QStringLiteral("Item"), 0, 0, 300, 20,
                      QStringLiteral("[bill.\"code\"]-[lines.\"name\"]")),
                 QStringLiteral("DataSet=\"lines\" DataSetName=\"lines\""));
        Report report;
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        report.setDataSource(QStringLiteral("bill"),
                             rows({QStringLiteral("code")}, {{QStringLiteral("A")}, {QStringLiteral("B")}}));
        // The two sources are not linked, so the same lines x and y are expected under A and again
        // under B: the detail set has to start from its first row for each master row.
        report.setDataSource(QStringLiteral("lines"),
                             rows({QStringLiteral("name")}, {{QStringLiteral("x")}, {QStringLiteral("y")}}));
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        QCOMPARE(report.preparedReport().page(0).texts(),
                 QStringList({QStringLiteral("单据A"), QStringLiteral("A-x"), QStringLiteral("A-y"),
                              QStringLiteral("单据B"), QStringLiteral("B-x"), QStringLiteral("B-y")}));
    }

    void emptyDataPrintsNoDataBand()
    {
        const QString content =
            band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 20,
                 memo(QStringLiteral("Head"), 0, 0, 300, 20, QStringLiteral("[ds.\"name\"]标题"))) +
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20,
                 memo(QStringLiteral("Row"), 0, 0, 300, 20, QStringLiteral("[ds.\"name\"]")),
                 QStringLiteral("DataSetName=\"ds\""));
        Report report;
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        report.setDataSource(QStringLiteral("ds"), numbered(0));
        // Having no rows is a valid case: the data band prints nothing, while the title still
        // gives one page.
        QVERIFY(report.PrepareReport());
        QCOMPARE(report.preparedReport().pageCount(), 1);
        // A field of an empty data set reads as the empty text.
        QCOMPARE(report.preparedReport().page(0).texts(), QStringList{QStringLiteral("标题")});
    }

    void copiesRepeatThePage()
    {
        Report report;
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 20,
                            memo(QStringLiteral("M"), 0, 0, 300, 20, QStringLiteral("第[Page#]张")))),
            kFile));
        QCOMPARE(report.PagesCount(), 1);
        QCOMPARE(report.Pages(0)->PageCount(), 1);
        // Copies are set on the template page and must be in place before PrepareReport. They
        // count as one page set, and Page# runs on through them, so the last copy reads 3.
        report.Pages(0)->setPageCount(3);
        QVERIFY(report.PrepareReport());
        QCOMPARE(report.preparedReport().pageSetCount(), 1);
        QCOMPARE(report.preparedReport().pageCount(), 3);
        QCOMPARE(report.preparedReport().page(2).textOf(QStringLiteral("M")), QStringLiteral("第3张"));
        // There is one template page, so index 1 is out of range and gives null.
        QVERIFY(report.Pages(1) == nullptr);
    }

    void batchAppendsPageSets()
    {
        const QString content =
            band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 20,
                 memo(QStringLiteral("Code"), 0, 0, 300, 20, QStringLiteral("No.[ds.\"code\"] 第[Page#]页")));
        Report report;
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        // The report keeps this same source, so the loop only swaps its row. Prepared pages must
        // hold finished text: S001 still has to be there after the row has become S003.
        auto bill = std::make_shared<TableSource>(QStringList{QStringLiteral("code")});
        report.setDataSource(QStringLiteral("ds"), bill);
        for (const char* code : {"S001", "S002", "S003"}) {
            bill->clearRows();
            bill->addRow({QString::fromLatin1(code)});
            // The argument asks for earlier pages to be cleared; it is true for S001 only, and the
            // later bills are appended.
            QVERIFY(report.PrepareReport(qstrcmp(code, "S001") == 0));
        }
        const PreparedReport& pages = report.preparedReport();
        QCOMPARE(pages.pageSetCount(), 3);
        QCOMPARE(pages.pageCount(), 3);
        for (int set = 0; set < 3; ++set) {
            QCOMPARE(pages.pageSetSize(set), 1);
            // Page# starts at 1 again in each set, unlike in copies of one page.
            QCOMPARE(pages.page(pages.pageSetStart(set)).textOf(QStringLiteral("Code")),
                     QStringLiteral("No.S00%1 第1页").arg(set + 1));
        }
        // A new first bill clears the batch.
        QVERIFY(report.PrepareReport(true));
        QCOMPARE(pages.pageSetCount(), 1);
    }

    void titleObject()
    {
        const QString content = band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 40,
                                     memo(QStringLiteral("Title"), 0, 0, 300, 20, QStringLiteral("收款收据"),
                                          QStringLiteral("Visible=\"False\"")) +
                                         memo(QStringLiteral("Other"), 0, 20, 300, 20, QStringLiteral("x")));
        Report report;
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        QVERIFY(report.FindObject(QStringLiteral("Nothing")) == nullptr);
        // Lookup ignores case: "title" finds the memo named Title. An unknown name gives null, as
        // the line before shows.
        ReportObject* title = report.FindObject(QStringLiteral("title"));
        QVERIFY(title && title->isMemo());
        QVERIFY(!title->Visible());
        title->setVisible(true);
        // A name with brackets is a name, not an expression.
        title->setText(QStringLiteral("一号楼[A座]收款收据"));
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        QCOMPARE(report.preparedReport().page(0).textOf(QStringLiteral("Title")),
                 QStringLiteral("一号楼[A座]收款收据"));
    }

    void prepareErrorsNameTheObject_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bandExtra");
        QTest::addColumn<QStringList>("mustName");
        const QString ds = QStringLiteral("DataSetName=\"ds\"");
        QTest::newRow("unknown field")
            << "[ds.\"nothing\"]" << ds << QStringList{QStringLiteral("Memo1"), QStringLiteral("nothing")};
        QTest::newRow("unknown data set in a memo")
            << "[other.\"no\"]" << ds << QStringList{QStringLiteral("Memo1"), QStringLiteral("other")};
        // The memo text is plain here, so the problem is the band's data set and the message must
        // name the band instead.
        QTest::newRow("unknown data set of a band")
            << "x"
            << "DataSetName=\"frxDBDataset9\""
            << QStringList{QStringLiteral("MasterData1"), QStringLiteral("frxDBDataset9")};
        QTest::newRow("unknown function")
            << "[Nothing(1)]" << ds << QStringList{QStringLiteral("Memo1"), QStringLiteral("Nothing")};
        QTest::newRow("function refusing its argument")
            << "[AmtToNum('x', 1)]" << ds
            << QStringList{QStringLiteral("AmtToNum"), QStringLiteral("不是整数")};
        QTest::newRow("unknown variable") << "[Nobody]" << ds << QStringList{QStringLiteral("Nobody")};
        // The band has no data set and repeats by RowCount. Two billion rows must end in an error
        // from a limit, not in a run that fills the memory.
        QTest::newRow("data band repeating without end")
            << "x"
            << "RowCount=\"2000000000\""
            << QStringList{QStringLiteral("MasterData1"), QStringLiteral("过多")};
    }
    void prepareErrorsNameTheObject()
    {
        QFETCH(QString, text);
        QFETCH(QString, bandExtra);
        QFETCH(QStringList, mustName);
        Report report;
        registerAmountFunctions(report);
        report.setDataSource(QStringLiteral("ds"), numbered(2));
        // A good report prepared first: a failing preparation leaves its pages.
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 20,
                            memo(QStringLiteral("M"), 0, 0, 100, 20, QStringLiteral("好")))),
            kFile));
        QVERIFY(report.PrepareReport());
        // Loading the second template keeps the pages already prepared, and the functions and data
        // source set above stay attached too.
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20,
                            memo(QStringLiteral("Memo1"), 0, 0, 100, 20, text), bandExtra)),
            kFile));
        // false asks for appending. The page set count of 1 below shows that no half-finished set
        // is left behind by the failure.
        QVERIFY(!report.PrepareReport(false));
        const QString message = report.errorText();
        QVERIFY2(message.contains(kFile), qPrintable(message));
        for (const QString& part : mustName)
            QVERIFY2(message.contains(part), qPrintable(message + QStringLiteral(" / ") + part));
        QCOMPARE(report.preparedReport().pageSetCount(), 1);
        QCOMPARE(report.preparedReport().page(0).textOf(QStringLiteral("M")), QStringLiteral("好"));
    }

    void amountFunctions()
    {
        // amttocn in lower case must find AmtToCN: function names ignore case.
        const QString content = band(
            QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20,
            memo(QStringLiteral("Capital"), 0, 0, 300, 20, QStringLiteral("[amttocn(<ds.\"amt\">)]")) +
                memo(QStringLiteral("Digit"), 300, 0, 50, 20, QStringLiteral("[AmtToNum(3, <ds.\"amt\">)]")) +
                memo(QStringLiteral("Upper"), 350, 0, 50, 20, QStringLiteral("[NumToCN(<ds.\"digit\">)]")),
            QStringLiteral("DataSetName=\"ds\""));
        Report report;
        registerAmountFunctions(report);
        // A new Report lists no functions of its own, so the three registered ones are the whole
        // list, in the order they were added.
        QCOMPARE(report.functions().size(), 3);
        QCOMPARE(report.functions().at(2).name, QStringLiteral("AmtToNum"));
        QCOMPARE(report.functions().at(2).category, QStringLiteral("金额转数字"));
        // A procedure gives no value, and this one comes with an empty callback; AddFunction
        // answers false.
        QVERIFY(!report.AddFunction(QStringLiteral("procedure X;"), QString(), QString(), {}));
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        report.setDataSource(QStringLiteral("ds"), rows({QStringLiteral("amt"), QStringLiteral("digit")},
                                                        {{1004.56, QStringLiteral("7")}}));
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        const PreparedPage& page = report.preparedReport().page(0);
        // In 1004.56 the two zeros in a row give a single 零: 壹仟, 零, 肆元, then 伍角陆分 for .56.
        QCOMPARE(page.textOf(QStringLiteral("Capital")), QStringLiteral("壹仟零肆元伍角陆分"));
        QCOMPARE(page.textOf(QStringLiteral("Digit")), QStringLiteral("0"));
        QCOMPARE(page.textOf(QStringLiteral("Upper")), QStringLiteral("柒"));
    }

    void memoBoundToAField()
    {
        // The memo has no text; it takes its value from DataSet and DataField and formats it with
        // the DisplayFormat attributes.
        const QString content =
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20,
                 memo(QStringLiteral("Amount"), 0, 0, 100, 20, QString(),
                      QStringLiteral("DataSet=\"ds\" DataField=\"amt\" DisplayFormat.Kind=\"fkNumeric\" "
                                     "DisplayFormat.FormatStr=\"#,##0.00\"")),
                 QStringLiteral("DataSetName=\"ds\""));
        Report report;
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        // The source spells the field AMT and the template amt, so the lookup has to ignore case.
        report.setDataSource(QStringLiteral("ds"), rows({QStringLiteral("AMT")}, {{1500.0}}));
        QVERIFY(report.PrepareReport());
        QCOMPARE(report.preparedReport().page(0).textOf(QStringLiteral("Amount")),
                 QStringLiteral("1,500.00"));
    }

    void readsAClientDataSet()
    {
        protocol::DataSetPayload payload;
        payload.fields = {{QStringLiteral("billcode"), protocol::FieldType::Text},
                          {QStringLiteral("billdate"), protocol::FieldType::DateTime},
                          {QStringLiteral("totalamt"), protocol::FieldType::Decimal}};
        payload.rows = {{QStringLiteral("SK001"), QDateTime(QDate(2024, 3, 15), QTime(0, 0)), 12.5}};
        // The report is given a plain pointer to this object, so it must outlive the preparations.
        // Being declared before the report, it is also destroyed after it.
        dataset::DataSet data(payload);
        const QString content =
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20,
                 memo(QStringLiteral("Line"), 0, 0, 400, 20,
                      QStringLiteral("[frxDBDataset1.\"BillCode\"] [frxDBDataset1.\"billdate\"] "
                                     "[frxDBDataset1.\"totalamt\"]")),
                 QStringLiteral("DataSetName=\"frxDBDataset1\""));
        Report report;
        QVERIFY(report.loadFromData(makeReport(content), kFile));
        report.setDataSet(QStringLiteral("frxDBDataset1"), &data);
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        QCOMPARE(report.preparedReport().page(0).textOf(QStringLiteral("Line")),
                 QStringLiteral("SK001 2024-03-15 12.5"));
        // A closed data set has no rows.
        data.Close();
        // Data is read anew at each preparation, so closing the set after the first one empties
        // the second. Called without an argument, PrepareReport drops the earlier pages.
        QVERIFY(report.PrepareReport());
        QCOMPARE(report.preparedReport().page(0).countOf(QStringLiteral("Line")), 0);
    }

    void drawsLinesFramesAndPictures_data()
    {
        QTest::addColumn<bool>("sizePrefix");
        QTest::newRow("picture stream as it is") << false;
        QTest::newRow("picture stream behind its length") << true;
    }
    void drawsLinesFramesAndPictures()
    {
        QFETCH(bool, sizePrefix);
        // A single colour makes the check independent of how the 8 x 8 picture is scaled up to 40
        // x 40.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString content = band(
            QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 200,
            QStringLiteral("<TfrxLineView Name=\"Line1\" Left=\"0\" Top=\"10\" Width=\"200\" Height=\"0\" "
                           "Frame.Width=\"2\" Frame.Color=\"0\"/>") +
                QStringLiteral(
                    "<TfrxPictureView Name=\"Logo\" Left=\"0\" Top=\"50\" Width=\"40\" Height=\"40\" "
                    "Picture.PropData=\"%1\"/>")
                    .arg(pngPropData(red, sizePrefix)) +
                memo(QStringLiteral("Box"), 100, 50, 60, 40, QString(),
                     QStringLiteral("Frame.Typ=\"15\" Frame.Width=\"2\" Color=\"16711680\"")));
        Report report;
        QVERIFY2(report.loadFromData(makeReport(content), kFile), qPrintable(report.errorText()));
        QVERIFY(report.PrepareReport());
        const PreparedPage& page = report.preparedReport().page(0);
        QCOMPARE(int(page.items.size()), 3);
        QImage canvas(QSize(800, 400), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        // At scale 1.0 one unit is one pixel, so the template's coordinates can be used for the
        // pixel checks.
        renderPage(painter, page, 1.0, 1.0);
        painter.end();
        // Pixels wholly inside what was drawn; the page starts at the 10 mm margins.
        const auto at = [&](double x, double y) {
            return canvas.pixelColor(int(std::floor(10 * kUnitsPerMm + x)),
                                     int(std::floor(10 * kUnitsPerMm + y)));
        };
        // The line is 2 units thick around y = 10, from about 46.8 to 48.8 on the canvas once the
        // margin of 37.8 is added; pixel row 47 lies wholly within.
        QCOMPARE(at(100, 10), QColor(Qt::black));
        QCOMPARE(at(20, 70), QColor(Qt::red));
        // The box: blue fill (colours are 0x00BBGGRR) inside a black frame.
        QCOMPARE(at(130, 70), QColor(Qt::blue));
        // The frame's 2 units straddle the box's left edge at x = 100, so this pixel is frame and
        // not fill.
        QCOMPARE(at(100, 70), QColor(Qt::black));
        QCOMPARE(at(130, 120), QColor(Qt::white));
    }

    void landscapePaper()
    {
        Report report;
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("T"), 20,
                            memo(QStringLiteral("M"), 0, 0, 100, 20, QStringLiteral("A"))),
                       QStringLiteral("PaperWidth=\"241\" PaperHeight=\"140\" PaperSize=\"256\" "
                                      "Orientation=\"poLandscape\"")),
            kFile));
        QVERIFY(report.PrepareReport());
        const QPageLayout layout = report.preparedReport().page(0).pageLayout();
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        // 241 x 140 is already the landscape size. Since the orientation is set as well, the sides
        // must not be swapped a second time to 140 x 241.
        const QSizeF size = layout.fullRect(QPageLayout::Millimeter).size();
        QVERIFY2(qAbs(size.width() - 241) < 0.1 && qAbs(size.height() - 140) < 0.1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    // Frame lines reach the PDF as strokes of the frame's pen, on every
    // page; also when that pen is the same as a fresh painter's (black, one
    // unit wide), which the PDF writer would otherwise fill as outlines.
    void wideTextIsNarrowedNotCut_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("right aligned") << "haRight" << false;
        QTest::newRow("left aligned") << "haLeft" << false;
        // The number has no space to break at, so word wrap cannot help and narrowing has to work
        // here too.
        QTest::newRow("centred, word wrap") << "haCenter" << true;
    }

    void oneLineTextLiesWhereThePainterPutsIt_data()
    {
        QTest::addColumn<QString>("hAlign");
        QTest::addColumn<QString>("vAlign");
        // Nine rows, one for each pair of alignments. newRow copies the name, so the temporary
        // string behind qPrintable may go.
        for (const char* h : {"haLeft", "haCenter", "haRight"})
            for (const char* v : {"vaTop", "vaCenter", "vaBottom"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(h, v))) << h << v;
    }

    // A text of one line that fits its field is laid out by the report
    // itself; a text with word wrap is laid out by the painter. Both put a
    // one-line text at the same place in its field, in every alignment.
    void oneLineTextLiesWhereThePainterPutsIt()
    {
        QFETCH(QString, hAlign);
        QFETCH(QString, vAlign);
        if (!reportpdf::havePoppler())
            QSKIP("pdftotext is not installed");
        QTemporaryDir dir;
        const QString align = QStringLiteral("HAlign=\"%1\" VAlign=\"%2\" ").arg(hAlign, vAlign);
        // Both texts have two Han characters and five of digits and point, which makes them
        // equally wide, while the different words keep their boxes apart in the hash. The fields
        // share left edge, width and height and differ in Top and in WordWrap, which picks the way
        // of layout.
        const QString cells =
            memo(QStringLiteral("Own"), 100, 0, 200, 40, QStringLiteral("金额12.50"),
                 align + QStringLiteral("WordWrap=\"False\"")) +
            memo(QStringLiteral("Painter"), 100, 60, 200, 40, QStringLiteral("合计88.05"),
                 align + QStringLiteral("WordWrap=\"True\""));
        Report report;
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 100, cells)),
            kFile));
        QVERIFY(report.PrepareReport());
        const QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
        QVERIFY2(report.exportToPdf(pdf), qPrintable(report.errorText()));
        QString html;
        const QHash<QString, QRectF> words = pdfWordBoxes(pdf, &html);
        const QRectF own = words.value(QStringLiteral("金额12.50"));
        const QRectF painter = words.value(QStringLiteral("合计88.05"));
        // A word not found gives a default QRectF, which is null; then the tool's raw answer is
        // shown.
        QVERIFY2(!own.isNull() && !painter.isNull(), qPrintable(html));
        // The fields are 60 units (45 points) apart; the texts as wide as each other.
        const double fieldsApart = 60 * 72.0 / 96.0;
        const QString where = QStringLiteral("own %1,%2 the painter's %3,%4")
                                  .arg(own.left())
                                  .arg(own.top())
                                  .arg(painter.left())
                                  .arg(painter.top() - fieldsApart);
        QVERIFY2(qAbs(own.left() - painter.left()) < 0.05 && qAbs(own.right() - painter.right()) < 0.05,
                 qPrintable(where));
        QVERIFY2(qAbs(painter.top() - own.top() - fieldsApart) < 0.05, qPrintable(where));
    }

    // A number wider than its print field is printed whole inside the field,
    // narrowed, never cut to another number (123456789012.345 cut at the left
    // read 456789012.345). The words' boxes in the PDF say where each lies.
    void wideTextIsNarrowedNotCut()
    {
        QFETCH(QString, align);
        QFETCH(bool, wrap);
        if (!reportpdf::havePoppler())
            QSKIP("pdftotext is not installed");
        QTemporaryDir dir;
        const QString extra =
            QStringLiteral("HAlign=\"%1\" WordWrap=\"%2\"").arg(align, wrap ? "True" : "False");
        // The price's field, and two short marks at the left and right edges of one as wide.
        const QString cells =
            memo(QStringLiteral("Price"), 100, 0, 60, 20, QStringLiteral("123456789012.345"), extra) +
            memo(QStringLiteral("Left"), 100, 30, 60, 20, QStringLiteral("L")) +
            memo(QStringLiteral("Right"), 100, 60, 60, 20, QStringLiteral("R"),
                 QStringLiteral("HAlign=\"haRight\""));
        Report report;
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 100, cells)),
            kFile));
        QVERIFY(report.PrepareReport());
        const QString pdf = dir.filePath(QStringLiteral("price.pdf"));
        QVERIFY2(report.exportToPdf(pdf), qPrintable(report.errorText()));
        QString html;
        const QHash<QString, QRectF> words = pdfWordBoxes(pdf, &html);
        // Looking up the whole word is the check against cutting: a shortened number would be a
        // different word.
        QVERIFY2(words.contains(QStringLiteral("123456789012.345")), qPrintable(html));
        QVERIFY(words.contains(QStringLiteral("L")) && words.contains(QStringLiteral("R")));
        const QRectF number = words.value(QStringLiteral("123456789012.345"));
        const double from = number.left();
        const double to = number.right();
        // The field's edges are taken from printed marks rather than computed, so any inner
        // padding of the field applies to both sides of the comparison.
        const double left = words.value(QStringLiteral("L")).left();
        const double right = words.value(QStringLiteral("R")).right();
        QVERIFY2(from >= left - 0.5 && to <= right + 0.5,
                 qPrintable(QStringLiteral("the number lies from %1 to %2, its field from %3 to %4")
                                .arg(from)
                                .arg(to)
                                .arg(left)
                                .arg(right)));
    }

    void framesAreStrokedInPdf_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("one unit, as a fresh pen") << QStringLiteral("Frame.Typ=\"15\" Frame.Width=\"1\"");
        QTest::newRow("two units") << QStringLiteral("Frame.Typ=\"15\" Frame.Width=\"2\"");
        QTest::newRow("dashed") << QStringLiteral("Frame.Typ=\"15\" Frame.Style=\"fsDash\"");
        // 255 is red in the 0x00BBGGRR order. This row and the dashed one give no Frame.Width and
        // so use the default.
        QTest::newRow("coloured") << QStringLiteral("Frame.Typ=\"15\" Frame.Color=\"255\"");
    }
    void framesAreStrokedInPdf()
    {
        QFETCH(QString, frame);
        QTemporaryDir dir;
        Report report;
        // The cells touch at x = 100, and each still draws its own four sides, so that edge is
        // stroked twice and counts twice.
        const QString cells =
            memo(QStringLiteral("A"), 0, 0, 100, 20, QStringLiteral("[ds.\"name\"]"), frame) +
            memo(QStringLiteral("B"), 100, 0, 100, 20, QStringLiteral("[ds.\"no\"]"), frame) +
            QStringLiteral("<TfrxLineView Name=\"Rule\" Left=\"0\" Top=\"30\" Width=\"200\" "
                           "Height=\"0\" Frame.Width=\"1\"/>");
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 500, cells,
                            QStringLiteral("DataSetName=\"ds\""))),
            kFile));
        report.setDataSource(QStringLiteral("ds"), numbered(4));
        QVERIFY(report.PrepareReport());
        // Rows are 500 units high: two fit in the 1047 of a page, a third would need 1500.
        QCOMPARE(report.preparedReport().pageCount(), 2);
        const QString pdf = dir.filePath(QStringLiteral("frames.pdf"));
        QVERIFY2(report.exportToPdf(pdf), qPrintable(report.errorText()));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> pages = pdfContentStreams(file.readAll());
        QCOMPARE(pages.size(), 2);
        for (const QByteArray& page : pages) {
            // Two rows a page, each two framed cells and the rule: nine
            // lines, each one stroke, and nothing filled.
            QCOMPARE(operatorCount(page, "S"), 18);
            // f is the fill operator. The memos have no background colour, so a fill would point
            // to a frame line drawn as an outline.
            QCOMPARE(operatorCount(page, "f"), 0);
        }
    }

    void outputs()
    {
        QTemporaryDir dir;
        Report report;
        QVERIFY(report.loadFromData(
            makeReport(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 500,
                            memo(QStringLiteral("M"), 0, 0, 100, 20, QStringLiteral("[ds.\"name\"]")),
                            QStringLiteral("DataSetName=\"ds\""))),
            kFile));
        report.setDataSource(QStringLiteral("ds"), numbered(4));
        // Nothing prepared yet: nothing to put out.
        QVERIFY(!report.exportToPdf(dir.filePath(QStringLiteral("none.pdf"))));
        QVERIFY(report.PrepareReport());
        QCOMPARE(report.preparedReport().pageCount(), 2);

        // The folder 子目录 does not exist in the fresh temporary directory, so exportToPdf has to
        // create it.
        const QString pdf = dir.filePath(QStringLiteral("子目录/report.pdf"));
        QVERIFY2(report.exportToPdf(pdf), qPrintable(report.errorText()));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        // Nothing can be created below /proc, so this fails on Linux, and the message must name
        // the target.
        QVERIFY(!report.exportToPdf(QStringLiteral("/proc/no/such/place.pdf")));
        QVERIFY(report.errorText().contains(QStringLiteral("place.pdf")));

        // Printing goes straight to the printer, without a dialog.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        QVERIFY2(report.Print(&printer), qPrintable(report.errorText()));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("printed.pdf"))).size() > 0);
        QPrinter nowhere;
        nowhere.setOutputFormat(QPrinter::PdfFormat);
        // No output file was given, so there is nowhere to print to; Print answers false with the
        // message for a missing printer.
        QVERIFY(!report.Print(&nowhere));
        QCOMPARE(report.errorText(), QStringLiteral("没有可用的打印机。"));

        // The preview shows the prepared pages and keeps them when the
        // report moves on to the next template.
        QPrintPreviewDialog* preview = report.createPreviewDialog(nullptr);
        // Layout and pages are both removed while the dialog is alive, so the dialog must keep the
        // pages itself.
        report.clear();
        report.clearPreparedReport();
        // open() returns at once, while exec() would wait for a user to close the dialog.
        preview->open();
        auto* widget = preview->findChild<QPrintPreviewWidget*>();
        QVERIFY(widget);
        // updatePreview makes the widget request its pages again; the count of 2 therefore comes
        // from painting after the report was emptied.
        widget->updatePreview();
        QCOMPARE(widget->pageCount(), 2);
        preview->close();
        // The dialog was made without a parent, so no parent will delete it.
        delete preview;
    }
};

// A full application object is needed: the preview is a widget, and painting text needs fonts.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
