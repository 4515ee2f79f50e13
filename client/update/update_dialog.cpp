/*
 * Runs the online update dialog: it checks for a newer version, shows the result with the release
 * notes, and downloads and starts the updater. The first show calls StartCheck; its result decides
 * whether the main button checks again or downloads, and a finished download ends in
 * LaunchUpdater. Network work runs on worker threads, which reach the widgets through Synchronize
 * and find the dialog through a guarded pointer, so the dialog may be gone before they finish.
 * NormalRun is false from the start of a download until it is cancelled, and the close handlers
 * and the last download steps depend on it.
 */
#include "client/update/update_dialog.h"

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/http_text.h"
#include "client/connection/provider_settings.h"
#include "client/connection/sync_call.h"
#include "client/mainwindow/session_settings.h"
#include "client/update/update_check.h"
#include "client/update/update_settings.h"
#include "client/update/updater_download.h"
#include "client/widgets/desktop_open.h"
#include "client/widgets/dialog_frame.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/busy_overlay.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

// State shared by the dialog and one thread, kept alive by shared_ptr until both have let go. The
// QPointer turns null when the dialog is destroyed, which happens on the main thread, so testing
// and using it there cannot be interrupted by the destruction. The flag is atomic because the main
// thread sets it while the worker polls it.
struct TFrm_PC_UpdateVer::Worker
{
    QPointer<TFrm_PC_UpdateVer> dialog; // read only on the main thread
    std::atomic<bool> cancelled{false};
};

namespace {

// Atomic because it is raised on the main thread and lowered on the worker threads.
std::atomic<int> g_runningWorkers{0};

// Counts a worker from its start on the main thread to the end of its body.
struct WorkerCount
{
    WorkerCount() = default;
    WorkerCount(const WorkerCount&) = delete;
    WorkerCount& operator=(const WorkerCount&) = delete;
    // The constructor does not count. StartCheck and StartDownload raise the counter before they
    // create the thread, so a thread that has not begun to run is already included. The destructor
    // lowers it on every way out of the body, and the deleted copies keep that to one decrement
    // per worker.
    ~WorkerCount() { --g_runningWorkers; }
};

const QString kNewerText = QStringLiteral("    发现新版本，请您及时升级......");
const QString kUpToDateText = QStringLiteral("    当前已经是最新版本！");
const QString kFailedText = QStringLiteral("    网络错误或更新文件不存在！");
const QString kUpdateCaption = QStringLiteral("立即升级(&U)");
const QString kCheckCaption = QStringLiteral("立即检测(&U)");

QLabel* makeLabel(const QString& name, QWidget* parent, bool bold = false, const QColor& colour = QColor())
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    // The default QColor is invalid, which leaves the label with its inherited colour.
    if (colour.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    return label;
}

QLabel* makePicture(const QString& name, QWidget* parent, QStyle::StandardPixmap which, int size)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(size, size));
    return label;
}

} // namespace

