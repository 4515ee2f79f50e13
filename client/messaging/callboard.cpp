/*
 * Shows the notices of one table in a list, with the content of the current one in a read-only
 * memo below. TNoticeList builds the window, loads on first show and on refresh, and keeps the
 * memo in step with the current row. One derived window adds buttons to create, edit and delete
 * behind rights checks; the other lists just the notices valid now and counts views through the
 * currentNoticeChanged() hook. Requests made here go through the shared RequestArray and
 * ReplyArray, which are reset after each call, failed or not.
 */
#include "client/messaging/callboard.h"

#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/messaging/callboard_editor.h"
#include "client/messaging/message_widgets.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Style 20 writes year first and seconds last, so comparing the texts compares the times, by whole
// seconds and on the server's clock. Both ends are included: an end time of 12:00:00 passes at
// 12:00:00 and fails at 12:00:01.
const QString kNoticesValidNow =
    QStringLiteral("convert(nvarchar(20),startdate,20)<=convert(nvarchar(20),getdate(),20) and "
                   "convert(nvarchar(20),enddate,20)>=convert(nvarchar(20),getdate(),20)");

namespace {

// The list carries these two fields as hidden values; noticeId() and noticeContent() look them up
// by the same names.
const QString kKey = QStringLiteral("callboardid");
const QString kContent = QStringLiteral("content");

widgets::PagedListOptions listOptions()
{
    widgets::PagedListOptions o;
    // The order matters beyond display: the view counter addresses "viewcnt" by its position, 5
    // counted from 0. A column put before it would shift that.
    o.fixedColumns = {{QStringLiteral("title"), QStringLiteral("标题"), 150, 0},
                      {QStringLiteral("opdate"), QStringLiteral("发布时间"), 125, 0},
                      {QStringLiteral("opname"), QStringLiteral("发布人"), 80, 0},
                      {QStringLiteral("startdate"), QStringLiteral("起始时间"), 125, 0},
                      {QStringLiteral("enddate"), QStringLiteral("截止时间"), 125, 0},
                      {QStringLiteral("viewcnt"), QStringLiteral("浏览次数"), 55, 0},
                      {QStringLiteral("updatetime"), QStringLiteral("更新时间"), 125, 0},
                      {QStringLiteral("updateopname"), QStringLiteral("更新人"), 80, 0}};
    o.table = QStringLiteral("oa_callboard");
    o.recordTable = o.table;
    o.recordKey = kKey;
    o.order = QStringLiteral("callboardid desc");
    o.hiddenFields = {{kKey, widgets::HiddenField::Integer}, {kContent}};
    o.fixedFieldList = QStringLiteral("*");
    o.checkable = false;
    o.paged = false;
    // The notices stay newest first: a title click changes nothing.
    o.sortable = false;
    return o;
}

} // namespace

TNoticeList::TNoticeList(const QString& caption, const QString& condition, QWidget* owner) : QWidget(owner)
{
    setWindowTitle(caption);
    setMinimumSize(835, 500);

    m_bar = new QHBoxLayout;
    SpeedButton2 = widgets::FlatButton(this, "SpeedButton2", QStringLiteral("刷新"));
    SpBtClose = widgets::FlatButton(this, "SpBtClose", QStringLiteral("退出"));
    m_bar->addWidget(SpeedButton2);
    m_bar->addStretch(1);
    m_bar->addWidget(SpBtClose);

    List = new widgets::TPagedList(listOptions(), this);
    // Has to be set before the first load; an empty condition is what the full notice window
    // passes.
    List->setListCondition(condition);
    // No status bar: the notices are few and all on one page.
    List->StatusBar1->hide();
    // An alias for the list's own view, not a second widget.
    ListView1 = List->ListView1;
    ListView1->setObjectName(QStringLiteral("DBGridEh1"));
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    DBMemo1 = new QPlainTextEdit(pages);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setFrameShape(QFrame::NoFrame);
    pages->addTab(DBMemo1, QStringLiteral("公告内容"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(List);
    splitter->addWidget(pages);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_bar);
    layout->addWidget(splitter, 1);

    connect(SpeedButton2, &QToolButton::clicked, this, &TNoticeList::LoadNotices);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    widgets::CloseOnEscape(this, [this] { close(); });
    // The current row can be null, for instance once the list is empty, so the hook is called only
    // with a real row. The hook is virtual and runs when the signal comes, not during
    // construction, so the derived window's version is reached.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        DBMemo1->setPlainText(noticeContent(current));
        if (current)
            currentNoticeChanged(current);
    });
    // The editor rewrites the current row in place: the memo follows.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Changes to other rows must not replace the text being read.
        if (item == ListView1->currentItem())
            DBMemo1->setPlainText(noticeContent(item));
    });
    List->initListColumns();
    // By the first show the derived constructor has finished, so its buttons and its override are
    // in place when rows arrive.
    widgets::OnFirstShow(this, [this] { LoadNotices(); });
}

int TNoticeList::noticeId(const QTreeWidgetItem* row)
{
    // A value that is no number gives 0.
    return widgets::TPagedListView::hiddenValue(row, kKey).toInt();
}

QString TNoticeList::noticeContent(const QTreeWidgetItem* row)
{
    return widgets::TPagedListView::hiddenValue(row, kContent);
}

void TNoticeList::addBarButton(QToolButton* button)
{
    // Inserts just before the last item, which must remain the close button. The bar starts as
    // refresh, stretch, close: the first added button goes to index 2, the next to 3, so they
    // stand right of the stretch in the order added.
    m_bar->insertWidget(m_bar->count() - 1, button);
}

// Does nothing by default; a derived window overrides it to act on arrival at a notice.
void TNoticeList::currentNoticeChanged(QTreeWidgetItem*) {}

