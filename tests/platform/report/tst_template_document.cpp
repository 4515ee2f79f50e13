// The layout the designer edits: every template of the program folder opens
// and saves without a change on paper; each edit changes what it names and
// nothing else, reads back through the engine and goes back with undo.

#include "platform/report/designer/template_document.h"
#include "platform/report/fr3_reader.h"
#include "platform/report/report.h"

#include "support/report_pdf.h"

#include <QDirIterator>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;
using namespace report::design;

namespace {

QString salePath()
{
    return QStringLiteral(LISHU_SOURCE_DIR "/resources/Print_bak/Sample_sale.fr3");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table of rows for the test of the same name. Tests that need a document build their own, so
// a row carries no edits over to the next; what they share is the temporary folder.
class TestTemplateDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void openAndSaveChangesNothingOnPaper_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(LISHU_SOURCE_DIR "/resources"), {QStringLiteral("*.fr3")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
            ++count;
        }
        // Guards against a moved or emptied folder, where the loop would add few rows or none and
        // the round trip would go untested.
        QVERIFY(count >= 2);
    }

    // Compares a template with its saved copy on three levels: the XML of a second save, the
    // structure the engine reads, and the printed PDF. The saved bytes are not compared with the
    // original ones, so a save may write the XML differently as long as the result stays the same.
    void openAndSaveChangesNothingOnPaper()
    {
        QFETCH(QString, path);
        const QByteArray original = reportpdf::readFile(path);
        TemplateDocument doc;
        QString error;
        QVERIFY2(doc.load(original, path, &error), qPrintable(error));
        QVERIFY(!doc.isModified());
        const QString saved = m_dir.filePath(QStringLiteral("saved.fr3"));
        QVERIFY2(doc.saveFile(saved, &error), qPrintable(error));

        // A second round gives the very same file: nothing drifts with each save.
        TemplateDocument again;
        QVERIFY2(again.loadFile(saved, &error), qPrintable(error));
        QCOMPARE(again.toXml(), reportpdf::readFile(saved));

        // Every page, band and object and all their properties as the engine reads them.
        ReportTemplate a, b;
        QVERIFY(readFr3(original, path, &a, &error));
        QVERIFY2(readFr3File(saved, &b, &error), qPrintable(error));
        // Counts are compared before anything is indexed: a failed QCOMPARE returns from the test,
        // which keeps the loops below from reading past the end of a shorter list.
        QCOMPARE(b.pages.size(), a.pages.size());
        for (size_t p = 0; p < a.pages.size(); ++p) {
            QCOMPARE(b.pages[p].bands.size(), a.pages[p].bands.size());
            for (size_t i = 0; i < a.pages[p].bands.size(); ++i) {
                const Band& x = a.pages[p].bands[i];
                const Band& y = b.pages[p].bands[i];
                QCOMPARE(y.objects.size(), x.objects.size());
                for (size_t o = 0; o < x.objects.size(); ++o) {
                    QCOMPARE(y.objects[o]->name, x.objects[o]->name);
                    QCOMPARE(y.objects[o]->rect, x.objects[o]->rect);
                    QCOMPARE(y.objects[o]->text, x.objects[o]->text);
                }
            }
        }

        // Placed after the structural checks, so these still run on a machine without poppler;
        // what is skipped is the comparison on paper.
        if (!reportpdf::havePoppler())
            QSKIP("poppler-utils are not installed");
        const QString before = m_dir.filePath(QStringLiteral("before.pdf"));
        const QString after = m_dir.filePath(QStringLiteral("after.pdf"));
        QCOMPARE(reportpdf::printTemplate(original, before), QString());
        QCOMPARE(reportpdf::printTemplate(reportpdf::readFile(saved), after), QString());
        QCOMPARE(reportpdf::pdfText(after), reportpdf::pdfText(before));
        const QList<QImage> pagesBefore = reportpdf::pdfPages(before, 60);
        QVERIFY(!pagesBefore.isEmpty());
        QCOMPARE(reportpdf::differingPixels(reportpdf::pdfPages(after, 60), pagesBefore), qint64(0));
    }

