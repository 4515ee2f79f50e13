/*
 * Keeps a report layout as a generic XML tree, reads it through typed getters and edits it with
 * undo and redo. load first has the engine's reader accept the data, then builds the tree; toXml
 * writes the same tree back, so attributes the designer does not know survive a save. Pages, bands
 * and objects are addressed by index, and pageIn, bandIn and objectIn turn an index into an
 * element. The setters edit a copy of the tree inside change, which makes it current and records
 * an undo step only if the edit reports success. Revision numbers travel with the trees, so
 * undoing back to the saved state restores the saved revision.
 */
#include "platform/report/designer/template_document.h"

#include "platform/report/expression.h"
#include "platform/report/fr3_reader.h"
#include "platform/report/report_template.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <optional>

namespace report::design {

namespace {

// Searches the band kinds through bandElementName, so reading and writing share one set of names.
// Any other element gives nullopt; bandsOf then leaves it out of the band numbering, but it stays
// in the tree and is saved.
std::optional<BandType> bandTypeOf(const QString& element)
{
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::MasterData,
                       BandType::DetailData, BandType::PageFooter}) {
        if (element == bandElementName(t))
            return t;
    }
    return std::nullopt;
}

bool isPage(const XmlElement& e)
{
    // The names are compared with exact case here, while attribute names are matched without
    // regard to case.
    return e.name == QLatin1String("TfrxReportPage");
}

bool isText(const XmlElement& e)
{
    return e.name == QLatin1String("TfrxMemoView") || e.name == QLatin1String("TfrxSysMemoView");
}

// Values as the files write them: up to two decimals, no trailing zeros.
QString number(double value)
{
    // For example 37.7953 is rounded to 37.80 and then cut to "37.8". The fixed two decimals
    // guarantee a point in the text, so the loop stops there: 210 becomes "210.00" and then "210",
    // keeping its own zero.
    QString text = QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.001 rounds to negative zero, and its sign would otherwise be left
    // in the file.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

double numberOf(const XmlElement& e, const QString& key, double fallback)
{
    bool ok = false;
    const double d = e.attribute(key).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

bool same(double a, double b)
{
    // The tolerance is half of the smallest step number() writes. 37.7953 and 37.8 differ by
    // 0.0047 and count as the same value.
    return std::fabs(a - b) < 0.005;
}

// Sets a number only when it really changes, so that a value the file
// wrote with more digits stays as it was.
bool setNumber(XmlElement& e, const QString& key, double value, double fallback)
{
    // A missing attribute is compared through its fallback, so setting a value to its default does
    // not add the attribute. The result tells the caller whether anything was written, which
    // decides if an undo step is made.
    if (e.hasAttribute(key) ? same(numberOf(e, key, fallback), value) : same(fallback, value))
        return false;
    e.setAttribute(key, number(value));
    return true;
}

// Expects the reader to stand on a start tag and returns with it on the matching end tag, so each
// recursive call consumes exactly one child. The attributes are copied before the loop, because
// they belong to the current token and readNext moves past it.
bool readElement(QXmlStreamReader& xml, XmlElement* out)
{
    out->name = xml.name().toString();
    for (const QXmlStreamAttribute& a : xml.attributes())
        out->attributes.append({a.qualifiedName().toString(), a.value().toString()});
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlElement child;
            if (!readElement(xml, &child))
                return false;
            out->children.push_back(std::move(child));
            break;
        }
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::Characters:
            // Whitespace between tags is only indentation and is dropped, since toXml indents
            // anew. Real text is joined into one string, so its position among the children is not
            // kept.
            if (!xml.isWhitespace())
                out->text += xml.text();
            break;
        // Comments and processing instructions end up here and are not carried into the tree.
        default:
            break;
        }
    }
    // Reached when the input stops before this element's end tag. A cut-off or malformed file sets
    // the reader's error, and the false passes up through all the recursive calls.
    return !xml.hasError();
}

void writeElement(QXmlStreamWriter& xml, const XmlElement& e)
{
    // The writer closes an empty element by itself, though attributes may still follow it. The
    // condition for writeEndElement below must stay the exact opposite of this one, or an end tag
    // would close the parent instead.
    if (e.children.empty() && e.text.isEmpty()) {
        xml.writeEmptyElement(e.name);
    } else {
        xml.writeStartElement(e.name);
    }
    for (const auto& a : e.attributes)
        xml.writeAttribute(a.first, a.second);
    if (!e.text.isEmpty())
        xml.writeCharacters(e.text);
    for (const XmlElement& child : e.children)
        writeElement(xml, child);
    if (!e.children.empty() || !e.text.isEmpty())
        xml.writeEndElement();
}