TFrm_PC_UpdateVer::TFrm_PC_UpdateVer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_PC_UpdateVer"));
    setWindowTitle(QStringLiteral("在线升级"));
    // No close, minimise or maximise box: Cancel leaves the dialog.
    widgets::TitleBarOnly(this, QStringLiteral("Segoe UI"), 12);
    setFixedSize(394, 481);
    // While this is true, Escape, a close request and Alt+F4 may leave the dialog. beginDownload
    // clears it and BitBtn2Click sets it again.
    NormalRun = true;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(80);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(36);
    auto* small = new QVBoxLayout(Panel2);
    small->setContentsMargins(2, 0, 2, 0);
    Img_Small = makePicture(QStringLiteral("Img_Small"), Panel2, QStyle::SP_BrowserReload, 32);
    small->addWidget(Img_Small);
    LB_Msg = makeLabel(QStringLiteral("LB_Msg"), Panel1, true);
    LB_Msg->setWordWrap(true);
    LB_Msg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LB_Msg->setText(kNewerText);
    Img_Large = makePicture(QStringLiteral("Img_Large"), Panel1, QStyle::SP_ComputerIcon, 64);
    Img_Large->setFixedWidth(80);
    Img_Large->setContentsMargins(6, 6, 6, 6);
    top->addWidget(Panel2);
    top->addWidget(LB_Msg, 1);
    top->addWidget(Img_Large);
    outer->addWidget(Panel1);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(2);
    outer->addWidget(Bevel1);

    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    auto* grid = new QGridLayout(GridPanel1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // The stretches add up to 100, so each reads as a percentage of the width. The outer columns
    // of 5 are margins, and the controls below sit in columns 1 to 5, apart from the small picture
    // in column 0.
    const int columns[] = {5, 18, 18, 18, 18, 18, 5};
    for (int c = 0; c < 7; ++c)
        grid->setColumnStretch(c, columns[c]);
    const int rows[] = {30, 30, 30, 30, 30, 30, 30, 30, 30, 10, 40, 30, 40, 10};
    for (int r = 0; r < 14; ++r)
        grid->setRowMinimumHeight(r, rows[r]);

    LB_OldVer = makeLabel(QStringLiteral("LB_OldVer"), GridPanel1, true);
    LB_OldVer->setAlignment(Qt::AlignCenter);
    LB_OldVer->setText(QStringLiteral("当前版本："));
    LB_NewVer = makeLabel(QStringLiteral("LB_NewVer"), GridPanel1, true, Qt::red);
    LB_NewVer->setAlignment(Qt::AlignCenter);
    LB_NewVer->setText(QStringLiteral("最新版本："));
    Img_Info = makePicture(QStringLiteral("Img_Info"), GridPanel1, QStyle::SP_MessageBoxInformation, 16);
    Img_Info->setContentsMargins(4, 4, 4, 4);
    LB_Title = makeLabel(QStringLiteral("LB_Title"), GridPanel1, true, Qt::red);
    LB_Title->setText(QStringLiteral("升级内容："));
    LB_Content = new QTextBrowser(GridPanel1);
    LB_Content->setObjectName(QStringLiteral("LB_Content"));
    LB_Content->setReadOnly(true);
    // The browser must not follow links itself, which would replace the notes with the target. The
    // click still arrives as anchorClicked and goes to LB_ContentLinkClick.
    LB_Content->setOpenLinks(false);
    LB_Content->setOpenExternalLinks(false);
    LB_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PB_Progress = new QProgressBar(GridPanel1);
    PB_Progress->setObjectName(QStringLiteral("PB_Progress"));
    PB_Progress->setRange(0, 100);
    // Stays hidden until ShowDownloadState(0) shows it.
    PB_Progress->hide();
    LB_Progress = makeLabel(QStringLiteral("LB_Progress"), GridPanel1, false, QColor(0, 128, 0));
    LB_Progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    BitBtn1 = new QPushButton(kUpdateCaption, GridPanel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    {
        QFont f = BitBtn1->font();
        f.setBold(true);
        BitBtn1->setFont(f);
        QPalette p = BitBtn1->palette();
        p.setColor(QPalette::ButtonText, Qt::red);
        BitBtn1->setPalette(p);
    }
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), GridPanel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    LB_CopyRight_S = makeLabel(QStringLiteral("LB_CopyRight_S"), GridPanel1, false, Qt::gray);
    LB_CopyRight_S->setWordWrap(true);
    LB_CopyRight_S->setCursor(Qt::PointingHandCursor);
    LB_CopyRight_S->setText(MakerNoticeShort);
    LB_OfficialURL = makeLabel(QStringLiteral("LB_OfficialURL"), GridPanel1, false, Qt::blue);
    {
        QFont f = LB_OfficialURL->font();
        f.setUnderline(true);
        LB_OfficialURL->setFont(f);
    }
    LB_OfficialURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LB_OfficialURL->setCursor(Qt::PointingHandCursor);
    LB_OfficialURL->setToolTip(QStringLiteral("点击打开官方网站"));
    LB_OfficialURL->setText(OfficialUrl);

    grid->addWidget(LB_OldVer, 0, 1, 1, 5);
    grid->addWidget(LB_NewVer, 1, 1, 1, 5);
    grid->addWidget(Img_Info, 2, 0);
    grid->addWidget(LB_Title, 2, 1, 1, 5);
    grid->addWidget(LB_Content, 3, 1, 5, 5);
    grid->addWidget(PB_Progress, 8, 1, 1, 3);
    grid->addWidget(LB_Progress, 8, 4, 1, 2);
    grid->addWidget(BitBtn1, 10, 1, 1, 2);
    grid->addWidget(BitBtn2, 10, 4, 1, 2);
    grid->addWidget(LB_CopyRight_S, 12, 1, 1, 2);
    grid->addWidget(LB_OfficialURL, 12, 4, 1, 2);
    outer->addWidget(GridPanel1, 1);

    widgets::OnClick(LB_CopyRight_S, [this] { LB_CopyRight_SClick(); });
    widgets::OnClick(LB_OfficialURL, [this] { LB_OfficialURLClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::BitBtn2Click);
    connect(LB_Content, &QTextBrowser::anchorClicked, this, &TFrm_PC_UpdateVer::LB_ContentLinkClick);
    // The check waits for the first show, so the dialog is placed before the busy display appears.
    // The offset centres it over the owner's top-level window: with that centre at (800, 450) and
    // this dialog's own at (196, 240), it moves to (604, 210). Without an owner the position is
    // left alone.
    widgets::OnFirstShow(this, [this] {
        if (QWidget* owner = parentWidget()) {
            const QRect area = owner->window()->frameGeometry();
            move(area.center() - rect().center());
        }
        FormShow();
    });
}

TFrm_PC_UpdateVer::~TFrm_PC_UpdateVer()
{
    // A transfer still running has no window to hand over to any more.
    if (m_download)
        m_download->cancelled = true;
    // A check may still be running when the dialog goes. The busy display is taken down here
    // because the worker will find a null pointer and skip its own SetBusy(false).
    if (m_busy)
        SetBusyDisplay(this, false, QString());
}

// Counts checks and downloads together, for all dialogs of the process.
int TFrm_PC_UpdateVer::RunningWorkers()
{
    return g_runningWorkers.load();
}

qint64 TFrm_PC_UpdateVer::TickCount()
{
    using namespace std::chrono;
    // A steady clock is not moved by changes of the system time. Its origin is arbitrary, so only
    // differences between two results mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TFrm_PC_UpdateVer::FormShow()
{
    StartCheck();
}

namespace {

// Runs `step` on the main thread with the dialog, when it still exists.
void onDialog(const std::shared_ptr<TFrm_PC_UpdateVer::Worker>& worker,
              const std::function<void(TFrm_PC_UpdateVer*)>& step);

} // namespace

// Starts a check on a new thread and returns at once; the result arrives later in the second
// Synchronize step. Call it on the main thread, since it stores the dialog in the worker and reads
// the settings there.
void TFrm_PC_UpdateVer::StartCheck()
{
    auto worker = std::make_shared<Worker>();
    worker->dialog = this;
    // The address and the build number are copied before the thread starts, so the worker does not
    // read these globals itself.
    const QString url = UpdateIniUrl;
    const int ownNumber = ClientUpdateNumber;
    ++g_runningWorkers;
    CreateAnonymousThread(TMyAnonymousProcedure([worker, url, ownNumber] {
        WorkerCount count;
        // The step captures a local by reference, so Synchronize has to return only after the step
        // has run. The same holds for the other steps in this file.
        Synchronize([&worker] {
            if (TFrm_PC_UpdateVer* dialog = worker->dialog.data()) {
                dialog->SetBusy(true, QStringLiteral("正在检测新版本，请稍候......"));
                dialog->CheckResult = 0;
            }
        });
        // Download and parsing both happen on the worker thread, which keeps the window
        // responsive. An empty answer needs no case of its own, because ReadVersionFile turns it
        // into CheckFailed.
        const update::VersionFile file = update::ReadVersionFile(HttpGetText(url), ownNumber);
        Synchronize([&worker, &file] {
            // The values read stay for the display, even from a file that
            // failed at a later key.
            if (file.version)
                UpdateVersionText = *file.version;
            if (file.title)
                UpdateTitle = *file.title;
            if (file.content)
                UpdateNotes = *file.content;
            // Looked up after the globals are stored, so the values read are kept even when the
            // dialog was closed in the meantime.
            TFrm_PC_UpdateVer* dialog = worker->dialog.data();
            if (!dialog)
                return;
            // The result has to be stored before ShowCheckResult, which takes it from the member.
            dialog->CheckResult = file.result;
            dialog->SetBusy(false, QString());
            dialog->ShowCheckResult();
            // In mode 2 a newer version is downloaded without waiting for the button.
            if (dialog->CheckResult == update::CheckNewer && UpdateMode == 2)
                dialog->beginDownload();
        });
    }));
}

void TFrm_PC_UpdateVer::SetBusy(bool busy, QString text)
{
    // Remembered so that the destructor knows whether a busy display has to be removed.
    m_busy = busy;
    SetBusyDisplay(this, busy, text);
}

// Fills the labels, the notes and the main button from CheckResult and the globals stored by
// StartCheck. A result of up to date or newer means that all three values were read, so the title
// and the notes belong to this check.
void TFrm_PC_UpdateVer::ShowCheckResult()
{
    const QString version = QStringLiteral("V") + ClientVersionText();
    const QString oldVersion = QStringLiteral("当前版本：") + version + QStringLiteral("(Build") +
                               QString::number(ClientBuild) + ')';
    LB_OldVer->setText(oldVersion);
    if (CheckResult == update::CheckUpToDate || CheckResult == update::CheckNewer) {
        LB_NewVer->setText(QStringLiteral("最新版本：") + version + QStringLiteral("(Build") + UpdateTitle +
                           ')');
        LB_Title->setText(UpdateTitle + QStringLiteral("升级内容："));
        setNotes(UpdateNotes);
        if (CheckResult == update::CheckUpToDate) {
            // With nothing to install the button is switched off, so a further check cannot be
            // started from it.
            BitBtn1->setEnabled(false);
            LB_Msg->setText(kUpToDateText);
        } else {
            LB_Msg->setText(kNewerText);
        }
        BitBtn1->setText(kUpdateCaption);
        return;
    }
    LB_NewVer->setText(QStringLiteral("最新版本：未知"));
    LB_Title->setText(QString::number(ClientBuild) + QStringLiteral("升级内容："));
    setNotes(QStringLiteral("未知"));
    LB_Msg->setText(kFailedText);
    // After a failure the button becomes a retry: BitBtn1Click starts a check for every result
    // other than CheckNewer. It is enabled explicitly because an earlier result may have switched
    // it off.
    BitBtn1->setText(kCheckCaption);
    BitBtn1->setEnabled(true);
}

// Shows the notes with clickable addresses and bold heads. Matches are found in the string but
// applied as cursor positions in the document. The two agree because NotesText leaves a single
// "\n" per line break, and a block boundary in the document also takes one position.
void TFrm_PC_UpdateVer::setNotes(const QString& text)
{
    const QString notes = update::NotesText(text);
    LB_Content->setPlainText(notes);
    QTextCursor cursor(LB_Content->document());
    // Groups the format changes into one edit, so the document is not laid out again after each of
    // them.
    cursor.beginEditBlock();
    // Addresses in the notes open in the browser when clicked.
    static const QRegularExpression address(
        QStringLiteral("(?:https?://|www\\.)[A-Za-z0-9\\-._~:/?#@!$&'()*+,;=%]+"));
    for (auto it = address.globalMatch(notes); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString href = match.captured();
        // Such an address has no scheme, and without one the link would be a relative URL.
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            href.prepend(QStringLiteral("http://"));
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(href);
        link.setForeground(Qt::blue);
        link.setFontUnderline(true);
        cursor.setPosition(int(match.capturedStart()));
        // KeepAnchor leaves the anchor at the start of the match, so the stretch becomes the
        // selection that mergeCharFormat works on.
        cursor.setPosition(int(match.capturedEnd()), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(link);
    }
    for (const update::TextRange& range : update::BoldHeadRanges(notes)) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        // Merging sets the weight alone, so a link inside a bold line keeps its anchor, colour and
        // underline.
        cursor.mergeCharFormat(bold);
    }
    cursor.endEditBlock();
    // Drops the last selection and puts the view back at the beginning of the notes.
    cursor.setPosition(0);
    LB_Content->setTextCursor(cursor);
}

void TFrm_PC_UpdateVer::BitBtn1Click()
{
    if (CheckResult == update::CheckNewer)
        beginDownload();
    else
        StartCheck();
}

void TFrm_PC_UpdateVer::beginDownload()
{
    // One download per dialog: a second press (a fast double click, or a
    // press just as the start-up began one by itself) would start another
    // transfer, and 取消 would stop only the last one. The button goes off
    // at once, not when the worker first reports.
    if (m_download)
        return;
    BitBtn1->setEnabled(false);
    // Taken before the thread starts, because ShowProgress measures the elapsed time from it.
    DownloadStartTick = TickCount();
    // Closes the other ways out of the dialog. ShowDownloadState and LaunchUpdater later read a
    // value of true as "cancelled meanwhile".
    NormalRun = false;
    StartDownload();
}

// Leaves the dialog at any time, also during a download. The flag makes the transfer callback
// return false at its next piece, and done() closes the dialog without passing through reject(),
// which would refuse while NormalRun is false.
void TFrm_PC_UpdateVer::BitBtn2Click()
{
    NormalRun = true;
    if (m_download)
        m_download->cancelled = true;
    done(QDialog::Rejected);
}

// Escape arrives here through QDialog's key handling.
void TFrm_PC_UpdateVer::reject()
{
    // From the start of a download only Cancel leaves the dialog.
    if (!NormalRun)
        return;
    QDialog::reject();
}

// Refuses close requests, such as one from the window system, for as long as a download holds the
// dialog.
void TFrm_PC_UpdateVer::closeEvent(QCloseEvent* event)
{
    if (!NormalRun) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrm_PC_UpdateVer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        // Accepted in both cases, so during a download the key is swallowed and not passed on to a
        // parent. Otherwise close() runs and goes through closeEvent.
        event->accept();
        if (NormalRun)
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrm_PC_UpdateVer::LB_CopyRight_SClick()
{
    ui::ShowInfo(MakerNotice, ui::kCaptionHint, this);
}

void TFrm_PC_UpdateVer::LB_OfficialURLClick()
{
    widgets::OpenWebPage(OfficialUrl, this);
}

void TFrm_PC_UpdateVer::LB_ContentLinkClick(const QUrl& url)
{
    // The address comes from the href built in setNotes, which already has a scheme.
    widgets::OpenWebPage(url.toString(), this);
}

// Downloads the updater on a new thread and, when that succeeds, hands over to LaunchUpdater. It
// expects beginDownload to have set the start time and NormalRun, and to have ruled out a second
// transfer.
void TFrm_PC_UpdateVer::StartDownload()
{
    auto worker = std::make_shared<Worker>();
    worker->dialog = this;
    // Kept so that the cancel button and the destructor can set the flag of the running transfer.
    m_download = worker;
    // A copy of the settings travels with the thread, so download and clean-up use the same target
    // path.
    const update::DownloadRequest request{UpdateExeUrl, UpdaterPath, UpdatePublicKey, ProviderCaFile};
    ++g_runningWorkers;
    CreateAnonymousThread(TMyAnonymousProcedure([worker, request] {
        WorkerCount count;
        onDialog(worker, [](TFrm_PC_UpdateVer* dialog) { dialog->ShowDownloadState(0); });
        const update::DownloadOutcome outcome =
            update::DownloadUpdater(request, [&worker](qint64 length, qint64 received) {
                // Returning false stops the transfer. The flag is tested before drawing, to skip a
                // pointless wait for the main thread, and again afterwards, because the cancel
                // button may have been pressed during that wait.
                if (worker->cancelled)
                    return false;
                // The transfer waits until its piece is drawn.
                onDialog(worker, [length, received](TFrm_PC_UpdateVer* dialog) {
                    dialog->ShowProgress(length, received);
                });
                return !worker->cancelled;
            });
        // Reached after success, failure and cancelling alike; ShowDownloadState itself leaves a
        // cancelled dialog untouched.
        onDialog(worker, [](TFrm_PC_UpdateVer* dialog) { dialog->ShowDownloadState(1); });
        // Tested before the error text, so the operator's own cancelling brings up no message.
        if (outcome.cancelled)
            return;
        if (!outcome.errorText.isEmpty()) {
            // Needs no dialog, so the error is reported even when the dialog has been destroyed.
            Synchronize([&outcome] { ShowInfoBox(outcome.errorText); });
            return;
        }
        Synchronize([&worker, &request] {
            TFrm_PC_UpdateVer* dialog = worker->dialog.data();
            // This last test runs on the main thread in the same step as the launch, so no press
            // of the cancel button can fall between the two.
            if (!dialog || worker->cancelled) {
                // Cancelled while the file was written: it is not handed over.
                QFile::remove(request.targetPath);
                return;
            }
            dialog->LaunchUpdater();
        });
    }));
}

// Stage 0 prepares the display for a transfer, and any other value ends it. The caption changes at
// both, but the button stays disabled.
void TFrm_PC_UpdateVer::ShowDownloadState(int stage)
{
    if (stage == 0) {
        LB_Progress->clear();
        LB_Progress->show();
        PB_Progress->setRange(0, 100);
        PB_Progress->setValue(0);
        BitBtn1->setEnabled(false);
        PB_Progress->show();
        BitBtn1->setText(QStringLiteral("正在下载(&U)"));
        return;
    }
    // True here means that the operator cancelled, and the display is left as it is.
    if (NormalRun)
        return;
    LB_Progress->clear();
    LB_Progress->hide();
    PB_Progress->hide();
    BitBtn1->setText(QStringLiteral("开始升级(&U)"));
}

void TFrm_PC_UpdateVer::ShowProgress(qint64 contentLength, qint64 readCount)
{
    // Measured from the start of the download, so the speed shown is the average so far and not
    // that of the latest piece.
    ElapsedMs = TickCount() - DownloadStartTick;
    const update::ProgressDisplay display = update::DownloadProgress(contentLength, readCount, ElapsedMs);
    TotalKB = display.totalKB;
    ReadKB = display.readKB;
    SpeedKBs = display.speedKBs;
    LB_Progress->setText(display.label);
    // The range goes first, because QProgressBar ignores a value outside its current range. A
    // maximum of 0 gives the range 0..0, which it draws as a moving busy bar.
    PB_Progress->setRange(0, display.maximum);
    PB_Progress->setValue(display.value);
}

void TFrm_PC_UpdateVer::ShowInfoBox(QString text)
{
    ui::ShowInfo(text);
}

// Last step of a successful download, on the main thread. It closes the dialog and then either
// starts the updater directly, in mode 2, or closes the main window.
void TFrm_PC_UpdateVer::LaunchUpdater()
{
    if (NormalRun)
        return;
    done(QDialog::Accepted);
    if (UpdateMode == 2) {
        // The start-up ends the program once the dialog has closed.
        if (!NormalRun && QFileInfo::exists(UpdaterPath))
            update::StartUpdater(UpdaterPath);
        return;
    }
    // The main window's exit asks nothing while the updater waits, and
    // starts it at its very end.
    if (QWidget* main = BusyMainWindow())
        QTimer::singleShot(0, main, [main] { main->close(); });
}

namespace {

// The pointer is tested inside the synchronized step, since it may be read only on the main
// thread. When the dialog is gone the step is skipped silently, and the caller gets no sign of it.
// StartDownload sends its display updates through here.
void onDialog(const std::shared_ptr<TFrm_PC_UpdateVer::Worker>& worker,
              const std::function<void(TFrm_PC_UpdateVer*)>& step)
{
    Synchronize([&worker, &step] {
        if (TFrm_PC_UpdateVer* dialog = worker->dialog.data())
            step(dialog);
    });
}

} // namespace
