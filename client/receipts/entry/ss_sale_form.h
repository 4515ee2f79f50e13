#pragma once
// TForm_SS_Sale: the window "单据录入" in which operators issue receipts.
// It hosts both entry frames in new-receipt mode for its whole life and
// shows one of them: the all-fees grid when the account set's "listsample"
// is on, else the part grid. The layout switch SpeedButton1 shows the other
// frame and stores the choice; each frame keeps the receipt it holds.
//
// It offers two commands to other windows through its popup menu PopupMenu1
// (found by name and caption by the main window): "复制单据" copies the
// receipt CopyBillId into the frame of its layout (SelBillType), "转入开单"
// starts a receipt for the room TransferAdrName in the frame shown.
// The window is never closed by its close box: it is minimised, keeping its
// receipts; the main window destroys it before a change of account set.

#include "client/connection/write_action.h"

#include <QWidget>

class QAction;
class QMenu;
class QToolButton;
class ReceiptEntryFrame;
class TFrame_SS_Sale_HideDetail1;
class TFrame_SS_Sale_ShowDetail1;

class TForm_SS_Sale : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_SS_Sale(QWidget* owner = nullptr);

    TFrame_SS_Sale_ShowDetail1* ShowDetailFrame = nullptr;
    TFrame_SS_Sale_HideDetail1* HideDetailFrame = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // layout switch
    QToolButton* SpeedButton3 = nullptr; // receipt import
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr; // 复制单据
    QAction* N2 = nullptr; // 转入开单

    // The frame shown (after FormShow).
    ReceiptEntryFrame* shownFrame() const;

    void FormShow();
    // Another operator has logged in over the window (the main window calls
    // it by name): both frames start a new receipt under his name, with his
    // next receipt number and his rights.
    Q_INVOKABLE void OperatorChanged();
    void SpeedButton1Click();
    void N1Click();
    void N2Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showLayout(bool allFees);
    void storeLayout(bool allFees);

    // The stored layout choice: one whose answer was lost is settled before
    // the next one goes out, so that it cannot land after it.
    connection::WriteAction m_layoutAction{QStringLiteral("单据录入的表格模式")};
};