// Paper as the engine reads it: PaperSize 11 is A5, a landscape page
// without its own width is the paper turned.
PageSetup setupOf(const XmlElement& page)
{
    PageSetup s;
    if (page.attribute(QStringLiteral("PaperSize")).trimmed() == QLatin1String("11")) {
        s.paperWidth = 148;
        s.paperHeight = 210;
    }
    // The turn has to come before the explicit sizes are read. PaperSize 11 with poLandscape and
    // no PaperWidth gives 210 by 148, while a page with its own width already states the turned
    // size and must not be turned again.
    if (page.attribute(QStringLiteral("Orientation")).trimmed() == QLatin1String("poLandscape") &&
        !page.hasAttribute(QStringLiteral("PaperWidth")))
        std::swap(s.paperWidth, s.paperHeight);
    s.paperWidth = numberOf(page, QStringLiteral("PaperWidth"), s.paperWidth);
    s.paperHeight = numberOf(page, QStringLiteral("PaperHeight"), s.paperHeight);
    s.leftMargin = numberOf(page, QStringLiteral("LeftMargin"), s.leftMargin);
    s.topMargin = numberOf(page, QStringLiteral("TopMargin"), s.topMargin);
    s.rightMargin = numberOf(page, QStringLiteral("RightMargin"), s.rightMargin);
    s.bottomMargin = numberOf(page, QStringLiteral("BottomMargin"), s.bottomMargin);
    return s;
}

// The pointers lead into page.children and become invalid as soon as a child is added or removed.
// A band's index is its position in this list, not among all the children.
std::vector<XmlElement*> bandsOf(XmlElement& page)
{
    std::vector<XmlElement*> bands;
    for (XmlElement& child : page.children) {
        if (bandTypeOf(child.name))
            bands.push_back(&child);
    }
    return bands;
}

void collectNames(const XmlElement& e, QSet<QString>& names)
{
    const QString n = e.attribute(QStringLiteral("Name"));
    // Names are collected in lower case to match the lookup in uniqueName, which treats "Memo1"
    // and "memo1" as the same name.
    if (!n.isEmpty())
        names.insert(n.toLower());
    for (const XmlElement& child : e.children)
        collectNames(child, names);
}

// Shared by the setter, the getter and the clearing of the background, so that all of them address
// the same attributes.
const QString kBackPicture = QStringLiteral("BackPicture.PropData");
const QString kBackPrintable = QStringLiteral("BackPicturePrintable");

} // namespace

