/*
 * Edits a report page by keeping a second, laid-out copy of the document. refresh() turns the
 * document's XML into m_layout and computes the band tops, and painting, hit testing and dragging
 * all work from these two. Document and layout share page and band indexes, so refresh() has to
 * run after each document change before anything is drawn or hit. Mouse and key handlers write to
 * the document and call changed(), which refreshes first and then signals. Coordinates pass
 * through three systems: widget pixels, page units from the paper's corner, and object rectangles
 * relative to their band.
 */
#include "platform/report/designer/design_canvas.h"

#include "platform/report/fr3_reader.h"
#include "platform/report/prepared_report.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace report::design {

namespace {

constexpr int kLeftSpace = 20;   // widget pixels left of and above the paper
constexpr int kRightSpace = 140; // room for the band captions
constexpr int kHandle = 7;       // the resize grip at an object's lower right corner

} // namespace

// The result is parallel to page.bands, so each stacking pass walks the whole list and fills in
// the slots of its own kind. The order of the passes, not the file order, decides which kind lies
// higher; within one kind the file order holds. A band of a kind that no pass handles keeps 0.
std::vector<double> bandTops(const TemplatePage& page)
{
    std::vector<double> tops(page.bands.size(), 0);
    double y = page.topMargin * kUnitsPerMm;
    const auto stack = [&](BandKind kind) {
        for (size_t i = 0; i < page.bands.size(); ++i) {
            if (page.bands[i].kind == kind) {
                tops[i] = y;
                y += page.bands[i].height;
            }
        }
    };
    // With a header of height 30 before a title of height 20 in the file, title first gives the
    // title y and the header y + 20; header first gives the header y and the title y + 30.
    if (page.titleBeforeHeader) {
        stack(BandKind::ReportTitle);
        stack(BandKind::PageHeader);
    } else {
        stack(BandKind::PageHeader);
        stack(BandKind::ReportTitle);
    }
    // Data bands in file order: a master row is followed by its lines.
    for (size_t i = 0; i < page.bands.size(); ++i) {
        const BandKind kind = page.bands[i].kind;
        if (kind == BandKind::MasterData || kind == BandKind::DetailData) {
            tops[i] = y;
            y += page.bands[i].height;
        }
    }
    // The footers are summed first because the stack has to end at the bottom margin. With that
    // margin at 1000 and footers of 10 and 15, bottom starts at 975 and the tops become 975 and
    // 985. Data bands are not checked against this, so a long page can overlap its footers.
    double footer = 0;
    for (const Band& band : page.bands) {
        if (band.kind == BandKind::PageFooter)
            footer += band.height;
    }
    double bottom = (page.paperHeight - page.bottomMargin) * kUnitsPerMm - footer;
    for (size_t i = 0; i < page.bands.size(); ++i) {
        if (page.bands[i].kind == BandKind::PageFooter) {
            tops[i] = bottom;
            bottom += page.bands[i].height;
        }
    }
    return tops;
}

// The document is kept as a plain pointer and read at once by refresh(), so it has to be usable
// before the canvas is built and outlive its use. Strong focus lets the arrow keys arrive; without
// mouse tracking, move events come only while a button is held.
DesignCanvas::DesignCanvas(TemplateDocument* document, QWidget* parent)
    : QWidget(parent), m_document(document)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    refresh();
}

void DesignCanvas::refresh()
{
    QString error;
    // A document that cannot be read leaves no pages. The methods that index m_layout.pages test
    // for that first, and the canvas then paints plain grey.
    if (!readFr3(m_document->toXml(), m_document->fileName(), &m_layout, &error))
        m_layout.pages.clear();
    // An undo can take pages away, so the index is clamped before the background and the band tops
    // are fetched with it. Without pages it becomes 0.
    if (m_page >= int(m_layout.pages.size()))
        m_page = qMax(0, int(m_layout.pages.size()) - 1);
    m_background = m_document->background(m_page);
    m_tops = m_layout.pages.empty() ? std::vector<double>() : bandTops(m_layout.pages[size_t(m_page)]);
    // Selection and band are dropped when the document no longer has them. No signal goes out from
    // here, so callers that show the selection have to update themselves.
    if (!m_document->object(m_selection))
        m_selection = {};
    if (m_band >= m_document->bandCount(m_page))
        m_band = -1;
    // The surrounding scroll area does not resize the canvas, so the canvas has to take its new
    // size itself.
    resize(sizeHint());
    updateGeometry();
    update();
}

void DesignCanvas::setCurrentPage(int page)
{
    if (page < 0 || page >= m_document->pageCount())
        return;
    m_page = page;
    // References name an object by page, band and index, so a selection from the old page has no
    // meaning on the new one.
    m_selection = {};
    m_band = -1;
    refresh();
    emit selectionChanged();
}

