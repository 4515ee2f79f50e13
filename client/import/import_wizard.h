#pragma once
// The three steps both import wizards share: step 1 names the kind, the
// workbook and the sheet, step 2 matches the sheet's columns to the fields
// of the kind, step 3 runs the import on a worker thread while the window
// shows the progress and stays held (no second start, no close), and lists
// what was imported and what failed; both lists save as text files.
// A wizard of one import supplies its kinds, keys, templates and its run.

#include "client/import/receipt_import.h"
#include "client/mainwindow/main_commands.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <atomic>
#include <memory>
#include <stdexcept>

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace importing {

// A label that answers a click, for the template links.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// What a run hands back to the window at its end.
struct ImportRunOutcome
{
    QStringList failures; // every failure line of the run
    bool interrupted = false;
    // The line of an error that ended the run outside its rows, which the
    // run could not list itself; empty when none.
    QString unlisted;
};

// The window's side of a run: lines and progress as they come (any thread),
// and the cancel the run checks before each row.
struct ImportRunHooks
{
    std::function<void(const QString&)> onSuccess;
    std::function<void(const QString&)> onFailure;
    std::function<void(int rowsDone)> onRowDone;
    // What is being settled with the server after a lost reply; empty when
    // nothing is.
    std::function<void(const QString& checking)> onChecking;
    std::atomic_bool* cancel = nullptr;
};

// Hands the window's hooks to an import run (rows of master data or of
// receipts) and returns the step that runs it and reports its outcome.
template <class Run>
std::function<ImportRunOutcome()> HookedRun(std::shared_ptr<Run> run, const ImportRunHooks& hooks)
{
    run->cancel = hooks.cancel;
    run->onSuccess = hooks.onSuccess;
    run->onFailure = hooks.onFailure;
    run->onRowDone = hooks.onRowDone;
    run->onChecking = hooks.onChecking;
    return [run] {
        const auto r = run->run();
        return ImportRunOutcome{r.failures, r.interrupted, QString()};
    };
}

// The server connection a run sends through, taken when the run is made; a
// run without one fails each row.
template <class Proxy> Proxy& RunProxy(const std::shared_ptr<Proxy>& proxy)
{
    if (!proxy)
        throw std::runtime_error("no server connection");
    return *proxy;
}

class ImportWizard : public QDialog
{
    Q_OBJECT
public:
    explicit ImportWizard(QWidget* owner = nullptr);
    ~ImportWizard() override;

    QPushButton* BitBtn1 = nullptr;      // 上一步
    QPushButton* BitBtn2 = nullptr;      // 下一步
    QPushButton* BitBtn4 = nullptr;      // 退出
    QPushButton* BitBtnCancel = nullptr; // 取消导入, while a run goes
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QComboBox* ComboBox3 = nullptr; // the kind
    QLineEdit* Edit1 = nullptr;     // the workbook
    QToolButton* SpeedButton1 = nullptr;
    ClickLabel* Label5 = nullptr;   // 导入模板1
    ClickLabel* Label7 = nullptr;   // 导入模板2
    QComboBox* ComboBox1 = nullptr; // the sheet
    QTableWidget* ValueListEditor1 = nullptr;
    QTreeWidget* ListView2 = nullptr; // failures
    QTreeWidget* ListView3 = nullptr; // successes
    QProgressBar* ProgressBar1 = nullptr;
    // While a row's lost reply is settled: what the run waits for.
    QLabel* LabelChecking = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;

    void SpeedButton1Click();
    void Edit1Exit();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void N1Click();
    void N2Click();
    virtual void Label5Click() {}
    virtual void Label7Click() {}

    // The map as the editor holds it.
    FieldMap fieldMap() const;
    bool importRunning() const { return m_running; }

Q_SIGNALS:
    void importFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The kinds of ComboBox3, filled when the window is shown, and the
    // choice of one; the keys of the field map and the tail of a key its
    // presets look for; the run over a sheet.
    virtual void fillKinds() = 0;
    virtual void kindChosen(int kind) = 0;
    virtual QStringList mapKeys() const = 0;
    virtual PresetTail presetTail() const = 0;
    virtual std::function<ImportRunOutcome()> makeRun(const spreadsheet::SheetTable& sheet,
                                                      const FieldMap& map, const ImportRunHooks& hooks) = 0;
    // Opens a template workbook (AppDir + relative) with the desktop's program.
    void openTemplate(const QString& relative);
    // What ends each line of an exported result list.
    void setResultLineEnd(const QString& end) { m_resultLineEnd = end; }

private:
    void FormShow();
    void showStep(int step);
    // Reads the workbook the box names and lists its sheets, a workbook's
    // only sheet chosen (of several, the operator chooses); told and
    // emptied when it cannot be read.
    bool readBook();
    void dropBook();
    bool buildFieldMap();
    void startImport();
    void FinishImport(const ImportRunOutcome& result);
    void showChecking(const QString& what);
    void exportList(QTreeWidget* list, const QString& fileName);

    spreadsheet::WorkbookData m_book;
    QString m_bookPath; // the file m_book was read from
    spreadsheet::SheetTable m_sheet;
    QString m_resultLineEnd = QStringLiteral("\r\n");
    bool m_running = false;
    std::atomic_bool m_cancel = false;
    QThread* m_worker = nullptr;
    // For as long as the wizard is open: an import runs long, and neither
    // the idle lock (whose 退出 would close the connection under it) nor
    // the keep-alive's reconnect may come over it.
    mainwindow::SessionTimersHold m_timersHold;
};

} // namespace importing
