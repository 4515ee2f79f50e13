#pragma once
// TForm_AA_Tree_Edit1: the small modal editor "分类资料" of one service
// category. The category window opens it for a new sibling (EditMode 0), a
// new child (1) or the selected node (2, with NodeId and the two boxes
// filled), and reloads its tree when Saved is set. The editor sends AA_Tree1
// operation 0 (insert) or 1 (update) and reads nothing back but the message.
// Leaving changed boxes asks "当前数据已更改，是否保存？" unless 取消退出 was
// pressed or the save of the window's kind of work is not allowed.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm_AA_Tree_Edit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_Tree_Edit1(QWidget* owner = nullptr);

    // Set by the opener.
    int EditMode = 0; // 0 new sibling, 1 new child, 2 change NodeId
    int NodeId = 0;
    int ParentId = -1;
    QString TreeTable;
    QString TreeKeyField;
    // The hand-back: at least one add or change reached the server.
    bool Saved = false;

    QString LoadedName;
    QString LoadedCode;
    bool SkipSaveQuestion = false;

    QLineEdit* Edit1 = nullptr;     // 名称
    QLineEdit* Edit2 = nullptr;     // 编号
    QPushButton* BitBtn1 = nullptr; // 保存新增(&S)
    QPushButton* BitBtn2 = nullptr; // 保存退出(&A)
    QPushButton* BitBtn3 = nullptr; // 取消退出(&C)

    void FormShow();
    bool SaveTreeNode();
    bool AskSaveChanges();

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
