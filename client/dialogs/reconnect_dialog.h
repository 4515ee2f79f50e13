#pragma once
// TForm_XT_RepeatLinkSrv, "重新连接服务器": shown by the main window's
// keep-alive when the connection is lost. It counts down 15 seconds, then
// tries once to reconnect (ReconnectServer, then XT_LoginAccout to open the
// operator's account set again on the new connection); after a failure the
// operator may try once by hand, or the program ends. The opener reads
// ReconnectResult: 1 reconnected (or "退出系统"), 2 the program is ending.
// While the result is 0 the window refuses to close.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TForm_XT_RepeatLinkSrv : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_XT_RepeatLinkSrv(QWidget* parent = nullptr);

    int ReconnectResult = 0;
    int Countdown = 15;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr; // seconds left
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* BitBtn3 = nullptr; // "退出系统"
    QPushButton* BitBtn1 = nullptr; // "手动连接"
    QTimer* Timer1 = nullptr;

    void FormShow();
    void Timer1Timer(); // one countdown step
    void BitBtn1Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One attempt; false after any failure. `marker` tells whether the
    // failure has had its message already (a failed reconnect, a refused or
    // failed account set).
    bool attemptReconnect(bool& marker);
    void endProgram();
};
