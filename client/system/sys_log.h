#pragma once
// TForm_XT_SysLog "系统日志": the administrator's paged view of the server's
// operation log (xt_log), newest first, with one keyword over operator,
// time, bill number and event, the usual paging buttons and status panels,
// a header-click sort of the loaded rows and an export to Excel. It only
// reads. The main window gives it its tab and takes the tab away when it
// closes.

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QMenu;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TForm_XT_SysLog : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_XT_SysLog(QWidget* parent = nullptr);
    ~TForm_XT_SysLog() override;

    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton3 = nullptr; // 查询
    QToolButton* SpBtClose = nullptr;    // 退出
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr; // List's rows, without tick boxes
    QToolButton* SpBtFirst = nullptr;
    QToolButton* SpBtPrior = nullptr;
    QToolButton* SpBtNext = nullptr;
    QToolButton* SpBtLast = nullptr;
    QToolButton* SpBtAll = nullptr;
    QMenu* PopupMenu1 = nullptr;

    QString panelText(int index) const;

    void LoadPage();
    void SpeedButton3Click(); // 查询
    void N6Click();           // 刷新
    void N8Click();           // 导出Excel
    void ListView1ColumnClick(int column);
};
