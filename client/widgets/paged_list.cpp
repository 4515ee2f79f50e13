/*
 * Shows database rows in a list with ticks, sorting, row colours and a footer, one page or all
 * rows at a time. TPagedList builds the query from its options, condition and PageState; the reply
 * arrives in the shared ReplyDataSet, and TPagedListView copies it into items that also carry the
 * hidden fields. The column layout has to be there before the rows, since it normally supplies the
 * query's field list. Settled writes collect as record keys and are taken when the window is free,
 * by rereading single rows or the whole list. Row and tick signals of the view keep the footer in
 * step.
 */
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"

#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/write_notice.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace widgets {

namespace {

// Hidden fields live in item data of column 0, one role per field name.
constexpr int kHiddenRole = Qt::UserRole + 100;

const QColor kAqua(0, 255, 255);

// Compares code unit by code unit with only a to z raised to capitals, so the order does not
// depend on the locale. "ab" equals "AB", and "ab" comes before "abc" because the length decides
// once the common part is equal. Only the sign of the result has a meaning.
int textCompare(const QString& a, const QString& b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        char16_t ca = a.at(i).unicode();
        char16_t cb = b.at(i).unicode();
        if (ca >= u'a' && ca <= u'z')
            ca = ca - u'a' + u'A';
        if (cb >= u'a' && cb <= u'z')
            cb = cb - u'a' + u'A';
        if (ca != cb)
            return int(ca) - int(cb);
    }
    return int(a.size()) - int(b.size());
}

int sign(qint64 v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

QString cellText(const QTreeWidgetItem* item, int column)
{
    return item ? item->text(column) : QString();
}

// A list's layout: the server's rows, else this workstation's. A local
// file that cannot be read is a layout not read, as a failed server read
// is: the window opens without columns and says so at its load, instead of
// the failure escaping the window being made.
bool readLayout(const QString& gridName, const QString& keyFields, ListColumnLayout* layout)
{
    try {
        return ReadListColumns(gridName, keyFields, layout);
    } catch (const dataset::DataSetError&) {
        *layout = ListColumnLayout{keyFields, {}};
        return false;
    }
}

} // namespace

// A negative result puts `a` before `b`. Text is negated here and once more for direction 1, so
// direction 1 lists text ascending and direction 0 descending. Numbers are negated only for
// direction 1, so there 1 means descending: 5 against 3 gives r = 1 and returns -1, which puts 5
// first.
int CompareListCells(const QString& a, const QString& b, bool asText, int direction)
{
    int r = 0;
    if (asText) {
        r = -sign(textCompare(a, b));
    } else {
        bool okA = false;
        bool okB = false;
        const double va = a.trimmed().toDouble(&okA);
        const double vb = b.trimmed().toDouble(&okB);
        if (okA && okB) {
            // Only four decimals count: 2.5 against 2 gives 5000 and so 1, while 1.00004 against 1
            // gives 0.4, cut to 0, and the cells are equal.
            const double diff = std::trunc((va - vb) * 10000.0);
            r = diff < 0 ? -1 : (diff > 0 ? 1 : 0);
        } else if (!okA && !okB) {
            r = sign(textCompare(a, b));
        } else {
            r = okA ? 1 : -1; // the cell that is no number sorts lowest
        }
    }
    return direction == 1 ? -r : r;
}

// ---------------------------------------------------------------- list view

TPagedListView::TPagedListView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting would order the items by its own comparison; columnClicked orders them with
    // CompareListCells instead.
    setSortingEnabled(false);
    setToolTip(QStringLiteral("单击右键操作"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                 "border-bottom: 1px solid #d0d0d0; min-height: 20px; }"));
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setSortable(true);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        // itemChanged does not say what changed, so a new text or hidden value in column 0 of a
        // shown row emits checksChanged just as a tick does. Receivers must look at the ticks
        // themselves. Runs over many rows raise m_bulkTicking and emit once at their end.
        if (column == 0 && !m_bulkTicking)
            Q_EMIT checksChanged();
    });
    // A load replaces the rows with its signals blocked, and clear() resets
    // the model without these; a sort only moves rows.
    auto rowsMoved = [this] {
        if (!m_reordering)
            Q_EMIT rowsChanged();
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this, rowsMoved);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, rowsMoved);
}

void TPagedListView::setColumns(const QVector<TListColumnCfg>& columns)
{
    // The rows go first, because their texts were laid out for the old columns.
    clear();
    m_columns = columns;
    // An empty layout still gets one column, which is given a blank caption further down.
    setColumnCount(std::max<int>(1, columns.size()));
    QStringList captions;
    for (const auto& c : columns)
        captions << c.colcaption;
    setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, columns[i].colwidth);
        headerItem()->setTextAlignment(i, (columns[i].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                              Qt::AlignVCenter);
    }
    if (columns.isEmpty())
        setHeaderLabels({QString()});
    // Only the column is reset. m_sortDirection carries over, so the next click on a header flips
    // whatever direction was used last.
    m_sortColumn = 0;
}

void TPagedListView::setHiddenFields(const QVector<HiddenField>& fields)
{
    m_hidden = fields;
}

