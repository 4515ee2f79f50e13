/*
 * Reads a report template from its XML into pages, bands and objects, and converts the picture and
 * colour notations such files use. One forward-only XML reader runs through nested methods:
 * readReport calls readPage, that calls readBand, and that calls readMemo, readLine or
 * readPicture. Each of them copies the attributes first and then consumes its element up to the
 * end tag, which the loop of its caller depends on. Missing attributes keep the defaults of the
 * target, while unknown elements and unreadable values end the whole read. The first error message
 * is kept, and a failed read leaves no pages in the result.
 */
#include "platform/report/fr3_reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>

namespace report {

namespace {

// Delphi colour numbers: 0x00BBGGRR; clNone and clDefault mean no colour;
// negative values are system colours, of which a printout knows only the usual few.
QColor colorFromNumber(qint64 n)
{
    // These two must be caught first: taken as plain numbers their low bytes would give white and
    // black. The result is an invalid QColor, which stands for no colour and is not an error.
    if (n == 0x1FFFFFFF || n == 0x20000000)
        return {};
    if (n < 0) {
        // The low byte is the index of the system colour: -16777211 is 0xFF000005 in 32 bits, so
        // index 5 and white. Indexes not listed, the window text among them, print black.
        switch (n & 0xFF) {
        case 5:  // clWindow
        case 14: // clHighlightText
            return QColor(Qt::white);
        case 15: // clBtnFace
            return QColor(0xF0, 0xF0, 0xF0);
        default:
            return QColor(Qt::black);
        }
    }
    // Red sits in the lowest byte, the reverse of the usual RRGGBB: 0x800000 is a dark blue, not a
    // dark red.
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

// The attributes of one element, copied out of the XML reader so that they stay readable after it
// has moved on. Lookups ignore case because both the stored keys and the asked key are lowered.
struct Attributes
{
    QHash<QString, QString> values; // keys in lower case

    bool has(const QString& key) const { return values.contains(key.toLower()); }
    QString text(const QString& key, const QString& fallback = QString()) const
    {
        // The fallback stands in for an absent attribute only; one that is present but empty gives
        // the empty text.
        return values.value(key.toLower(), fallback);
    }
};

// Serves a single read, as neither the XML position nor the error is ever reset. The methods
// returning bool answer false after fail has recorded a message, and callers pass that false
// straight up.
class Fr3Reader
{
public:
    Fr3Reader(const QByteArray& data, const QString& fileName) : m_xml(data), m_fileName(fileName) {}

    // Pages are cleared before reading and again after a failure, so the caller gets either the
    // complete template or none of it. error is written only on failure.
    bool read(ReportTemplate* out, QString* error)
    {
        out->fileName = m_fileName;
        out->pages.clear();
        const bool ok = readReport(out);
        if (!ok) {
            out->pages.clear();
            *error = m_error;
        }
        return ok;
    }

private:
    QString fileLabel() const { return QDir::toNativeSeparators(m_fileName); }

    // Returns false so that callers can report and leave in one statement. Only the first message
    // is kept, being the closest to the cause.
    bool fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // Unknown elements are refused rather than skipped, so a template never prints with parts
    // silently left out. Unknown attributes, by contrast, are simply not looked up.
    bool unknownElement()
    {
        return fail(QStringLiteral("报表模板“%1”中有无法识别的元素“%2”（第 %3 行），无法读取。")
                        .arg(fileLabel(), m_xml.name().toString())
                        .arg(m_xml.lineNumber()));
    }

    // readNextStartElement answers false both at an end tag and at broken XML, so each reading
    // loop must ask hasError afterwards and come here if it is set.
    bool xmlError()
    {
        return fail(QStringLiteral("报表模板“%1”的格式错误（第 %2 行：%3），无法读取。")
                        .arg(fileLabel())
                        .arg(m_xml.lineNumber())
                        .arg(m_xml.errorString()));
    }

    bool badValue(const QString& element, const QString& objectName, const QString& attribute,
                  const QString& value)
    {
        const QString who = objectName.isEmpty() ? QStringLiteral("“%1”").arg(element)
                                                 : QStringLiteral("“%1”（%2）").arg(element, objectName);
        return fail(QStringLiteral("报表模板“%1”中元素%2的属性“%3”的值“%4”无效（第 %5 行），无法读取。")
                        .arg(fileLabel(), who, attribute, value)
                        .arg(m_xml.lineNumber()));
    }

    // Call it while the reader stands on the start tag, before moving to a child, because the
    // reader gives out attributes only there.
    Attributes attributes() const
    {
        Attributes a;
        for (const auto& attr : m_xml.attributes())
            a.values.insert(attr.name().toString().toLower(), attr.value().toString());
        return a;
    }

    // An absent attribute is a success that leaves out untouched, so the value the target starts
    // with is the default. An attribute that is present but empty is an error.
    bool number(const Attributes& a, const QString& key, double* out)
    {
        if (!a.has(key))
            return true;
        const QString text = a.text(key).trimmed();
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return badValue(m_xml.name().toString(), a.text(QStringLiteral("Name")), key, text);
        *out = d;
        return true;
    }

    // Reads through number, so "2.0" is accepted and a fraction is cut off: 2.9 gives 2. Starting
    // from the present value keeps it when the attribute is absent.
    bool integer(const Attributes& a, const QString& key, int* out)
    {
        double d = *out;
        if (!number(a, key, &d))
            return false;
        *out = int(d);
        return true;
    }

    // Takes True and False in any case, and 1 and 0. Anything else, the empty text included, is an
    // error, while an absent attribute keeps the value of out.
    bool boolean(const Attributes& a, const QString& key, bool* out)
    {
        if (!a.has(key))
            return true;
        const QString text = a.text(key).trimmed();
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")) {
            *out = true;
            return true;
        }
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0")) {
            *out = false;
            return true;
        }
        return badValue(m_xml.name().toString(), a.text(QStringLiteral("Name")), key, text);
    }