void DesignCanvas::setZoom(double zoom)
{
    // Keeps the zoom between 25% and 400%, which also keeps toUnits() from dividing by zero.
    m_zoom = qBound(0.25, zoom, 4.0);
    resize(sizeHint());
    updateGeometry();
    update();
}

void DesignCanvas::select(const ObjectRef& ref)
{
    // A reference the document does not know clears the selection. The band follows a valid
    // selection but stays as it was when the selection is cleared.
    m_selection = m_document->object(ref) ? ref : ObjectRef();
    if (m_selection.isValid())
        m_band = m_selection.band;
    update();
    emit selectionChanged();
}

QSize DesignCanvas::sizeHint() const
{
    if (m_layout.pages.empty())
        return {400, 300};
    const TemplatePage& p = m_layout.pages[size_t(m_page)];
    return QSize(kLeftSpace + kRightSpace + qRound(p.paperWidth * kUnitsPerMm * m_zoom),
                 2 * kLeftSpace + qRound(p.paperHeight * kUnitsPerMm * m_zoom));
}

// Rounds the scaled distance and then adds the border: at zoom 1.5, unit 100 lands on pixel 20 +
// 150 = 170. toUnits() is the inverse, up to that rounding.
QPoint DesignCanvas::toWidget(const QPointF& units) const
{
    return QPoint(kLeftSpace + qRound(units.x() * m_zoom), kLeftSpace + qRound(units.y() * m_zoom));
}

QPointF DesignCanvas::toUnits(const QPoint& widget) const
{
    return QPointF((widget.x() - kLeftSpace) / m_zoom, (widget.y() - kLeftSpace) / m_zoom);
}

double DesignCanvas::bandTop(int band) const
{
    return band >= 0 && band < int(m_tops.size()) ? m_tops[size_t(band)] : 0;
}

QRectF DesignCanvas::pageRectOf(const ObjectRef& ref) const
{
    if (ref.page != m_page || m_layout.pages.empty())
        return {};
    const TemplatePage& p = m_layout.pages[size_t(m_page)];
    // The document stores object rectangles relative to the band, so the left margin and the
    // band's top are added to reach page units.
    return m_document->objectRect(ref).translated(p.leftMargin * kUnitsPerMm, bandTop(ref.band));
}

QRect DesignCanvas::objectWidgetRect(const ObjectRef& ref) const
{
    const QRectF r = pageRectOf(ref);
    // Only a rectangle with neither width nor height counts as null; a line with a zero height
    // passes. Normalizing turns lines with negative extents the right way round.
    if (r.isNull())
        return {};
    return QRect(toWidget(r.topLeft()), toWidget(r.bottomRight())).normalized();
}

QRect DesignCanvas::bandWidgetRect(int band) const
{
    if (m_layout.pages.empty() || band < 0 || band >= int(m_tops.size()))
        return {};
    const TemplatePage& p = m_layout.pages[size_t(m_page)];
    const double left = p.leftMargin * kUnitsPerMm;
    const double right = (p.paperWidth - p.rightMargin) * kUnitsPerMm;
    const double top = bandTop(band);
    // A QRect built from two points includes the second one, so one pixel is taken off to keep a
    // band from covering the first row of the next.
    return QRect(toWidget(QPointF(left, top)),
                 toWidget(QPointF(right, top + p.bands[size_t(band)].height)) - QPoint(1, 1));
}

int DesignCanvas::bandAt(const QPointF& units) const
{
    if (m_layout.pages.empty())
        return -1;
    const TemplatePage& p = m_layout.pages[size_t(m_page)];
    // Searches from the last band, so where bands overlap the later one wins. The bottom edge is
    // excluded, which gives a shared border to the lower band only.
    for (int i = int(p.bands.size()) - 1; i >= 0; --i) {
        const double top = bandTop(i);
        if (units.y() >= top && units.y() < top + p.bands[size_t(i)].height)
            return i;
    }
    return -1;
}

ObjectRef DesignCanvas::objectAt(const QPointF& units) const
{
    // The object drawn last lies on top.
    for (int b = m_document->bandCount(m_page) - 1; b >= 0; --b) {
        for (int o = m_document->objectCount(m_page, b) - 1; o >= 0; --o) {
            const ObjectRef ref{m_page, b, o};
            // Normalized first, since a negative width would otherwise pass for a thin one. A line
            // of height 0 then gets 2 units on either side, which makes it possible to hit with
            // the mouse.
            QRectF r = pageRectOf(ref).normalized();
            if (r.width() < 4)
                r.adjust(-2, 0, 2, 0);
            if (r.height() < 4)
                r.adjust(0, -2, 0, 2);
            if (r.contains(units))
                return ref;
        }
    }
    return {};
}

void DesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (m_layout.pages.empty())
        return;
    const TemplatePage& p = m_layout.pages[size_t(m_page)];
    const QRect paper(toWidget(QPointF(0, 0)),
                      toWidget(QPointF(p.paperWidth * kUnitsPerMm, p.paperHeight * kUnitsPerMm)) -
                          QPoint(1, 1));
    painter.fillRect(paper, Qt::white);
    if (!m_background.isNull())
        painter.drawImage(paper, m_background);

    // Margins and the bands with their captions beside the paper.
    painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
    painter.drawRect(QRect(toWidget(QPointF(p.leftMargin * kUnitsPerMm, p.topMargin * kUnitsPerMm)),
                           toWidget(QPointF((p.paperWidth - p.rightMargin) * kUnitsPerMm,
                                            (p.paperHeight - p.bottomMargin) * kUnitsPerMm))));
    QFont caption = font();
    caption.setPixelSize(11);
    painter.setFont(caption);
    for (int i = 0; i < int(p.bands.size()); ++i) {
        const QRect band = bandWidgetRect(i);
        // Both fills are mostly transparent, so the scanned form stays visible below; the selected
        // band is just a stronger tint.
        painter.fillRect(band, i == m_band ? QColor(0x30, 0x80, 0xFF, 0x24) : QColor(0x30, 0x80, 0xFF, 0x10));
        painter.setPen(QPen(QColor(0x60, 0x90, 0xD0), 1, Qt::DashLine));
        painter.drawLine(band.bottomLeft(), band.bottomRight());
        painter.setPen(QColor(Qt::white));
        // A low band still gets 14 pixels, so that one line of its 11 pixel caption fits.
        painter.drawText(QRect(paper.right() + 6, band.top(), kRightSpace - 10, qMax(14, band.height())),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         bandCaption(m_document->bandType(m_page, i)) + QLatin1Char(' ') +
                             p.bands[size_t(i)].name);
    }

    // The objects as the engine draws them, their texts unfilled.
    PreparedPage page;
    page.paperWidth = p.paperWidth;
    page.paperHeight = p.paperHeight;
    for (int b = 0; b < int(p.bands.size()); ++b) {
        for (const auto& object : p.bands[size_t(b)].objects) {
            // The layout's objects without a style are not handed to the painter. The dotted
            // outline below still shows them, as it goes by the document's own objects.
            if (!object->style)
                continue;
            PreparedItem item;
            item.rect = object->rect.translated(p.leftMargin * kUnitsPerMm, bandTop(b));
            item.style = object->style;
            item.objectName = object->name;
            item.text = object->dataField.isEmpty()
                            ? object->text
                            : QStringLiteral("[%1.\"%2\"]").arg(object->dataSetName, object->dataField);
            page.items.push_back(std::move(item));
        }
    }
    painter.save();
    // The items are in page units from the paper's corner, so the border is added by moving the
    // painter, while the zoom goes to renderPage() as a scale.
    painter.translate(kLeftSpace, kLeftSpace);
    renderPage(painter, page, m_zoom, m_zoom);
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    for (int b = 0; b < m_document->bandCount(m_page); ++b) {
        for (int o = 0; o < m_document->objectCount(m_page, b); ++o)
            painter.drawRect(objectWidgetRect({m_page, b, o}));
    }

    if (m_selection.isValid()) {
        QRect r = objectWidgetRect(m_selection);
        // During a drag the document still holds the old rectangle, so the outline follows
        // m_dragRect while the object itself stays where it was.
        if (m_drag != Drag::None) {
            const QRectF pr = m_dragRect.translated(p.leftMargin * kUnitsPerMm, bandTop(m_selection.band));
            r = QRect(toWidget(pr.topLeft()), toWidget(pr.bottomRight())).normalized();
        }
        painter.setPen(QPen(QColor(0x00, 0x60, 0xFF), 1, Qt::DashLine));
        painter.drawRect(r);
        painter.fillRect(QRect(r.bottomRight() - QPoint(kHandle - 1, kHandle - 1), QSize(kHandle, kHandle)),
                         QColor(0x00, 0x60, 0xFF));
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF units = toUnits(event->position().toPoint());
    if (m_placing) {
        // A click outside the bands adds nothing and leaves placing on, so the next click can try
        // again.
        const int band = bandAt(units);
        if (band < 0)
            return;
        const TemplatePage& p = m_layout.pages[size_t(m_page)];
        const double left = snapToGrid(units.x() - p.leftMargin * kUnitsPerMm, m_gridMm);
        const double top = snapToGrid(units.y() - bandTop(band), m_gridMm);
        const ObjectRef ref = m_document->addTextObject(
            m_page, band, QRectF(left, top, mmToUnits(30), mmToUnits(5)), QString());
        m_placing = false;
        // The layout has to know the new object before it is selected, because select() makes
        // listeners read it. textPlaced comes last, when the selection is already in place.
        changed();
        select(ref);
        emit textPlaced();
        return;
    }
    if (m_selection.isValid()) {
        const QRect r = objectWidgetRect(m_selection);
        // Reaches one pixel beyond the drawn handle on every side. It is tested before objectAt(),
        // so the handle works even where another object lies over it.
        const QRect grip(r.bottomRight() - QPoint(kHandle, kHandle), QSize(kHandle + 2, kHandle + 2));
        if (grip.contains(event->position().toPoint())) {
            m_drag = Drag::Resize;
            m_dragStart = units;
            m_dragOrigin = m_dragRect = m_document->objectRect(m_selection);
            return;
        }
    }
    const ObjectRef hit = objectAt(units);
    if (hit.isValid()) {
        select(hit);
        m_drag = Drag::Move;
        m_dragStart = units;
        m_dragOrigin = m_dragRect = m_document->objectRect(hit);
        return;
    }
    m_band = bandAt(units);
    m_selection = {};
    update();
    emit selectionChanged();
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == Drag::None || !m_selection.isValid())
        return;
    const QPointF delta = toUnits(event->position().toPoint()) - m_dragStart;
    // An edge lands on the grid once the mouse took it to another grid
    // line; an edge the drag did not move stays where it was.
    const auto dragged = [this](double from, double by) {
        const double to = snapToGrid(from + by, m_gridMm);
        return to == snapToGrid(from, m_gridMm) ? from : to;
    };
    if (m_drag == Drag::Move) {
        // Works from the origin and the whole distance since the press, so rounding does not add
        // up over many move events.
        m_dragRect.moveTo(dragged(m_dragOrigin.left(), delta.x()), dragged(m_dragOrigin.top(), delta.y()));
    } else {
        const double right = dragged(m_dragOrigin.right(), delta.x());
        const double bottom = dragged(m_dragOrigin.bottom(), delta.y());
        // The upper left corner stays fixed. Dragging past it stops at one grid step, so the size
        // cannot become zero or negative.
        m_dragRect.setWidth(qMax(mmToUnits(m_gridMm), right - m_dragOrigin.left()));
        m_dragRect.setHeight(qMax(mmToUnits(m_gridMm), bottom - m_dragOrigin.top()));
    }
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    // Takes in the release position, and has to run before m_drag is reset because it returns at
    // once without a drag. The document is written only here, which makes a whole drag one change.
    mouseMoveEvent(event);
    m_drag = Drag::None;
    // A click without a move leaves the object where it is, off the grid or not.
    if (m_dragRect != m_dragOrigin && m_document->setObjectRect(m_selection, m_dragRect))
        changed();
    update();
}

