#pragma once
// TForm_SS_Sale_Edit1: the modal window "修改单据" for one issued receipt.
// The creator sets BillType and BillId, runs it and reads Saved (1 after a
// save) when it returns. The window hosts the frame of the receipt's layout
// in edit mode (the all-fees grid for BillType 1, else the part grid); the
// frame closes the window after a save the server accepted.

#include <QDialog>

class ReceiptEntryFrame;

class TForm_SS_Sale_Edit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_SS_Sale_Edit1(QWidget* owner = nullptr);

    int BillId = 0;
    int Saved = 0;
    int BillType = 0;
    ReceiptEntryFrame* ShowDetailFrame = nullptr; // the frame of either layout

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void takeSaved();
    bool m_shown = false;
};
