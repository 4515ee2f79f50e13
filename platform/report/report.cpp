/*
 * Lays a loaded template out over the registered data sources and functions, and sends the
 * resulting pages to a PDF, a printer or a preview window. The template, and the sources and
 * functions it uses, must be in place before PrepareReport, which has a PrepareRun build the pages
 * and appends them to m_prepared as one page set. Output draws from m_prepared rather than from
 * the template, so several templates can be loaded and prepared in turn and then printed together.
 * Sources, functions and variables are looked up by lower-case name. Loading, preparing, exporting
 * and printing report failure by returning false with a message in m_error.
 */
#include "platform/report/report.h"

#include "platform/report/fr3_reader.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>

namespace report {

namespace {

// Templates name the fonts of the workstations they were made on; the
// Chinese ones are mapped to the fonts that carry the same characters here.
void installFontSubstitutions()
{
    // The static initialiser runs the lambda on the first call and skips it afterwards, so both
    // load methods can call this without repeating the work.
    static const bool done = [] {
        // The order matters: Qt tries substitutes from the front of the list when the named family
        // is not installed.
        const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                 QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Droid Sans Fallback")};
        for (const char* name :
             {"宋体", "新宋体", "黑体", "楷体", "楷体_GB2312", "仿宋", "仿宋_GB2312", "微软雅黑", "SimSun",
              "NSimSun", "SimHei", "KaiTi", "FangSong", "Microsoft YaHei"})
            QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
        return true;
    }();
    Q_UNUSED(done);
}

QString objectLabel(const ReportObject& object)
{
    // A placeholder keeps error messages readable when the failing object has no name.
    return object.name.isEmpty() ? QStringLiteral("（未命名）") : object.name;
}

} // namespace

// One preparation: walks the bands of the template and places their
// objects on pages, reading the data sets row by row.
class PrepareRun : public EvalContext
{
public:
    // `totalPages` is what the TotalPages variable will yield; the counting pass hands in 0
    // because the number is not known yet. Pages and the item count build up in the object, so one
    // PrepareRun serves one preparation.
    PrepareRun(Report& report, int totalPages) : m_report(report), m_totalPages(totalPages) {}

    // Stops at the first failure and leaves `pages` untouched then, so a half-built layout does
    // not reach the caller.
    bool run(std::vector<PreparedPage>* pages)
    {
        for (auto& page : m_report.m_template.pages) {
            if (!page.visible)
                continue;
            // A count of zero or less still gives one copy. A template page with a count of 3 is
            // laid out three times from its first row, each copy starting on a new page with its
            // own title.
            const int copies = std::max(1, page.pageCount);
            for (int copy = 0; copy < copies; ++copy) {
                if (!runPage(page))
                    return false;
            }
        }
        *pages = std::move(m_pages);
        return true;
    }

    QString error() const { return m_error; }
    int pageCount() const { return int(m_pages.size()); }

    // Reads the field from the data set's current row, which the loops in runPage move. A row past
    // the end, such as row 0 of an empty data set, gives a null value and succeeds; an unknown
    // data set or field is an error that stops the preparation.
    bool fieldValue(const QString& dataSet, const QString& field, QVariant* out, QString* error) override
    {
        Source* source = findSource(dataSet, error);
        if (!source)
            return false;
        const QString key = field.toLower();
        auto it = source->fields.constFind(key);
        if (it == source->fields.constEnd()) {
            const int index = source->data->fieldIndex(field);
            if (index < 0) {
                *error = QStringLiteral("数据集“%1”中没有字段“%2”").arg(dataSet, field);
                return false;
            }
            // The index is remembered for the rest of the run, so later rows skip the search by
            // name. The source must therefore keep its field order while a preparation is under
            // way.
            it = source->fields.insert(key, index);
        }
        *out = source->row < source->data->rowCount() ? source->data->value(source->row, it.value())
                                                      : QVariant();
        return true;
    }