void TNoticeList::LoadNotices()
{
    List->loadPage();
}

// ------------------------------------------------------------------ 内部公告

TForm_OA_Callboard::TForm_OA_Callboard(QWidget* owner)
    : TNoticeList(QStringLiteral("内部公告"), QString(), owner)
{
    setObjectName(QStringLiteral("Form_OA_Callboard"));
    SpBtAdd = widgets::FlatButton(this, "SpBtAdd", QStringLiteral("新增"));
    SpBtEdit = widgets::FlatButton(this, "SpBtEdit", QStringLiteral("修改"));
    SpBtDelete = widgets::FlatButton(this, "SpBtDelete", QStringLiteral("删除"));
    for (QToolButton* b : {SpBtAdd, SpBtEdit, SpBtDelete})
        addBarButton(b);
    connect(SpBtAdd, &QToolButton::clicked, this, &TForm_OA_Callboard::SpBtAddClick);
    connect(SpBtEdit, &QToolButton::clicked, this, &TForm_OA_Callboard::SpBtEditClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TForm_OA_Callboard::SpBtDeleteClick);
    // A double click takes the same path as the button, rights check included; the slot takes no
    // arguments, so the clicked item is dropped and the selected row counts.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TForm_OA_Callboard::SpBtEditClick);
}

void TForm_OA_Callboard::openEditor(int mode)
{
    // The editor is destroyed on return, so openOn() has to be done with it by then. Mode 0 adds a
    // notice, mode 1 edits the selected one.
    TForm_OA_Callboard_Edit1 editor(this);
    editor.openOn(ListView1, mode);
}

void TForm_OA_Callboard::SpBtAddClick()
{
    if (!HasRight(QStringLiteral("0101703"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("内部公告"), QStringLiteral("新增")), ui::kCaptionHint,
                     this);
        return;
    }
    openEditor(0);
}

void TForm_OA_Callboard::SpBtEditClick()
{
    // Tested before the right, so an empty list gives no message at all.
    if (ListView1->rowCount() == 0)
        return;
    if (!HasRight(QStringLiteral("0101704"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("内部公告"), QStringLiteral("修改")), ui::kCaptionHint,
                     this);
        return;
    }
    // With nothing selected the first notice is edited.
    if (!ListView1->selectedRow())
        ListView1->selectRow(ListView1->row(0));
    openEditor(1);
}

void TForm_OA_Callboard::SpBtDeleteClick()
{
    if (ListView1->rowCount() == 0)
        return;
    if (!HasRight(QStringLiteral("0101705"))) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("内部公告"), QStringLiteral("删除")), ui::kCaptionHint,
                     this);
        return;
    }
    QTreeWidgetItem* row = ListView1->selectedRow();
    // No falling back to the first row as in editing: a notice nobody selected must not be
    // deleted.
    if (!row)
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除数据？"), ui::kCaptionAsk, this))
        return;
    // An empty message means success. A reply whose first text is empty lets the row go; a reply
    // with no elements counts as a failure, as does an exception.
    QString message;
    try {
        RequestArray = connection::JsonArray{QStringLiteral("oa_callboard"),
                                             QStringLiteral("callboardid=%1").arg(noticeId(row))};
        ReplyArray = RequireServerProxy().AA_Delete1(RequestArray);
        message = ReplyArray.count() > 0 ? ReplyArray.text(0) : QStringLiteral("删除失败！");
    } catch (...) {
        // std::current_exception() holds the error only inside the handler, so the text is made
        // here.
        message = connection::WriteFailureText(std::current_exception(), QStringLiteral("删除失败！"));
    }
    // The message is already a copy, so clearing the reply does not affect it.
    ResetRequestBuffers();
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        return;
    }
    // The server row is gone: the list follows without a reload, on the
    // next notice (or the previous one after the last).
    const int index = ListView1->rowIndex(row);
    // Deleting the item also takes it out of the tree, which is why its index was read beforehand.
    delete row;
    // Of 5 rows, deleting index 1 selects index 1 again, the former third row; deleting index 4
    // leaves 4 rows and selects index 3. With no row left the memo is emptied.
    if (ListView1->rowCount() > 0)
        ListView1->selectRow(ListView1->row(qMin(index, ListView1->rowCount() - 1)));
    else
        DBMemo1->clear();
}

// ------------------------------------------------------------------ 公告提醒

TForm_OA_Callboard_Edit2::TForm_OA_Callboard_Edit2(QWidget* owner)
    : TNoticeList(QStringLiteral("公告提醒"), kNoticesValidNow, owner)
{
    setObjectName(QStringLiteral("Form_OA_Callboard_Edit2"));
}

void TForm_OA_Callboard_Edit2::currentNoticeChanged(QTreeWidgetItem* row)
{
    // One view per arrival on a notice. The count on the server is the one
    // that matters; the row shows its own copy raised at once, whatever the
    // server answered.
    const QString key = QStringLiteral("callboardid=%1").arg(noticeId(row));
    // A failure is swallowed without a message, so reading goes on when the count cannot be sent.
    try {
        // The server adds the 1 itself instead of being sent a total, so views from several
        // clients at once all count.
        RequestArray =
            connection::JsonArray{QStringLiteral("oa_callboard"), QStringLiteral("viewcnt=viewcnt+1"), key,
                                  QStringLiteral("callboardid=0"), key};
        ReplyArray = RequireServerProxy().AA_Update1(RequestArray);
    } catch (...) {
    }
    ResetRequestBuffers();
    // Must match the place of "viewcnt" in listOptions().
    const int column = 5; // 浏览次数
    // "7" becomes "8", and a blank cell becomes "1". The change raises itemChanged, which fills
    // the memo again with the same content.
    row->setText(column, QString::number(row->text(column).toInt() + 1));
}
