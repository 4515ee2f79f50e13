/*
 * Shows the message log in pages and lets operators with the right export it or delete from it.
 * Choosing a scope or searching writes ListCondition; LoadPage then joins the operator's part to
 * it and hands the where text to the list, which has to happen before the list loads. The message
 * text travels hidden with its row, so selecting a row fills the memo from the row itself.
 * Deletion sends one request per row through the shared RequestArray and ReplyArray, and an empty
 * first reply text counts as success.
 */
#include "client/messaging/sms_query.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/messaging/message_widgets.h"
#include "client/messaging/sms_text.h"
#include "client/widgets/batch_runner.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kRightDelete = QStringLiteral("0101105");
const QString kRightExport = QStringLiteral("0101110");

// Rows are read from the view v_oa_sms, while oa_sms and smsid name the table and key of the
// record behind a row.
widgets::PagedListOptions listOptions()
{
    widgets::PagedListOptions o;
    o.fixedColumns = {{QStringLiteral("by_billstate"), QStringLiteral("短信状态"), 120, 0},
                      {QStringLiteral("createdate"), QStringLiteral("生成时间"), 145, 0},
                      {QStringLiteral("opname"), QStringLiteral("发送人"), 100, 0},
                      {QStringLiteral("senddate"), QStringLiteral("发送时间"), 145, 0},
                      {QStringLiteral("linkman"), QStringLiteral("接收人"), 100, 0},
                      {QStringLiteral("mobile"), QStringLiteral("接收号码"), 120, 0},
                      {QStringLiteral("billcode"), QStringLiteral("发送单号"), 145, 0},
                      {QStringLiteral("by_referbilltype"), QStringLiteral("发送类型"), 200, 0}};
    o.table = QStringLiteral("v_oa_sms a");
    o.recordTable = QStringLiteral("oa_sms");
    o.recordKey = QStringLiteral("smsid");
    o.order = QStringLiteral("smsid desc");
    // Values kept with a row besides its columns: SpBtDeleteClick builds its where text from
    // smsid, and the memo shows content. Both break if their field is dropped here.
    o.hiddenFields = {{QStringLiteral("smsid"), widgets::HiddenField::Integer},
                      {QStringLiteral("billcode")},
                      {QStringLiteral("content")}};
    o.fixedFieldList = QStringLiteral("*");
    return o;
}

} // namespace

TForm_OA_Sms_Query1::TForm_OA_Sms_Query1(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Form_OA_Sms_Query1"));
    setWindowTitle(QStringLiteral("短信查询"));
    setMinimumSize(835, 500);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("查询范围："), this));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("今日短信"), QStringLiteral("本月短信"), QStringLiteral("全部短信")});
    ComboBox2->setMaxVisibleItems(3);
    bar->addWidget(ComboBox2);
    bar->addWidget(new QLabel(QStringLiteral("关键词："), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    bar->addWidget(Edit1);
    SpeedButton3 = widgets::FlatButton(this, "SpeedButton3", QStringLiteral("查询"));
    bar->addWidget(SpeedButton3);
    bar->addStretch(1);
    SpBtDelete = widgets::FlatButton(this, "SpBtDelete", QStringLiteral("删除"));
    SpBtClose = widgets::FlatButton(this, "SpBtClose", QStringLiteral("退出"));
    bar->addWidget(SpBtDelete);
    bar->addWidget(SpBtClose);

    List = new widgets::TPagedList(listOptions(), this);
    ListView1 = List->ListView1;
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The first title click sorts ascending.
    ListView1->setSortDirection(0);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    List->addStandardActions(PopupMenu1);
    PopupMenu1->addSeparator();
    N8 = PopupMenu1->addAction(QStringLiteral("导出Excel"));
    N8->setObjectName(QStringLiteral("N8"));

    auto* pages = new QTabWidget(this);
    Memo1 = new QPlainTextEdit(pages);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    pages->addTab(Memo1, QStringLiteral("短信内容"));
    auto* centre = new QSplitter(Qt::Vertical, this);
    centre->addWidget(List);
    centre->addWidget(pages);
    centre->setStretchFactor(0, 3);
    centre->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(centre, 1);

    // activated fires when the operator picks an entry, not on setCurrentIndex, so FormShow can
    // set the box without starting a second load.
    connect(ComboBox2, &QComboBox::activated, this, [this](int) { ComboBox2Change(); });
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_OA_Sms_Query1::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_OA_Sms_Query1::SpeedButton3Click);
    // Enter in the scope box goes on to the keyword.
    widgets::OnEnter(ComboBox2, [this] { Edit1->setFocus(); });
    connect(SpBtDelete, &QToolButton::clicked, this, &TForm_OA_Sms_Query1::SpBtDeleteClick);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    widgets::CloseOnEscape(this, [this] { close(); });
    connect(N8, &QAction::triggered, this, &TForm_OA_Sms_Query1::N8Click);
    // A scrolling view reports this position relative to its viewport; mapping it through
    // ListView1 itself would shift the menu by the height of the header.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
    // current is null when no row is current, for instance after the list was emptied; the memo is
    // then blanked.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        Memo1->setPlainText(current ? List->hiddenValue(current, QStringLiteral("content")) : QString());
    });
    List->initListColumns();
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

