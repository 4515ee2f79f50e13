#include "platform/report/prepared_report.h"

#include "protocol/large_buffers.h"

#include <QDir>
#include <QFileInfo>
#include <QPageRanges>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>

namespace report {

QPageLayout PreparedPage::pageLayout() const
{
    // Page sizes are given upright; a page wider than high is the upright
    // size turned to landscape.
    const bool landscape = paperWidth > paperHeight;
    const QSizeF upright = landscape ? QSizeF(paperHeight, paperWidth) : QSizeF(paperWidth, paperHeight);
    const QPageSize size(upright, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QStringList PreparedPage::texts() const
{
    std::vector<const PreparedItem*> memos;
    for (const auto& item : items) {
        if (item.style && item.style->kind == ObjectKind::Memo && !item.text.isEmpty())
            memos.push_back(&item);
    }
    std::stable_sort(memos.begin(), memos.end(), [](const PreparedItem* a, const PreparedItem* b) {
        if (a->rect.top() != b->rect.top())
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const auto* item : memos)
        out.append(item->text);
    return out;
}

QString PreparedPage::textOf(const QString& objectName) const
{
    for (const auto& item : items) {
        if (item.objectName.compare(objectName, Qt::CaseInsensitive) == 0)
            return item.text;
    }
    return {};
}

int PreparedPage::countOf(const QString& objectName) const
{
    int count = 0;
    for (const auto& item : items) {
        if (item.objectName.compare(objectName, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

void PreparedReport::clear()
{
    m_pages.clear();
    m_setStarts.clear();
}

int PreparedReport::pageSetSize(int set) const
{
    const int start = pageSetStart(set);
    const int end = set + 1 < pageSetCount() ? pageSetStart(set + 1) : pageCount();
    return end - start;
}

void PreparedReport::appendSet(std::vector<PreparedPage> pages)
{
    m_setStarts.push_back(pageCount());
    m_pages.reserve(m_pages.size() + pages.size());
    for (auto& page : pages)
        m_pages.push_back(std::move(page));
}

namespace {

QPen framePen(const ObjectStyle& style)
{
    QPen pen(style.frameColor.isValid() ? style.frameColor : QColor(Qt::black));
    pen.setWidthF(std::max(0.1, style.frameWidth));
    pen.setStyle(style.frameStyle);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// The pens of a page, made again only when what they are made of changes:
// a batch of bills draws tens of thousands of texts and frames in a handful
// of pens, and making a pen costs more than comparing its parts.
class PagePens
{
public:
    const QPen& text(const ObjectStyle& style)
    {
        const QColor color = style.fontColor.isValid() ? style.fontColor : QColor(Qt::black);
        if (!m_hasText || color != m_textColor) {
            m_textColor = color;
            m_text = QPen(color);
            m_hasText = true;
        }
        return m_text;
    }
    const QPen& frame(const ObjectStyle& style)
    {
        if (!m_hasFrame || style.frameColor != m_frameColor || style.frameWidth != m_frameWidth ||
            style.frameStyle != m_frameStyle) {
            m_frameColor = style.frameColor;
            m_frameWidth = style.frameWidth;
            m_frameStyle = style.frameStyle;
            m_frame = framePen(style);
            m_hasFrame = true;
        }
        return m_frame;
    }

private:
    QPen m_text;
    QColor m_textColor;
    bool m_hasText = false;
    QPen m_frame;
    QColor m_frameColor;
    double m_frameWidth = 0;
    Qt::PenStyle m_frameStyle = Qt::SolidLine;
    bool m_hasFrame = false;
};

void drawFrame(QPainter& painter, const QRectF& r, const ObjectStyle& style, PagePens& pens)
{
    if (style.frameSides == 0)
        return;
    painter.setPen(pens.frame(style));
    if (style.frameSides & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (style.frameSides & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (style.frameSides & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (style.frameSides & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawPicture(QPainter& painter, const QRectF& r, const ObjectStyle& style)
{
    if (style.image.isNull())
        return;
    QSizeF size = style.image.size();
    if (style.stretched) {
        size = style.keepAspectRatio ? size.scaled(r.size(), Qt::KeepAspectRatio) : r.size();
    }
    QRectF target(r.topLeft(), size);
    if (style.center)
        target.moveCenter(r.center());
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.drawImage(target, style.image);
    painter.restore();
}

// A text wider than its box is drawn narrowed to the box's width, never
// cut: a unit price 123456789012.345 cut at its box's left edge would read
// as 456789012.345, another number. A single line (no line break, no word
// wrap: nearly every field of a bill) is laid out once, measured and drawn
// from that one layout, placed as the painter places a text in a box;
// measuring it with the painter and then drawing it would lay it out
// twice, and the layout is most of what a text costs in a batch of bills.
bool isPlainLine(const QPainter& painter, int flags, const QString& text)
{
    if ((flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignJustify)) ||
        painter.layoutDirection() == Qt::RightToLeft)
        return false;
    // Line breaks, tabs and the other control characters, and the mark of
    // a text with length variants, are the painter's to handle.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x9c)
            return false;
    return true;
}

void drawFittedLine(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    QTextLayout layout(text, painter.font(), painter.device());
    // Kept shaped for the draw: without it the layout forgets its glyphs at
    // its end and the draw shapes the text again.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    // The painter places a line by its ascent and descent, without the
    // leading that the line's height may hold.
    const qreal height = line.ascent() + line.descent();
    const bool narrowed = width > box.width() + 0.01 && box.width() > 0;
    const qreal drawnWidth = narrowed ? width : box.width();
    qreal xoff = 0;
    if (!narrowed && (flags & Qt::AlignRight))
        xoff = box.width() - width;
    else if (!narrowed && (flags & Qt::AlignHCenter))
        xoff = (box.width() - width) / 2;
    qreal yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = box.height() - height;
    else if (flags & Qt::AlignVCenter)
        yoff = (box.height() - height) / 2;
    const QRectF area(box.left(), box.top(), drawnWidth, box.height());
    // Clipped to its box only when it would leave it, as the painter does.
    const bool clip = !area.contains(QRectF(area.left() + xoff, area.top() + yoff, width, height));
    if (narrowed || clip)
        painter.save();
    if (narrowed) {
        // Narrowed about the box's left edge, in a box as wide as it needs.
        painter.translate(box.left(), 0);
        painter.scale(box.width() / width, 1);
        painter.translate(-box.left(), 0);
    }
    if (clip)
        painter.setClipRect(area, Qt::IntersectClip);
    line.draw(&painter, QPointF(area.left() + xoff, area.top() + yoff));
    if (narrowed || clip)
        painter.restore();
}

void drawFittedText(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    if (isPlainLine(painter, flags, text)) {
        drawFittedLine(painter, box, flags, text);
        return;
    }
    const QRectF needed = painter.boundingRect(box, flags, text);
    if (needed.width() <= box.width() + 0.01 || box.width() <= 0) {
        painter.drawText(box, flags, text);
        return;
    }
    const double narrow = box.width() / needed.width();
    painter.save();
    // Narrowed about the box's left edge, the text laid out in a box as wide
    // as it needs keeps its alignment and its lines.
    painter.translate(box.left(), 0);
    painter.scale(narrow, 1);
    painter.translate(-box.left(), 0);
    const QRectF wide(box.left(), box.top(), needed.width(), box.height());
    painter.drawText(wide, flags, text);
    painter.restore();
}

} // namespace

void renderPage(QPainter& painter, const PreparedPage& page, double scaleX, double scaleY)
{
    painter.save();
    painter.scale(scaleX, scaleY);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const ObjectStyle* fontStyle = nullptr;
    PagePens pens;
    for (const auto& item : page.items) {
        const ObjectStyle& style = *item.style;
        switch (style.kind) {
        case ObjectKind::Memo: {
            if (style.fill.isValid())
                painter.fillRect(item.rect, style.fill);
            if (!item.text.isEmpty()) {
                if (fontStyle != &style) {
                    painter.setFont(style.font);
                    fontStyle = &style;
                }
                painter.setPen(pens.text(style));
                const QRectF inner = item.rect.adjusted(style.gapX, style.gapY, -style.gapX, -style.gapY);
                int flags = int(style.alignment);
                if (style.wordWrap)
                    flags |= Qt::TextWordWrap;
                drawFittedText(painter, inner, flags, item.text);
            }
            drawFrame(painter, item.rect, style, pens);
            break;
        }
        case ObjectKind::Line:
            painter.setPen(pens.frame(style));
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        case ObjectKind::Picture:
            if (style.fill.isValid())
                painter.fillRect(item.rect, style.fill);
            drawPicture(painter, item.rect, style);
            drawFrame(painter, item.rect, style, pens);
            break;
        }
    }
    painter.restore();
}

bool renderPages(const PreparedReport& report, QPagedPaintDevice* device, QString* error, QList<int>* drawn)
{
    if (report.isEmpty()) {
        *error = QStringLiteral("报表没有可输出的页面。");
        return false;
    }
    // The pages the print dialog chose (numbered from 1), else every one:
    // a page left out is paper that was not used.
    const QPageRanges ranges = device->pageRanges();
    QList<int> chosen;
    for (int i = 0; i < report.pageCount(); ++i)
        if (ranges.isEmpty() || ranges.contains(i + 1))
            chosen.append(i);
    if (chosen.isEmpty()) {
        *error = QStringLiteral("所选的页码范围内没有可输出的页面。");
        return false;
    }
    // Qt's PDF engine compresses every page stream through two fresh 16 MB
    // buffers: given back to the system after each page, they cost more
    // than drawing a receipt.
    protocol::keepLargeBuffersInHeap();
    device->setPageLayout(report.page(chosen.first()).pageLayout());
    QPainter painter;
    if (!painter.begin(device)) {
        *error = QStringLiteral("无法开始输出报表。");
        return false;
    }
    // The PDF engine decides whether a pen can be written as a native
    // stroke only when the painter hands it a new pen; a fresh painter's
    // pen (black, one unit wide) equals most frame pens, so without this
    // change every frame line would stay an outline filled as a polygon:
    // five times the page stream to compress, for the same ink.
    painter.setPen(Qt::NoPen);
    for (qsizetype n = 0; n < chosen.size(); ++n) {
        const int i = chosen.at(n);
        const PreparedPage& page = report.page(i);
        if (n > 0) {
            device->setPageLayout(page.pageLayout());
            if (!device->newPage()) {
                painter.end();
                *error = QStringLiteral("无法输出报表的第 %1 页。").arg(i + 1);
                return false;
            }
        }
        // The painter's unit is the device pixel; its origin is the paper
        // corner because every page layout has zero margins.
        const double scaleX = device->logicalDpiX() / kUnitsPerInch;
        const double scaleY = device->logicalDpiY() / kUnitsPerInch;
        renderPage(painter, page, scaleX, scaleY);
    }
    if (!painter.end()) {
        *error = QStringLiteral("报表输出未能完成。");
        return false;
    }
    if (drawn)
        *drawn = chosen;
    return true;
}

bool writePdf(const PreparedReport& report, const QString& path, const QString& title, QString* error)
{
    const QString label = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("无法写入PDF文件“%1”：无法创建所在的文件夹。").arg(label);
        return false;
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("lishu"));
    writer.setTitle(title);
    if (!renderPages(report, &writer, error)) {
        *error = QStringLiteral("无法写入PDF文件“%1”：%2").arg(label, *error);
        return false;
    }
    return true;
}

} // namespace report
