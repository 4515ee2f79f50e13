// The template designer as the print routines open it in design mode, on a
// real server's bill: a text object placed, moved and sized with the mouse
// and the arrow keys, its text made from the field list, undone and redone,
// saved; the receipt then prints as before except for that change (text and
// page images compared). A style without a template starts on an empty page;
// the scan of the paper is shown but not printed; every shipped template
// opens and saves without a change on paper.

#include "client/common/globals.h"
#include "client/connection/share_dm.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_folder.h"
#include "client/printing/print_style_commands.h"
#include "client_support/session_test.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "platform/report/designer/template_designer.h"
#include "platform/report/report.h"
#include "printing_fixture.h"
#include "support/report_pdf.h"
#include "support/typing.h"
#include "support/when_shown.h"

#include <QComboBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace report::design;

namespace {

// Blanks and line breaks in text taken from a PDF depend on where the pieces stand on the page, so
// texts are compared without them.
QString stripped(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

QPoint centre(const QRect& r)
{
    return r.center();
}

} // namespace

// The larger tests follow one pattern: print, change the template through design(), print again
// and compare the two PDF files. The shipped template and closing tests build the designer
// directly on a copy, so the files in the source tree stay as they are.
class TestTemplateDesigner : public testsupport::SessionTest
{
    Q_OBJECT

private:
    // Holds the PDF files, the scan and the template copies, and is deleted together with the test
    // object.
    QTemporaryDir m_dir;
    int m_receipt = 0;