    // Each row names an edit and the attributes it may touch. The names stand in the order the
    // element holds them, because the test collects changes in that order and compares whole
    // lists; Left and Top swapped would fail.
    void editsChangeOnlyWhatTheyName_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("changedAttributes");
        QTest::newRow("move") << "move" << QStringList{"Left", "Top"};
        QTest::newRow("resize") << "resize" << QStringList{"Width"};
        QTest::newRow("text") << "text" << QStringList{"Text"};
        QTest::newRow("font") << "font" << QStringList{"Font.Height", "Font.Style"};
        QTest::newRow("alignment") << "alignment" << QStringList{"HAlign"};
        QTest::newRow("frame") << "frame" << QStringList{"Frame.Typ"};
    }

    void editsChangeOnlyWhatTheyName()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, changedAttributes);
        TemplateDocument doc;
        QString error;
        QVERIFY2(doc.loadFile(salePath(), &error), qPrintable(error));
        // Taken from the loaded document rather than from the file, so undo is measured against
        // the document's own way of writing XML.
        const QByteArray original = doc.toXml();
        const ObjectRef payer = doc.findObject(QStringLiteral("Payer"));
        QVERIFY(payer.isValid());
        // A copy by value, since the pointer leads into the document and the edit below may change
        // what it points to.
        const XmlElement before = *doc.object(payer);
        const QRectF rect = doc.objectRect(payer);

        // Starts as false so that a row whose edit name matches no branch fails instead of passing
        // untried.
        bool ok = false;
        if (edit == QLatin1String("move")) {
            ok = doc.setObjectRect(payer, rect.translated(mmToUnits(5), mmToUnits(2)));
        } else if (edit == QLatin1String("resize")) {
            ok = doc.setObjectRect(payer, QRectF(rect.topLeft(), QSizeF(rect.width() + 40, rect.height())));
        } else if (edit == QLatin1String("text")) {
            ok = doc.setObjectText(payer, QStringLiteral("缴款人：[frxDBDataset1.\"linkman\"]"));
        } else if (edit == QLatin1String("font")) {
            // The present font is read first and two fields are replaced. A TextFont built from
            // nothing would bring its own defaults for the rest and could change attributes the
            // row does not list.
            TextFont font = doc.objectFont(payer);
            font.pixelHeight = 16;
            font.bold = true;
            ok = doc.setObjectFont(payer, font);
        } else if (edit == QLatin1String("alignment")) {
            ok = doc.setObjectAlignment(payer, HAlign::Right, doc.objectVAlign(payer));
        } else if (edit == QLatin1String("frame")) {
            ok = doc.setObjectFrame(payer, FrameLeft | FrameRight | FrameTop | FrameBottom, 1);
        }
        QVERIFY(ok);
        QVERIFY(doc.isModified());
        const XmlElement& after = *doc.object(payer);
        // Equal counts rule out an attribute added or dropped, and let the loop use one index for
        // both lists; the names are then compared place by place, so the order must survive an
        // edit as well.
        QCOMPARE(after.attributes.size(), before.attributes.size());
        QStringList changed;
        for (int i = 0; i < before.attributes.size(); ++i) {
            QCOMPARE(after.attributes.at(i).first, before.attributes.at(i).first);
            if (after.attributes.at(i).second != before.attributes.at(i).second)
                changed << before.attributes.at(i).first;
        }
        QCOMPARE(changed, changedAttributes);

        // The engine reads the change back.
        ReportTemplate layout;
        QVERIFY2(readFr3(doc.toXml(), salePath(), &layout, &error), qPrintable(error));
        ReportObject* object = layout.findObject(QStringLiteral("Payer"));
        QVERIFY(object);
        if (edit == QLatin1String("move"))
            QVERIFY(qAbs(object->rect.left() - rect.left() - mmToUnits(5)) < 0.01);
        if (edit == QLatin1String("font"))
            QVERIFY(object->style->font.bold() && object->style->font.pixelSize() == 16);
        if (edit == QLatin1String("alignment"))
            QVERIFY(object->style->alignment & Qt::AlignRight);
        // Each side is one bit: 1 + 2 + 4 + 8 = 15 means that all four are set.
        if (edit == QLatin1String("frame"))
            QCOMPARE(object->style->frameSides, 15);

        // Undo gives back the very file; redo the edit again.
        const QByteArray edited = doc.toXml();
        QVERIFY(doc.undo());
        QCOMPARE(doc.toXml(), original);
        // The modified mark follows the undo history: back at the loaded state it clears, and redo
        // sets it again.
        QVERIFY(!doc.isModified());
        QVERIFY(doc.redo());
        QCOMPARE(doc.toXml(), edited);
        QVERIFY(doc.isModified());
    }

    void refusedEditsLeaveNoStep_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("same rect") << "same rect";
        QTest::newRow("unclosed expression") << "unclosed expression";
        QTest::newRow("margins wider than paper") << "margins";
        QTest::newRow("no such object") << "no object";
    }

    // A refused edit returns false and leaves neither an undo step nor the modified mark. Refusal
    // covers an edit without effect, such as setting the same rectangle, as well as faulty input:
    // a text whose bracket is not closed, a left margin that uses up the full paper width, or a
    // reference to object 999.
    void refusedEditsLeaveNoStep()
    {
        QFETCH(QString, edit);
        TemplateDocument doc;
        QString error;
        QVERIFY(doc.loadFile(salePath(), &error));
        const ObjectRef payer = doc.findObject(QStringLiteral("Payer"));
        bool ok = true;
        if (edit == QLatin1String("same rect"))
            ok = doc.setObjectRect(payer, doc.objectRect(payer));
        else if (edit == QLatin1String("unclosed expression"))
            ok = doc.setObjectText(payer, QStringLiteral("交款人：[frxDBDataset1.\"linkman\""));
        else if (edit == QLatin1String("margins")) {
            PageSetup s = doc.pageSetup(0);
            s.leftMargin = s.paperWidth;
            ok = doc.setPageSetup(0, s);
        } else
            ok = doc.setObjectText({0, 0, 999}, QStringLiteral("x"));
        QVERIFY(!ok);
        QVERIFY(!doc.canUndo());
        QVERIFY(!doc.isModified());
    }

    // Builds a layout from nothing, saves it, and prepares it through Report to see that names,
    // page size and positions hold in the result.
    void newLayoutTakesBandsAndTexts()
    {
        TemplateDocument doc;
        doc.newLayout(m_dir.filePath(QStringLiteral("new.fr3")));
        QCOMPARE(doc.pageCount(), 1);
        QCOMPARE(doc.bandCount(0), 0);
        PageSetup s = doc.pageSetup(0);
        s.paperWidth = 241;
        s.paperHeight = 140;
        s.topMargin = 8;
        QVERIFY(doc.setPageSetup(0, s));
        const int title = doc.addBand(0, BandType::ReportTitle, 60);
        const int lines = doc.addBand(0, BandType::DetailData, 20);
        QCOMPARE(title, 0);
        QCOMPARE(lines, 1);
        const ObjectRef code = doc.addTextObject(0, title, QRectF(0, 0, 200, 20),
                                                 QStringLiteral("No. [frxDBDataset1.\"billcode\"]"));
        const ObjectRef item =
            doc.addTextObject(0, lines, QRectF(0, 0, 150, 20), QStringLiteral("[frxDBDataset2.\"name\"]"));
        QVERIFY(code.isValid() && item.isValid());
        QCOMPARE(doc.objectName(code), QStringLiteral("Memo1"));
        QCOMPARE(doc.objectName(item), QStringLiteral("Memo2"));
        QString error;
        const QString path = doc.fileName();
        QVERIFY2(doc.saveFile(path, &error), qPrintable(error));

        Report report;
        QVERIFY2(report.LoadFromFile(path), qPrintable(report.errorText()));
        QCOMPARE(report.Pages(0)->paperWidth, 241.0);
        QCOMPARE(report.Pages(0)->paperHeight, 140.0);
        QVERIFY(report.Pages(0)->landscape);
        // Data must be fed before PrepareReport, which resolves the expressions. With the helper's
        // data billcode becomes 1.5 and the detail band comes out three times.
        reportpdf::feedFromTemplate(report, doc.toXml());
        QVERIFY2(report.PrepareReport(), qPrintable(report.errorText()));
        const PreparedPage& page = report.preparedReport().page(0);
        QCOMPARE(page.textOf(QStringLiteral("Memo1")), QStringLiteral("No. 1.5"));
        QCOMPARE(page.countOf(QStringLiteral("Memo2")), 3);
        // The title starts at the top margin, the lines after the title.
        const auto itemOf = [&](const QString& name) {
            // The first match is returned, so Memo2 means the first of its three lines. A name not
            // found gives an empty rectangle with top 0, which fails both checks below.
            for (const PreparedItem& i : page.items) {
                if (i.objectName == name)
                    return i.rect;
            }
            return QRectF();
        };
        QVERIFY(qAbs(itemOf(QStringLiteral("Memo1")).top() - mmToUnits(8)) < 0.01);
        // The lines begin below the full band height of 60, although the title's text is just 20
        // high.
        QVERIFY(qAbs(itemOf(QStringLiteral("Memo2")).top() - mmToUnits(8) - 60) < 0.01);
    }

    void backgroundIsShownButNotPrinted()
    {
        TemplateDocument doc;
        QString error;
        QVERIFY(doc.loadFile(salePath(), &error));
        QImage scan(482, 280, QImage::Format_RGB32);
        scan.fill(Qt::white);
        {
            // The inner block destroys the painter, which ends painting on the image before it is
            // handed to the document.
            QPainter painter(&scan);
            painter.fillRect(QRect(20, 20, 200, 60), Qt::black);
        }
        QVERIFY(doc.setBackground(0, scan));
        QCOMPARE(doc.background(0).size(), scan.size());
        QCOMPARE(doc.background(0).pixelColor(30, 30), QColor(Qt::black));

        ReportTemplate layout;
        QVERIFY2(readFr3(doc.toXml(), salePath(), &layout, &error), qPrintable(error));
        QCOMPARE(layout.pages[0].backPicture.size(), scan.size());
        QVERIFY(!layout.pages[0].backPicturePrintable);

        if (!reportpdf::havePoppler())
            QSKIP("poppler-utils are not installed");
        const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
        const QString withScan = m_dir.filePath(QStringLiteral("scan.pdf"));
        QCOMPARE(reportpdf::printTemplate(reportpdf::readFile(salePath()), plain), QString());
        QCOMPARE(reportpdf::printTemplate(doc.toXml(), withScan), QString());
        QCOMPARE(reportpdf::differingPixels(reportpdf::pdfPages(withScan), reportpdf::pdfPages(plain)),
                 qint64(0));

        // A background marked printable (as other designers may save it) is printed.
        QByteArray printable = doc.toXml();
        // The replacement depends on the exact spelling the document writes. If that changes,
        // nothing is replaced, the scan stays off paper and the check for differing pixels fails
        // below.
        printable.replace("BackPicturePrintable=\"False\"", "BackPicturePrintable=\"True\"");
        const QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
        QCOMPARE(reportpdf::printTemplate(printable, printed), QString());
        QVERIFY(reportpdf::differingPixels(reportpdf::pdfPages(printed), reportpdf::pdfPages(plain)) > 100);

        QVERIFY(doc.clearBackground(0));
        QVERIFY(doc.background(0).isNull());
    }

    // Units go in, millimetres are expected out. 11.0 units rise to 3 mm and 11.6 fall to 3 mm, so
    // a value goes to the nearest grid line and not just down; 30 units on the 5 mm grid land on
    // 10. The last row shows the same left of zero.
    void snapsToTheMillimetreGrid_data()
    {
        QTest::addColumn<double>("units");
        QTest::addColumn<double>("grid");
        QTest::addColumn<double>("mm");
        QTest::newRow("just below 3 mm") << 11.0 << 1.0 << 3.0;
        QTest::newRow("just above 3 mm") << 11.6 << 1.0 << 3.0;
        QTest::newRow("half way up") << 13.3 << 1.0 << 4.0;
        QTest::newRow("5 mm grid") << 30.0 << 5.0 << 10.0;
        QTest::newRow("negative") << -4.0 << 1.0 << -1.0;
    }

    void snapsToTheMillimetreGrid()
    {
        QFETCH(double, units);
        QFETCH(double, grid);
        QFETCH(double, mm);
        QVERIFY(qAbs(unitsToMm(snapToGrid(units, grid)) - mm) < 1e-9);
    }

private:
    QTemporaryDir m_dir;
};

// The moc file is included because a class with Q_OBJECT defined in a .cpp file needs its
// generated code in the same unit.
QTEST_MAIN(TestTemplateDocument)
#include "tst_template_document.moc"
