#include "client/receipts/entry/ss_sale_form.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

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
    // The receipt import wizard comes with the spreadsheet import.
    SpeedButton3->setEnabled(false);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("切换到全部费用表格模式"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
    SpeedButton1->hide();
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
}

void TForm_SS_Sale::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_SS_Sale::FormShow()
{
    ShowDetailFrame = new TFrame_SS_Sale_ShowDetail1(this);
    layout()->addWidget(ShowDetailFrame);
    ShowDetailFrame->show();
    ShowDetailFrame->EditMode = 0;
    ShowDetailFrame->BillId = 0;
    ShowDetailFrame->LoadComboItems();
    ShowDetailFrame->InitBillGrid();
    ShowDetailFrame->BoxAdr->setFocus();
}

void TForm_SS_Sale::N1Click()
{
    if (!ShowDetailFrame)
        FormShow();
    ShowDetailFrame->CopyBillToNew();
}

void TForm_SS_Sale::N2Click()
{
    if (!ShowDetailFrame)
        FormShow();
    ShowDetailFrame->InitBillGrid();
    ShowDetailFrame->QueryAdrList(QStringLiteral("name='") + common::QuoteSqlText(TransferAdrName) +
                                  QStringLiteral("'"));
    ShowDetailFrame->FillBillFromAdr();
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
