#pragma once
// Layouts and grids for the GUI-free receipt tests: the factory order of
// both entry layouts, every item shown under its default name.

#include "client/receipts/entry/receipt_grid.h"

namespace testsupport {

inline receipts::EntryLayout factoryEntryLayout()
{
    using namespace receipts;
    EntryLayout layout;
    const QStringList columns{QStringLiteral("收费项目"),
                              col::Last,
                              col::Current,
                              col::Rate,
                              col::Qty,
                              col::Price,
                              col::Amount,
                              col::Remark};
    for (int i = 0; i < kGridColCount; ++i) {
        layout.colDefaultCaptions[i] = columns[i];
        layout.colCaptions[i] = columns[i];
        layout.colWidths[i] = 80;
    }
    QStringList items = HeaderItemNames();
    for (const FeeItem& fee : FeeItems())
        items << fee.defaultName;
    for (int k = 0; k < items.size(); ++k) {
        layout.itemNames[k] = items[k];
        layout.itemCaptions[k] = items[k];
        layout.itemWidths[k] = 80;
    }
    layout.columnsLoaded = layout.itemsLoaded = true;
    return layout;
}

// A grid laid out from `layout`: captions in column 0, rows of items the
// layout hides not shown. The part grid has 14 rows, the all-fees grid 24.
inline receipts::TextFeeGrid entryGrid(const receipts::EntryLayout& layout, int rows)
{
    using namespace receipts;
    TextFeeGrid grid(rows);
    for (int r = 1; r < rows; ++r) {
        const QString name = FeeItems()[grid.itemOfRow(r)].defaultName;
        grid.setCell(0, r, layout.captionOf(name));
        grid.setRowShown(r, layout.widthOf(name) != -1);
    }
    return grid;
}

inline receipts::TextFeeGrid partGrid(const receipts::EntryLayout& layout)
{
    return entryGrid(layout, receipts::kGridFeeCount + 1);
}

inline receipts::TextFeeGrid allFeesGrid(const receipts::EntryLayout& layout)
{
    return entryGrid(layout, receipts::TextFeeGrid::kAllFeesRows);
}

class TextShareBox : public receipts::ShareCountBox
{
public:
    explicit TextShareBox(QString text) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        ++resets;
    }
    int resets = 0;

private:
    QString m_text;
};

} // namespace testsupport
