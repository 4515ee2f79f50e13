#pragma once
// TForm_AA_ShowBillInfo: the small modal box "提示" in which a batch command
// lists the records that failed, one line each. It only shows the text its
// creator hands it (ShowBatchFailures in batch_runner.h does all of that).

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm_AA_ShowBillInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AA_ShowBillInfo(QWidget* owner = nullptr);

    QLabel* Label3 = nullptr;        // "以下为"
    QLabel* Label1 = nullptr;        // "失败", red and bold
    QLabel* Label2 = nullptr;        // "的记录："
    QPlainTextEdit* Memo1 = nullptr; // the failure lines, read-only
    QPushButton* BitBtn3 = nullptr;  // "退出(&C)"

    // Adds the whole text to the memo in one step, one line per failure.
    void addLines(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
};