    bool callFunction(const QString& name, const QVariantList& args, QVariant* out, QString* error) override
    {
        const auto it = m_report.m_functions.constFind(name.toLower());
        if (it == m_report.m_functions.constEnd()) {
            *error = QStringLiteral("函数“%1”不存在").arg(name);
            return false;
        }
        // Exceptions from a registered function end here and become messages, so they do not pass
        // through the expression evaluator and the layout loops.
        try {
            *out = it.value()(args);
            return true;
        } catch (const ReportError& e) {
            *error = QStringLiteral("函数“%1”出错：%2").arg(name, e.message());
        } catch (const std::exception& e) {
            *error = QStringLiteral("函数“%1”出错：%2").arg(name, QString::fromUtf8(e.what()));
        } catch (...) {
            *error = QStringLiteral("函数“%1”出错").arg(name);
        }
        return false;
    }

    bool variable(const QString& name, QVariant* out, QString* error) override
    {
        const QString key = name.toLower();
        // The current page is added to m_pages before its bands are placed, so the size is already
        // the page number counted from 1. It runs on across template pages and copies, but starts
        // at 1 again in the next preparation.
        if (key == QLatin1String("page") || key == QLatin1String("page#"))
            *out = QVariant::fromValue<qlonglong>(int(m_pages.size()));
        else if (key == QLatin1String("totalpages") || key == QLatin1String("totalpages#"))
            *out = QVariant::fromValue<qlonglong>(m_totalPages);
        else if (key == QLatin1String("line") || key == QLatin1String("line#"))
            *out = QVariant::fromValue<qlonglong>(m_line);
        else if (key == QLatin1String("date"))
            *out = QDateTime(QDate::currentDate(), QTime(0, 0));
        else if (key == QLatin1String("time"))
            *out = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        else {
            *error = QStringLiteral("变量“%1”不存在").arg(name);
            return false;
        }
        return true;
    }

private:
    // Read position of one data set during a run. Bands and memos that name the same data set
    // share it, so moving `row` for one changes what the others read.
    struct Source
    {
        // Plain pointer; the shared pointer held in the report's m_sources keeps the object alive,
        // so the source must stay registered during the run.
        const DataSource* data = nullptr;
        int row = 0;
        QHash<QString, int> fields; // lower-case name -> index
    };

    // A master band with the detail bands that print after each of its rows.
    struct DataGroup
    {
        const Band* master = nullptr;
        std::vector<const Band*> details;
    };

    // Creates the read position on first use, at row 0, and returns the same one afterwards. A
    // name registered with a null source is reported as missing, like a name that was not
    // registered.
    Source* findSource(const QString& name, QString* error)
    {
        const QString key = name.toLower();
        auto it = m_sources.find(key);
        if (it != m_sources.end())
            return &it.value();
        const auto found = m_report.m_sources.constFind(key);
        if (found == m_report.m_sources.constEnd() || !found.value()) {
            *error = QStringLiteral("数据集“%1”不存在").arg(name);
            return nullptr;
        }
        Source source;
        source.data = found.value().get();
        return &m_sources.insert(key, source).value();
    }

    // Keeps the first message, which is the one nearest the cause, and returns false so that
    // callers can write `return fail(...)`.
    bool fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    QString fileLabel() const { return QDir::toNativeSeparators(m_report.m_template.fileName); }

