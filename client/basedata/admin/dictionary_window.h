#pragma once
// TForm_AA_BaseInfo: the modal window "系统字典" in which operators keep the
// four choice lists other windows offer (项目单位, 收款方式, 单据备注, 常用短信).
// The tree on the left picks the dictionary; the list shows all its
// entries (名称, 助记码, 默认标志). 新增 and 修改 open the entry editor
// (TForm_AA_BaseInfo_Edit1), which writes its result into the list itself.

#include <QDialog>
#include <QString>

class QTreeWidget;

namespace admin {
class TAdminListPanel;
class TSimpleRecordEditor;
} // namespace admin

namespace widgets {
class TPagedListView;
}

// The entry editor of one dictionary, as the window opens it.
admin::TSimpleRecordEditor* NewDictionaryEditor(QWidget* owner, const QString& table, const QString& keyField,
                                                const QString& entryCaption);

class TForm_AA_BaseInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_BaseInfo(QWidget* owner = nullptr);

    QString TableName;
    QString KeyField;
    QString EntryCaption;
    QString NameField;

    QTreeWidget* TreeView1 = nullptr;
    admin::TAdminListPanel* Panel1 = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;

    void FormShow();
    void TreeView1Click();
    bool LoadList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click(); // 全部删除

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openEditor(int mode);

    // The dictionary whose rows the list holds.
    QString m_listTable;
};
