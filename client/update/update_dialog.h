#pragma once
// TFrm_PC_UpdateVer, "在线升级": finds out whether the provider has
// published a newer client, shows the current and the newest version with
// the release notes, downloads the updater with progress and hands over to
// it. UpdateMode says who opened it: 2 the start-up (the server is newer;
// the dialog starts the updater itself and the program ends), 1 the main
// window's menu (the main window closes, and its exit starts the updater).
//
// The check and the download run on worker threads that own their HTTP
// clients. A worker never touches the dialog: every window change is run on
// the main thread, and there it first makes sure the dialog still exists,
// so that a dialog closed while a worker runs is simply left alone.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

class QLabel;
class QFrame;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QUrl;

class TFrm_PC_UpdateVer : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_PC_UpdateVer(QWidget* parent = nullptr);
    ~TFrm_PC_UpdateVer() override;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Img_Small = nullptr;
    QLabel* Img_Large = nullptr;
    QLabel* LB_Msg = nullptr;
    QFrame* Bevel1 = nullptr;
    QWidget* GridPanel1 = nullptr;
    QLabel* LB_OldVer = nullptr;
    QLabel* LB_NewVer = nullptr;
    QLabel* Img_Info = nullptr;
    QLabel* LB_Title = nullptr;
    QTextBrowser* LB_Content = nullptr; // release notes, addresses clickable
    QProgressBar* PB_Progress = nullptr;
    QLabel* LB_Progress = nullptr;
    QPushButton* BitBtn1 = nullptr; // "立即升级(&U)" / "立即检测(&U)"
    QPushButton* BitBtn2 = nullptr; // "取消(&C)"
    QLabel* LB_CopyRight_S = nullptr;
    QLabel* LB_OfficialURL = nullptr;

    // 0 no usable version file, 1 up to date, 2 newer; 0 while checking.
    int CheckResult = 0;
    qint64 DownloadStartTick = 0; // steady milliseconds at the download's start
    // The last progress shown.
    qint64 TotalKB = 0;
    qint64 ReadKB = 0;
    qint64 ElapsedMs = 0;
    qint64 SpeedKBs = 0;

    void FormShow();
    void StartCheck();
    void SetBusy(bool busy, QString text);
    void ShowCheckResult();
    void BitBtn1Click();
    void BitBtn2Click();
    void LB_CopyRight_SClick();
    void LB_OfficialURLClick();
    void LB_ContentLinkClick(const QUrl& url);

    void StartDownload();
    void ShowDownloadState(int stage);
    void ShowProgress(qint64 contentLength, qint64 readCount);
    static void ShowInfoBox(QString text);
    void LaunchUpdater();

    // Checks and downloads still running, in this process (tests wait for
    // them to end).
    static int RunningWorkers();
    // Steady milliseconds, the clock of DownloadStartTick.
    static qint64 TickCount();

    void reject() override; // Esc: as the window's close

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    struct Worker; // what a running check or download shares with the dialog

private:
    void beginDownload();
    void setNotes(const QString& text);

    std::shared_ptr<Worker> m_download;
    bool m_busy = false;
};