    // A colour of "clNone" is read successfully and replaces the default with an invalid QColor,
    // unlike an absent attribute, which keeps the default.
    bool color(const Attributes& a, const QString& key, QColor* out)
    {
        if (!a.has(key))
            return true;
        bool ok = false;
        const QColor c = parseColor(a.text(key), &ok);
        if (!ok)
            return badValue(m_xml.name().toString(), a.text(QStringLiteral("Name")), key, a.text(key));
        *out = c;
        return true;
    }

    bool readReport(ReportTemplate* out)
    {
        // No start element at all means either broken XML or no content; hasError tells which
        // message fits.
        if (!m_xml.readNextStartElement())
            return m_xml.hasError()
                       ? xmlError()
                       : fail(QStringLiteral("报表模板“%1”是空文件，无法读取。").arg(fileLabel()));
        if (m_xml.name() != QLatin1String("TfrxReport"))
            return fail(QStringLiteral("报表模板“%1”不是报表文件：根元素是“%2”而不是“TfrxReport”。")
                            .arg(fileLabel(), m_xml.name().toString()));
        // The order of the elements is free, and pages keep the order in which they appear. A
        // report without any page is read successfully.
        while (m_xml.readNextStartElement()) {
            const QString name = m_xml.name().toString();
            if (name == QLatin1String("TfrxReportPage")) {
                TemplatePage page;
                if (!readPage(&page))
                    return false;
                out->pages.push_back(std::move(page));
            } else if (name == QLatin1String("Datasets") || name == QLatin1String("Variables") ||
                       name == QLatin1String("Style") || name == QLatin1String("Styles") ||
                       name == QLatin1String("TfrxDataPage")) {
                // The data page and the lists of data sets, variables and
                // styles only describe the designer's surroundings.
                m_xml.skipCurrentElement();
            } else {
                return unknownElement();
            }
        }
        if (m_xml.hasError())
            return xmlError();
        return true;
    }

