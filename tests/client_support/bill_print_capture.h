#pragma once
// Bill printing caught for a test: 打印 writes a PDF into a temporary folder
// and 打印预览 hands the prepared report to the test instead of showing it
// (a preview closed without printing), from construction until
// destruction. The print folder is prepared first.

#include "client/common/globals.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_folder.h"
#include "platform/report/report.h"

#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

class BillPrintCapture
{
public:
    BillPrintCapture(const QString& pdfName, std::function<void(report::Report&)> preview)
        : m_printer(QPrinter::HighResolution)
    {
        m_ready = printing::PreparePrintFolder(AppDir);
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_pdf = m_dir.filePath(pdfName);
        m_printer.setOutputFileName(m_pdf);
        printing::BillOutput output;
        output.printer = &m_printer;
        output.preview = [preview = std::move(preview)](report::Report& report) {
            preview(report);
            return false;
        };
        printing::setBillOutput(output);
    }
    ~BillPrintCapture() { printing::setBillOutput(printing::BillOutput()); }
    BillPrintCapture(const BillPrintCapture&) = delete;
    BillPrintCapture& operator=(const BillPrintCapture&) = delete;

    // Whether the print folder could be prepared.
    bool isReady() const { return m_ready; }
    // The size of the PDF printed so far (0 before any).
    qint64 pdfSize() const { return QFileInfo(m_pdf).size(); }

private:
    QTemporaryDir m_dir;
    QPrinter m_printer;
    QString m_pdf;
    bool m_ready = false;
};

} // namespace testsupport
