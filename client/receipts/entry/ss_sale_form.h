#pragma once
// TForm_SS_Sale: the window "单据录入" in which operators issue receipts.
// It hosts the part-grid frame in new-receipt mode for its whole life, and
// offers two commands to other windows through its popup menu PopupMenu1
// (found by name and caption by the main window): "复制单据" copies the
// receipt CopyBillId, "转入开单" starts a receipt for the room TransferAdrName.
//
// Until the all-fees frame exists the part grid is shown whatever the
// account set's "listsample" says, and the layout switch is not offered.
// The window is never closed by its close box: it is minimised, keeping its
// receipt; the main window destroys it before a change of account set.

#include <QWidget>

class QAction;
class QMenu;
class QToolButton;
class TFrame_SS_Sale_ShowDetail1;

class TForm_SS_Sale : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_SS_Sale(QWidget* owner = nullptr);

    TFrame_SS_Sale_ShowDetail1* ShowDetailFrame = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // layout switch
    QToolButton* SpeedButton3 = nullptr; // receipt import
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr; // 复制单据
    QAction* N2 = nullptr; // 转入开单

    void FormShow();
    void N1Click();
    void N2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_shown = false;
};