    // Lays out one copy of a template page: sorts the bands by role, opens the first page, prints
    // the data groups and closes the last page with its footer. Further pages are opened by
    // emitDataBand when a band does not fit.
    bool runPage(const TemplatePage& page)
    {
        m_page = &page;
        // Rows are left where the previous copy or template page stopped, so they are rewound
        // here; the title and the first header then read the first row.
        for (auto& source : m_sources)
            source.row = 0;
        std::vector<const Band*> bands;
        for (const auto& band : page.bands) {
            if (band.visible)
                bands.push_back(&band);
        }
        // Grouping depends on this order, since a detail band joins the last master seen. Sorted
        // as master A, detail 1, detail 2, master B, the bands give the groups A with 1 and 2, and
        // B with none. Bands with equal tops keep their template order.
        std::stable_sort(bands.begin(), bands.end(),
                         [](const Band* a, const Band* b) { return a->top < b->top; });
        m_titles.clear();
        m_headers.clear();
        m_footers.clear();
        std::vector<DataGroup> groups;
        for (const Band* band : bands) {
            switch (band->kind) {
            case BandKind::ReportTitle:
                m_titles.push_back(band);
                break;
            case BandKind::PageHeader:
                m_headers.push_back(band);
                break;
            case BandKind::PageFooter:
                m_footers.push_back(band);
                break;
            case BandKind::MasterData:
                groups.push_back({band, {}});
                break;
            case BandKind::DetailData:
                // A detail band belongs to the master band above it; one
                // without a master prints on its own, as a master would.
                if (groups.empty())
                    groups.push_back({band, {}});
                else
                    groups.back().details.push_back(band);
                break;
            }
        }
        // Needed before any data band is placed, because bodyBottom subtracts it to keep the
        // footer's space free.
        m_footerHeight = 0;
        for (const Band* band : m_footers)
            m_footerHeight += band->height;

        if (!startPage(true))
            return false;
        for (const DataGroup& group : groups) {
            int rows = 0;
            Source* master = nullptr;
            if (!bandRows(*group.master, &rows, &master))
                return false;
            for (int row = 0; row < rows; ++row) {
                // The row moves before the band is placed. If the band starts a new page, the
                // footer of the page being closed and the header of the new one therefore read
                // this row too.
                if (master)
                    master->row = row;
                m_line = row + 1;
                if (!emitDataBand(*group.master))
                    return false;
                // The detail rows run from the start for every master row and are not filtered by
                // it: 2 master rows and 3 detail rows print as M D D D M D D D. The details share
                // the Line variable, which the next master row sets again.
                for (const Band* detail : group.details) {
                    int detailRows = 0;
                    Source* source = nullptr;
                    if (!bandRows(*detail, &detailRows, &source))
                        return false;
                    for (int d = 0; d < detailRows; ++d) {
                        if (source)
                            source->row = d;
                        m_line = d + 1;
                        if (!emitDataBand(*detail))
                            return false;
                    }
                }
            }
        }
        // Outside the data rows Line is 0, so the last footer and the next copy's title and header
        // see 0. The data sets stay on their last row here, which is what the last footer reads.
        m_line = 0;
        return finishPage();
    }

    bool bandRows(const Band& band, int* rows, Source** source)
    {
        *source = nullptr;
        if (band.dataSetName.isEmpty()) {
            *rows = std::max(0, band.rowCount);
            return true;
        }
        QString message;
        *source = findSource(band.dataSetName, &message);
        if (!*source)
            return fail(QStringLiteral("报表“%1”中数据带“%2”的%3。").arg(fileLabel(), band.name, message));
        *rows = (*source)->data->rowCount();
        return true;
    }

    double unitsFromMm(double mm) const { return mm * kUnitsPerMm; }
    // Lower limit for data bands and also the top of the first footer, so the footers end at the
    // bottom margin. With 297 mm paper, a 10 mm margin and 15 mm of footers it lies 272 mm down,
    // converted to designer units.
    double bodyBottom() const
    {
        return unitsFromMm(m_page->paperHeight - m_page->bottomMargin) - m_footerHeight;
    }

    // `first` marks the opening page of a copy, the one that gets the report title; headers repeat
    // on each page. Their heights push m_y down, so data starts below them.
    bool startPage(bool first)
    {
        PreparedPage page;
        page.paperWidth = m_page->paperWidth;
        page.paperHeight = m_page->paperHeight;
        // The picture covers the whole paper, margins included, and goes in as the first item,
        // ahead of the objects of the bands.
        if (!m_page->backPicture.isNull() && m_page->backPicturePrintable) {
            auto style = std::make_shared<ObjectStyle>();
            style->kind = ObjectKind::Picture;
            style->image = m_page->backPicture;
            style->keepAspectRatio = false;
            PreparedItem back;
            back.rect = QRectF(0, 0, unitsFromMm(page.paperWidth), unitsFromMm(page.paperHeight));
            back.style = style;
            page.items.push_back(std::move(back));
        }
        // Has to happen before any band is placed: emitBand writes to m_pages.back(), and the Page
        // variable counts this page.
        m_pages.push_back(std::move(page));
        m_y = unitsFromMm(m_page->topMargin);
        m_pageHasData = false;
        std::vector<const Band*> top;
        if (first && m_page->titleBeforeHeader)
            top.insert(top.end(), m_titles.begin(), m_titles.end());
        top.insert(top.end(), m_headers.begin(), m_headers.end());
        if (first && !m_page->titleBeforeHeader)
            top.insert(top.end(), m_titles.begin(), m_titles.end());
        for (const Band* band : top) {
            if (!emitBand(*band, m_y))
                return false;
            m_y += band->height;
        }
        return true;
    }

