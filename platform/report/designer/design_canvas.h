#pragma once
// The page of the template designer: the paper at the chosen zoom with the
// scanned form behind it, the margins, the bands where the engine prints
// them first, and the objects drawn by the engine's own painter. Objects
// are selected, moved and sized with the mouse (resize at the lower right
// corner) and with the arrow keys (Shift sizes); every position lands on
// the millimetre grid. A click while "place text" is on puts a new text
// object there. All changes go to the document, one undo step each.

#include "platform/report/designer/template_document.h"
#include "platform/report/report_template.h"

#include <QWidget>

namespace report::design {

// Where the engine prints each band of a page first: titles and headers
// from the top margin, the data bands one row each below them, footers at
// the foot of the page. In units from the paper's top edge, by band index.
std::vector<double> bandTops(const TemplatePage& page);

class DesignCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit DesignCanvas(TemplateDocument* document, QWidget* parent = nullptr);

    // Reads the document again after it changed.
    void refresh();

    int currentPage() const { return m_page; }
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    double gridMm() const { return m_gridMm; }
    void setGridMm(double mm) { m_gridMm = mm; }

    ObjectRef selection() const { return m_selection; }
    void select(const ObjectRef& ref);
    int selectedBand() const { return m_band; }
    void setPlacingText(bool on) { m_placing = on; }
    bool placingText() const { return m_placing; }

    // Widget position of a point given in page units (paper's top-left is 0,0).
    QPoint toWidget(const QPointF& pageUnits) const;
    // The object's rectangle on the widget; empty when it is not on the page.
    QRect objectWidgetRect(const ObjectRef& ref) const;
    // The widget rectangle of a band.
    QRect bandWidgetRect(int band) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged();
    void documentChanged();
    void textPlaced();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag
    {
        None,
        Move,
        Resize,
    };

    QPointF toUnits(const QPoint& widget) const;
    QRectF pageRectOf(const ObjectRef& ref) const; // object rect in page units
    double bandTop(int band) const;
    int bandAt(const QPointF& units) const;
    ObjectRef objectAt(const QPointF& units) const;
    void changed();

    TemplateDocument* m_document;
    ReportTemplate m_layout; // the document as the engine reads it
    QImage m_background;
    std::vector<double> m_tops;
    int m_page = 0;
    double m_zoom = 1.0;
    double m_gridMm = 1.0;
    ObjectRef m_selection;
    int m_band = -1;
    bool m_placing = false;
    Drag m_drag = Drag::None;
    QPointF m_dragStart;
    QRectF m_dragOrigin; // band units
    QRectF m_dragRect;   // band units, snapped
};

} // namespace report::design
