#pragma once
// The layout the template designer edits, without any widget: the ".fr3"
// file kept as its XML element tree, so that opening and saving a template
// changes nothing but what the operator changed. Attributes the designer
// does not know, their order, the data page, the lists of data sets and
// the script stay as the file had them. Every change goes through one of
// the edit calls below; each is one step of the undo history.
//
// Positions and sizes are in the engine's units (pixels at 96 per inch,
// relative to the band); paper and margins in millimetres.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <vector>

namespace report::design {

struct XmlElement
{
    QString name;
    QList<QPair<QString, QString>> attributes; // in file order
    QString text;                              // character data, kept as it is
    std::vector<XmlElement> children;

    // Attribute names compare without regard to case, as the engine reads them.
    bool hasAttribute(const QString& key) const;
    QString attribute(const QString& key, const QString& fallback = QString()) const;
    // Replaces the value in place, or appends a new attribute.
    void setAttribute(const QString& key, const QString& value);
    void removeAttribute(const QString& key);
};

enum class BandType
{
    ReportTitle,
    PageHeader,
    MasterData,
    DetailData,
    PageFooter,
};

QString bandElementName(BandType type);
// The caption of a band kind in the designer.
QString bandCaption(BandType type);

struct ObjectRef
{
    int page = -1;
    int band = -1;
    int object = -1;
    bool isValid() const { return page >= 0 && band >= 0 && object >= 0; }
    bool operator==(const ObjectRef& other) const
    {
        return page == other.page && band == other.band && object == other.object;
    }
    bool operator!=(const ObjectRef& other) const { return !(*this == other); }
};

struct PageSetup
{
    double paperWidth = 210; // mm, as laid out
    double paperHeight = 297;
    double leftMargin = 10;
    double topMargin = 10;
    double rightMargin = 10;
    double bottomMargin = 10;
};

struct TextFont
{
    QString family = QStringLiteral("宋体");
    int pixelHeight = 13;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const TextFont& o) const
    {
        return family == o.family && pixelHeight == o.pixelHeight && bold == o.bold && italic == o.italic &&
               underline == o.underline;
    }
};

enum class HAlign
{
    Left,
    Center,
    Right,
    Block,
};
enum class VAlign
{
    Top,
    Center,
    Bottom,
};

// Millimetre grid of the designer: a position in units snapped to the
// nearest multiple of `gridMm`.
double snapToGrid(double units, double gridMm);
double mmToUnits(double mm);
double unitsToMm(double units);

class TemplateDocument
{
public:
    TemplateDocument();

    // An empty layout: one A4 page without bands. Clears the history.
    void newLayout(const QString& fileName);
    // False with the engine's message for a file the engine cannot read;
    // the document is then left as it was.
    bool load(const QByteArray& data, const QString& fileName, QString* error);
    bool loadFile(const QString& path, QString* error);
    // The file as it is now.
    QByteArray toXml() const;
    // Writes the whole file or nothing (the old file stays until the new one
    // is complete); marks the document unmodified.
    bool saveFile(const QString& path, QString* error);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& path) { m_fileName = path; }

    // Reading
    int pageCount() const;
    PageSetup pageSetup(int page) const;
    int bandCount(int page) const;
    BandType bandType(int page, int band) const;
    QString bandName(int page, int band) const;
    double bandHeight(int page, int band) const;
    int objectCount(int page, int band) const;
    const XmlElement* object(const ObjectRef& ref) const;
    QString objectName(const ObjectRef& ref) const;
    QRectF objectRect(const ObjectRef& ref) const;
    bool isTextObject(const ObjectRef& ref) const;
    QString objectText(const ObjectRef& ref) const;
    TextFont objectFont(const ObjectRef& ref) const;
    HAlign objectHAlign(const ObjectRef& ref) const;
    VAlign objectVAlign(const ObjectRef& ref) const;
    int objectFrameSides(const ObjectRef& ref) const; // report::FrameSide bits
    double objectFrameWidth(const ObjectRef& ref) const;
    ObjectRef findObject(const QString& name) const;
    // The scanned form shown behind the page; null when there is none.
    QImage background(int page) const;

    // Edits. Each answers false (and records nothing) when the reference
    // is not valid or the value is already what it asks for.
    bool setPageSetup(int page, const PageSetup& setup);
    int addBand(int page, BandType type, double height); // the new band's index, -1 on failure
    bool setBandHeight(int page, int band, double height);
    bool removeBand(int page, int band);
    ObjectRef addTextObject(int page, int band, const QRectF& rect, const QString& text);
    bool setObjectRect(const ObjectRef& ref, const QRectF& rect);
    bool setObjectText(const ObjectRef& ref, const QString& text);
    bool setObjectFont(const ObjectRef& ref, const TextFont& font);
    bool setObjectAlignment(const ObjectRef& ref, HAlign h, VAlign v);
    bool setObjectFrame(const ObjectRef& ref, int sides, double width);
    bool removeObject(const ObjectRef& ref);
    // The scan is kept in the file with the page and marked as not printed.
    bool setBackground(int page, const QImage& image);
    bool clearBackground(int page);

    // History
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    QString undoText() const;
    QString redoText() const;
    bool undo();
    bool redo();
    bool isModified() const { return m_revision != m_savedRevision; }

private:
    struct Step
    {
        QString label;
        XmlElement root;
        quint64 revision = 0;
    };
    // Runs `edit` on a copy of the tree; when it answers true the copy
    // becomes the document and the old tree one undo step.
    template <typename Edit> bool change(const QString& label, Edit edit);
    void resetHistory();

    std::vector<const XmlElement*> pages() const;
    const XmlElement* pageElement(int page) const;
    const XmlElement* bandElement(int page, int band) const;
    static XmlElement* pageIn(XmlElement& root, int page);
    static XmlElement* bandIn(XmlElement& root, int page, int band);
    static XmlElement* objectIn(XmlElement& root, const ObjectRef& ref);
    QString uniqueName(const QString& prefix) const;

    XmlElement m_root;
    QString m_fileName;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    quint64 m_revision = 0;
    quint64 m_savedRevision = 0;
    quint64 m_nextRevision = 0;
};

} // namespace report::design
