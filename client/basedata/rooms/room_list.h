#pragma once
// TForm_AA_Adr, the room catalogue "房间目录": a tab of the main window that
// pages the rooms of aa_adr through the shared paged list, narrowed by the
// rental-state tree and the keyword search, with the room commands: add
// and edit (TForm_AA_Adr_Edit1), delete, mark rented / not rented,
// refresh, ticks, export and the column layout.

#include "client/widgets/catalogue_window.h"

class TForm_AA_Adr : public widgets::TCatalogueWindow
{
    Q_OBJECT
public:
    static inline const QString GridName = QStringLiteral("房间目录查询主表");

    explicit TForm_AA_Adr(QWidget* owner = nullptr);

    // The first load, as when the window is first shown.
    void FormShow() override;
    void LoadPage() { List->loadPage(); }

    // Handlers, by the design's names.
    void TreeView1Click() override;
    void SpeedButton3Click() override;
    void ComboBox1Change();
    void SpBtAddClick() override;
    void SpBtEditClick() override;
    void SpBtDeleteClick() override;
    void N4Click(); // 表格列配置
    void N6Click(); // 标记未出租
    void N7Click(); // 标记已出租
    void N8Click(); // 导出Excel

    // Writes the set text to every ticked room (or the selected one) and
    // rewrites its row from the server.
    void UpdateCheckedRows(const QString& setText);

private:
    void openEditor(int editMode);
};