void DesignCanvas::keyPressEvent(QKeyEvent* event)
{
    if (!m_selection.isValid()) {
        // Passes the key on, so that the dialog around the canvas still gets keys such as Escape.
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        if (m_document->removeObject(m_selection)) {
            // Cleared before the refresh, since the same indexes could now name the object that
            // followed the removed one.
            m_selection = {};
            changed();
            emit selectionChanged();
        }
        return;
    }
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Each key press goes one grid step and then snaps: on a 1 mm grid, Right takes a left edge
    // from 10.3 mm over 11.3 to 11. Only the axis of the key is touched.
    const double step = mmToUnits(m_gridMm);
    QRectF r = m_document->objectRect(m_selection);
    if (event->modifiers() & Qt::ShiftModifier) {
        if (dx)
            r.setWidth(qMax(step, snapToGrid(r.right() + dx * step, m_gridMm) - r.left()));
        if (dy)
            r.setHeight(qMax(step, snapToGrid(r.bottom() + dy * step, m_gridMm) - r.top()));
    } else {
        if (dx)
            r.moveLeft(snapToGrid(r.left() + dx * step, m_gridMm));
        if (dy)
            r.moveTop(snapToGrid(r.top() + dy * step, m_gridMm));
    }
    if (m_document->setObjectRect(m_selection, r))
        changed();
}

// Refreshes before signalling, so listeners that ask the canvas find the new layout.
void DesignCanvas::changed()
{
    refresh();
    emit documentChanged();
}

} // namespace report::design