    // Looks the style up in the local print database. A name that is not there gives 0, which
    // callers can check since a found style has a positive id.
    int styleId(const QString& name)
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
        q.setSQL(QStringLiteral("select RecID from PrintConfig where stylename=?"), {name});
        q.Open();
        return q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("RecID")).AsInteger();
    }

    // The receipt printed on the style into a PDF file.
    QString printReceipt(int style, const QString& name)
    {
        const QString pdf = m_dir.filePath(name);
        // The printer lives on this function's stack while BillOutput keeps a pointer to it, so
        // the output is reset below before the function returns.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printing::BillOutput out;
        out.printer = &printer;
        printing::setBillOutput(out);
        PrintPreview = false;
        // Mode 0 prints the saved receipt. A failed print gives an empty string, which callers
        // test before they read the file.
        const bool ok = printing::PrintBill(0, m_receipt, QString(), style, 1);
        printing::setBillOutput({});
        return ok ? pdf : QString();
    }

    // Design mode of the print routine with `action` run in the designer.
    void design(int style, std::function<void(TemplateDesigner*)> action)
    {
        // Set when the designer really opened. Without it a print routine that returned true
        // without a window would pass, and none of the checks in the action would have run.
        bool ran = false;
        // Has to be arranged before PrintBill is called, because PrintBill does not return until
        // the designer is closed.
        testsupport::whenModal<TemplateDesigner>(
            [&](TemplateDesigner* d) {
                ran = true;
                action(d);
                // A failed step leaves changes behind: close without them.
                if (d->isVisible()) {
                    // A failed check returns from the action alone, with the window still open and
                    // perhaps modified. The answer is queued only when the question will come, and
                    // reject() then ends the modal loop so that PrintBill can return.
                    if (d->document().isModified())
                        m_messages->answerNext(ui::Answer::No);
                    d->reject();
                }
            },
            this);
        printing::BillOutput out;
        out.designer = printing::OpenTemplateDesigner;
        printing::setBillOutput(out);
        // Mode 1 opens the template for design. No receipt is needed, so its id is 0, and the
        // output carries a designer instead of a printer.
        QVERIFY(printing::PrintBill(1, 0, QString(), style, 1));
        printing::setBillOutput({});
        QVERIFY(ran);
    }

    // The text must match in full; a field that is not in the list gives a null pointer.
    QListWidgetItem* fieldItem(TemplateDesigner* d, const QString& text)
    {
        const auto found = d->FieldList->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!startSession())
            return;
        // Done before any test looks up a style or a template path under AppDir.
        QVERIFY(printing::PreparePrintFolder(AppDir));
        printtest::TestReceipt r;
        r.code = QStringLiteral("SK20240315009");
        m_receipt = printtest::saveReceipt(r);
        QVERIFY(m_receipt > 0);
        UseAccountName = false;
        UserInfoName = QStringLiteral("某某物业");
    }

    void placeMoveResizeEditUndoAndSave()
    {
        // The proof at the end compares the text and pixels of PDF files, which needs the poppler
        // tools.
        if (!reportpdf::havePoppler())
            QSKIP("poppler-utils are not installed");
        const int style = styleId(QStringLiteral("收据"));
        QVERIFY(style > 0);
        const QString file = printing::StyleTemplatePath(AppDir, QStringLiteral("ss_sale1.fr3"));
        // Printed before the designer opens, since saving overwrites the template and the old look
        // could not be printed any more.
        const QString before = printReceipt(style, QStringLiteral("before.pdf"));
        QVERIFY(!before.isEmpty());

        // Filled in by the action below and read after it, to work out where the paper may differ.
        QRectF oldRect, newRect;
        design(style, [&](TemplateDesigner* d) {
            DesignCanvas* canvas = d->Canvas;
            TemplateDocument& doc = d->document();
            QCOMPARE(doc.fileName(), file);
            const ObjectRef payer = doc.findObject(QStringLiteral("Payer"));
            QVERIFY(payer.isValid());
            oldRect = doc.objectRect(payer);

            // Select with a click, then drag 5 mm to the right: the left edge lands on the grid.
            const QPoint start = centre(canvas->objectWidgetRect(payer));
            QTest::mouseClick(canvas, Qt::LeftButton, {}, start);
            QCOMPARE(canvas->selection(), payer);
            QCOMPARE(d->ObjectLabel->text(), QStringLiteral("Payer"));
            // With 96 units to the inch, 5 mm is 18.9 units, which at zoom 1 rounds to 19 pixels.
            // The expected edge is computed from the rounded pixels, as the mouse can only travel
            // whole ones, and then snapped.
            const int fiveMm = qRound(mmToUnits(5) * canvas->zoom());
            QTest::mousePress(canvas, Qt::LeftButton, {}, start);
            // The drag has a stop halfway. The end position must follow from the whole distance,
            // so snapping at the stop may not add up with snapping at the end.
            QTest::mouseMove(canvas, start + QPoint(fiveMm / 2, 0));
            QTest::mouseMove(canvas, start + QPoint(fiveMm, 0));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(fiveMm, 0));
            const double movedLeft = snapToGrid(oldRect.left() + fiveMm / canvas->zoom(), 1);
            QVERIFY2(qAbs(doc.objectRect(payer).left() - movedLeft) < 0.01,
                     qPrintable(QString::number(doc.objectRect(payer).left())));
            // A purely horizontal drag leaves the top exactly as it was, even if it is off the
            // grid.
            QCOMPARE(doc.objectRect(payer).top(), oldRect.top());
            QCOMPARE(doc.undoText(), QStringLiteral("移动"));

            // Arrow keys: one millimetre right, one down; Shift+Right makes it wider.
            QTest::keyClick(canvas, Qt::Key_Right);
            QTest::keyClick(canvas, Qt::Key_Down);
            QVERIFY(qAbs(doc.objectRect(payer).left() - (movedLeft + mmToUnits(1))) < 0.01);
            // The drag put the left edge on the grid, so one millimetre more needs no snapping.
            // The top was not moved until now and is snapped on this first step.
            QVERIFY(qAbs(doc.objectRect(payer).top() - snapToGrid(oldRect.top() + mmToUnits(1), 1)) < 0.01);
            const double widthBefore = doc.objectRect(payer).width();
            QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
            const QRectF afterKey = doc.objectRect(payer);
            // It is the right edge that snaps, not the width, so the width may grow by a little
            // more or less than one millimetre.
            QVERIFY(qAbs(afterKey.right() - snapToGrid(afterKey.left() + widthBefore + mmToUnits(1), 1)) <
                    0.01);

            // Resize at the lower right grip: 10 mm narrower.
            const QRect box = canvas->objectWidgetRect(payer);
            // Two pixels inside the corner, so that the press lands on the grip and not beside the
            // box or in its middle, where it would move the object.
            const QPoint grip = box.bottomRight() - QPoint(2, 2);
            const int tenMm = qRound(mmToUnits(10) * canvas->zoom());
            QTest::mousePress(canvas, Qt::LeftButton, {}, grip);
            QTest::mouseMove(canvas, grip - QPoint(tenMm, 0));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, grip - QPoint(tenMm, 0));
            QCOMPARE(doc.undoText(), QStringLiteral("改变大小"));
            // Rounding to pixels and snapping the edge both shift the result slightly, hence the
            // tolerance of one millimetre. The left edge has to stay put, or the drag was taken
            // for a move.
            QVERIFY(qAbs(doc.objectRect(payer).width() - (afterKey.width() - mmToUnits(10))) < mmToUnits(1));
            QCOMPARE(doc.objectRect(payer).left(), afterKey.left());

            // The text from the keyboard and the field list.
            d->TextEdit->clear();
            testsupport::typeText(d->TextEdit, QStringLiteral("付款人："));
            QListWidgetItem* linkman = fieldItem(d, QStringLiteral("frxDBDataset1.linkman"));
            QVERIFY(linkman);
            // The signal is sent directly, so the item need not be scrolled into view. The list
            // entry frxDBDataset1.linkman goes in at the cursor as [frxDBDataset1."linkman"].
            emit d->FieldList->itemDoubleClicked(linkman);
            QCOMPARE(d->TextEdit->toPlainText(), QStringLiteral("付款人：[frxDBDataset1.\"linkman\"]"));
            // Typing changes the edit box alone; the document gets the text, as one step to undo,
            // with this button.
            QTest::mouseClick(d->TextApplyButton, Qt::LeftButton);
            QCOMPARE(doc.objectText(payer), QStringLiteral("付款人：[frxDBDataset1.\"linkman\"]"));
            // Taken after the last change of place or size, so this is the box the saved template
            // prints.
            newRect = doc.objectRect(payer);

            // A new text object placed with the mouse, then taken back with undo.
            QTest::mouseClick(d->TextButton, Qt::LeftButton);
            QVERIFY(canvas->placingText());
            const QRect title = canvas->bandWidgetRect(0);
            // The click must fall inside a band, here 10 pixels in from the left edge and 10 up
            // from the bottom of the first one.
            QTest::mouseClick(canvas, Qt::LeftButton, {}, title.topLeft() + QPoint(10, title.height() - 10));
            const ObjectRef memo = doc.findObject(QStringLiteral("Memo1"));
            QVERIFY(memo.isValid());
            QCOMPARE(canvas->selection(), memo);
            // The button places one object and then releases itself; another click on the canvas
            // selects again.
            QVERIFY(!d->TextButton->isChecked());
            testsupport::typeText(d->TextEdit, QStringLiteral("现金收讫"));
            QTest::mouseClick(d->TextApplyButton, Qt::LeftButton);
            QCOMPARE(doc.objectText(memo), QStringLiteral("现金收讫"));
            // The first undo takes back the text, the second the placing, so the object itself is
            // gone. It must not be on the paper later either, as the printed text is compared in
            // full.
            QTest::mouseClick(d->UndoButton, Qt::LeftButton);
            QTest::mouseClick(d->UndoButton, Qt::LeftButton);
            QVERIFY(!doc.findObject(QStringLiteral("Memo1")).isValid());
            // One more undo takes the payer's text back; redo puts the new one again.
            QTest::mouseClick(d->UndoButton, Qt::LeftButton);
            QCOMPARE(doc.objectText(payer), QStringLiteral("交款人：[frxDBDataset1.\"linkman\"]"));
            // One redo brings back one step: the payer's text returns, while the undone Memo1
            // stays out of the template.
            QTest::mouseClick(d->RedoButton, Qt::LeftButton);
            QCOMPARE(doc.objectText(payer), QStringLiteral("付款人：[frxDBDataset1.\"linkman\"]"));
            QCOMPARE(doc.objectRect(payer), newRect);

            // Zoom changes the view, not the layout.
            QTest::mouseClick(d->ZoomInButton, Qt::LeftButton);
            QCOMPARE(canvas->zoom(), 1.25);
            QCOMPARE(doc.objectRect(payer), newRect);

            // The preview shows the layout as it stands.
            bool previewed = false;
            // Replaces the preview window with a function that receives the report. The flag is
            // set first, because a failed check in here returns from this function only.
            d->preview = [&](report::Report& report) {
                previewed = true;
                report::ReportObject* object = report.FindObject(QStringLiteral("Payer"));
                QVERIFY(object);
                QCOMPARE(object->text, QStringLiteral("付款人：[frxDBDataset1.\"linkman\"]"));
            };
            QTest::mouseClick(d->PreviewButton, Qt::LeftButton);
            QVERIFY(previewed);

            QVERIFY(doc.isModified());
            // Saving clears the modified state, so design() can close the window without a
            // question; the message count after it confirms that none came.
            QTest::mouseClick(d->SaveButton, Qt::LeftButton);
            QVERIFY(!doc.isModified());
        });
        QCOMPARE(m_messages->count(), 0);

        const QString after = printReceipt(style, QStringLiteral("after.pdf"));
        QVERIFY(!after.isEmpty());
        QString expected = stripped(reportpdf::pdfText(before));
        // Checked before the replacement: if the old label were missing, replace() would change
        // nothing and an unchanged print would pass.
        QVERIFY(expected.contains(QStringLiteral("交款人：张三")));
        expected.replace(QStringLiteral("交款人：张三"), QStringLiteral("付款人：张三"));
        QCOMPARE(stripped(reportpdf::pdfText(after)), expected);

        // On paper only the payer's box changed: every differing pixel lies in
        // its old or new place.
        const int dpi = 60;
        const QList<QImage> pagesBefore = reportpdf::pdfPages(before, dpi);
        const QList<QImage> pagesAfter = reportpdf::pdfPages(after, dpi);
        QCOMPARE(pagesAfter.size(), pagesBefore.size());
        // Object places are in units of 1/96 inch and the page images have 60 dots to the inch, so
        // the factor is 0.625. The 10 mm left margin, 37.8 units, comes to about 23.6 pixels.
        const double scale = dpi / 96.0;
        const double left = mmToUnits(10), top = mmToUnits(8); // the receipt paper's margins
        // Starts empty and grows to the one rectangle enclosing both the old and the new box,
        // margins included.
        QRect allowed;
        for (const QRectF& r : {oldRect, newRect})
            allowed |= QRectF((left + r.left()) * scale, (top + r.top()) * scale, r.width() * scale,
                              r.height() * scale)
                           .toAlignedRect();
        // Three pixels of slack on each side for rounding and for the soft edges of the
        // characters.
        allowed.adjust(-3, -3, 3, 3);
        const QRect changed = reportpdf::differingBox(pagesBefore.first(), pagesAfter.first());
        // An empty difference would also lie inside the allowed area, so it is ruled out first:
        // the change has to be visible on paper.
        QVERIFY(!changed.isEmpty());
        QVERIFY2(allowed.contains(changed), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5,%6 %7x%8")
                                                           .arg(changed.x())
                                                           .arg(changed.y())
                                                           .arg(changed.width())
                                                           .arg(changed.height())
                                                           .arg(allowed.x())
                                                           .arg(allowed.y())
                                                           .arg(allowed.width())
                                                           .arg(allowed.height())));
        // Pages after the first must match to the pixel.
        for (int i = 1; i < pagesBefore.size(); ++i)
            QCOMPARE(reportpdf::differingPixels({pagesBefore.at(i)}, {pagesAfter.at(i)}), qint64(0));
    }

    void missingTemplateStartsOnAnEmptyPage()
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Print));
        // The style names a template file that does not exist yet; the check below makes sure of
        // that before the designer opens.
        q.setSQL(QStringLiteral(
            "insert into PrintConfig (stylename,MydefineName,PrintFile,type,curno,flag1,flag2) "
            "values ('空白样式','空白','ss_sale77.fr3',0,77,0,0)"));
        q.ExecSQL();
        const int style = styleId(QStringLiteral("空白样式"));
        const QString file = printing::StyleTemplatePath(AppDir, QStringLiteral("ss_sale77.fr3"));
        QVERIFY(!QFileInfo::exists(file));
        design(style, [&](TemplateDesigner* d) {
            TemplateDocument& doc = d->document();
            QCOMPARE(doc.pageCount(), 1);
            QCOMPARE(doc.bandCount(0), 0);
            // Paper of the office's own size.
            d->PaperWidthBox->setValue(241);
            d->PaperHeightBox->setValue(140);
            QTest::mouseClick(d->PageApplyButton, Qt::LeftButton);
            QCOMPARE(doc.pageSetup(0).paperWidth, 241.0);
            d->BandKindBox->setCurrentIndex(0);
            // A text object needs a band to stand in, and the empty page has none, so the band is
            // added before the text button is used.
            QTest::mouseClick(d->AddBandButton, Qt::LeftButton);
            QCOMPARE(doc.bandCount(0), 1);
            QCOMPARE(doc.bandType(0, 0), BandType::ReportTitle);
            QTest::mouseClick(d->TextButton, Qt::LeftButton);
            QTest::mouseClick(d->Canvas, Qt::LeftButton, {},
                              d->Canvas->bandWidgetRect(0).topLeft() + QPoint(5, 5));
            const ObjectRef memo = d->Canvas->selection();
            QVERIFY(memo.isValid());
            testsupport::typeText(d->TextEdit, QStringLiteral("票号 "));
            emit d->FieldList->itemDoubleClicked(fieldItem(d, QStringLiteral("frxDBDataset1.billcode")));
            QTest::mouseClick(d->TextApplyButton, Qt::LeftButton);
            // Wide enough for the whole number.
            d->WidthBox->setValue(80);
            QTest::mouseClick(d->SaveButton, Qt::LeftButton);
        });
        // The save has to create the file and not merely update one. This and the print run
        // without poppler; only the reading of the text needs it.
        QVERIFY(QFileInfo::exists(file));
        const QString pdf = printReceipt(style, QStringLiteral("blank.pdf"));
        QVERIFY(!pdf.isEmpty());
        // The blank typed after 票号 is removed by stripped(), so the expected text has none.
        if (reportpdf::havePoppler())
            QCOMPARE(stripped(reportpdf::pdfText(pdf)), QStringLiteral("票号SK20240315009"));
    }

    void scanIsShownButNotPrinted()
    {
        if (!reportpdf::havePoppler())
            QSKIP("poppler-utils are not installed");
        const int style = styleId(QStringLiteral("服务收费单"));
        const QString before = printReceipt(style, QStringLiteral("noscan.pdf"));
        QImage scan(910, 530, QImage::Format_RGB32);
        scan.fill(QColor(0xFF, 0xF0, 0xF0));
        {
            // The painter sits in its own block so that it has finished with the image before the
            // image is saved.
            QPainter p(&scan);
            p.fillRect(QRect(100, 100, 300, 50), Qt::red);
        }
        const QString scanFile = m_dir.filePath(QStringLiteral("scan.png"));
        QVERIFY(scan.save(scanFile));
        design(style, [&](TemplateDesigner* d) {
            // Takes the place of the file dialog, which would otherwise wait for someone to
            // choose.
            d->chooseBackground = [&] { return scanFile; };
            QTest::mouseClick(d->BackgroundButton, Qt::LeftButton);
            QVERIFY(!d->document().background(0).isNull());
            QVERIFY(d->ClearBackgroundButton->isEnabled());
            // The page on screen shows it.
            const QImage shown = d->Canvas->grab().toImage();
            const PageSetup paper = d->document().pageSetup(0);
            // The point (250, 125) is the middle of the red bar, which runs from 100 to 400 across
            // and 100 to 150 down. Dividing by 910 and 530 turns it into a share of the paper,
            // which holds as long as the scan is stretched over the whole sheet.
            const QPointF inRed(mmToUnits(paper.paperWidth) * 250 / 910.0,
                                mmToUnits(paper.paperHeight) * 125 / 530.0);
            // Red under the faint tint of the band over it.
            const QColor seen = shown.pixelColor(d->Canvas->toWidget(inRed));
            QVERIFY2(seen.red() > 200 && seen.green() < 60 && seen.blue() < 60, qPrintable(seen.name()));
            QTest::mouseClick(d->SaveButton, Qt::LeftButton);
        });
        const QString after = printReceipt(style, QStringLiteral("scan.pdf"));
        // Not one pixel may differ, so neither the scan nor its being stored in the template may
        // shift anything in print.
        QCOMPARE(reportpdf::differingPixels(reportpdf::pdfPages(after), reportpdf::pdfPages(before)),
                 qint64(0));
        // Opened again, the scan is still there.
        design(style,
               [&](TemplateDesigner* d) { QCOMPARE(d->document().background(0).size(), scan.size()); });
    }

    // The rows are found by searching the resources folder and its subfolders, so a template added
    // there is tested without a change here.
    void everyShippedTemplateSavesUnchanged_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(LISHU_SOURCE_DIR "/resources"), {QStringLiteral("*.fr3")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
        }
    }

    void everyShippedTemplateSavesUnchanged()
    {
        QFETCH(QString, path);
        const QString copy = m_dir.filePath(QFileInfo(path).fileName());
        // QFile::copy does not overwrite, so a copy left under the same name by another row has to
        // go first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(path, copy));
        // The copy takes over the permissions of the source, which may be read-only; saving needs
        // the right to write.
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
        report::Report report;
        QVERIFY(report.LoadFromFile(copy));
        {
            // Shown without a modal loop, so the test can click directly. The block ends the
            // designer before the saved file is read, while the report it refers to lives on
            // outside.
            TemplateDesigner d(report);
            d.show();
            // Opening alone must not count as a change, or closing an untouched template would ask
            // about saving.
            QVERIFY(!d.document().isModified());
            QTest::mouseClick(d.SaveButton, Qt::LeftButton);
        }
        QCOMPARE(m_messages->count(), 0);
        // Opening and saving have been tested by this point; only the comparison on paper is
        // skipped.
        if (!reportpdf::havePoppler())
            QSKIP("poppler-utils are not installed");
        const QString a = m_dir.filePath(QStringLiteral("shipped.pdf"));
        const QString b = m_dir.filePath(QStringLiteral("saved.pdf"));
        // An empty string means that the template printed. The untouched source file is compared
        // with the saved copy.
        QCOMPARE(reportpdf::printTemplate(reportpdf::readFile(path), a), QString());
        QCOMPARE(reportpdf::printTemplate(reportpdf::readFile(copy), b), QString());
        QCOMPARE(reportpdf::pdfText(b), reportpdf::pdfText(a));
        QCOMPARE(reportpdf::differingPixels(reportpdf::pdfPages(b), reportpdf::pdfPages(a)), qint64(0));
    }

    void closingAsksAboutUnsavedChanges_data()
    {
        QTest::addColumn<int>("answer"); // 0 yes, 1 no, 2 cancel
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::addRow("save") << 0 << true << true;
        QTest::addRow("discard") << 1 << true << false;
        QTest::addRow("stay") << 2 << false << false;
    }

    void closingAsksAboutUnsavedChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QString copy = m_dir.filePath(QStringLiteral("close.fr3"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(QStringLiteral(LISHU_SOURCE_DIR "/resources/Print_bak/Sample_sale.fr3"), copy));
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
        // The bytes before the change, to tell afterwards whether the file was written.
        const QByteArray original = reportpdf::readFile(copy);
        report::Report report;
        QVERIFY(report.LoadFromFile(copy));
        TemplateDesigner d(report);
        d.show();
        const ObjectRef payer = d.document().findObject(QStringLiteral("Payer"));
        d.Canvas->select(payer);
        // One arrow key moves the selected object and so makes the document modified; without a
        // selection there would be nothing to ask about.
        QTest::keyClick(d.Canvas, Qt::Key_Left);
        // Queued before the key press, because the question is asked and answered while Escape is
        // being handled.
        m_messages->answerNext(answer == 0   ? ui::Answer::Yes
                               : answer == 1 ? ui::Answer::No
                                             : ui::Answer::Cancel);
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("报表已修改，是否保存？")});
        QCOMPARE(!d.isVisible(), closed);
        // The file may differ only after the answer yes. After no and after cancel it must still
        // be the original, byte for byte.
        QCOMPARE(reportpdf::readFile(copy) != original, saved);
    }
};

// The designer is a window with widgets, so this program needs the full GUI application object.
QTEST_MAIN(TestTemplateDesigner)
#include "tst_template_designer.moc"
