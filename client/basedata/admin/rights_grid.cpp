/*
 * Keeps one staff member's rights as a 25 by 10 table of booleans and shows it as a grid of red
 * ticks. Seven-digit right codes enter through showRights, which has the model parse them and then
 * paints the operation cells from it. Clicks, Space and the popup commands all end in setCell,
 * which changes the model first and the cell's text after it, so the text is never read back as
 * data. A save asks the model for the codes that differ from the loaded state, or for all granted
 * ones. Row and column numbers of the grid serve directly as module and operation numbers.
 */
#include "client/basedata/admin/rights_grid.h"

#include "client/common/rights.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

namespace admin {

namespace {

// Display only: whether a right is granted is decided by the model, not by this text in a cell.
const QString kTick = QStringLiteral("√");

} // namespace

// A code splits by position into group (2 digits), module (3) and operation (2). "0100503" gives
// group 1, module 5, operation 3, so index(5, 3) = 4 * 10 + 1 = 41 is set. A code given twice sets
// the same element again and does no harm.
void RightsModel::load(const QStringList& codes)
{
    m_current.fill(false);
    for (const QString& raw : codes) {
        const QString code = raw.trimmed();
        bool okGroup = false, okModule = false, okOperation = false;
        const int group = code.left(2).toInt(&okGroup);
        const int module = code.mid(2, 3).toInt(&okModule);
        const int operation = code.mid(5, 2).toInt(&okOperation);
        // The range test must come before index(), which checks nothing itself: module 5 with
        // operation 12 would give 50, the element of module 6, operation 2.
        if (code.size() != 7 || !okGroup || !okModule || !okOperation || group != 1 || module < 1 ||
            module > kModules || operation < 2 || operation > kOperations + 1)
            continue;
        m_current[index(module, operation)] = true;
    }
    // Copied only after all codes are in, so that hasChanges() is false right after a load.
    m_loaded = m_current;
}

// The loops run by module, then by operation, which gives the ascending order of the codes. A
// right that was loaded and is still granted is left out, as the server already holds it.
QStringList RightsModel::grantedSinceLoad() const
{
    QStringList codes;
    for (int m = 1; m <= kModules; ++m)
        for (int c = 2; c <= kOperations + 1; ++c)
            if (granted(m, c) && !loaded(m, c))
                codes << RightCode(m, c);
    return codes;
}

QStringList RightsModel::revokedSinceLoad() const
{
    QStringList codes;
    for (int m = 1; m <= kModules; ++m)
        for (int c = 2; c <= kOperations + 1; ++c)
            if (!granted(m, c) && loaded(m, c))
                codes << RightCode(m, c);
    return codes;
}

QStringList RightsModel::allGranted() const
{
    QStringList codes;
    for (int m = 1; m <= kModules; ++m)
        for (int c = 2; c <= kOperations + 1; ++c)
            if (granted(m, c))
                codes << RightCode(m, c);
    return codes;
}

// Builds 26 rows by 12 columns: row 0 for the captions, columns 0 and 1 for number and module
// name, the rest for operations. The ticks appear only with showRights.
TRightsGrid::TRightsGrid(QWidget* parent)
    : QTableWidget(RightsModel::kModules + 1, RightsModel::kOperations + 2, parent)
{
    setObjectName(QStringLiteral("StringGrid1"));
    setToolTip(QStringLiteral("单击右键批量处理"));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setColumnWidth(0, 25);
    setColumnWidth(1, 155);
    const QColor fixed = palette().color(QPalette::Button);
    // Caption, number and name cells are enabled but not selectable, which sets them apart from
    // the operation cells.
    auto fixedItem = [fixed](const QString& text, Qt::Alignment align) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixed);
        item->setTextAlignment(align | Qt::AlignVCenter);
        return item;
    };
    setItem(0, 0, fixedItem(QStringLiteral("序"), Qt::AlignHCenter));
    setItem(0, 1, fixedItem(QStringLiteral("模块名称"), Qt::AlignHCenter));
    for (int c = 2; c < columnCount(); ++c) {
        setColumnWidth(c, 45);
        setItem(0, c, fixedItem(RightOperationNames[c - 2], Qt::AlignHCenter));
    }
    // The captions stand in the grid's header, which stays above the rows
    // while they scroll, so that the lower modules are not ticked blind;
    // their row is kept, hidden, so that row r is module r.
    QStringList captions;
    // Taken from the items of row 0, so those must be set before this loop reads their text.
    for (int c = 0; c < columnCount(); ++c)
        captions << item(0, c)->text();
    setHorizontalHeaderLabels(captions);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setRowHidden(0, true);
    // Every column in view beside the rows' scroll bar: the last caption
    // ("打印") and its ticks are not cut at the right edge.
    setMinimumWidth(horizontalHeader()->length() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());

    QFont bold = font();
    bold.setBold(true);
    for (int r = 1; r < rowCount(); ++r) {
        setItem(r, 0, fixedItem(QString::number(r), Qt::AlignHCenter));
        setItem(r, 1, fixedItem(RightModuleNames[r - 1], Qt::AlignLeft));
        // Each operation cell gets its item here, once. paintCell uses item(row, column) without a
        // null test and relies on this.
        for (int c = 2; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem();
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(Qt::red);
            item->setFont(bold);
            setItem(r, c, item);
        }
    }

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // Adds one command to the popup menu and returns its action, so the caller can keep it in the
    // member of the same name.
    auto add = [this](const char* name, const QString& caption, auto handler) {
        QAction* a = PopupMenu2->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    N4 = add("N4", QStringLiteral("添加所有权限"), [this] { SetAllRights(true); });
    N5 = add("N5", QStringLiteral("清除所有权限"), [this] { SetAllRights(false); });
    PopupMenu2->addSeparator();
    N7 = add("N7", QStringLiteral("添加本行所有权限"), [this] { SetRowRights(true); });
    N8 = add("N8", QStringLiteral("清除本行所有权限"), [this] { SetRowRights(false); });
    PopupMenu2->addSeparator();
    N10 = add("N10", QStringLiteral("添加本列所有权限"), [this] { SetColumnRights(true); });
    N11 = add("N11", QStringLiteral("清除本列所有权限"), [this] { SetColumnRights(false); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(viewport()->mapToGlobal(at)); });
}

