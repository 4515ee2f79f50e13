#pragma once
// The receipt import wizard "导入收据": step 1 names the kind, the workbook
// and the sheet, step 2 matches the sheet's columns to the receipt fields,
// step 3 runs the import on a worker thread while the window shows the
// progress, and lists the receipts imported and the rows that failed.
// Opened modally by the receipt-entry window.

#include "client/import/receipt_import.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <atomic>
#include <memory>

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

// The two template workbooks of the receipt sheet, under AppDir.
inline const QString kReceiptTemplate1 = QStringLiteral("/Template/房租水电收据资料导入模板1-1.xls");
inline const QString kReceiptTemplate2 = QStringLiteral("/Template/房租水电收据资料导入模板1-2.xls");

class TForm_AA_InToData_Excel1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_InToData_Excel1(QWidget* owner = nullptr);
    ~TForm_AA_InToData_Excel1() override;

    // The receipt layout of the sheet: 0, one fee line per row (the only one offered).
    int ImportMode = 0;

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
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;

    void SpeedButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void N1Click();
    void N2Click();
    void Label5Click();
    void Label7Click();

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

private:
    void FormShow();
    void showStep(int step);
    bool buildFieldMap();
    void startImport();
    void FinishImport(const ReceiptImportResult& result);
    void exportList(QTreeWidget* list, const QString& fileName);
    void openTemplate(const QString& relative);

    spreadsheet::WorkbookData m_book;
    spreadsheet::SheetTable m_sheet;
    bool m_running = false;
    std::atomic_bool m_cancel = false;
    QThread* m_worker = nullptr;
};

// Opens the wizard modally over `owner` with ImportMode 0 and frees it after.
void ShowReceiptImport(QWidget* owner);

} // namespace importing
