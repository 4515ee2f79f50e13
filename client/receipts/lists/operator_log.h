#pragma once
// TForm_AA_OperatorLog "操作日志": the modal list of what was done to one
// bill, as the server logged it in xt_log (operator, time, event), oldest
// first. The creator sets BillId and LogFlag (1 receipt, 2 receipt-book
// issue, 3 service bill), runs it and frees it. It only reads; 导出 exports
// the list, 退出 and Esc close it. The first header click sorts descending.

#include <QDialog>

class QToolButton;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_AA_OperatorLog : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_OperatorLog(QWidget* owner = nullptr);

    int BillId = 0;
    int LogFlag = 0;

    QToolButton* SpBtAdd = nullptr;   // 导出
    QToolButton* SpBtClose = nullptr; // 退出
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;

    void LoadOperatorLog();
    void SpBtAddClick();
};
