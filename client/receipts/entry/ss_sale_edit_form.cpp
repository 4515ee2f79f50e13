#include "client/receipts/entry/ss_sale_edit_form.h"

#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

TForm_SS_Sale_Edit1::TForm_SS_Sale_Edit1(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TForm_SS_Sale_Edit1"));
    setWindowTitle(QStringLiteral("修改单据"));
    setMinimumSize(835, 500);
    setWindowState(Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TForm_SS_Sale_Edit1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_SS_Sale_Edit1::FormShow()
{
    if (BillType == receipts::kAllFeesBill)
        ShowDetailFrame = new TFrame_SS_Sale_HideDetail1(this);
    else
        ShowDetailFrame = new TFrame_SS_Sale_ShowDetail1(this);
    layout()->addWidget(ShowDetailFrame);
    ShowDetailFrame->show();
    ShowDetailFrame->EditMode = 1;
    ShowDetailFrame->BillId = BillId;
    ShowDetailFrame->LoadComboItems();
    ShowDetailFrame->InitBillGrid();
    ShowDetailFrame->BoxAdr->setFocus();
    if (ShowDetailFrame->BoxAdr->lineEdit())
        ShowDetailFrame->BoxAdr->lineEdit()->setCursorPosition(ShowDetailFrame->BoxAdr->currentText().size());
}

void TForm_SS_Sale_Edit1::takeSaved()
{
    if (ShowDetailFrame)
        Saved = ShowDetailFrame->Saved;
}

void TForm_SS_Sale_Edit1::closeEvent(QCloseEvent* event)
{
    takeSaved();
    QDialog::closeEvent(event);
}

void TForm_SS_Sale_Edit1::reject()
{
    takeSaved();
    QDialog::reject();
}