    // The order of the steps matters: the paper size preset first, then the turn to landscape,
    // then the explicit measures, which override both. The checks follow once all values are in.
    bool readPage(TemplatePage* page)
    {
        const Attributes a = attributes();
        page->name = a.text(QStringLiteral("Name"));
        int paperSize = 9;
        if (!integer(a, QStringLiteral("PaperSize"), &paperSize))
            return false;
        // Any other number keeps the size a TemplatePage starts with.
        if (paperSize == 11) { // A5
            page->paperWidth = 148;
            page->paperHeight = 210;
        }
        const QString orientation = a.text(QStringLiteral("Orientation")).trimmed();
        if (!orientation.isEmpty() && orientation != QLatin1String("poPortrait") &&
            orientation != QLatin1String("poLandscape"))
            return badValue(QStringLiteral("TfrxReportPage"), page->name, QStringLiteral("Orientation"),
                            orientation);
        page->landscape = orientation == QLatin1String("poLandscape");
        // Without PaperWidth the size set so far is turned: A5 goes from 148 by 210 to 210 by 148.
        // A given PaperWidth counts as already measured on the turned sheet, so no swap takes
        // place.
        if (page->landscape && !a.has(QStringLiteral("PaperWidth")))
            std::swap(page->paperWidth, page->paperHeight);
        if (!number(a, QStringLiteral("PaperWidth"), &page->paperWidth) ||
            !number(a, QStringLiteral("PaperHeight"), &page->paperHeight) ||
            !number(a, QStringLiteral("LeftMargin"), &page->leftMargin) ||
            !number(a, QStringLiteral("TopMargin"), &page->topMargin) ||
            !number(a, QStringLiteral("RightMargin"), &page->rightMargin) ||
            !number(a, QStringLiteral("BottomMargin"), &page->bottomMargin) ||
            !integer(a, QStringLiteral("PageCount"), &page->pageCount) ||
            !boolean(a, QStringLiteral("Visible"), &page->visible) ||
            !boolean(a, QStringLiteral("TitleBeforeHeader"), &page->titleBeforeHeader) ||
            !boolean(a, QStringLiteral("BackPicturePrintable"), &page->backPicturePrintable))
            return false;
        const QString back = a.text(QStringLiteral("BackPicture.PropData")).trimmed();
        if (!back.isEmpty()) {
            // Picture data that is present but yields no image ends the read, while a page without
            // such data just has no background.
            page->backPicture = decodePictureData(back);
            if (page->backPicture.isNull())
                return fail(QStringLiteral("报表模板“%1”中报表页“%2”的背景图片无法读取（第 %3 行）。")
                                .arg(fileLabel(), page->name)
                                .arg(m_xml.lineNumber()));
        }
        // Some printable area must remain: on paper 148 wide, margins of 74 and 74 are refused
        // because their sum reaches the width. This holds for hidden pages too.
        if (page->paperWidth <= 0 || page->paperHeight <= 0 ||
            page->leftMargin + page->rightMargin >= page->paperWidth ||
            page->topMargin + page->bottomMargin >= page->paperHeight)
            return fail(QStringLiteral("报表模板“%1”中报表页“%2”的纸张或页边距无效（第 %3 行），无法读取。")
                            .arg(fileLabel(), page->name)
                            .arg(m_xml.lineNumber()));
        while (m_xml.readNextStartElement()) {
            const QString name = m_xml.name().toString();
            Band band;
            if (name == QLatin1String("TfrxReportTitle"))
                band.kind = BandKind::ReportTitle;
            else if (name == QLatin1String("TfrxPageHeader"))
                band.kind = BandKind::PageHeader;
            else if (name == QLatin1String("TfrxMasterData"))
                band.kind = BandKind::MasterData;
            else if (name == QLatin1String("TfrxDetailData"))
                band.kind = BandKind::DetailData;
            else if (name == QLatin1String("TfrxPageFooter"))
                band.kind = BandKind::PageFooter;
            else
                return unknownElement();
            // readBand has to consume the band up to its end tag. If it stopped earlier, the next
            // readNextStartElement would take that end tag for the end of the page and drop the
            // bands behind it.
            if (!readBand(&band))
                return false;
            page->bands.push_back(std::move(band));
        }
        return !m_xml.hasError() || xmlError();
    }