    bool finishPage()
    {
        double y = bodyBottom();
        for (const Band* band : m_footers) {
            if (!emitBand(*band, y))
                return false;
            y += band->height;
        }
        return true;
    }

    // Places a data band at m_y and moves m_y below it, closing the page first when the band would
    // run into the footer.
    bool emitDataBand(const Band& band)
    {
        // A band that no longer fits goes to a new page, unless the page
        // holds no data yet: a band taller than the page prints cut off
        // rather than asking for pages without end.
        if (m_pageHasData && m_y + band.height > bodyBottom() + 0.01) {
            if (!finishPage() || !startPage(false))
                return false;
        }
        if (!emitBand(band, m_y))
            return false;
        m_y += band.height;
        m_pageHasData = true;
        return true;
    }

    // A preparation that places more objects (an empty band counting as
    // one) than this is a layout gone wrong, such as a data band told to
    // repeat without end; it stops with a message instead of filling the
    // memory or running for ever.
    static constexpr qint64 kMaxItems = 500'000;

    // Places a band's objects on the current page with the band's top at `y`. It does not move m_y
    // or check for room; the callers do both. Band heights are fixed by the template, so long text
    // does not push later bands down.
    bool emitBand(const Band& band, double y)
    {
        // Counted over the whole run, headers, footers and hidden objects included. With 10
        // objects in a band, 50,000 placements are accepted and the next one fails.
        m_itemCount += std::max<qint64>(1, qint64(band.objects.size()));
        if (m_itemCount > kMaxItems)
            return fail(
                QStringLiteral("报表“%1”生成的内容过多（数据带“%2”），已停止。").arg(fileLabel(), band.name));
        const double x = unitsFromMm(m_page->leftMargin);
        auto& items = m_pages.back().items;
        for (const auto& object : band.objects) {
            if (!object->visible || !object->style)
                continue;
            PreparedItem item;
            // Template rectangles are relative to the band; adding the left margin and `y` makes
            // them page coordinates.
            item.rect = object->rect.translated(x, y);
            // The style is shared with the template object, not copied, and stays alive in the
            // prepared page after the template is cleared.
            item.style = object->style;
            item.objectName = object->name;
            switch (object->kind()) {
            case ObjectKind::Memo:
                if (!memoText(*object, &item.text))
                    return false;
                // A memo without text, frame or fill would show nothing, so it gets no item; one
                // with a frame or fill is kept even when empty.
                if (item.text.isEmpty() && object->style->frameSides == 0 && !object->style->fill.isValid())
                    continue;
                break;
            case ObjectKind::Line:
                item.rect = QRectF(item.rect.topLeft(), item.rect.topLeft() + QPointF(object->rect.width(),
                                                                                      object->rect.height()));
                break;
            case ObjectKind::Picture:
                break;
            }
            items.push_back(std::move(item));
        }
        return true;
    }

    // A memo bound to a data field shows just that field, and its own text is ignored. Otherwise
    // literal parts and evaluated expressions are joined in order, a part's own format taking
    // precedence over the object's.
    bool memoText(const ReportObject& object, QString* text)
    {
        QString message;
        if (!object.dataField.isEmpty()) {
            QVariant value;
            if (!fieldValue(object.dataSetName, object.dataField, &value, &message))
                return fail(QStringLiteral("报表“%1”中对象“%2”无法取值：%3。")
                                .arg(fileLabel(), objectLabel(object), message));
            *text = formatValue(value, object.format);
            return true;
        }
        text->clear();
        for (const TextPart& part : object.memoText.parts) {
            if (!part.expression.isValid()) {
                text->append(part.literal);
                continue;
            }
            QVariant value;
            // The run itself is the evaluation context, so fields, functions and variables in the
            // expression come back to the overrides above and see the current row and page.
            if (!part.expression.evaluate(*this, &value, &message))
                return fail(QStringLiteral("报表“%1”中对象“%2”的表达式“%3”无法计算：%4。")
                                .arg(fileLabel(), objectLabel(object), part.expression.text(), message));
            text->append(formatValue(value, part.hasFormat ? part.format : object.format));
        }
        return true;
    }

