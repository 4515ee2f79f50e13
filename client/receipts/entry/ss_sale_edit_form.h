#pragma once
// TForm_SS_Sale_Edit1: the modal window "修改单据" for one issued receipt.
// The creator sets BillType and BillId, runs it and reads Saved (1 after a
// save) when it returns. The window hosts the part-grid frame in edit mode;
// the frame closes the window after a save the server accepted.

#include <QDialog>

class TFrame_SS_Sale_ShowDetail1;

class TForm_SS_Sale_Edit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_SS_Sale_Edit1(QWidget* owner = nullptr);

    int BillId = 0;
    int Saved = 0;
    int BillType = 0;
    TFrame_SS_Sale_ShowDetail1* ShowDetailFrame = nullptr;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void takeSaved();
    bool m_shown = false;
};