    // Reads the band's own values, then its objects in file order. An unknown kind of object fails
    // the whole template, as an unknown band does.
    bool readBand(Band* band)
    {
        const Attributes a = attributes();
        band->name = a.text(QStringLiteral("Name"));
        if (!number(a, QStringLiteral("Top"), &band->top) ||
            !number(a, QStringLiteral("Height"), &band->height) ||
            !boolean(a, QStringLiteral("Visible"), &band->visible) ||
            !integer(a, QStringLiteral("RowCount"), &band->rowCount))
            return false;
        if (band->height < 0)
            return badValue(m_xml.name().toString(), band->name, QStringLiteral("Height"),
                            a.text(QStringLiteral("Height")));
        // DataSet is consulted only when DataSetName is absent; a DataSetName that is present but
        // empty stays empty.
        band->dataSetName =
            a.text(QStringLiteral("DataSetName"), a.text(QStringLiteral("DataSet"))).trimmed();
        while (m_xml.readNextStartElement()) {
            const QString name = m_xml.name().toString();
            // The band takes over ownership after a successful read; on an early return the
            // unfinished object is freed with the pointer.
            auto object = std::make_unique<ReportObject>();
            bool ok = false;
            if (name == QLatin1String("TfrxMemoView") || name == QLatin1String("TfrxSysMemoView"))
                ok = readMemo(object.get());
            else if (name == QLatin1String("TfrxLineView"))
                ok = readLine(object.get());
            else if (name == QLatin1String("TfrxPictureView"))
                ok = readPicture(object.get());
            else
                return unknownElement();
            if (!ok)
                return false;
            band->objects.push_back(std::move(object));
        }
        return !m_xml.hasError() || xmlError();
    }

    // Shared by the three kinds of objects. Negative widths and heights pass through as they are,
    // since QRectF does not normalise them.
    bool readGeometry(const Attributes& a, ReportObject* object)
    {
        object->name = a.text(QStringLiteral("Name"));
        double left = 0, top = 0, width = 0, height = 0;
        if (!number(a, QStringLiteral("Left"), &left) || !number(a, QStringLiteral("Top"), &top) ||
            !number(a, QStringLiteral("Width"), &width) || !number(a, QStringLiteral("Height"), &height) ||
            !boolean(a, QStringLiteral("Visible"), &object->visible))
            return false;
        object->rect = QRectF(left, top, width, height);
        return true;
    }

    // The sides come either as a number of bits or as a list of names; both fill the same
    // frameSides. Absent attributes leave the defaults of the ObjectStyle.
    bool readFrame(const Attributes& a, const QString& objectName, ObjectStyle* style)
    {
        const QString typ = a.text(QStringLiteral("Frame.Typ")).trimmed();
        if (!typ.isEmpty()) {
            bool isNumber = false;
            const int bits = typ.toInt(&isNumber);
            if (isNumber) {
                // The bits are stored as the file has them, cut to the low four: 31 becomes 15.
                // The Frame constants therefore have to match the bit values of the file format.
                style->frameSides = bits & 0xF;
            } else {
                QString list = typ;
                // "[ftLeft,ftTop]" and "ftLeft,ftTop" read alike. An empty list "[]" leaves no
                // items and so adds no side. Names must match in case.
                list.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString side = item.trimmed();
                    if (side == QLatin1String("ftLeft"))
                        style->frameSides |= FrameLeft;
                    else if (side == QLatin1String("ftRight"))
                        style->frameSides |= FrameRight;
                    else if (side == QLatin1String("ftTop"))
                        style->frameSides |= FrameTop;
                    else if (side == QLatin1String("ftBottom"))
                        style->frameSides |= FrameBottom;
                    else
                        return badValue(m_xml.name().toString(), objectName, QStringLiteral("Frame.Typ"),
                                        typ);
                }
            }
        }
        if (!number(a, QStringLiteral("Frame.Width"), &style->frameWidth) ||
            !color(a, QStringLiteral("Frame.Color"), &style->frameColor))
            return false;
        const QString penStyle = a.text(QStringLiteral("Frame.Style")).trimmed();
        // Qt has fewer pen styles than the file, so several names share one: a double line is
        // drawn solid, and fsAltDot and fsSquare are drawn dotted.
        if (penStyle.isEmpty() || penStyle == QLatin1String("fsSolid") ||
            penStyle == QLatin1String("fsDouble"))
            style->frameStyle = Qt::SolidLine;
        else if (penStyle == QLatin1String("fsDash"))
            style->frameStyle = Qt::DashLine;
        else if (penStyle == QLatin1String("fsDot") || penStyle == QLatin1String("fsAltDot") ||
                 penStyle == QLatin1String("fsSquare"))
            style->frameStyle = Qt::DotLine;
        else if (penStyle == QLatin1String("fsDashDot"))
            style->frameStyle = Qt::DashDotLine;
        else if (penStyle == QLatin1String("fsDashDotDot"))
            style->frameStyle = Qt::DashDotDotLine;
        else
            return badValue(m_xml.name().toString(), objectName, QStringLiteral("Frame.Style"), penStyle);
        return true;
    }

