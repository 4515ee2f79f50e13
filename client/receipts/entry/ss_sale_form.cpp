#include "client/receipts/entry/ss_sale_form.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_methods_client.h"
#include "client/import/receipt_import_wizard.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/receipts/receipt_globals.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

TForm_SS_Sale::TForm_SS_Sale(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("TForm_SS_Sale"));
    setWindowTitle(QStringLiteral("单据录入"));
    setMinimumSize(835, 500);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    SpeedButton3 = new QToolButton(Panel1);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral(" 批量导入收据"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setStyleSheet(QStringLiteral("color: green; font-weight: bold"));
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { importing::ShowReceiptImport(this); });
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("切换到全部费用表格模式"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    bar->addWidget(SpeedButton3);
    bar->addStretch();
    bar->addWidget(SpeedButton1);
    outer->addWidget(Panel1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("复制单据"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("转入开单"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    widgets::OnFirstShow(this, [this] { FormShow(); });
    // The server answers again: the choice shown is stored, after the lost one.
    connect(&m_layoutAction, &connection::WriteAction::serverAnswers, this,
            [this] { storeLayout(ListSample); });
}

void TForm_SS_Sale::FormShow()
{
    // Both frames start as their own new receipt; the one not shown keeps
    // its receipt until the switch brings it up.
    bool listsRead = true;
    auto start = [this, &listsRead](ReceiptEntryFrame* frame) {
        layout()->addWidget(frame);
        frame->EditMode = 0;
        frame->BillId = 0;
        listsRead = frame->LoadComboItems() && listsRead;
        frame->InitBillGrid();
    };
    {
        // The second frame's lists and layouts are the first one's reads.
        const connection::SharedReads sameReads;
        ShowDetailFrame = new TFrame_SS_Sale_ShowDetail1(this);
        start(ShowDetailFrame);
        HideDetailFrame = new TFrame_SS_Sale_HideDetail1(this);
        start(HideDetailFrame);
    }
    // 新单 in one layout ends the saved receipt the other one still shows as
    // stored (it may have been deleted since); a receipt being typed there
    // stays, a new one or a correction of the saved one.
    auto follow = [this](ReceiptEntryFrame* from, ReceiptEntryFrame* other) {
        connect(from, &ReceiptEntryFrame::newReceiptStarted, this, [other] {
            if (other->BillId != 0 && !other->storedReceiptChanged())
                other->InitBillGrid();
        });
    };
    follow(ShowDetailFrame, HideDetailFrame);
    follow(HideDetailFrame, ShowDetailFrame);
    showLayout(ListSample);
    receipts::TellUnreadAtFirstShowing(
        ShowDetailFrame->layout().loaded() && HideDetailFrame->layout().loaded(), listsRead, false, this);
}

void TForm_SS_Sale::OperatorChanged()
{
    // Not shown yet: its first showing starts the receipts for him anyway.
    if (!ShowDetailFrame)
        return;
    for (ReceiptEntryFrame* frame :
         {static_cast<ReceiptEntryFrame*>(ShowDetailFrame), static_cast<ReceiptEntryFrame*>(HideDetailFrame)})
        frame->InitBillGrid();
}

ReceiptEntryFrame* TForm_SS_Sale::shownFrame() const
{
    if (HideDetailFrame && !HideDetailFrame->isHidden())
        return HideDetailFrame;
    return ShowDetailFrame;
}

void TForm_SS_Sale::showLayout(bool allFees)
{
    SpeedButton1->setText(allFees ? QStringLiteral("切换到部分费用表格模式")
                                  : QStringLiteral("切换到全部费用表格模式"));
    ShowDetailFrame->setVisible(!allFees);
    HideDetailFrame->setVisible(allFees);
    ReceiptEntryFrame* frame = shownFrame();
    frame->BoxAdr->setFocus();
    if (frame->BoxAdr->lineEdit())
        frame->BoxAdr->lineEdit()->setCursorPosition(frame->BoxAdr->currentText().size());
}

void TForm_SS_Sale::storeLayout(bool allFees)
{
    // Other workstations take the layout at their next settings load; a
    // failed store leaves the switch made here. The setting goes with the
    // value this program read (or stored) before, as every change of a
    // setting does, so that the server compares it within its write.
    const bool read = std::exchange(ListSample, allFees);
    const auto cfgvalues = [](bool on) {
        return on ? QStringLiteral("cfgvalues=1") : QStringLiteral("cfgvalues=0");
    };
    try {
        const connection::JsonArray request{
            QStringLiteral("xt_accountset"),   cfgvalues(allFees),
            QStringLiteral("accountsetid=24"), QStringLiteral("accountsetid<0"),
            QStringLiteral("accountsetid=24"), cfgvalues(read)};
        const connection::WriteScope scope(m_layoutAction);
        if (m_layoutAction.unsettled())
            ServerProxy->AA_Update1(request); // sends the choice kept
        const connection::JsonArray reply = ServerProxy->AA_Update1(request);
        if (!reply.text(0).isEmpty())
            common::WriteErrorLog(QStringLiteral("TForm_SS_Sale.storeLayout: ") + reply.text(0));
    } catch (const std::exception& e) {
        common::WriteErrorLog(QStringLiteral("TForm_SS_Sale.storeLayout: ") + QString::fromUtf8(e.what()));
    }
}

void TForm_SS_Sale::SpeedButton1Click()
{
    if (!ShowDetailFrame)
        FormShow();
    // The switch follows the setting, not the frame shown.
    const bool allFees = !ListSample;
    showLayout(allFees);
    storeLayout(allFees);
}

void TForm_SS_Sale::N1Click()
{
    if (!ShowDetailFrame)
        FormShow();
    const bool allFees = SelBillType != 0;
    ReceiptEntryFrame* target = allFees ? static_cast<ReceiptEntryFrame*>(HideDetailFrame) : ShowDetailFrame;
    if (target->isHidden()) {
        showLayout(allFees);
        storeLayout(allFees);
    }
    target->CopyBillToNew();
}

void TForm_SS_Sale::N2Click()
{
    if (!ShowDetailFrame)
        FormShow();
    ReceiptEntryFrame* frame = shownFrame();
    frame->InitBillGrid();
    frame->QueryAdrList(QStringLiteral("name=") + common::SqlText(TransferAdrName));
    frame->FillBillFromAdr();
}

void TForm_SS_Sale::closeEvent(QCloseEvent* event)
{
    // Closing keeps the window and its receipt: it is only minimised.
    event->ignore();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->showMinimized();
    else
        showMinimized();
}