// Guards the model against cells that are no right, including the -1 that Qt reports when there is
// no current cell. Row 1, column 12 would otherwise reach index 10, which belongs to module 2,
// column 2.
bool TRightsGrid::isOperationCell(int row, int column)
{
    return row >= 1 && row <= RightsModel::kModules && column >= 2 && column <= RightsModel::kOperations + 1;
}

void TRightsGrid::paintCell(int row, int column)
{
    item(row, column)->setText(Model.granted(row, column) ? kTick : QString());
}

// The model is replaced first because paintCell reads it. All 250 cells are painted, so ticks of
// the member shown before disappear.
void TRightsGrid::showRights(const QStringList& codes)
{
    Model.load(codes);
    for (int r = 1; r <= RightsModel::kModules; ++r)
        for (int c = 2; c <= RightsModel::kOperations + 1; ++c)
            paintCell(r, c);
}

// Cells outside the operation area are ignored silently, which lets callers pass a row or column
// without checking the other one.
void TRightsGrid::setCell(int row, int column, bool granted)
{
    if (!isOperationCell(row, column))
        return;
    Model.set(row, column, granted);
    paintCell(row, column);
}

void TRightsGrid::toggleCell(int row, int column)
{
    if (isOperationCell(row, column))
        setCell(row, column, !Model.granted(row, column));
}

void TRightsGrid::SetAllRights(bool granted)
{
    for (int r = 1; r <= RightsModel::kModules; ++r)
        for (int c = 2; c <= RightsModel::kOperations + 1; ++c)
            setCell(r, c, granted);
}

// Row 0 holds the captions and -1 means no current cell; neither is a module, so nothing changes.
void TRightsGrid::SetRowRights(bool granted)
{
    const int r = currentRow();
    if (r < 1)
        return;
    for (int c = 2; c <= RightsModel::kOperations + 1; ++c)
        setCell(r, c, granted);
}

// After a press on the number or name column the current column is 0 or 1, and the command does
// nothing.
void TRightsGrid::SetColumnRights(bool granted)
{
    const int c = currentColumn();
    if (c < 2)
        return;
    for (int r = 1; r <= RightsModel::kModules; ++r)
        setCell(r, c, granted);
}

// Handles presses before the table does: the pressed cell becomes current, and a left press also
// toggles it. A double click arrives as a press and then a double-click event, so it toggles twice
// and leaves the cell as it was.
bool TRightsGrid::viewportEvent(QEvent* event)
{
    // The press reaches the viewport before the disabled grid would refuse
    // it: a grid whose rights are unread takes no tick.
    if (isEnabled() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = indexAt(mouse->position().toPoint());
        if (at.isValid()) {
            // The row and column commands work on the cell last pressed.
            setCurrentCell(at.row(), at.column());
            if (mouse->button() == Qt::LeftButton)
                toggleCell(at.row(), at.column());
        }
        // Pressing never starts a drag selection of cells.
        if (mouse->button() == Qt::RightButton)
            return QTableWidget::viewportEvent(event);
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

// Space is consumed here and does not reach the table's own key handling; other keys pass on. With
// no current cell toggleCell receives -1 and does nothing.
void TRightsGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        toggleCell(currentRow(), currentColumn());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

} // namespace admin