    // The size ends up in pixels whichever attribute gives it. The sign of Font.Height is dropped,
    // so -13 and 13 both give 13 pixels.
    bool readFont(const Attributes& a, const QString& objectName, ObjectStyle* style)
    {
        QString family = a.text(QStringLiteral("Font.Name"), QStringLiteral("Arial")).trimmed();
        double height = -13;
        if (!number(a, QStringLiteral("Font.Height"), &height))
            return false;
        double pixels = std::fabs(height);
        // Font.Height wins when both are present. The size in points is converted with 72 points
        // to the inch.
        if (a.has(QStringLiteral("Font.Size")) && !a.has(QStringLiteral("Font.Height"))) {
            double points = 10;
            if (!number(a, QStringLiteral("Font.Size"), &points))
                return false;
            pixels = points * kUnitsPerInch / 72.0;
        }
        // Covers a height of 0; setPixelSize needs a value above zero.
        if (pixels < 1)
            pixels = 13;
        QFont font(family);
        font.setPixelSize(qMax(1, qRound(pixels)));
        // Hinting would fit glyph widths to the pixel grid of the device; without it they scale
        // evenly, so text breaks alike on screen and paper.
        font.setHintingPreference(QFont::PreferNoHinting);
        const QString styleText = a.text(QStringLiteral("Font.Style")).trimmed();
        if (!styleText.isEmpty()) {
            bool isNumber = false;
            int bits = styleText.toInt(&isNumber);
            // Names are turned into the bits of the numeric form, so "[fsBold,fsItalic]" and "3"
            // take the same way from here on.
            if (!isNumber) {
                bits = 0;
                QString list = styleText;
                list.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString s = item.trimmed();
                    if (s == QLatin1String("fsBold"))
                        bits |= 1;
                    else if (s == QLatin1String("fsItalic"))
                        bits |= 2;
                    else if (s == QLatin1String("fsUnderline"))
                        bits |= 4;
                    else if (s == QLatin1String("fsStrikeOut"))
                        bits |= 8;
                    else
                        return badValue(m_xml.name().toString(), objectName, QStringLiteral("Font.Style"),
                                        styleText);
                }
            }
            font.setBold(bits & 1);
            font.setItalic(bits & 2);
            font.setUnderline(bits & 4);
            font.setStrikeOut(bits & 8);
        }
        style->font = font;
        return color(a, QStringLiteral("Font.Color"), &style->fontColor);
    }

    // Serves two places with the same attributes under different names: the memo itself, with the
    // prefix "DisplayFormat.", and an item of its list of formats, with an empty prefix. Each
    // field of format is assigned, so a second call replaces the first result entirely; without a
    // Kind the format becomes Text.
    bool readDisplayFormat(const Attributes& a, const QString& prefix, const QString& objectName,
                           DisplayFormat* format)
    {
        const QString kind = a.text(prefix + QStringLiteral("Kind")).trimmed();
        if (kind.isEmpty() || kind == QLatin1String("fkText"))
            format->kind = FormatKind::Text;
        else if (kind == QLatin1String("fkNumeric"))
            format->kind = FormatKind::Numeric;
        else if (kind == QLatin1String("fkDateTime"))
            format->kind = FormatKind::DateTime;
        else if (kind == QLatin1String("fkBoolean"))
            format->kind = FormatKind::Boolean;
        else
            return badValue(m_xml.name().toString(), objectName, prefix + QStringLiteral("Kind"), kind);
        // Not trimmed, unlike the kind, because blanks in a format string can be part of the
        // printed text.
        format->formatStr = a.text(prefix + QStringLiteral("FormatStr"));
        format->decimalSeparator = a.text(prefix + QStringLiteral("DecimalSeparator"), QStringLiteral("."));
        format->thousandSeparator = a.text(prefix + QStringLiteral("ThousandSeparator"), QStringLiteral(","));
        return true;
    }

    // The text of a memo: "Text" in current files; older files keep it in
    // "Memo.UTF8W", or UTF-8 bytes written one per character in "Memo.UTF8".
    static QString memoText(const Attributes& a)
    {
        // The presence of an attribute decides, not its content: an empty Text still wins over the
        // older forms.
        if (a.has(QStringLiteral("Text")))
            return a.text(QStringLiteral("Text"));
        if (a.has(QStringLiteral("Memo.UTF8W")))
            return a.text(QStringLiteral("Memo.UTF8W"));
        if (a.has(QStringLiteral("Memo.UTF8"))) {
            const QString raw = a.text(QStringLiteral("Memo.UTF8"));
            // A character above 0xFF cannot be a single byte, so the text is already decoded and
            // is returned unchanged; toLatin1 would destroy it. Otherwise the characters are put
            // back into bytes: U+00E4 U+00B8 U+00AD become E4 B8 AD, which is 中 in UTF-8.
            for (const QChar c : raw) {
                if (c.unicode() > 0xFF)
                    return raw;
            }
            return QString::fromUtf8(raw.toLatin1());
        }
        return a.text(QStringLiteral("Memo.Text"));
    }

    // Goes from the attributes to the child elements and then to the text. The copy in a is still
    // valid after the children, although the reader has moved on. The style is attached last,
    // after the text has been parsed.
    bool readMemo(ReportObject* object)
    {
        const Attributes a = attributes();
        if (!readGeometry(a, object))
            return false;
        auto style = std::make_shared<ObjectStyle>();
        style->kind = ObjectKind::Memo;
        // Color and Fill.BackColor go to the same field in this order, so Fill.BackColor wins when
        // a memo has both.
        if (!readFont(a, object->name, style.get()) || !readFrame(a, object->name, style.get()) ||
            !color(a, QStringLiteral("Color"), &style->fill) ||
            !color(a, QStringLiteral("Fill.BackColor"), &style->fill) ||
            !boolean(a, QStringLiteral("WordWrap"), &style->wordWrap) ||
            !number(a, QStringLiteral("GapX"), &style->gapX) ||
            !number(a, QStringLiteral("GapY"), &style->gapY))
            return false;
        const QString hAlign = a.text(QStringLiteral("HAlign"), QStringLiteral("haLeft")).trimmed();
        const QString vAlign = a.text(QStringLiteral("VAlign"), QStringLiteral("vaTop")).trimmed();
        Qt::Alignment align;
        // An absent HAlign or VAlign falls back to left or top, but an empty or unknown one is an
        // error. The horizontal and vertical flags are combined into one value.
        if (hAlign == QLatin1String("haLeft"))
            align |= Qt::AlignLeft;
        else if (hAlign == QLatin1String("haRight"))
            align |= Qt::AlignRight;
        else if (hAlign == QLatin1String("haCenter"))
            align |= Qt::AlignHCenter;
        else if (hAlign == QLatin1String("haBlock"))
            align |= Qt::AlignJustify;
        else
            return badValue(m_xml.name().toString(), object->name, QStringLiteral("HAlign"), hAlign);
        if (vAlign == QLatin1String("vaTop"))
            align |= Qt::AlignTop;
        else if (vAlign == QLatin1String("vaBottom"))
            align |= Qt::AlignBottom;
        else if (vAlign == QLatin1String("vaCenter"))
            align |= Qt::AlignVCenter;
        else
            return badValue(m_xml.name().toString(), object->name, QStringLiteral("VAlign"), vAlign);
        style->alignment = align;

        if (!readDisplayFormat(a, QStringLiteral("DisplayFormat."), object->name, &object->format))
            return false;
        object->dataSetName =
            a.text(QStringLiteral("DataSetName"), a.text(QStringLiteral("DataSet"))).trimmed();
        object->dataField = a.text(QStringLiteral("DataField")).trimmed();
        // A field cannot be looked up without its data set, so this is refused while loading
        // instead of when the report runs.
        if (!object->dataField.isEmpty() && object->dataSetName.isEmpty())
            return badValue(m_xml.name().toString(), object->name, QStringLiteral("DataSetName"), QString());

        // Child elements: the list of display formats of newer files (the
        // first one is the memo's format) and conditional highlights, which
        // only colour a value and are not drawn here.
        const QString element = m_xml.name().toString();
        while (m_xml.readNextStartElement()) {
            const QString child = m_xml.name().toString();
            if (child == QLatin1String("Formats")) {
                bool first = true;
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() != QLatin1String("item"))
                        return unknownElement();
                    // The first item overrides the format read from the memo's own attributes.
                    // Later items are skipped without checking their values.
                    if (first && !readDisplayFormat(attributes(), QString(), object->name, &object->format))
                        return false;
                    first = false;
                    // Moves to the item's end tag; without it the loop would take that tag for the
                    // end of the list.
                    m_xml.skipCurrentElement();
                }
            } else if (child == QLatin1String("Highlights") || child == QLatin1String("Highlight")) {
                m_xml.skipCurrentElement();
            } else {
                return unknownElement();
            }
        }
        if (m_xml.hasError())
            return xmlError();

        object->text = memoText(a);
        bool allowExpressions = true;
        if (!boolean(a, QStringLiteral("AllowExpressions"), &allowExpressions))
            return false;
        QString open = QStringLiteral("["), close = QStringLiteral("]");
        // The pair is split at its comma, so "<%,%>" gives "<%" and "%>". A delimiter can hold no
        // comma itself, and an empty half is refused because parseMemoText would treat the text as
        // one literal.
        if (a.has(QStringLiteral("ExpressionDelimiters"))) {
            const QStringList pair = a.text(QStringLiteral("ExpressionDelimiters")).split(QLatin1Char(','));
            if (pair.size() != 2 || pair.at(0).isEmpty() || pair.at(1).isEmpty())
                return badValue(element, object->name, QStringLiteral("ExpressionDelimiters"),
                                a.text(QStringLiteral("ExpressionDelimiters")));
            open = pair.at(0);
            close = pair.at(1);
        }
        QString message;
        // An empty open delimiter is how expressions are switched off: the text then becomes one
        // literal part, brackets included.
        if (!parseMemoText(object->text, allowExpressions ? open : QString(), close, &object->memoText,
                           &message))
            return fail(QStringLiteral("报表模板“%1”中对象“%2”的文本无法读取：%3（第 %4 行）。")
                            .arg(fileLabel(), object->name, message)
                            .arg(m_xml.lineNumber()));
        object->style = style;
        return true;
    }

    // Reads neither font nor fill; the line gets its width, colour and pen style from the frame
    // attributes.
    bool readLine(ReportObject* object)
    {
        const Attributes a = attributes();
        if (!readGeometry(a, object))
            return false;
        auto style = std::make_shared<ObjectStyle>();
        style->kind = ObjectKind::Line;
        if (!readFrame(a, object->name, style.get()) ||
            !boolean(a, QStringLiteral("Diagonal"), &style->diagonal))
            return false;
        object->style = style;
        return skipChildren();
    }

    // Embedded data comes first and FileLink counts only without it. Broken embedded data ends the
    // read, whereas a linked file that cannot be loaded merely leaves a null image.
    bool readPicture(ReportObject* object)
    {
        const Attributes a = attributes();
        if (!readGeometry(a, object))
            return false;
        auto style = std::make_shared<ObjectStyle>();
        style->kind = ObjectKind::Picture;
        if (!readFrame(a, object->name, style.get()) || !color(a, QStringLiteral("Color"), &style->fill) ||
            !boolean(a, QStringLiteral("Stretched"), &style->stretched) ||
            !boolean(a, QStringLiteral("KeepAspectRatio"), &style->keepAspectRatio) ||
            !boolean(a, QStringLiteral("Center"), &style->center))
            return false;
        const QString data = a.text(QStringLiteral("Picture.PropData")).trimmed();
        if (!data.isEmpty()) {
            style->image = decodePictureData(data);
            if (style->image.isNull())
                return fail(QStringLiteral("报表模板“%1”中图片“%2”的图片数据无法读取（第 %3 行）。")
                                .arg(fileLabel(), object->name)
                                .arg(m_xml.lineNumber()));
        } else if (a.has(QStringLiteral("FileLink"))) {
            // A linked picture that is missing prints as an empty box, as it
            // does when the file is moved after the layout was made.
            QString link = a.text(QStringLiteral("FileLink")).trimmed();
            // Windows separators are changed before the path is judged and joined, since other
            // systems do not treat a backslash as one.
            link.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!link.isEmpty()) {
                // A relative link counts from the folder of the template, not from the working
                // directory of the program.
                if (QFileInfo(link).isRelative())
                    link = QFileInfo(m_fileName).absoluteDir().filePath(link);
                style->image = QImage(link);
            }
        }
        object->style = style;
        return skipChildren();
    }

    // Moves the reader to the end tag of a line or picture, which readBand needs to find the next
    // object. Of the possible children only Highlights is passed over.
    bool skipChildren()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("Highlights"))
                m_xml.skipCurrentElement();
            else
                return unknownElement();
        }
        return !m_xml.hasError() || xmlError();
    }

    // The shared position of all reading methods; it only moves forward, so their calls must
    // follow the nesting of the elements.
    QXmlStreamReader m_xml;
    QString m_fileName;
    QString m_error;
};

} // namespace

