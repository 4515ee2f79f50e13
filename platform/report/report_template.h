#pragma once
// A report template as loaded from a ".fr3" file: report pages with their
// paper and margins, the bands of each page and the objects on each band.
// Positions and sizes are in the designer's units, pixels at 96 per inch;
// paper sizes and margins in millimetres, as the files hold them.

#include "platform/report/display_format.h"
#include "platform/report/expression.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace report {

// Designer pixels per inch.
inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;

enum class ObjectKind
{
    Memo,
    Line,
    Picture,
};

enum FrameSide
{
    FrameLeft = 1,
    FrameRight = 2,
    FrameTop = 4,
    FrameBottom = 8,
};

// Everything about an object that the drawing needs and that a prepared
// page keeps after the template is reloaded.
struct ObjectStyle
{
    ObjectKind kind = ObjectKind::Memo;
    QFont font;
    QColor fontColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    double gapX = 2;
    double gapY = 1;
    int frameSides = 0; // FrameSide bits
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    Qt::PenStyle frameStyle = Qt::SolidLine;
    QColor fill; // invalid: transparent
    // Lines
    bool diagonal = false;
    // Pictures
    QImage image;
    bool stretched = true;
    bool keepAspectRatio = true;
    bool center = false;
};

class ReportObject
{
public:
    QString name;
    QRectF rect; // relative to its band
    bool visible = true;
    std::shared_ptr<const ObjectStyle> style;

    // Memo views
    QString text;
    MemoText memoText;
    DisplayFormat format;
    QString dataSetName; // with dataField: the memo shows that field
    QString dataField;

    ObjectKind kind() const { return style ? style->kind : ObjectKind::Memo; }
    bool isMemo() const { return kind() == ObjectKind::Memo; }

    bool Visible() const { return visible; }
    void setVisible(bool on) { visible = on; }
    QString Text() const { return text; }
    // The memo shows this text as it stands: brackets in it are not read
    // as expressions, so a title made of a name can never fail to print.
    void setText(const QString& value);
};

enum class BandKind
{
    ReportTitle,
    PageHeader,
    MasterData,
    DetailData,
    PageFooter,
};

struct Band
{
    BandKind kind = BandKind::MasterData;
    QString name;
    double top = 0;
    double height = 0;
    bool visible = true;
    QString dataSetName; // data bands
    int rowCount = 0;    // a data band without a data set prints this many times
    std::vector<std::unique_ptr<ReportObject>> objects;
};

struct TemplatePage
{
    QString name;
    double paperWidth = 210; // mm, as the page is laid out (a landscape page is wider than high)
    double paperHeight = 297;
    double leftMargin = 10;
    double topMargin = 10;
    double rightMargin = 10;
    double bottomMargin = 10;
    bool landscape = false;
    bool visible = true;
    bool titleBeforeHeader = true;
    int pageCount = 1; // the page is printed this many times (copies)
    // A scan of the pre-printed paper behind the whole page; the designer
    // shows it, the printout has it only when it is marked printable.
    QImage backPicture;
    bool backPicturePrintable = true;
    std::vector<Band> bands;

    int PageCount() const { return pageCount; }
    void setPageCount(int count) { pageCount = count; }
};

struct ReportTemplate
{
    QString fileName;
    std::vector<TemplatePage> pages;

    ReportObject* findObject(const QString& name);
    bool usesVariable(const QString& name) const;
};

} // namespace report