// Fills the list with every row that meets `where`, for lists without paging. The result is true
// once a reply was taken, even one without rows; a row that cannot be filled ends the loop and
// leaves those before it in the list.
bool TPagedListView::loadAllRows(const QString& table, const QString& fields, const QString& order,
                                 const QString& where)
{
    bool replaced = false;
    setUpdatesEnabled(false);
    const bool read = RunDataSetQuery(0, table, fields, order, 1, where) && ReplyDataSet;
    {
        // A failed read leaves no rows: the rows shown before belong to
        // another row above, or were read under another operator.
        const QSignalBlocker block(this);
        clear();
    }
    if (read) {
        // Blocking the view silences what the view emits, while its model still reports to it, so
        // the drawing follows the new rows. The first row becomes current under the same block, so
        // no currentItemChanged comes for it.
        const QSignalBlocker block(this);
        try {
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
                appendRow(*ReplyDataSet);
        } catch (const std::exception&) {
        }
        ReplyDataSet->Close();
        if (rowCount() > 0)
            selectRow(row(0));
        replaced = true;
    }
    // Painting is on again before the message is shown, so that the emptied list is not frozen
    // behind it.
    setUpdatesEnabled(true);
    if (!read)
        ui::ShowError(kQueryFailedText, ui::kCaptionHint, this);
    return replaced;
}

// The item is filled before it joins the tree. Until then it has no model, so its texts and its
// tick emit no itemChanged, and a row that fails to fill never appears in the list.
QTreeWidgetItem* TPagedListView::appendRow(dataset::DataSet& data)
{
    auto* item = new QTreeWidgetItem();
    if (m_checkable) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Column 0 shows a tick box only once it has a check state; the flag alone does not draw
        // one.
        item->setCheckState(0, Qt::Unchecked);
    } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    try {
        fillRow(item, data);
    } catch (...) {
        // The tree owns the item only from addTopLevelItem on, so a failure before that has to
        // delete it here.
        delete item;
        throw;
    }
    addTopLevelItem(item);
    return item;
}

// Finds a row by the hidden value of the record key field, going through the rows from the top.
// Null means that the list has no record key, that `key` is empty, or that the record is not among
// the rows held now.
QTreeWidgetItem* TPagedListView::rowOfRecord(const QString& key) const
{
    if (m_recordKey.isEmpty() || key.isEmpty())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (hiddenValue(topLevelItem(i), m_recordKey) == key)
            return topLevelItem(i);
    return nullptr;
}