// The bytes hold a length, a class name of that length and then the image. QImage recognises the
// format from the image data, so the name is skipped and not compared. Each failure gives a null
// image, which callers test with isNull.
QImage decodePictureData(const QString& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (bytes.isEmpty())
        return {};
    // Read as unsigned, because char may be signed and a length above 127 would turn negative. A
    // length of 9, as for TPngImage, puts the image at byte 10.
    const int nameLength = quint8(bytes.at(0));
    if (1 + nameLength > bytes.size())
        return {};
    const QByteArray rest = bytes.mid(1 + nameLength);
    QImage image = QImage::fromData(rest);
    // Some pictures have four more bytes between the class name and the image. They are tried
    // second, when the data does not load directly.
    if (image.isNull() && rest.size() > 4)
        image = QImage::fromData(rest.mid(4));
    return image;
}

// The counterpart of decodePictureData: it writes the length byte 09, the name TPngImage and the
// PNG bytes as upper-case hex, so the result starts with 0954506E67. A null image or a failed save
// gives an empty string.
QString encodePictureData(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QString();
    const QByteArray className = QByteArrayLiteral("TPngImage");
    QByteArray bytes;
    bytes.append(char(className.size()));
    bytes.append(className);
    bytes.append(png);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Accepts hexadecimal after a $, a decimal number or a colour name, in that order: "$0000FF",
// "255" and "clRed" all give red. The flag ok tells an unreadable text from "no colour", as both
// return an invalid QColor.
QColor parseColor(const QString& text, bool* ok)
{
    *ok = true;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('$'))) {
        const qint64 n = t.mid(1).toLongLong(ok, 16);
        return *ok ? colorFromNumber(n) : QColor();
    }
    bool isNumber = false;
    const qint64 n = t.toLongLong(&isNumber);
    if (isNumber)
        return colorFromNumber(n);
    // Built once at the first call. The keys are in lower case to match the lowered text, and the
    // values have blue in the highest byte. Negative entries are system colours, which
    // colorFromNumber resolves by their low byte.
    static const QHash<QString, qint64> names = {
        {QStringLiteral("clblack"), 0x000000},       {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},       {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},        {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},        {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},      {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},        {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},        {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},        {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clnone"), 0x1FFFFFFF},      {QStringLiteral("cldefault"), 0x20000000},
        {QStringLiteral("clwindow"), -16777211},     {QStringLiteral("clbtnface"), -16777201},
        {QStringLiteral("clwindowtext"), -16777208},
    };
    const auto it = names.constFind(t.toLower());
    if (it == names.constEnd()) {
        *ok = false;
        return {};
    }
    return colorFromNumber(it.value());
}

// Both ways in, from memory and from a file, pass through here. fileName is used for messages and
// for resolving linked pictures; the data itself is not read from it.
bool readFr3(const QByteArray& data, const QString& fileName, ReportTemplate* out, QString* error)
{
    // Blank data is caught before the XML reader, which would report it as a format error instead
    // of an empty file.
    if (data.trimmed().isEmpty()) {
        out->pages.clear();
        out->fileName = fileName;
        *error = QStringLiteral("报表模板“%1”是空文件，无法读取。").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    Fr3Reader reader(data, fileName);
    return reader.read(out, error);
}

// Sets fileName and clears the pages before touching the file, so a failure to open it leaves no
// pages of an earlier template in out.
bool readFr3File(const QString& path, ReportTemplate* out, QString* error)
{
    out->pages.clear();
    out->fileName = path;
    QFile file(path);
    // A folder fails this test as well and is reported as missing; the open below is left with
    // files that exist but cannot be read.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("报表模板“%1”不存在。").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开报表模板“%1”：%2。")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return readFr3(file.readAll(), path, out, error);
}

} // namespace report
