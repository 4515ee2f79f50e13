#pragma once
// TFrm_Clt_ConCfg, "服务器配置": how the client reaches the application
// server (IP address, domain name or account name, port, verification
// code). Its OK button and, in the start-up mode, its showing start the
// connect procedure ConnectServer on a worker thread; every window change
// of that thread is a synchronised call. The creator runs the dialog
// modally and reads Connected afterwards.
//
// ConnectMode: 1 start-up (connects at once with the saved settings),
// 2 the main window's "服务器配置", 3 the login dialog's "修改服务器配置".
//
// From the main window (mode 2) 取消 asks "是否确定退出？" and on Yes ends
// the program; the close box only closes, in every mode, leaving Connected.
//
// One connect at a time: while one runs, the buttons are disabled and the
// dialog refuses to close, so the worker never outlives it.

#include <QDialog>
#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QToolButton;
class QFrame;

class TFrm_Clt_ConCfg : public QDialog
{
    Q_OBJECT
public:
    // With ConCfgParentIsMain the main window is the parent; otherwise the
    // dialog is a top-level window of its own.
    explicit TFrm_Clt_ConCfg(QWidget* parent = nullptr);
    ~TFrm_Clt_ConCfg() override;

    int ConnectMode = 1;
    bool AutoConnectDone = false;

    // Whether a connect procedure is running.
    bool isConnecting() const { return m_connecting; }

    QLabel* Image1 = nullptr;
    QLabel* LB_Ver = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void SpeedButton1Click();

    // The connect procedure: runs on the worker thread.
    void ConnectServer();
    // Its window steps, run on the main thread.
    void SetConnecting(bool busy);
    void FillConnectControls(int conType, QString host, int port, QString code);
    void ShowConnectMessage(QString text);
    void FocusHostEdit(int flag);
    void CloseAfterConnect();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startConnect();
    // Mode 2's 取消: "是否确定退出？", and on Yes the program is told to end.
    bool confirmLeaving();
    void endConnect();
    void readConnectControls(); // on the main thread, into the settings globals
    void saveServerRow();

    bool m_connecting = false;
    QPointer<QThread> m_worker;
};