    // Borrowed from the caller, and its template is walked through plain pointers, so the report
    // must not load or clear a template during the run.
    Report& m_report;
    int m_totalPages = 0;
    QHash<QString, Source> m_sources;
    std::vector<PreparedPage> m_pages;
    const TemplatePage* m_page = nullptr;
    std::vector<const Band*> m_titles, m_headers, m_footers;
    double m_footerHeight = 0;
    // Top of the next header, title or data band, in designer units from the top of the paper.
    double m_y = 0;
    bool m_pageHasData = false;
    int m_line = 0;
    qint64 m_itemCount = 0;
    QString m_error;
};

// The font substitutions wait for the first template: the shared data
// module makes its report before any window, in programs and tests that
// may have no GUI application at all.
Report::Report() = default;

Report::~Report() = default;

// Replaces the template but keeps data sources, functions and prepared pages, which is what lets a
// batch go on with another template. Pointers obtained earlier from Pages are no longer valid
// after the call.
bool Report::LoadFromFile(const QString& path)
{
    installFontSubstitutions();
    clear();
    m_error.clear();
    if (!readFr3File(path, &m_template, &m_error)) {
        // Drops whatever pages were read before the failure, so a partial layout cannot be
        // prepared.
        m_template.pages.clear();
        return false;
    }
    return true;
}

bool Report::loadFromData(const QByteArray& data, const QString& fileName)
{
    installFontSubstitutions();
    clear();
    m_error.clear();
    if (!readFr3(data, fileName, &m_template, &m_error)) {
        m_template.pages.clear();
        return false;
    }
    return true;
}

// Empties the template alone; pages already prepared can still be printed or exported.
void Report::clear()
{
    m_template.pages.clear();
    m_template.fileName.clear();
}

TemplatePage* Report::Pages(int index)
{
    if (index < 0 || index >= PagesCount())
        return nullptr;
    return &m_template.pages.at(size_t(index));
}

ReportObject* Report::FindObject(const QString& name)
{
    return m_template.findObject(name);
}

void Report::setDataSource(const QString& name, std::shared_ptr<const DataSource> source)
{
    m_sources.insert(name.toLower(), std::move(source));
    // The spelling given by the caller is kept beside the lower-case key for dataSourceNames.
    // Registering "Bills" after "bills" replaces the source and the spelling.
    m_sourceNames.insert(name.toLower(), name);
}

QStringList Report::dataSourceNames() const
{
    QStringList names = m_sourceNames.values();
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Returns a null pointer for an unknown name.
std::shared_ptr<const DataSource> Report::dataSource(const QString& name) const
{
    return m_sources.value(name.toLower());
}

void Report::setDataSet(const QString& name, const dataset::DataSet* dataSet)
{
    setDataSource(name, std::make_shared<DataSetSource>(dataSet));
}

void Report::removeDataSource(const QString& name)
{
    m_sources.remove(name.toLower());
    m_sourceNames.remove(name.toLower());
}

// Takes the function's name from a declaration such as `function Total(A: Double): Double`, which
// registers "Total". A head that does not begin this way returns false and registers nothing.
bool Report::AddFunction(const QString& head, const QString& category, const QString& description,
                         UserFunction function)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*function\\s+(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(head);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1);
    // Comes before the loop because it adds the info entry if there is none; the loop then finds
    // that entry and fills in the texts.
    registerFunction(name, std::move(function));
    for (auto& info : m_functionInfo) {
        if (info.name.compare(name, Qt::CaseInsensitive) == 0) {
            info.head = head;
            info.category = category;
            info.description = description;
        }
    }
    return true;
}

// An existing function of the same name, whatever its case, is replaced, while its info entry
// keeps its spelling, head and description.
void Report::registerFunction(const QString& name, UserFunction function)
{
    m_functions.insert(name.toLower(), std::move(function));
    for (const auto& info : std::as_const(m_functionInfo)) {
        if (info.name.compare(name, Qt::CaseInsensitive) == 0)
            return;
    }
    m_functionInfo.append(FunctionInfo{name, QString(), QString(), QString()});
}

QList<FunctionInfo> Report::functions() const
{
    return m_functionInfo;
}

// With `clearLastReport` false the new pages are added behind the earlier ones as a further page
// set. Preparing one bill with true and the next with false leaves two sets.
bool Report::PrepareReport(bool clearLastReport)
{
    m_error.clear();
    if (!hasLayout()) {
        m_error = m_template.fileName.isEmpty() ? QStringLiteral("报表没有加载模板，无法生成。")
                                                : QStringLiteral("报表模板“%1”没有可打印的页面。")
                                                      .arg(QDir::toNativeSeparators(m_template.fileName));
        return false;
    }
    // The total page count is known only after the pages are laid out, so
    // a template that prints it is laid out twice.
    int totalPages = 0;
    if (m_template.usesVariable(QStringLiteral("TotalPages#")) ||
        m_template.usesVariable(QStringLiteral("TotalPages"))) {
        // The counting pass evaluates the memos as well, so registered functions used by the
        // template are called in both passes. Both passes break pages alike as long as the data
        // gives the same row counts, because text does not change band heights.
        PrepareRun count(*this, 0);
        std::vector<PreparedPage> scratch;
        if (!count.run(&scratch)) {
            m_error = count.error();
            return false;
        }
        totalPages = int(scratch.size());
    }
    PrepareRun run(*this, totalPages);
    std::vector<PreparedPage> pages;
    if (!run.run(&pages)) {
        m_error = run.error();
        return false;
    }
    // Old pages are cleared only after the new ones succeeded, so a failed preparation leaves the
    // earlier result as it was.
    if (clearLastReport)
        m_prepared.clear();
    m_prepared.appendSet(std::move(pages));
    return true;
}

// Writes the pages of all sets into one file. The title is the name of the template loaded now,
// without path and last suffix: "bill.v2.fr3" gives "bill.v2".
bool Report::exportToPdf(const QString& path)
{
    m_error.clear();
    return writePdf(m_prepared, path, QFileInfo(m_template.fileName).completeBaseName(), &m_error);
}

// Prints the prepared pages on the given printer, or on a default one made here when it is null.
// m_printedPages is emptied first, so an early failure does not leave the list of an earlier job.
bool Report::Print(QPrinter* printer)
{
    m_error.clear();
    m_printedPages.clear();
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            m_error = QStringLiteral("没有可用的打印机。");
            return false;
        }
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    // PDF output without a file name has nowhere to go, so it is reported like a missing printer.
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty()) {
        m_error = QStringLiteral("没有可用的打印机。");
        return false;
    }
    // Puts the origin at the paper's corner instead of the printable area. Item positions already
    // include the template's margins, so a printer margin on top would shift the page.
    printer->setFullPage(true);
    printer->setDocName(QFileInfo(m_template.fileName).completeBaseName());
    return renderPages(m_prepared, printer, &m_error, &m_printedPages);
}

