#pragma once
// The rights of one staff member as the staff editor shows them: one row
// per module (RightModuleNames), one column per operation
// (RightOperationNames), "√" in a granted cell. The grid keeps the rights as
// loaded from the server beside the current ones, so that a save sends
// only what changed, and a cell edited back to its loaded state counts as
// unchanged.
//
// Operator's use: a left click (or Space) on an operation cell toggles it;
// the popup menu (right click, which only selects the cell under the
// mouse) ticks or clears all cells, the cells of the selected row or those
// of the selected column.

#include <QStringList>
#include <QTableWidget>
#include <array>

class QAction;
class QMenu;

namespace admin {

// Module m (1..25) and operation column c (2..11) as the right code's parts.
class RightsModel
{
public:
    static constexpr int kModules = 25;
    static constexpr int kOperations = 10;

    // Current and loaded state both become `codes`; codes outside the grid
    // (another group, an operation above 11) are left out: no cell shows
    // them, so no save can revoke them.
    void load(const QStringList& codes);
    bool granted(int module, int column) const { return m_current[index(module, column)]; }
    bool loaded(int module, int column) const { return m_loaded[index(module, column)]; }
    void set(int module, int column, bool granted) { m_current[index(module, column)] = granted; }

    bool hasChanges() const { return m_current != m_loaded; }
    // Codes in ascending order.
    QStringList grantedSinceLoad() const;
    QStringList revokedSinceLoad() const;
    QStringList allGranted() const;

private:
    static int index(int module, int column) { return (module - 1) * kOperations + (column - 2); }
    std::array<bool, kModules * kOperations> m_current{};
    std::array<bool, kModules * kOperations> m_loaded{};
};

class TRightsGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TRightsGrid(QWidget* parent = nullptr);

    RightsModel Model;
    QMenu* PopupMenu2 = nullptr;
    QAction* N4 = nullptr;  // 添加所有权限
    QAction* N5 = nullptr;  // 清除所有权限
    QAction* N7 = nullptr;  // 添加本行所有权限
    QAction* N8 = nullptr;  // 清除本行所有权限
    QAction* N10 = nullptr; // 添加本列所有权限
    QAction* N11 = nullptr; // 清除本列所有权限

    // Loads the codes as the stored state and shows them, nothing changed.
    void showRights(const QStringList& codes);
    // A cell as the operator changes it; rows 1..25, columns 2..11.
    void setCell(int row, int column, bool granted);
    void toggleCell(int row, int column);
    void SetAllRights(bool granted);
    void SetRowRights(bool granted);    // of the current row
    void SetColumnRights(bool granted); // of the current column

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool isOperationCell(int row, int column);
    void paintCell(int row, int column);
};

} // namespace admin