QString TForm_OA_Sms_Query1::panelText(int index) const
{
    return List->StatusBar1->panelText(index);
}

// Starts with scope 0, today's messages. The box is set to the matching entry after the load, so
// both must stay at index 0 together.
void TForm_OA_Sms_Query1::FormShow()
{
    List->setPage(1, 1);
    ListCondition = messaging::SmsScopeCondition(0);
    LoadPage();
    ComboBox2->setCurrentIndex(0);
    Edit1->setFocus();
}

// The operator's part is joined to a temporary and not stored in ListCondition, so loading again
// cannot add it twice.
void TForm_OA_Sms_Query1::LoadPage()
{
    List->setListCondition(ListCondition + messaging::SmsOperatorCondition(IsAdministrator(), OperatorName));
    // Cleared before the load, so the text of a message from the previous result does not stay
    // beside the new rows.
    Memo1->clear();
    List->loadPage();
}

void TForm_OA_Sms_Query1::ComboBox2Change()
{
    // The condition is rebuilt from the scope alone; a keyword left in Edit1 counts again at the
    // next search.
    ListCondition = messaging::SmsScopeCondition(ComboBox2->currentIndex());
    LoadPage();
    Edit1->setFocus();
}

void TForm_OA_Sms_Query1::SpeedButton3Click()
{
    // Keyword and scope apply together: with 本月短信 chosen and 张三 typed, the call gets "张三" and 1.
    ListCondition = messaging::SmsSearchCondition(Edit1->text(), ComboBox2->currentIndex());
    LoadPage();
    Edit1->setFocus();
    // Puts the cursor behind the keyword with nothing selected, so further typing extends it
    // instead of replacing it.
    Edit1->end(false);
}

void TForm_OA_Sms_Query1::N8Click()
{
    if (!HasRight(kRightExport)) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("短信查询"), QStringLiteral("导出")), ui::kCaptionHint,
                     this);
        return;
    }
    List->exportToExcel();
}

void TForm_OA_Sms_Query1::SpBtDeleteClick()
{
    if (!HasRight(kRightDelete)) {
        ui::ShowInfo(RightRefusedText(QStringLiteral("短信查询"), QStringLiteral("删除")), ui::kCaptionHint,
                     this);
        return;
    }
    // With no row ticked and none selected there is nothing to delete, so the question is not
    // asked.
    if (ListView1->checkedCount() == 0 && !ListView1->selectedRow())
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除？"), ui::kCaptionAsk, this))
        return;
    widgets::BatchOptions o;
    // From the bottom up, taking a row out leaves the positions of the rows still to come
    // unchanged.
    o.order = widgets::BatchOrder::BottomUp;
    o.labelField = QStringLiteral("billcode");
    o.errorReason = QStringLiteral("删除失败！");
    o.rowWhat = QStringLiteral("短信 %1 的删除");
    widgets::RunBatch(
        ListView1, this,
        [this](QTreeWidgetItem* row) {
            // For a row with smsid 57 the request is "oa_sms" and "smsid=57", so it touches that
            // one record.
            RequestArray = connection::JsonArray{QStringLiteral("oa_sms"),
                                                 QStringLiteral("smsid=") +
                                                     List->hiddenValue(row, QStringLiteral("smsid"))};
            ReplyArray = RequireServerProxy().AA_Delete1(RequestArray);
            // A reply without entries is treated as a failure with a general text; otherwise entry
            // 0 is the server's message, and empty means deleted.
            const QString message =
                ReplyArray.count() > 0 ? ReplyArray.text(0) : QStringLiteral("删除失败！");
            return message.isEmpty() ? widgets::BatchRowResult::done(true)
                                     : widgets::BatchRowResult::failed(message);
        },
        o);
    // The memo is cleared before a row is selected, because selecting may fill it again through
    // currentItemChanged; the other order would wipe that text.
    Memo1->clear();
    List->selectFirstRow();
}
