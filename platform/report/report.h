#pragma once
// The report engine of the client: loads a ".fr3" template, fills it from
// named data sets and registered functions, prepares its pages and puts
// them in a preview, on a printer without a dialog, or into a PDF file.
// Printing a bill: LoadFromFile, setDataSource("frxDBDataset1", ...),
// FindObject("Title")->setText(...), then ShowReport or PrepareReport and
// Print. A batch appends one prepared page set per bill with
// PrepareReport(false).

#include "platform/report/data_source.h"
#include "platform/report/prepared_report.h"
#include "platform/report/report_template.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace dataset {
class DataSet;
}

namespace report {

// A function that a template may call, such as AmtToCN. It receives the
// evaluated arguments and answers a value; it raises ReportError (or any
// std::exception) when an argument does not fit, which stops the
// preparation with that message.
using UserFunction = std::function<QVariant(const QVariantList& args)>;

class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct FunctionInfo
{
    QString name;
    QString head; // "function AmtToCN(dAmt: Double): String;"
    QString category;
    QString description;
};

class Report
{
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Template. LoadFromFile clears the report first; for a missing or
    // unreadable file it leaves the report without a layout and answers
    // false, with the reason in errorText().
    bool LoadFromFile(const QString& path);
    bool loadFromData(const QByteArray& data, const QString& fileName);
    void clear();
    bool hasLayout() const { return !m_template.pages.empty(); }
    QString fileName() const { return m_template.fileName; }
    QString errorText() const { return m_error; }

    int PagesCount() const { return int(m_template.pages.size()); }
    TemplatePage* Pages(int index);
    // The object of that name (without regard to case), or null.
    ReportObject* FindObject(const QString& name);
    const ReportTemplate& reportTemplate() const { return m_template; }

    // Data sets under the names the templates use ("frxDBDataset1"). A
    // data set is read when the report is prepared.
    void setDataSource(const QString& name, std::shared_ptr<const DataSource> source);
    void setDataSet(const QString& name, const dataset::DataSet* dataSet);
    void removeDataSource(const QString& name);
    // The names as they were given, sorted; the designer lists their fields.
    QStringList dataSourceNames() const;
    std::shared_ptr<const DataSource> dataSource(const QString& name) const;

    // Functions, by name without regard to case. AddFunction takes the name
    // from the head "function Name(...)".
    bool AddFunction(const QString& head, const QString& category, const QString& description,
                     UserFunction function);
    void registerFunction(const QString& name, UserFunction function);
    QList<FunctionInfo> functions() const;

    // Prepares the pages; with clearLastReport false they are appended as a
    // further page set. False with errorText() when the template has no
    // layout or an expression cannot be computed; the pages prepared before
    // stay as they were.
    bool PrepareReport(bool clearLastReport = true);
    const PreparedReport& preparedReport() const { return m_prepared; }
    void clearPreparedReport() { m_prepared.clear(); }

    // Output of the prepared pages.
    bool exportToPdf(const QString& path);
    // Prints at once, without a dialog, on the given printer or the
    // system's default one. False with errorText() when there is none.
    bool Print(QPrinter* printer = nullptr);
    // The indexes (from 0) of the prepared pages the last Print drew: a
    // page range chosen for the printer leaves the others out.
    QList<int> printedPages() const { return m_printedPages; }
    // A preview window over the prepared pages as they are now; its print
    // button prints them. The caller shows it (exec() or open()). The
    // dialog's property kRenderErrorProperty holds the error of its last
    // drawing (empty when that succeeded): a print that failed still closes
    // the window accepted.
    static constexpr const char* kRenderErrorProperty = "renderError";
    // And kPrintedPagesProperty the pages that drawing drew (a QList<int> of
    // indexes from 0): the range chosen in the print dialog.
    static constexpr const char* kPrintedPagesProperty = "printedPages";
    QPrintPreviewDialog* createPreviewDialog(QWidget* parent);
    // Prepares anew and shows the preview modally; false when preparing fails.
    bool ShowReport(QWidget* parent = nullptr);
    void ShowPreparedReport(QWidget* parent = nullptr);

private:
    friend class PrepareRun;
    ReportTemplate m_template;
    QHash<QString, std::shared_ptr<const DataSource>> m_sources; // by lower-case name
    QHash<QString, QString> m_sourceNames;                       // lower-case name -> as given
    QHash<QString, UserFunction> m_functions;                    // by lower-case name
    QList<FunctionInfo> m_functionInfo;
    PreparedReport m_prepared;
    QString m_error;
    QList<int> m_printedPages;
};

} // namespace report