void TPagedListView::fillRow(QTreeWidgetItem* item, dataset::DataSet& data)
{
    // Read everything first, so that a missing field leaves the row as it was.
    QStringList texts;
    for (const auto& c : m_columns)
        texts << data.FieldByName(c.colname).AsString();
    QStringList hidden;
    for (const auto& h : m_hidden) {
        const auto field = data.FieldByName(h.name);
        switch (h.kind) {
        case HiddenField::Integer:
            hidden << QString::number(field.AsInteger());
            break;
        case HiddenField::Flag:
            // A flag is kept as "-1" or "0"; rowTextColour compares with "0", so the two have to
            // change together.
            hidden << (field.AsBoolean() ? QStringLiteral("-1") : QStringLiteral("0"));
            break;
        default:
            hidden << field.AsString();
        }
    }
    for (int i = 0; i < texts.size(); ++i) {
        item->setText(i, texts[i]);
        item->setTextAlignment(i, (m_columns[i].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                      Qt::AlignVCenter);
    }
    for (int i = 0; i < hidden.size(); ++i)
        setHiddenValue(item, m_hidden[i].name, hidden[i]);
    // The decorator comes last, when texts and hidden values are in place. It runs again after
    // each reread of a row, whose texts have just been overwritten.
    if (m_decorate)
        m_decorate(item);
}

// All hidden fields of a row share one map in column 0. A field that was not stored gives an empty
// string, which cannot be told from a stored empty value.
QString TPagedListView::hiddenValue(const QTreeWidgetItem* item, const QString& field)
{
    if (!item)
        return QString();
    const auto map = item->data(0, kHiddenRole).toMap();
    return map.value(field).toString();
}

void TPagedListView::setHiddenValue(QTreeWidgetItem* item, const QString& field, const QString& value)
{
    if (!item)
        return;
    // The item hands out a copy of the map, so it is changed here and then stored back whole; the
    // other fields stay as they are.
    auto map = item->data(0, kHiddenRole).toMap();
    map.insert(field, value);
    item->setData(0, kHiddenRole, map);
}

bool TPagedListView::isChecked(const QTreeWidgetItem* item)
{
    return item && item->checkState(0) == Qt::Checked;
}

void TPagedListView::setChecked(QTreeWidgetItem* item, bool checked)
{
    if (item)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Counted from the rows at each call, so there is no separate number to keep in step with the
// boxes.
int TPagedListView::checkedCount() const
{
    int n = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        n += isChecked(topLevelItem(i)) ? 1 : 0;
    return n;
}

QList<QTreeWidgetItem*> TPagedListView::checkedItems() const
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (isChecked(topLevelItem(i)))
            items << topLevelItem(i);
    return items;
}

void TPagedListView::checkAll()
{
    // Without the flag each box would emit checksChanged, and the footer counts all rows on each
    // of them: 1000 rows ticked one by one would mean 1000 * 1000 looks. The single signal at the
    // end is emitted even when no box changed.
    m_bulkTicking = true;
    for (int i = 0; i < topLevelItemCount(); ++i)
        setChecked(topLevelItem(i), true);
    m_bulkTicking = false;
    Q_EMIT checksChanged();
}

void TPagedListView::clearChecks()
{
    m_bulkTicking = true;
    for (int i = 0; i < topLevelItemCount(); ++i)
        setChecked(topLevelItem(i), false);
    m_bulkTicking = false;
    Q_EMIT checksChanged();
}

void TPagedListView::invertChecks()
{
    m_bulkTicking = true;
    // Each row is turned on its own, so with rows 1 and 3 of four ticked, rows 2 and 4 are ticked
    // afterwards.
    for (int i = 0; i < topLevelItemCount(); ++i)
        setChecked(topLevelItem(i), !isChecked(topLevelItem(i)));
    m_bulkTicking = false;
    Q_EMIT checksChanged();
}

int TPagedListView::rowIndex(const QTreeWidgetItem* item) const
{
    // indexOfTopLevelItem takes a pointer to non-const although it only looks the item up. An item
    // that is not a row of this list gives -1, as null does.
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

// The current row counts only while it is also selected, because a row can be current without
// being selected, as after setCurrentItem with NoUpdate. Failing that, a selected row is taken,
// and null when there is none.
QTreeWidgetItem* TPagedListView::selectedRow() const
{
    QTreeWidgetItem* current = currentItem();
    if (current && current->isSelected())
        return current;
    const auto items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TPagedListView::setMultiSelect(bool multi)
{
    m_multiSelect = multi;
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QTreeWidgetItem* TPagedListView::tickBoxAt(const QPoint& pos) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
        return nullptr;
    // The style decides where a tick box is drawn, so it is asked with an option set up like that
    // of the cell in column 0. The item's rectangle spans all columns and is cut to the width of
    // the first, or a style that centres or mirrors the box would place it wrongly.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.rect.setWidth(columnWidth(0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(pos) ? item : nullptr;
}

// The given row takes the new state even when it is outside the selection; a selection of two or
// more rows takes the same state with it. With three rows selected and a click on the box of a
// fourth, all four end alike, whatever they were before.
void TPagedListView::tickWithSelection(QTreeWidgetItem* item, bool checked)
{
    m_bulkTicking = true;
    setChecked(item, checked);
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.size() > 1)
        for (QTreeWidgetItem* other : selected)
            setChecked(other, checked);
    m_bulkTicking = false;
    Q_EMIT checksChanged();
}

void TPagedListView::mousePressEvent(QMouseEvent* event)
{
    // A click on a tick box leaves the selection as it is, so that the
    // tick can go to every selected row.
    if (m_multiSelect && m_checkable && event->button() == Qt::LeftButton) {
        if (QTreeWidgetItem* item = tickBoxAt(event->position().toPoint())) {
            tickWithSelection(item, !isChecked(item));
            // The base class did not see this press, so the release that belongs to it is kept
            // from it too; otherwise it would handle half a click.
            m_swallowRelease = true;
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void TPagedListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void TPagedListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click on a tick box comes as a press
    // too, which has ticked again; the double click itself does nothing more.
    if (m_multiSelect && m_checkable && tickBoxAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

// Makes the row current, selected and visible. Unless the caller blocks the signals, a change of
// the current row is announced from here.
void TPagedListView::selectRow(QTreeWidgetItem* item)
{
    if (!item)
        return;
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

// Sorts the rows by the clicked column. The direction flips at each click, also when another
// column is clicked, and even an empty list or a negative column flips it for the next sort.
void TPagedListView::columnClicked(int column)
{
    if (column < 0 || topLevelItemCount() == 0) {
        m_sortDirection = m_sortDirection == 1 ? 0 : 1;
        return;
    }
    // The alignment doubles as the kind of the column: a right-aligned one is compared as numbers,
    // a left-aligned one as text. Column 0 is text whatever its alignment.
    const bool asText = column == 0 || column >= m_columns.size() || m_columns[column].alignment == 0;
    m_sortColumn = column;
    m_sortDirection = m_sortDirection == 1 ? 0 : 1;

    QTreeWidgetItem* selected = selectedRow();
    QTreeWidgetItem* current = currentItem();
    // Taking the rows out moves the current row from one to the next; a
    // window that acts on a change of the current row (a notice's view
    // count, a bill's lines) must not see those moves.
    const QSignalBlocker quiet(this);
    QList<QTreeWidgetItem*> items;
    m_bulkTicking = true;
    m_reordering = true;
    // Taking an item out does not delete it but hands it to `items`; until addTopLevelItems gives
    // them back, the tree does not own the rows, so nothing in between may leave the method.
    while (topLevelItemCount() > 0)
        items << takeTopLevelItem(0);
    const int direction = m_sortDirection;
    // The stable sort keeps rows with equal cells in the order they had, so an earlier sort by
    // another column survives within them.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return CompareListCells(cellText(a, column), cellText(b, column), asText, direction) < 0;
    });
    addTopLevelItems(items);
    m_bulkTicking = false;
    m_reordering = false;
    // Rows lose the current mark and the selection when they are taken out. The pointers are still
    // good, since the same items went back in. NoUpdate moves the current row without touching the
    // selection, which is set on its own.
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    if (selected)
        selected->setSelected(true);
}

void TPagedListView::setSortable(bool sortable)
{
    header()->setSectionsClickable(sortable);
    // This may be called again with the same value: the constructor has already connected the
    // header. A second connection would run columnClicked twice for each click, and the second run
    // would flip the direction back.
    if (sortable)
        connect(header(), &QHeaderView::sectionClicked, this, &TPagedListView::columnClicked,
                Qt::UniqueConnection);
    else
        disconnect(header(), &QHeaderView::sectionClicked, this, &TPagedListView::columnClicked);
}

// The first rule that applies wins: the window's own colour, aqua for a ticked row (or a selected
// one where the list asks for it), no colour for a selected row so that the normal highlight
// shows, then the stripe on odd indexes. Row 3 is striped, aqua once ticked, and row 2 has no
// colour of its own. An index without a row gives an invalid colour, which means none.
QColor TPagedListView::rowBackground(int index) const
{
    QTreeWidgetItem* item = topLevelItem(index);
    if (!item)
        return QColor();
    if (m_background) {
        const QColor own = m_background(item);
        if (own.isValid())
            return own;
    }
    if (isChecked(item) || (m_aquaSelection && item->isSelected()))
        return kAqua;
    if (item->isSelected())
        return QColor();
    if (index % 2 == 1)
        return palette().color(QPalette::ToolTipBase);
    return QColor();
}

QColor TPagedListView::rowTextColour(int index) const
{
    QTreeWidgetItem* item = topLevelItem(index);
    // A colour function set by the window replaces the red flag rule altogether, even for a row
    // where it returns no valid colour.
    if (item && m_textColour)
        return m_textColour(item);
    if (!item || m_redFlagField.isEmpty())
        return QColor();
    const QString flag = hiddenValue(item, m_redFlagField);
    // Everything but "0" counts as a set flag, so a flag field missing from the hidden values
    // would also show red.
    return flag != QStringLiteral("0") ? QColor(Qt::red) : QColor();
}

void TPagedListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    // The colour rules know only top-level rows; -1 for a child row finds no item and so no
    // colours.
    const int row = index.parent().isValid() ? -1 : index.row();
    const QColor background = rowBackground(row);
    const QColor text = rowTextColour(row);
    if (background.isValid()) {
        painter->fillRect(opt.rect, background);
        // The cells are painted over this fill with the option's palette. Giving highlight and
        // both bases the same colour keeps a selected row in its own colour.
        opt.palette.setColor(QPalette::Highlight, background);
        opt.palette.setColor(QPalette::Base, background);
        opt.palette.setColor(QPalette::AlternateBase, background);
    }
    const QColor foreground = text.isValid() ? text : opt.palette.color(QPalette::Text);
    opt.palette.setColor(QPalette::Text, foreground);
    // Selected text takes the same colour as unselected text, so that a red row stays red while it
    // is selected.
    opt.palette.setColor(QPalette::HighlightedText, foreground);
    QTreeWidget::drawRow(painter, opt, index);
}

void TPagedListView::keyPressEvent(QKeyEvent* event)
{
    // Space ticks or clears the selected row, whatever column has the focus;
    // with several rows selected, all of them take the new tick of the row
    // selected last.
    if (m_checkable && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (QTreeWidgetItem* item = selectedRow())
            tickWithSelection(item, !isChecked(item));
        // Taken even when no row is selected, so that the base class does not act on the Space key
        // itself.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// --------------------------------------------------------------- status bar

TListStatusBar::TListStatusBar(QWidget* parent)
    : TListStatusBar({QStringLiteral("总记录："), QStringLiteral("总页数："), QStringLiteral("当前页："),
                      QStringLiteral("当前行："), QStringLiteral("已勾选：")},
                     parent)
{
}

// Builds one panel for each caption, in order. The panels are addressed by that position, so a
// changed order of captions also needs changed indexes in writeRecordPanels and updateRowPanels.
TListStatusBar::TListStatusBar(const QStringList& captions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    for (int i = 0; i < captions.size(); ++i) {
        auto* label = new QLabel(captions[i], this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFixedWidth(105);
        layout->addWidget(label);
        m_panels.append(label);
    }
    layout->addStretch(1);
    setFixedHeight(21);
}

QString TListStatusBar::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index]->text() : QString();
}

void TListStatusBar::setPanelText(int index, const QString& text)
{
    // An index without a panel is ignored, just as panelText answers it with an empty string.
    if (index >= 0 && index < m_panels.size())
        m_panels[index]->setText(text);
}

// -------------------------------------------------------------- paged list

namespace {

QToolButton* pagingButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton:enabled { color: blue; }"));
    return b;
}

GridConfigRunner& gridConfigRunner()
{
    // A local static is made at its first use, so a runner can be set during start-up without
    // depending on the order in which globals are initialised. The reference returned lets the
    // setter replace the one stored value.
    static GridConfigRunner runner;
    return runner;
}

BusyHint& busyHint()
{
    static BusyHint hint;
    return hint;
}

} // namespace

void SetGridConfigRunner(GridConfigRunner runner)
{
    gridConfigRunner() = std::move(runner);
}

GridConfigRunner CurrentGridConfigRunner()
{
    return gridConfigRunner();
}

void SetListBusyHint(BusyHint hint)
{
    busyHint() = std::move(hint);
}

ListBusyScope::ListBusyScope(bool show) : m_shown(show)
{
    // m_shown records that the hint was asked for, while either function may be unset; each is
    // tested before its call.
    if (show && busyHint().show)
        busyHint().show();
}

ListBusyScope::~ListBusyScope()
{
    end();
}

// May be called early and more than once: load() ends the hint ahead of its message, and the
// destructor then finds m_shown false and does nothing.
void ListBusyScope::end()
{
    if (!m_shown)
        return;
    m_shown = false;
    if (busyHint().hide)
        busyHint().hide();
}

// Builds the view, the footer and the paging buttons and connects them; it reads neither columns
// nor rows. Signals that can arrive in the middle of a change to the rows lead to queued calls, so
// that the change is finished before the list is read or counted again.
TPagedList::TPagedList(const PagedListOptions& options, QWidget* parent) : QWidget(parent), m_options(options)
{
    setObjectName(QStringLiteral("PagedList"));
    ListView1 = new TPagedListView(this);
    ListView1->setHiddenFields(options.hiddenFields);
    ListView1->setRedFlagField(options.redFlagField);
    ListView1->setCheckable(options.checkable);
    ListView1->setMultiSelect(options.multiSelect);
    ListView1->setSortable(options.sortable);
    ListView1->setAquaSelection(options.aquaSelection);
    ListView1->setRecord(options.recordTable, options.recordKey);
    // What settled during a batch over the rows is taken as soon as it ends.
    connect(ListView1, &TPagedListView::batchFinished, this, &TPagedList::takeSettledRecords);
    if (!options.recordTable.isEmpty())
        connect(&connection::WriteNotices::instance(), &connection::WriteNotices::writeSettled, this,
                [this](const connection::SettledWrite& write) {
                    // Only completed writes to this list's own table matter, with the table name
                    // compared without regard to case. The key names the record; an empty key
                    // stands for the whole list.
                    if (!write.done() || write.table.compare(m_options.recordTable, Qt::CaseInsensitive) != 0)
                        return;
                    if (!m_settledKeys.contains(write.key))
                        m_settledKeys.append(write.key);
                    takeSettledRecords();
                });
    // What waits for the ticks goes once the operator has cleared them.
    connect(ListView1, &TPagedListView::checksChanged, this, [this] {
        // The signal can come from inside a row's setCheckState. A reload at that point would
        // delete the row being changed, so the call is queued until control is back in the event
        // loop.
        if (!m_settledKeys.isEmpty() && ListView1->checkedCount() == 0)
            QMetaObject::invokeMethod(this, &TPagedList::takeSettledRecords, Qt::QueuedConnection);
    });
    if (options.paged)
        StatusBar1 = new TListStatusBar(this);
    else
        StatusBar1 = new TListStatusBar(
            {QStringLiteral("总记录："), QStringLiteral("当前行："), QStringLiteral("已勾选：")}, this);
    // PageState begins in paged mode, so a list without paging is switched to all rows before its
    // first load.
    if (!options.paged)
        m_state.set(1, PageState::Mode::All);

    Panel7 = new QWidget(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFixedWidth(242);
    auto* pl = new QHBoxLayout(Panel7);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    SpBtFirst = pagingButton(Panel7, "SpBtFirst", QStringLiteral("首页"));
    SpBtPrior = pagingButton(Panel7, "SpBtPrior", QStringLiteral("上一页"));
    SpBtNext = pagingButton(Panel7, "SpBtNext", QStringLiteral("下一页"));
    SpBtLast = pagingButton(Panel7, "SpBtLast", QStringLiteral("尾页"));
    SpBtAll = pagingButton(Panel7, "SpBtAll", QStringLiteral("全部"));
    for (auto* b : {SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll})
        pl->addWidget(b);
    // The buttons are made for an unpaged list too and merely hidden, so their pointers are valid
    // for both kinds of list.
    Panel7->setVisible(options.paged);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(StatusBar1, 1);
    bottom->addWidget(Panel7);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListView1, 1);
    layout->addLayout(bottom);

    connect(SpBtFirst, &QToolButton::clicked, this, &TPagedList::SpBtFirstClick);
    connect(SpBtPrior, &QToolButton::clicked, this, &TPagedList::SpBtPriorClick);
    connect(SpBtNext, &QToolButton::clicked, this, &TPagedList::SpBtNextClick);
    connect(SpBtLast, &QToolButton::clicked, this, &TPagedList::SpBtLastClick);
    connect(SpBtAll, &QToolButton::clicked, this, &TPagedList::SpBtAllClick);
    connect(ListView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { currentItemChanged(current); });
    connect(ListView1, &TPagedListView::checksChanged, this, &TPagedList::updateRowPanels);
    connect(ListView1, &TPagedListView::rowsChanged, this, [this] {
        // One queued refresh stands for all rows that come or go before it runs: a command that
        // removes 50 rows one by one costs one footer update, and in paged mode one count query
        // instead of 50.
        if (m_footerPending)
            return;
        m_footerPending = true;
        QMetaObject::invokeMethod(this, &TPagedList::refreshFooter, Qt::QueuedConnection);
    });
}

// Sets the columns and the field list that load() asks for. Without a grid name both come from the
// options, otherwise from the stored layout; a fixed field list goes before either. The rows are
// dropped, so a load has to follow.
bool TPagedList::initListColumns()
{
    QStringList keys;
    for (const auto& h : m_options.hiddenFields)
        keys << h.name;
    ListView1->clear();
    if (m_options.gridName.isEmpty()) {
        ListView1->setColumns(m_options.fixedColumns);
        if (!m_options.fixedFieldList.isEmpty()) {
            m_fieldList = m_options.fixedFieldList;
        } else {
            QStringList fields;
            for (const auto& c : m_options.fixedColumns)
                fields << c.colname;
            // fillRow reads the hidden fields from the same reply, so they must be in the query:
            // columns id and name with the hidden field flag give "id,name,flag".
            fields << keys;
            m_fieldList = fields.join(QLatin1Char(','));
        }
        return true;
    }
    ListColumnLayout layout;
    const bool ok = readLayout(m_options.gridName, keys.join(QLatin1Char(',')), &layout);
    m_fieldList = m_options.fixedFieldList.isEmpty() ? layout.fieldList : m_options.fixedFieldList;
    ListView1->setColumns(layout.columns);
    // A false value here makes the next load that is not quiet read the layout again before it
    // asks for rows.
    m_columnsRead = ok;
    return ok;
}

bool TPagedList::loadPage()
{
    return load(false);
}

// Reads the rows for the current page, mode and condition and returns whether they replaced the
// old ones. A quiet load shows no busy hint, does not retry the layout, and leaves everything as
// it was when the read fails; any other load empties the list on failure and tells it.
bool TPagedList::load(bool quietly)
{
    ListBusyScope hint(m_options.busyHint && !quietly);
    bool replaced = false;
    QString failure;
    // Rows without their columns would be blank rows that can still be
    // ticked, edited and deleted: a layout whose read failed is read again
    // first, and without it no rows are read.
    if (!m_columnsRead && !quietly)
        initListColumns();
    const bool read = m_columnsRead &&
                      RunDataSetQuery(m_state.queryMode(), m_options.table, m_fieldList, m_options.order,
                                      m_state.page(), m_condition) &&
                      ReplyDataSet;
    // A reload the operator did not ask for keeps the rows it could not
    // replace, and says nothing.
    if (quietly && !read)
        return false;
    ListView1->setUpdatesEnabled(false);
    {
        // A failed read leaves no rows: the rows shown before are no result
        // of this query (another page, another condition, another operator's
        // rights). The condition stays for the next try.
        const QSignalBlocker block(ListView1);
        ListView1->clear();
    }
    if (read) {
        // The view is silent while it is filled, so the current row, the footer and pageLoaded are
        // seen to by hand after the loop.
        const QSignalBlocker block(ListView1);
        try {
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
                ListView1->appendRow(*ReplyDataSet);
        } catch (const std::exception& e) {
            // A layout column the query does not deliver: the rows read so far stay.
            failure = QString::fromUtf8(e.what());
        }
        ReplyDataSet->Close();
        replaced = true;
    }
    ListView1->setUpdatesEnabled(true);
    if (!read)
        failure = m_columnsRead ? kQueryFailedText : kLayoutUnreadText;
    // Rows read anew: nothing settled before them is left to read again.
    if (replaced)
        m_settledKeys.clear();
    if (!failure.isEmpty()) {
        // The hint goes before the message comes, not only when load() returns.
        hint.end();
        ui::ShowError(failure, ui::kCaptionHint, this);
    }
    if (replaced || !read) {
        if (ListView1->rowCount() > 0) {
            ListView1->selectRow(ListView1->row(0));
            // Called directly as well, because selectRow announces nothing when the first row is
            // already current.
            currentItemChanged(ListView1->row(0));
        } else {
            m_curRow = 0;
        }
    }
    // The page count and the buttons come first, then the row panels, and pageLoaded last, so that
    // its receivers find the footer already up to date.
    writeRecordPanels(read);
    updateRowPanels();
    if (replaced || !read)
        Q_EMIT pageLoaded();
    return replaced;
}

void TPagedList::takeSettledRecords()
{
    // Rows go or change only while nobody holds them: not in the middle of
    // a batch over them, nor under a dialog (an editor that steps through
    // the rows, a question of a command). No settled write may change the
    // rows a command is about to work on.
    if (m_settledKeys.isEmpty())
        return;
    if (!WindowIsFree(this)) {
        // One wait is enough: keys that settle meanwhile join m_settledKeys and are taken by the
        // same call.
        if (!m_settledPosted) {
            m_settledPosted = true;
            RunWhenWindowFree(this, [this] {
                m_settledPosted = false;
                takeSettledRecords();
            });
        }
        return;
    }
    // The keys are moved out before any work, because rereading a row can emit checksChanged,
    // whose handler looks at m_settledKeys. A key that settles during the work lands in the
    // emptied list and is not lost.
    const QStringList keys = std::exchange(m_settledKeys, {});
    for (const QString& key : keys)
        if (!key.isEmpty())
            rereadRow(key);
    // A reload drops the ticks: it waits until the operator has none (the
    // list then takes it at once, see checksChanged).
    if (keys.contains(QString())) {
        if (ListView1->checkedCount() > 0) {
            // The empty key goes back to wait. The checksChanged handler set up in the constructor
            // calls this method again once no row is ticked.
            if (!m_settledKeys.contains(QString()))
                m_settledKeys.prepend(QString());
        } else {
            reloadKeepingPlace();
        }
    }
}

// Reloads quietly and puts the operator back on the same record and scroll position. The record is
// found again by its key, not its row number, so rows added above it do not shift the choice.
void TPagedList::reloadKeepingPlace()
{
    const QTreeWidgetItem* selected = ListView1->selectedRow();
    // The key is copied now because load() deletes the items; `selected` must not be followed
    // after that.
    const QString current = selected ? ListView1->hiddenValue(selected, m_options.recordKey) : QString();
    const bool hadRow = selected != nullptr;
    const int vertical = ListView1->verticalScrollBar()->value();
    const int horizontal = ListView1->horizontalScrollBar()->value();
    if (!load(true))
        return;
    // The row the operator stood on stays current, or none when it is gone
    // (or there was none): a command must not fall on the first row.
    QTreeWidgetItem* again = hadRow ? ListView1->rowOfRecord(current) : nullptr;
    {
        // load() has made the first row current. The move from there to the operator's row is made
        // in silence, and the footer is set by hand below.
        const QSignalBlocker block(ListView1);
        ListView1->clearSelection();
        ListView1->setCurrentItem(again, 0, QItemSelectionModel::NoUpdate);
        if (again)
            again->setSelected(true);
    }
    if (again)
        currentItemChanged(again);
    else {
        m_curRow = 0;
        updateRowPanels();
    }
    // Selecting the first row scrolled to the top, so the old positions are set last. A scroll bar
    // limits a value beyond its range, which covers a list that has become shorter.
    ListView1->verticalScrollBar()->setValue(vertical);
    ListView1->horizontalScrollBar()->setValue(horizontal);
}

bool TPagedList::rereadRecord(const QString& key)
{
    // An empty key rereads the whole list, quietly and without keeping the place. For a single key
    // false means that the read failed; a record that is not in the list counts as done.
    if (key.isEmpty())
        return load(true);
    return rereadRow(key) == Reread::Done;
}

// Refills one shown row from the server, or reports that its record is gone without removing it;
// the caller does that. The query goes by the key alone, not by the list's condition, so a record
// that no longer meets the condition is refilled and stays.
TPagedListView::RowReread TPagedListView::rereadRow(const QString& key, const QString& table,
                                                    const QString& fields, const QString& order)
{
    RowReread result;
    result.row = rowOfRecord(key);
    bool integral = false;
    key.toLongLong(&integral);
    // The key goes into the condition without quotes, so only a whole number is accepted: the
    // field id and the key 42 give "id=42". A record that is not shown costs no query.
    if (!result.row || !integral)
        return result;
    if (!RunDataSetQuery(0, table, fields, order, 1, m_recordKey + QLatin1Char('=') + key) || !ReplyDataSet) {
        // A failed read is kept apart from an empty reply: only the latter lets the caller remove
        // the row.
        result.outcome = RowReread::Failed;
        return result;
    }
    result.outcome = ReplyDataSet->IsEmpty() ? RowReread::Gone : RowReread::Filled;
    if (result.outcome == RowReread::Filled) {
        try {
            fillRow(result.row, *ReplyDataSet);
        } catch (const std::exception&) {
            // A column the read does not deliver: the row keeps its texts.
        }
    }
    ReplyDataSet->Close();
    return result;
}

TPagedList::Reread TPagedList::rereadRow(const QString& key)
{
    const TPagedListView::RowReread read =
        ListView1->rereadRow(key, m_options.table, m_fieldList, m_options.order);
    if (read.outcome == TPagedListView::RowReread::Failed)
        return Reread::Failed;
    if (read.outcome != TPagedListView::RowReread::Gone)
        return Reread::Done; // stored row shown, or not shown here
    QTreeWidgetItem* row = read.row;
    // A ticked row goes too: a command over the ticks must not reach for a
    // record that is gone. The batches over the ticks are safe, since the
    // list takes no settled write while one runs.
    const bool wasTicked = TPagedListView::isChecked(row);
    const bool wasCurrent = ListView1->selectedRow() == row;
    // Deleting the item also takes it out of the tree, so whether it was ticked or current had to
    // be asked before.
    delete row;
    if (wasCurrent) {
        {
            // When the current row is removed, Qt makes a neighbour current. That is undone, so
            // that the next command does not fall on a record the operator did not choose.
            const QSignalBlocker block(ListView1);
            ListView1->clearSelection();
            ListView1->setCurrentItem(nullptr);
        }
        m_curRow = 0;
        updateRowPanels();
    }
    Q_EMIT ListView1->rowsChanged();
    // The tick count, and what waits for the ticks, follow.
    if (wasTicked)
        Q_EMIT ListView1->checksChanged();
    return Reread::Done;
}

// Writes the record counts and, in a paged list, the page count and the buttons. In paged mode
// this sends a query of its own, because the rows at hand are only one page; with all rows shown
// they are simply counted.
void TPagedList::writeRecordPanels(bool read)
{
    // This write also covers a refresh still in the queue: refreshFooter finds the flag down and
    // does not ask for the counts again.
    m_footerPending = false;
    // A failed read leaves no rows, and no counts of rows it did not read.
    if (!read) {
        StatusBar1->setPanelText(0, QStringLiteral("总记录：0"));
        if (m_options.paged) {
            StatusBar1->setPanelText(1, QStringLiteral("总页数：0"));
            StatusBar1->setPanelText(2, QStringLiteral("当前页：0"));
            m_state.loaded(0);
            applyButtons();
        }
        return;
    }
    // Every matching row is shown: the rows are the count.
    if (m_state.mode() != PageState::Mode::Paged)
        StatusBar1->setPanelText(0, QStringLiteral("总记录：") + QString::number(ListView1->rowCount()));
    if (!m_options.paged)
        return;
    if (m_state.mode() == PageState::Mode::Paged)
        m_state.loaded(QueryPageInfo(2, m_options.table, QStringLiteral("*"), m_options.order, m_state.page(),
                                     m_condition, *StatusBar1));
    else
        m_state.loaded(0);
    // Must follow m_state.loaded(), since the buttons are worked out from the page count it
    // stores.
    applyButtons();
}

void TPagedList::refreshFooter()
{
    if (!m_footerPending)
        return;
    writeRecordPanels();
    updateRowPanels();
}

void TPagedList::applyButtons()
{
    const PageState::Buttons b = m_state.buttons();
    SpBtFirst->setEnabled(b.first);
    SpBtPrior->setEnabled(b.prior);
    SpBtNext->setEnabled(b.next);
    SpBtLast->setEnabled(b.last);
    SpBtAll->setEnabled(b.all);
}

// Starts a new search. The condition is kept and used by paging, refresh and quiet reloads until
// the next call. Page 1 is set because the page shown so far may not exist in the new result, and
// a paged list that was showing all rows goes back to pages.
bool TPagedList::loadFirstPage(const QString& condition)
{
    m_condition = condition;
    m_state.set(1, m_options.paged ? PageState::Mode::Paged : PageState::Mode::All);
    return loadPage();
}

void TPagedList::SpBtFirstClick()
{
    if (m_state.first())
        loadPage();
    applyButtons();
}

void TPagedList::SpBtPriorClick()
{
    if (m_state.prior())
        loadPage();
    applyButtons();
}

void TPagedList::SpBtNextClick()
{
    if (m_state.next())
        loadPage();
    // The buttons are set even when the move was refused, so one that was still enabled by mistake
    // is corrected: on page 3 of 3 nothing is read and 下一页 is switched off.
    applyButtons();
}

void TPagedList::SpBtLastClick()
{
    if (m_state.last())
        loadPage();
    applyButtons();
}

void TPagedList::SpBtAllClick()
{
    if (m_state.all())
        loadPage();
    applyButtons();
}

void TPagedList::currentItemChanged(QTreeWidgetItem* current)
{
    // Without a current row the last number stays. Code that leaves rows but no current one sets
    // m_curRow to 0 itself, as reloadKeepingPlace does; for an empty list updateRowPanels does it.
    if (current) {
        m_curRow = m_state.rowNumber(ListView1->rowIndex(current), PageSize);
    }
    updateRowPanels();
}

void TPagedList::updateRowPanels()
{
    if (ListView1->rowCount() == 0)
        m_curRow = 0;
    // In a paged list the total, the page count and the page take panels 0 to 2; an unpaged one
    // has only the total before the current row.
    const int first = m_options.paged ? 3 : 1;
    StatusBar1->setPanelText(first, QStringLiteral("当前行：") + QString::number(m_curRow));
    StatusBar1->setPanelText(first + 1,
                             QStringLiteral("已勾选：") + QString::number(ListView1->checkedCount()));
}

void TPagedList::selectFirstRow()
{
    if (ListView1->rowCount() > 0) {
        // In a multi-select list this drops the other selected rows, so that the first row alone
        // is selected.
        ListView1->clearSelection();
        ListView1->selectRow(ListView1->row(0));
        currentItemChanged(ListView1->row(0));
    } else {
        m_curRow = 0;
        updateRowPanels();
    }
}

void TPagedList::addStandardActions(QMenu* menu)
{
    auto* refresh = menu->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("MenuItem1"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works only while the focus is in this list, so two lists in one window do not compete for
    // it. For that the action must belong to the list as well as to the menu. Call this once per
    // list: a second F5 action would make the shortcut ambiguous.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, [this] { loadPage(); });
    auto* all = menu->addAction(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("N2"));
    connect(all, &QAction::triggered, ListView1, &TPagedListView::checkAll);
    auto* none = menu->addAction(QStringLiteral("全清"));
    none->setObjectName(QStringLiteral("N3"));
    connect(none, &QAction::triggered, ListView1, &TPagedListView::clearChecks);
    auto* invert = menu->addAction(QStringLiteral("反选"));
    invert->setObjectName(QStringLiteral("N13"));
    connect(invert, &QAction::triggered, ListView1, &TPagedListView::invertChecks);
}

void TPagedList::exportToExcel()
{
    common::ExportListViewToExcel(ListView1);
}

bool TPagedList::runGridConfig(const QString& gridTitle)
{
    // Works on a copy, so a runner replaced while this one is running does not destroy the
    // function being executed.
    const GridConfigRunner runner = gridConfigRunner();
    if (!runner || m_options.gridName.isEmpty())
        return false;
    if (!runner(window(), m_options.gridName, gridTitle))
        return false;
    // The columns come before the rows: setting them empties the list, and the new layout may ask
    // for other fields.
    initListColumns();
    loadPage();
    return true;
}

// Gives `view` its columns and keeps the field list for the window's own query. After a failed
// read the layout has no columns, and setting it empties the view as well.
bool ListViewLayout::read(TPagedListView* view, const QString& gridName, const QString& keyFields)
{
    ListColumnLayout layout;
    m_read = readLayout(gridName, keyFields, &layout);
    m_fieldList = layout.fieldList;
    view->setColumns(layout.columns);
    return m_read;
}

// To be called before each fill. A layout once read is not read again here; a failed one is tried
// anew each time. False means that the view was emptied and the operator told, so the caller
// should not fill it.
bool ListViewLayout::readyToFill(TPagedListView* view, const QString& gridName, const QString& keyFields)
{
    if (m_read || read(view, gridName, keyFields))
        return true;
    {
        const QSignalBlocker block(view);
        view->clear();
    }
    ui::ShowError(kLayoutUnreadText, ui::kCaptionHint, view);
    return false;
}

} // namespace widgets
