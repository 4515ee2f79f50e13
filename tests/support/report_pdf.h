#pragma once
// A template printed to PDF the same way every time, and the PDF read back
// as text (pdftotext) and as page images (pdftoppm), so that two layouts can
// be compared by what reaches the paper.

#include "platform/report/report.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace reportpdf {

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Data for any template: every field a template names gets a value of its
// own (dates for the date fields, numbers for the others), the lines data
// set three rows; the functions AmtToCN, NumToCN and AmtToNum answer a text
// made of their arguments.
inline void feedFromTemplate(report::Report& report, const QByteArray& templateXml)
{
    QHash<QString, QStringList> fields;
    static const QRegularExpression field(
        QStringLiteral("(frxDBDataset\\d)(?:&quot;|\")?\\.(?:&quot;|\")(\\w+)"));
    const QString text = QString::fromUtf8(templateXml);
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!fields[m.captured(1)].contains(m.captured(2)))
            fields[m.captured(1)].append(m.captured(2));
    }
    static const QRegularExpression dataField(QStringLiteral("DataField=\"(\\w+)\""));
    for (auto it = dataField.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        for (const QString& set : {QStringLiteral("frxDBDataset1"), QStringLiteral("frxDBDataset2")}) {
            if (!fields[set].contains(name))
                fields[set].append(name);
        }
    }
    for (int i = 1; i <= 5; ++i) {
        const QString set = QStringLiteral("frxDBDataset%1").arg(i);
        const QStringList names = fields.value(set);
        auto source = std::make_shared<report::TableSource>(names);
        const int rows = i == 1 ? 1 : i == 2 ? 3 : 0;
        for (int r = 0; r < rows; ++r) {
            QVector<QVariant> row;
            for (int f = 0; f < names.size(); ++f) {
                if (names.at(f).contains(QLatin1String("date"), Qt::CaseInsensitive))
                    row.append(QDateTime(QDate(2024, 3, 15 + r), QTime(0, 0)));
                else
                    row.append(double(f + 1) * 1.5 + r);
            }
            source->addRow(row);
        }
        report.setDataSource(set, source);
    }
    const auto joined = [](const QString& name) {
        return [name](const QVariantList& args) {
            QStringList parts;
            for (const QVariant& a : args)
                parts << a.toString();
            return QVariant(name + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
        };
    };
    for (const char* name : {"AmtToCN", "NumToCN", "AmtToNum"})
        report.registerFunction(QLatin1String(name), joined(QLatin1String(name)));
}

// Prints the template (file contents) to `pdf`; the error text when it cannot.
inline QString printTemplate(const QByteArray& xml, const QString& pdf)
{
    report::Report report;
    if (!report.loadFromData(xml, QStringLiteral("layout.fr3")))
        return report.errorText();
    feedFromTemplate(report, xml);
    if (!report.PrepareReport() || !report.exportToPdf(pdf))
        return report.errorText();
    return QString();
}

inline QString pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every page as a grey image at `dpi`.
inline QList<QImage> pdfPages(const QString& pdf, int dpi = 50)
{
    const QString prefix = pdf + QStringLiteral(".page");
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), pdf, prefix});
    process.waitForFinished(60000);
    QDir dir = QFileInfo(pdf).absoluteDir();
    QStringList files =
        dir.entryList({QFileInfo(prefix).fileName() + QStringLiteral("*.pgm")}, QDir::Files, QDir::Name);
    QList<QImage> pages;
    for (const QString& f : files) {
        pages << QImage(dir.filePath(f));
        QFile::remove(dir.filePath(f));
    }
    return pages;
}

// The number of pixels that differ between two page sets (all of them
// when the page counts or sizes differ).
inline qint64 differingPixels(const QList<QImage>& a, const QList<QImage>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<qint64>::max();
    qint64 count = 0;
    for (int i = 0; i < a.size(); ++i) {
        const QImage x = a.at(i).convertToFormat(QImage::Format_Grayscale8);
        const QImage y = b.at(i).convertToFormat(QImage::Format_Grayscale8);
        if (x.size() != y.size())
            return std::numeric_limits<qint64>::max();
        for (int row = 0; row < x.height(); ++row) {
            const uchar* p = x.constScanLine(row);
            const uchar* q = y.constScanLine(row);
            for (int col = 0; col < x.width(); ++col)
                count += p[col] != q[col];
        }
    }
    return count;
}

// The pixels that differ, as a bounding box in page-image pixels (first
// page that differs), or an empty rectangle.
inline QRect differingBox(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    QRect box;
    for (int row = 0; row < qMin(x.height(), y.height()); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < qMin(x.width(), y.width()); ++col) {
            if (p[col] != q[col])
                box |= QRect(col, row, 1, 1);
        }
    }
    return box;
}

} // namespace reportpdf
