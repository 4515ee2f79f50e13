#pragma once
// TForm_AA_Adr, the room catalogue "房间目录": a tab of the main window that
// pages the rooms of aa_adr through the shared paged list, narrowed by the
// rental-state tree and the keyword search, with the room commands: add
// and edit (TForm_AA_Adr_Edit1), delete, mark rented / not rented,
// refresh, ticks, export and the column layout.

#include "client/widgets/paged_list.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;

class TForm_AA_Adr : public QWidget
{
    Q_OBJECT
public:
    static inline const QString GridName = QStringLiteral("房间目录查询主表");

    explicit TForm_AA_Adr(QWidget* owner = nullptr);

    // Top bar
    QComboBox* ComboBox1 = nullptr;      // search mode
    QLineEdit* Edit1 = nullptr;          // keyword
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpBtAdd = nullptr;
    QToolButton* SpBtEdit = nullptr;
    QToolButton* SpBtDelete = nullptr;
    QToolButton* SpBtClose = nullptr;
    // Left
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    // Centre: list, status bar and paging buttons
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* AutoResfreshPop1 = nullptr;

    // The first load, as when the window is first shown.
    void FormShow();
    void LoadPage() { List->loadPage(); }

    // Handlers, by the design's names.
    void TreeView1Click();
    void SpeedButton3Click();
    void ComboBox1Change();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click(); // 表格列配置
    void N6Click(); // 标记未出租
    void N7Click(); // 标记已出租
    void N8Click(); // 导出Excel

    // Writes the set text to every ticked room (or the selected one) and
    // rewrites its row from the server.
    void UpdateCheckedRows(const QString& setText);

    // The selected tree node by position (0 全部, 1 未出租, 2 已出租), -1 none.
    int selectedTreeNode() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openEditor(int editMode);
    bool m_shown = false;
};
