#pragma once
// TForm_AA_Tree_Edit1: the small modal editor "分类资料" of one service
// category. The category window opens it for a new sibling (EditMode 0), a
// new child (1) or the selected node (2, with NodeId and the two boxes
// filled), and reloads its tree when Saved is set. The editor sends AA_Tree1
// operation 0 (insert) or 1 (update) and reads nothing back but the message.
// Leaving changed boxes asks "当前数据已更改，是否保存？" unless 取消退出 was
// pressed or the save of the window's kind of work is not allowed: the
// question, the three buttons and the close guard are every record
// editor's (TRecordEditor); with no list to walk, the walk buttons stay
// hidden.

#include "client/widgets/record_editor.h"

class QLineEdit;

class TForm_AA_Tree_Edit1 : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    explicit TForm_AA_Tree_Edit1(QWidget* owner = nullptr);

    // Set by the opener, with EditMode (0 new sibling, 1 new child, 2 change NodeId).
    int NodeId = 0;
    int ParentId = -1;
    QString TreeTable;
    QString TreeKeyField;
    // The hand-back: at least one add or change reached the server.
    bool Saved = false;

    QString LoadedName;
    QString LoadedCode;

    QLineEdit* Edit1 = nullptr; // 名称
    QLineEdit* Edit2 = nullptr; // 编号

    void FormShow();
    bool SaveTreeNode();

    // The opener fills the boxes: in edit mode they are the node as loaded,
    // in a new mode the node starts empty.
    void LoadRecord(int mode) override;
    // Both save buttons save the window's kind of work: 保存新增 in edit
    // mode saves the change and keeps the window open, it does not switch
    // to adding.
    bool SaveRecord(int mode) override;

protected:
    bool changesRecord() const override;
    bool FieldsChanged() const override;
    void showEvent(QShowEvent* event) override;
};