// An attribute that is present but empty counts as present. objectText depends on this to tell an
// empty text from a missing one.
bool XmlElement::hasAttribute(const QString& key) const
{
    for (const auto& a : attributes) {
        if (a.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The fallback stands in only for a missing attribute; an empty one returns the empty string. With
// duplicates that differ in case the first one wins.
QString XmlElement::attribute(const QString& key, const QString& fallback) const
{
    for (const auto& a : attributes) {
        if (a.first.compare(key, Qt::CaseInsensitive) == 0)
            return a.second;
    }
    return fallback;
}

// An existing attribute keeps its place and its spelling, and a new one goes to the end, so a
// saved file differs little from the one loaded. The first match is changed, the same one
// attribute() reads.
void XmlElement::setAttribute(const QString& key, const QString& value)
{
    for (auto& a : attributes) {
        if (a.first.compare(key, Qt::CaseInsensitive) == 0) {
            a.second = value;
            return;
        }
    }
    attributes.append({key, value});
}

void XmlElement::removeAttribute(const QString& key)
{
    // XML allows "Text" and "TEXT" side by side, so every match is removed. Going backwards keeps
    // the indexes still to be visited valid after a removal.
    for (int i = attributes.size() - 1; i >= 0; --i) {
        if (attributes.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            attributes.removeAt(i);
    }
}

// bandTypeOf reads files by these names and addBand writes them. addBand also cuts off the first
// four letters to form object names, so a new name needs the same prefix.
QString bandElementName(BandType type)
{
    switch (type) {
    case BandType::ReportTitle:
        return QStringLiteral("TfrxReportTitle");
    case BandType::PageHeader:
        return QStringLiteral("TfrxPageHeader");
    case BandType::MasterData:
        return QStringLiteral("TfrxMasterData");
    case BandType::DetailData:
        return QStringLiteral("TfrxDetailData");
    case BandType::PageFooter:
        return QStringLiteral("TfrxPageFooter");
    }
    return QString();
}

// Shown to the operator, among other things as part of the undo label of addBand.
QString bandCaption(BandType type)
{
    switch (type) {
    case BandType::ReportTitle:
        return QStringLiteral("报表标题");
    case BandType::PageHeader:
        return QStringLiteral("页眉");
    case BandType::MasterData:
        return QStringLiteral("主数据");
    case BandType::DetailData:
        return QStringLiteral("明细数据");
    case BandType::PageFooter:
        return QStringLiteral("页脚");
    }
    return QString();
}

// Paper and margins are kept in millimetres, bands and objects in units. Values must pass through
// here where the two meet, as for the width of a new band.
double mmToUnits(double mm)
{
    return mm * kUnitsPerMm;
}

double unitsToMm(double units)
{
    return units / kUnitsPerMm;
}

double snapToGrid(double units, double gridMm)
{
    // A grid of zero or less switches snapping off, which also avoids dividing by zero below.
    if (gridMm <= 0)
        return units;
    // Rounds to the nearest grid line: on a 1 mm grid a point at 3.4 mm goes to 3 mm and one at
    // 3.6 mm to 4 mm.
    return std::round(units / mmToUnits(gridMm)) * mmToUnits(gridMm);
}

TemplateDocument::TemplateDocument()
{
    // A fresh document therefore has a page from the start, with no file name yet.
    newLayout(QString());
}

void TemplateDocument::resetHistory()
{
    m_undo.clear();
    m_redo.clear();
    // Current and saved revision start out equal, so a new or just loaded layout has no unsaved
    // changes. The counter itself is not reset, so a number from the previous layout cannot come
    // up again.
    m_revision = m_savedRevision = ++m_nextRevision;
}

void TemplateDocument::newLayout(const QString& fileName)
{
    m_fileName = fileName;
    m_root = XmlElement();
    m_root.name = QStringLiteral("TfrxReport");
    m_root.attributes = {{QStringLiteral("Version"), QStringLiteral("6.0")},
                         {QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript")}};
    XmlElement datasets;
    datasets.name = QStringLiteral("Datasets");
    // Declares frxDBDataset1 to frxDBDataset5. addBand binds new master and detail bands to the
    // first two, so those names must stay in step with the ones here.
    for (int i = 1; i <= 5; ++i) {
        XmlElement item;
        item.name = QStringLiteral("item");
        const QString name = QStringLiteral("frxDBDataset%1").arg(i);
        item.attributes = {{QStringLiteral("DataSet"), name}, {QStringLiteral("DataSetName"), name}};
        datasets.children.push_back(item);
    }
    m_root.children.push_back(datasets);
    // The page starts without bands; its sizes and margins are written out rather than left to the
    // defaults of setupOf.
    XmlElement page;
    page.name = QStringLiteral("TfrxReportPage");
    page.attributes = {{QStringLiteral("Name"), QStringLiteral("Page1")},
                       {QStringLiteral("PaperWidth"), QStringLiteral("210")},
                       {QStringLiteral("PaperHeight"), QStringLiteral("297")},
                       {QStringLiteral("PaperSize"), QStringLiteral("9")},
                       {QStringLiteral("LeftMargin"), QStringLiteral("10")},
                       {QStringLiteral("RightMargin"), QStringLiteral("10")},
                       {QStringLiteral("TopMargin"), QStringLiteral("10")},
                       {QStringLiteral("BottomMargin"), QStringLiteral("10")}};
    m_root.children.push_back(page);
    resetHistory();
}

bool TemplateDocument::load(const QByteArray& data, const QString& fileName, QString* error)
{
    // Whatever the engine cannot print is not opened either: a layout
    // saved from the designer must print as it is shown.
    ReportTemplate check;
    // The parsed template serves only as a test and is dropped. On failure the reader's own
    // message goes to the operator.
    if (!readFr3(data, fileName, &check, error))
        return false;
    QXmlStreamReader xml(data);
    // The tree is built in a local and moved in only after every check, so a failed load leaves
    // the current layout, its file name and its history untouched.
    XmlElement root;
    if (!xml.readNextStartElement() || !readElement(xml, &root) || xml.hasError()) {
        *error = QStringLiteral("报表模板“%1”的格式错误，无法打开。").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    m_root = std::move(root);
    m_fileName = fileName;
    resetHistory();
    return true;
}

// The error string must not be null, as it is written without a check. The path becomes the
// document's file name only when load accepts the contents.
bool TemplateDocument::loadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开报表模板“%1”：%2。")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return load(file.readAll(), path, error);
}

QByteArray TemplateDocument::toXml() const
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    // The indentation added here is whitespace between tags, which readElement drops again, so
    // repeated loading and saving does not pile it up.
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    writeElement(xml, m_root);
    xml.writeEndDocument();
    return data;
}

bool TemplateDocument::saveFile(const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure at any
    // step leaves the old template intact. A short write counts as a failure too.
    QSaveFile file(path);
    const QByteArray data = toXml();
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *error = QStringLiteral("无法保存报表模板“%1”：%2。")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    m_fileName = path;
    // Set only after the commit has succeeded. Undoing a later edit brings this same revision
    // back, and the layout then counts as saved again.
    m_savedRevision = m_revision;
    return true;
}

// The pointers belong to the current tree. A change, undo, redo or load puts another tree in its
// place, so they must not be kept across one.
std::vector<const XmlElement*> TemplateDocument::pages() const
{
    std::vector<const XmlElement*> result;
    for (const XmlElement& child : m_root.children) {
        if (isPage(child))
            result.push_back(&child);
    }
    return result;
}

const XmlElement* TemplateDocument::pageElement(int page) const
{
    // The cast lets the const getters share one lookup with the setters. Nothing is written
    // through it, and the result is const again.
    return pageIn(const_cast<XmlElement&>(m_root), page);
}

const XmlElement* TemplateDocument::bandElement(int page, int band) const
{
    return bandIn(const_cast<XmlElement&>(m_root), page, band);
}

XmlElement* TemplateDocument::pageIn(XmlElement& root, int page)
{
    int index = 0;
    for (XmlElement& child : root.children) {
        // The counter advances only on page elements, because && skips the increment for the
        // others. With Datasets, page, page as children, index 1 finds the third child; a negative
        // index or one past the end gives null.
        if (isPage(child) && index++ == page)
            return &child;
    }
    return nullptr;
}

XmlElement* TemplateDocument::bandIn(XmlElement& root, int page, int band)
{
    XmlElement* p = pageIn(root, page);
    if (!p || band < 0)
        return nullptr;
    // The index counts recognised bands only. If a page holds some other element, a header and a
    // master band, band 1 is the master band although it is the third child.
    const std::vector<XmlElement*> bands = bandsOf(*p);
    return band < int(bands.size()) ? bands.at(size_t(band)) : nullptr;
}

// The object index is the plain position among the band's children, whatever their kind, unlike
// page and band indexes, which skip foreign elements.
XmlElement* TemplateDocument::objectIn(XmlElement& root, const ObjectRef& ref)
{
    XmlElement* b = bandIn(root, ref.page, ref.band);
    if (!b || ref.object < 0 || ref.object >= int(b->children.size()))
        return nullptr;
    return &b->children.at(size_t(ref.object));
}

int TemplateDocument::pageCount() const
{
    return int(pages().size());
}

PageSetup TemplateDocument::pageSetup(int page) const
{
    const XmlElement* p = pageElement(page);
    // A page that does not exist reads as the default setup, so callers that care must check
    // pageCount first.
    return p ? setupOf(*p) : PageSetup();
}

int TemplateDocument::bandCount(int page) const
{
    XmlElement* p = pageIn(const_cast<XmlElement&>(m_root), page);
    return p ? int(bandsOf(*p).size()) : 0;
}

BandType TemplateDocument::bandType(int page, int band) const
{
    const XmlElement* b = bandElement(page, band);
    // MasterData also stands for a band that does not exist; the answer means something only for
    // an index below bandCount.
    return b ? bandTypeOf(b->name).value_or(BandType::MasterData) : BandType::MasterData;
}

QString TemplateDocument::bandName(int page, int band) const
{
    const XmlElement* b = bandElement(page, band);
    return b ? b->attribute(QStringLiteral("Name")) : QString();
}

double TemplateDocument::bandHeight(int page, int band) const
{
    const XmlElement* b = bandElement(page, band);
    return b ? numberOf(*b, QStringLiteral("Height"), 0) : 0;
}

// Counts every child element of the band, not just texts; isTextObject tells them apart.
int TemplateDocument::objectCount(int page, int band) const
{
    const XmlElement* b = bandElement(page, band);
    return b ? int(b->children.size()) : 0;
}

const XmlElement* TemplateDocument::object(const ObjectRef& ref) const
{
    return objectIn(const_cast<XmlElement&>(m_root), ref);
}

QString TemplateDocument::objectName(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    return o ? o->attribute(QStringLiteral("Name")) : QString();
}

QRectF TemplateDocument::objectRect(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    if (!o)
        return {};
    // In units. Missing attributes read as 0, the same fallback setObjectRect uses when it decides
    // whether a value has changed.
    return QRectF(numberOf(*o, QStringLiteral("Left"), 0), numberOf(*o, QStringLiteral("Top"), 0),
                  numberOf(*o, QStringLiteral("Width"), 0), numberOf(*o, QStringLiteral("Height"), 0));
}

bool TemplateDocument::isTextObject(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    return o && isText(*o);
}

QString TemplateDocument::objectText(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    if (!o)
        return QString();
    // The first form present wins, even if it is empty. setObjectText removes the other forms for
    // this reason.
    for (const char* key : {"Text", "Memo.UTF8W", "Memo.Text"}) {
        if (o->hasAttribute(QLatin1String(key)))
            return o->attribute(QLatin1String(key));
    }
    if (o->hasAttribute(QStringLiteral("Memo.UTF8"))) {
        const QString raw = o->attribute(QStringLiteral("Memo.UTF8"));
        // In this form each character may hold one byte of UTF-8: the two characters U+00C3 and
        // U+00A9 together mean "é". A character above 0xFF cannot be a byte, so such a text is
        // already decoded and is returned as it is.
        for (const QChar c : raw) {
            if (c.unicode() > 0xFF)
                return raw;
        }
        return QString::fromUtf8(raw.toLatin1());
    }
    return QString();
}

TextFont TemplateDocument::objectFont(const ObjectRef& ref) const
{
    TextFont f;
    const XmlElement* o = object(ref);
    if (!o)
        return f;
    f.family = o->attribute(QStringLiteral("Font.Name"), QStringLiteral("Arial")).trimmed();
    // Font.Height takes precedence over Font.Size. Its sign is dropped, so -13 gives 13, and at
    // least 1 is returned even for a height of 0. Font.Size is in points, 72 to the inch, so 12
    // points make a sixth of an inch in units.
    if (o->hasAttribute(QStringLiteral("Font.Height")))
        f.pixelHeight = qMax(1, qRound(std::fabs(numberOf(*o, QStringLiteral("Font.Height"), -13))));
    else if (o->hasAttribute(QStringLiteral("Font.Size")))
        f.pixelHeight = qMax(1, qRound(numberOf(*o, QStringLiteral("Font.Size"), 10) * kUnitsPerInch / 72.0));
    const QString style = o->attribute(QStringLiteral("Font.Style")).trimmed();
    bool isNumber = false;
    // The style is either a number or a set of names: "3" and "[fsBold, fsItalic]" both give bold
    // and italic. An empty or missing style is no number and holds no names, so it gives a plain
    // font.
    int bits = style.toInt(&isNumber);
    if (!isNumber) {
        bits = 0;
        if (style.contains(QLatin1String("fsBold")))
            bits |= 1;
        if (style.contains(QLatin1String("fsItalic")))
            bits |= 2;
        if (style.contains(QLatin1String("fsUnderline")))
            bits |= 4;
    }
    f.bold = bits & 1;
    f.italic = bits & 2;
    f.underline = bits & 4;
    return f;
}

HAlign TemplateDocument::objectHAlign(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    const QString a = o ? o->attribute(QStringLiteral("HAlign")).trimmed() : QString();
    if (a == QLatin1String("haCenter"))
        return HAlign::Center;
    if (a == QLatin1String("haRight"))
        return HAlign::Right;
    if (a == QLatin1String("haBlock"))
        return HAlign::Block;
    // A missing object, a missing attribute and an unknown value all read as left.
    return HAlign::Left;
}

VAlign TemplateDocument::objectVAlign(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    const QString a = o ? o->attribute(QStringLiteral("VAlign")).trimmed() : QString();
    if (a == QLatin1String("vaCenter"))
        return VAlign::Center;
    if (a == QLatin1String("vaBottom"))
        return VAlign::Bottom;
    // The fallback for reading is top, while addTextObject writes vaCenter explicitly, so new
    // texts do not depend on it.
    return VAlign::Top;
}

int TemplateDocument::objectFrameSides(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    if (!o)
        return 0;
    const QString typ = o->attribute(QStringLiteral("Frame.Typ")).trimmed();
    bool isNumber = false;
    const int bits = typ.toInt(&isNumber);
    // The number is used directly as the Frame flags, so their bits must match those in the file.
    // Higher bits are masked off, so 15 means all four sides and 16 means none.
    if (isNumber)
        return bits & 0xF;
    int sides = 0;
    if (typ.contains(QLatin1String("ftLeft")))
        sides |= FrameLeft;
    if (typ.contains(QLatin1String("ftRight")))
        sides |= FrameRight;
    if (typ.contains(QLatin1String("ftTop")))
        sides |= FrameTop;
    if (typ.contains(QLatin1String("ftBottom")))
        sides |= FrameBottom;
    return sides;
}

double TemplateDocument::objectFrameWidth(const ObjectRef& ref) const
{
    const XmlElement* o = object(ref);
    // A missing width reads as 1; setObjectFrame passes the same fallback when it writes.
    return o ? numberOf(*o, QStringLiteral("Frame.Width"), 1) : 1;
}

// Walks pages, bands and objects in order and returns the first match regardless of case, or a
// default reference if there is none. Names of pages and bands are not searched.
ObjectRef TemplateDocument::findObject(const QString& name) const
{
    for (int p = 0; p < pageCount(); ++p) {
        for (int b = 0; b < bandCount(p); ++b) {
            for (int o = 0; o < objectCount(p, b); ++o) {
                if (objectName({p, b, o}).compare(name, Qt::CaseInsensitive) == 0)
                    return {p, b, o};
            }
        }
    }
    return {};
}

QImage TemplateDocument::background(int page) const
{
    const XmlElement* p = pageElement(page);
    if (!p || !p->hasAttribute(kBackPicture))
        return {};
    // The picture is decoded anew on each call, so repeated use such as painting is better served
    // from a kept copy.
    return decodePictureData(p->attribute(kBackPicture));
}

QString TemplateDocument::uniqueName(const QString& prefix) const
{
    QSet<QString> names;
    collectNames(m_root, names);
    // Takes the lowest free number over the whole tree, pages and bands included. With Memo1 and
    // Memo3 in use the result is Memo2, so the name of a removed object can be given out again.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!names.contains(name.toLower()))
            return name;
    }
}

// The edit gets a copy and must work on that root only; m_root stays as it was meanwhile, so the
// getters still answer with the old state. If the edit returns false the copy is dropped and
// neither the layout nor the history changes. Qt strings are implicitly shared, so copying the
// tree does not duplicate large picture data.
template <typename Edit> bool TemplateDocument::change(const QString& label, Edit edit)
{
    XmlElement copy = m_root;
    if (!edit(copy))
        return false;
    m_undo.push_back({label, std::move(m_root), m_revision});
    m_root = std::move(copy);
    // The undone steps grew from a state that has now been left, so they can no longer be redone.
    m_redo.clear();
    // Takes a fresh number rather than adding one to the current revision. If revision 5 is saved,
    // edited to 6 and undone back to 5, the next edit becomes 7 and is not mistaken for the
    // discarded 6.
    m_revision = ++m_nextRevision;
    return true;
}

QString TemplateDocument::undoText() const
{
    return m_undo.empty() ? QString() : m_undo.back().label;
}

QString TemplateDocument::redoText() const
{
    return m_redo.empty() ? QString() : m_redo.back().label;
}

bool TemplateDocument::undo()
{
    if (m_undo.empty())
        return false;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // The current tree goes to the redo side with its revision before it is replaced. The label
    // moves along unchanged, as it names the same edit in both directions.
    m_redo.push_back({step.label, std::move(m_root), m_revision});
    m_root = std::move(step.root);
    m_revision = step.revision;
    return true;
}

bool TemplateDocument::redo()
{
    if (m_redo.empty())
        return false;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    // The mirror of undo. It bypasses change, which would clear the remaining redo steps and
    // assign a new revision.
    m_undo.push_back({step.label, std::move(m_root), m_revision});
    m_root = std::move(step.root);
    m_revision = step.revision;
    return true;
}

bool TemplateDocument::setPageSetup(int page, const PageSetup& s)
{
    // The margins must leave some printable area: on paper 210 mm wide, margins of 10 and 200 mm
    // are refused because together they take up the full width.
    if (s.paperWidth <= 0 || s.paperHeight <= 0 || s.leftMargin < 0 || s.rightMargin < 0 || s.topMargin < 0 ||
        s.bottomMargin < 0 || s.leftMargin + s.rightMargin >= s.paperWidth ||
        s.topMargin + s.bottomMargin >= s.paperHeight)
        return false;
    return change(QStringLiteral("页面设置"), [&](XmlElement& root) {
        XmlElement* p = pageIn(root, page);
        if (!p)
            return false;
        const PageSetup old = setupOf(*p);
        bool changed = false;
        // Width and height are written together even if only one differs. setupOf turns a
        // landscape page only when PaperWidth is missing, so with the width present 297 by 210 can
        // be marked poLandscape and still read back as 297 by 210.
        if (!same(old.paperWidth, s.paperWidth) || !same(old.paperHeight, s.paperHeight)) {
            p->setAttribute(QStringLiteral("PaperWidth"), number(s.paperWidth));
            p->setAttribute(QStringLiteral("PaperHeight"), number(s.paperHeight));
            // A size of its own is no longer one of the named papers.
            p->setAttribute(QStringLiteral("PaperSize"), QStringLiteral("256"));
            p->setAttribute(QStringLiteral("Orientation"), s.paperWidth > s.paperHeight
                                                               ? QStringLiteral("poLandscape")
                                                               : QStringLiteral("poPortrait"));
            changed = true;
        }
        // The |= makes each setNumber run; joining the calls with || would stop at the first
        // margin that changed and leave the rest unset.
        changed |= setNumber(*p, QStringLiteral("LeftMargin"), s.leftMargin, old.leftMargin);
        changed |= setNumber(*p, QStringLiteral("TopMargin"), s.topMargin, old.topMargin);
        changed |= setNumber(*p, QStringLiteral("RightMargin"), s.rightMargin, old.rightMargin);
        changed |= setNumber(*p, QStringLiteral("BottomMargin"), s.bottomMargin, old.bottomMargin);
        return changed;
    });
}

int TemplateDocument::addBand(int page, BandType type, double height)
{
    if (height < 0)
        return -1;
    int index = -1;
    const QString prefix = bandElementName(type).mid(4); // "ReportTitle", "MasterData", ...
    // Chosen from the current tree before the edit starts, which is still identical to the copy
    // the edit receives.
    const QString name = uniqueName(prefix);
    const bool ok = change(QStringLiteral("添加%1").arg(bandCaption(type)), [&](XmlElement& root) {
        XmlElement* p = pageIn(root, page);
        if (!p)
            return false;
        const PageSetup s = setupOf(*p);
        double top = 0;
        // Finds the lowest edge of the existing bands, and the new one starts 20 units below it.
        // With bands from 0 to 40 and from 60 to 100 its top is 120; on an empty page it is 20.
        for (XmlElement* b : bandsOf(*p))
            top = std::max(top, numberOf(*b, QStringLiteral("Top"), 0) +
                                    numberOf(*b, QStringLiteral("Height"), 0));
        XmlElement band;
        band.name = bandElementName(type);
        band.attributes = {
            {QStringLiteral("Name"), name},
            {QStringLiteral("Height"), number(height)},
            {QStringLiteral("Left"), QStringLiteral("0")},
            {QStringLiteral("Top"), number(top + 20)},
            {QStringLiteral("Width"), number(mmToUnits(s.paperWidth - s.leftMargin - s.rightMargin))}};
        // Only data bands repeat over records and need a data set: a master band gets the first, a
        // detail band the second. The other kinds carry no such attributes.
        if (type == BandType::MasterData || type == BandType::DetailData) {
            const QString data = type == BandType::MasterData ? QStringLiteral("frxDBDataset1")
                                                              : QStringLiteral("frxDBDataset2");
            band.setAttribute(QStringLiteral("DataSet"), data);
            band.setAttribute(QStringLiteral("DataSetName"), data);
            band.setAttribute(QStringLiteral("RowCount"), QStringLiteral("0"));
        }
        p->children.push_back(std::move(band));
        // The band was appended as the last child, so it is also the last in the band numbering,
        // whatever other elements the page has.
        index = int(bandsOf(*p).size()) - 1;
        return true;
    });
    return ok ? index : -1;
}

bool TemplateDocument::setBandHeight(int page, int band, double height)
{
    if (height < 0)
        return false;
    return change(QStringLiteral("区域高度"), [&](XmlElement& root) {
        XmlElement* b = bandIn(root, page, band);
        // A missing height counts as 0, so setting 0 there changes nothing and makes no undo step.
        return b && setNumber(*b, QStringLiteral("Height"), height, 0);
    });
}

bool TemplateDocument::removeBand(int page, int band)
{
    return change(QStringLiteral("删除区域"), [&](XmlElement& root) {
        XmlElement* p = pageIn(root, page);
        XmlElement* b = bandIn(root, page, band);
        if (!p || !b)
            return false;
        // The band index skips foreign elements, so the position to erase is taken from the
        // pointer's offset in the child vector. The band's objects go with it, and the bands after
        // it move down by one index.
        p->children.erase(p->children.begin() + (b - p->children.data()));
        return true;
    });
}

ObjectRef TemplateDocument::addTextObject(int page, int band, const QRectF& rect, const QString& text)
{
    // A new text needs a real area, whereas setObjectRect accepts a width or height of zero. A
    // refusal returns a default reference.
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    ObjectRef ref;
    const QString name = uniqueName(QStringLiteral("Memo"));
    change(QStringLiteral("添加文本"), [&](XmlElement& root) {
        XmlElement* b = bandIn(root, page, band);
        if (!b)
            return false;
        XmlElement memo;
        memo.name = QStringLiteral("TfrxMemoView");
        // Every property the designer can edit is written out, so the object does not lean on the
        // getters' fallbacks, such as Arial for a missing font name.
        memo.attributes = {{QStringLiteral("Name"), name},
                           {QStringLiteral("Left"), number(rect.left())},
                           {QStringLiteral("Top"), number(rect.top())},
                           {QStringLiteral("Width"), number(rect.width())},
                           {QStringLiteral("Height"), number(rect.height())},
                           {QStringLiteral("Font.Charset"), QStringLiteral("134")},
                           {QStringLiteral("Font.Color"), QStringLiteral("0")},
                           {QStringLiteral("Font.Height"), QStringLiteral("-13")},
                           {QStringLiteral("Font.Name"), QStringLiteral("宋体")},
                           {QStringLiteral("Font.Style"), QStringLiteral("0")},
                           {QStringLiteral("Frame.Typ"), QStringLiteral("0")},
                           {QStringLiteral("Frame.Width"), QStringLiteral("1")},
                           {QStringLiteral("HAlign"), QStringLiteral("haLeft")},
                           {QStringLiteral("VAlign"), QStringLiteral("vaCenter")},
                           {QStringLiteral("ParentFont"), QStringLiteral("False")},
                           {QStringLiteral("Text"), text}};
        b->children.push_back(std::move(memo));
        // Set only on success, so the caller gets the default reference if the band does not
        // exist.
        ref = {page, band, int(b->children.size()) - 1};
        return true;
    });
    return ref;
}

bool TemplateDocument::setObjectRect(const ObjectRef& ref, const QRectF& rect)
{
    if (rect.width() < 0 || rect.height() < 0)
        return false;
    const QRectF old = objectRect(ref);
    // Decides the undo label. Dragging a left edge changes both position and width and counts as
    // resizing; only a pure shift is called a move.
    const bool moved = !same(old.left(), rect.left()) || !same(old.top(), rect.top());
    const bool sized = !same(old.width(), rect.width()) || !same(old.height(), rect.height());
    return change(sized ? QStringLiteral("改变大小") : QStringLiteral("移动"), [&](XmlElement& root) {
        XmlElement* o = objectIn(root, ref);
        // Checked inside the edit so that a drag ending where it began leaves no undo step.
        if (!o || (!moved && !sized))
            return false;
        setNumber(*o, QStringLiteral("Left"), rect.left(), 0);
        setNumber(*o, QStringLiteral("Top"), rect.top(), 0);
        setNumber(*o, QStringLiteral("Width"), rect.width(), 0);
        setNumber(*o, QStringLiteral("Height"), rect.height(), 0);
        return true;
    });
}

bool TemplateDocument::setObjectText(const ObjectRef& ref, const QString& text)
{
    // Text the engine cannot take apart would stop every print of the layout.
    MemoText parsed;
    QString message;
    // Only the verdict is used; the parsed parts and the message are dropped. The caller sees the
    // same false for a text that cannot be parsed and for one that has not changed.
    if (!parseMemoText(text, QStringLiteral("["), QStringLiteral("]"), &parsed, &message))
        return false;
    return change(QStringLiteral("编辑文本"), [&](XmlElement& root) {
        XmlElement* o = objectIn(root, ref);
        if (!o || !isText(*o) || objectText(ref) == text)
            return false;
        // The text goes where current files keep it; the older forms are dropped
        // so that only one text is left to read.
        o->removeAttribute(QStringLiteral("Memo.UTF8W"));
        o->removeAttribute(QStringLiteral("Memo.UTF8"));
        o->removeAttribute(QStringLiteral("Memo.Text"));
        o->setAttribute(QStringLiteral("Text"), text);
        return true;
    });
}

bool TemplateDocument::setObjectFont(const ObjectRef& ref, const TextFont& font)
{
    // An unchanged font is refused before the tree is copied, so applying the same values again
    // leaves no undo step.
    if (font.family.trimmed().isEmpty() || font.pixelHeight < 1 || objectFont(ref) == font)
        return false;
    return change(QStringLiteral("字体"), [&](XmlElement& root) {
        XmlElement* o = objectIn(root, ref);
        if (!o || !isText(*o))
            return false;
        o->setAttribute(QStringLiteral("Font.Name"), font.family.trimmed());
        // objectFont prefers Font.Height, so a size left behind would be ignored there and
        // contradict the new height.
        o->removeAttribute(QStringLiteral("Font.Size"));
        o->setAttribute(QStringLiteral("Font.Height"), QString::number(-font.pixelHeight));
        // The same bits objectFont reads: bold with underline gives 1 | 4 = 5.
        o->setAttribute(
            QStringLiteral("Font.Style"),
            QString::number((font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0)));
        o->setAttribute(QStringLiteral("ParentFont"), QStringLiteral("False"));
        return true;
    });
}

bool TemplateDocument::setObjectAlignment(const ObjectRef& ref, HAlign h, VAlign v)
{
    if (objectHAlign(ref) == h && objectVAlign(ref) == v)
        return false;
    return change(QStringLiteral("对齐"), [&](XmlElement& root) {
        XmlElement* o = objectIn(root, ref);
        if (!o || !isText(*o))
            return false;
        // Indexed by the enum values, so the order must follow HAlign and VAlign exactly, and a
        // new value needs its name added here and in the getters.
        static const char* const hNames[] = {"haLeft", "haCenter", "haRight", "haBlock"};
        static const char* const vNames[] = {"vaTop", "vaCenter", "vaBottom"};
        o->setAttribute(QStringLiteral("HAlign"), QLatin1String(hNames[int(h)]));
        o->setAttribute(QStringLiteral("VAlign"), QLatin1String(vNames[int(v)]));
        return true;
    });
}

bool TemplateDocument::setObjectFrame(const ObjectRef& ref, int sides, double width)
{
    sides &= 0xF;
    // The sides are masked first so that they compare equal to what objectFrameSides returns. The
    // width must be positive even when no side is drawn.
    if (width <= 0 || (objectFrameSides(ref) == sides && same(objectFrameWidth(ref), width)))
        return false;
    return change(QStringLiteral("边框"), [&](XmlElement& root) {
        // Unlike font and alignment, the frame is not limited to text objects.
        XmlElement* o = objectIn(root, ref);
        if (!o)
            return false;
        o->setAttribute(QStringLiteral("Frame.Typ"), QString::number(sides));
        setNumber(*o, QStringLiteral("Frame.Width"), width, 1);
        return true;
    });
}

bool TemplateDocument::removeObject(const ObjectRef& ref)
{
    return change(QStringLiteral("删除"), [&](XmlElement& root) {
        XmlElement* b = bandIn(root, ref.page, ref.band);
        if (!b || ref.object < 0 || ref.object >= int(b->children.size()))
            return false;
        // The objects behind the removed one move down: after removing object 1 of three, the
        // former object 2 is object 1. References held to them must be renewed.
        b->children.erase(b->children.begin() + ref.object);
        return true;
    });
}

// Wider pictures are reduced to 1600 pixels with their proportions kept, so 3200 by 4500 becomes
// 1600 by 2250; narrower ones keep their size. The result false covers a null image, a failed
// encoding and a page that does not exist.
bool TemplateDocument::setBackground(int page, const QImage& image)
{
    if (image.isNull())
        return false;
    // A scan at full resolution would make every template file huge; the
    // designer only needs it to place the boxes.
    QImage scan = image.width() > 1600 ? image.scaledToWidth(1600, Qt::SmoothTransformation) : image;
    const QString data = encodePictureData(scan);
    if (data.isEmpty())
        return false;
    return change(QStringLiteral("背景图片"), [&](XmlElement& root) {
        XmlElement* p = pageIn(root, page);
        if (!p)
            return false;
        p->setAttribute(kBackPicture, data);
        // Marks the picture as not to be printed, since the paper it shows already carries that
        // print.
        p->setAttribute(kBackPrintable, QStringLiteral("False"));
        return true;
    });
}

bool TemplateDocument::clearBackground(int page)
{
    return change(QStringLiteral("清除背景图片"), [&](XmlElement& root) {
        XmlElement* p = pageIn(root, page);
        // A page without a picture reports no change, so clearing twice leaves one undo step.
        if (!p || !p->hasAttribute(kBackPicture))
            return false;
        p->removeAttribute(kBackPicture);
        p->removeAttribute(kBackPrintable);
        return true;
    });
}

} // namespace report::design
