#pragma once
// The pages a report prepares: every object placed on its page with its
// final text, ready to be drawn on any paint device (preview, printer,
// PDF). Each preparation adds one page set, so a batch of bills prepared
// one after the other prints as one job with one page set per bill.

#include "platform/report/report_template.h"

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace report {

struct PreparedItem
{
    QRectF rect; // page coordinates in designer units; a line runs from topLeft to bottomRight
    QString text;
    QString objectName; // the template object it was made from
    std::shared_ptr<const ObjectStyle> style;
};

struct PreparedPage
{
    double paperWidth = 210; // mm, as laid out
    double paperHeight = 297;
    std::vector<PreparedItem> items;

    QPageLayout pageLayout() const;
    // The texts of the page's memos, top to bottom and left to right.
    QStringList texts() const;
    // The text that the object of that name got on this page; empty when
    // it is not on the page.
    QString textOf(const QString& objectName) const;
    int countOf(const QString& objectName) const;
};

class PreparedReport
{
public:
    void clear();
    bool isEmpty() const { return m_pages.empty(); }
    int pageCount() const { return int(m_pages.size()); }
    const PreparedPage& page(int index) const { return m_pages.at(size_t(index)); }

    // Page sets: the pages of one preparation each.
    int pageSetCount() const { return int(m_setStarts.size()); }
    int pageSetStart(int set) const { return m_setStarts.at(size_t(set)); }
    int pageSetSize(int set) const;

    void appendSet(std::vector<PreparedPage> pages);

private:
    std::vector<PreparedPage> m_pages;
    std::vector<int> m_setStarts;
};

// Draws one page with the painter's origin at the paper's top-left corner;
// `scale` is device pixels per designer unit (device dpi / 96).
void renderPage(QPainter& painter, const PreparedPage& page, double scaleX, double scaleY);

// Draws every page on a paged device (a printer, a PDF writer), giving each
// page its own paper size before it starts; only those of the device's page
// ranges when it has any (a range chosen in the print dialog). `drawn`
// gets the indexes (from 0) of the pages drawn. False with a message when
// the device cannot be painted on or the ranges hold no page.
bool renderPages(const PreparedReport& report, QPagedPaintDevice* device, QString* error,
                 QList<int>* drawn = nullptr);

bool writePdf(const PreparedReport& report, const QString& path, const QString& title, QString* error);

} // namespace report
