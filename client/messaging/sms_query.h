#pragma once
// TForm_OA_Sms_Query1 "短信查询": the message log (v_oa_sms), newest first,
// one page at a time or all at once, narrowed by a scope (today, this
// month, all) and a keyword over document number, text, mobile number and
// recipient. An operator who is no administrator sees only the messages he
// or she queued. The text of the selected message shows below the list;
// 删除 removes the ticked messages (or the selected one) from oa_sms and
// lists the ones that could not be removed.

#include <QWidget>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_OA_Sms_Query1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_OA_Sms_Query1(QWidget* owner = nullptr);

    // The scope and keyword part of the where text; the operator's part is
    // added on every load.
    QString ListCondition;

    QComboBox* ComboBox2 = nullptr;      // 查询范围
    QLineEdit* Edit1 = nullptr;          // 关键词
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpBtDelete = nullptr;
    QToolButton* SpBtClose = nullptr;
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N8 = nullptr; // 导出Excel
    QPlainTextEdit* Memo1 = nullptr;

    QString panelText(int index) const;

    void FormShow();
    void LoadPage();
    void ComboBox2Change();
    void SpeedButton3Click();
    void SpBtDeleteClick();
    void N8Click();
};
