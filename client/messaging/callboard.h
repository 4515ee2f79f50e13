#pragma once
// The internal notices (oa_callboard), newest first, each with its full
// text below the list:
// - TForm_OA_Callboard "内部公告": every notice; 新增 and 修改 open the notice
//   editor over the list's rows, 删除 removes the current notice.
// - TForm_OA_Callboard_Edit2 "公告提醒": only the notices valid now on the
//   server's clock; every arrival on a row counts one view of that notice.

#include <QWidget>

class QPlainTextEdit;
class QToolButton;
class QTreeWidgetItem;

namespace widgets {
class TPagedList;
class TPagedListView;
} // namespace widgets

class TNoticeList : public QWidget
{
    Q_OBJECT
public:
    TNoticeList(const QString& caption, const QString& condition, QWidget* owner);

    QToolButton* SpeedButton2 = nullptr; // 刷新
    QToolButton* SpBtClose = nullptr;    // 退出
    widgets::TPagedList* List = nullptr;
    widgets::TPagedListView* ListView1 = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;

    // The notice of a row: its key and text.
    static int noticeId(const QTreeWidgetItem* row);
    static QString noticeContent(const QTreeWidgetItem* row);

    void LoadNotices();

protected:
    // The right-hand part of the tool bar, for the list's own commands.
    void addBarButton(QToolButton* button);
    // A row has become the current one.
    virtual void currentNoticeChanged(QTreeWidgetItem* row);

private:
    class QHBoxLayout* m_bar = nullptr;
};

class TForm_OA_Callboard : public TNoticeList
{
    Q_OBJECT
public:
    explicit TForm_OA_Callboard(QWidget* owner = nullptr);

    QToolButton* SpBtAdd = nullptr;
    QToolButton* SpBtEdit = nullptr;
    QToolButton* SpBtDelete = nullptr;

    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();

private:
    void openEditor(int mode);
};

class TForm_OA_Callboard_Edit2 : public TNoticeList
{
    Q_OBJECT
public:
    explicit TForm_OA_Callboard_Edit2(QWidget* owner = nullptr);

protected:
    void currentNoticeChanged(QTreeWidgetItem* row) override;
};

// The where text of the notices valid now, to the second on the server's clock.
extern const QString kNoticesValidNow;