// Builds the window without showing it. The caller can read the outcome of the latest drawing from
// its two properties, and has to delete the dialog if it has no parent.
QPrintPreviewDialog* Report::createPreviewDialog(QWidget* parent)
{
    auto* dialog = new QPrintPreviewDialog(parent);
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    dialog->setObjectName(QStringLiteral("ReportPreview"));
    dialog->printer()->setFullPage(true);
    dialog->printer()->setDocName(QFileInfo(m_template.fileName).completeBaseName());
    // The preview keeps its own copy: the report may load the next
    // template while the window is still open.
    auto pages = std::make_shared<PreparedReport>(m_prepared);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [pages, dialog](QPrinter* printer) {
                         // Qt asks for painting when the preview is built or refreshed and again
                         // when the user prints, so the properties describe the latest of these,
                         // not necessarily a print job.
                         QString error;
                         QList<int> drawn;
                         if (renderPages(*pages, printer, &error, &drawn))
                             error.clear();
                         dialog->setProperty(kRenderErrorProperty, error);
                         dialog->setProperty(kPrintedPagesProperty, QVariant::fromValue(drawn));
                     });
    return dialog;
}

// True means that the report was prepared and the window shown, not that anything was printed.
bool Report::ShowReport(QWidget* parent)
{
    if (!PrepareReport(true))
        return false;
    ShowPreparedReport(parent);
    return true;
}

void Report::ShowPreparedReport(QWidget* parent)
{
    QPrintPreviewDialog* dialog = createPreviewDialog(parent);
    // The dialog deletes itself when closed, so the pointer must not be used after exec, which
    // blocks until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

} // namespace report
