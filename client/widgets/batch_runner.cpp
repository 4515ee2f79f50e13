#include "client/widgets/batch_runner.h"

#include "client/common/export_list.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/show_bill_info.h"
#include "platform/ui/messages.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>

namespace widgets {

namespace {

// The progress window of a batch when the program has not set its shared one.
class BatchProgressWindow : public QWidget, public common::ExportProgress
{
public:
    explicit BatchProgressWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("Form_Importprocess"));
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(common::kProgressLabelData, this);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("ProgressBar1"));
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        resize(360, 80);
    }
    void showProgress() override
    {
        show();
        repaint();
    }
    void setProgressRange(int minimum, int maximum) override { m_bar->setRange(minimum, maximum); }
    void stepProgress(int count) override { m_bar->setValue(m_bar->value() + count); }
    void setProgressPosition(int position) override { m_bar->setValue(position); }
    void setProgressLabel(const QString& text) override
    {
        m_label->setText(text);
        repaint();
    }
    void hideProgress() override { hide(); }

private:
    QLabel* m_label;
    QProgressBar* m_bar;
};

QString rowLabel(const BatchOptions& options, QTreeWidgetItem* row)
{
    if (options.rowLabel)
        return options.rowLabel(row);
    return TPagedListView::hiddenValue(row, options.labelField);
}

} // namespace

common::ExportProgress* NewProgressWindow(QWidget* owner)
{
    return new BatchProgressWindow(owner);
}

BatchOutcome RunBatch(TPagedListView* list, QWidget* owner, const BatchRowAction& action,
                      const BatchOptions& options)
{
    BatchOutcome outcome;
    if (!list)
        return outcome;
    const int ticked = list->checkedCount();
    QTreeWidgetItem* selected = ticked == 0 ? list->selectedRow() : nullptr;
    if (ticked == 0 && !selected)
        return outcome;
    outcome.ran = true;
    const int target = ticked != 0 ? ticked : 1;

    std::unique_ptr<BatchProgressWindow> ownProgress;
    common::ExportProgress* progress = options.progress ? options.progress : common::exportProgress();
    if (!progress) {
        ownProgress = std::make_unique<BatchProgressWindow>(owner);
        progress = ownProgress.get();
    }

    QSignalBlocker block(list); // ticks of removed rows report nothing mid-run
    int removed = 0;
    list->setUpdatesEnabled(false);
    progress->showProgress();
    progress->setProgressRange(0, target);

    // Returns whether the row left the list.
    auto handle = [&](QTreeWidgetItem* row) -> bool {
        const QString label = rowLabel(options, row);
        QString failure;
        QString separator = QStringLiteral("：");
        bool remove = false;
        try {
            const BatchRowResult r = action(row);
            failure = r.failure;
            remove = r.failure.isEmpty() && r.removeRow;
        } catch (...) {
            failure = options.errorReason;
            if (failure.isEmpty())
                failure = QStringLiteral("操作失败！");
            else if (!options.colonBeforeErrorReason)
                separator.clear();
        }
        if (!failure.isEmpty()) {
            outcome.failureText += label + separator + failure + QStringLiteral("\r\n");
            ++outcome.failed;
        } else if (remove) {
            delete row;
            ++removed;
        }
        ++outcome.handled;
        progress->stepProgress(1);
        return remove;
    };

    if (selected) {
        handle(selected);
    } else if (options.order == BatchOrder::BottomUp) {
        for (int i = list->rowCount() - 1; i >= 0 && outcome.handled < target; --i) {
            QTreeWidgetItem* row = list->row(i);
            if (TPagedListView::isChecked(row))
                handle(row);
        }
    } else {
        for (int i = 0; i < list->rowCount() && outcome.handled < target; ++i) {
            QTreeWidgetItem* row = list->row(i);
            // A removed row shifts the rest up: the same index is visited again.
            if (TPagedListView::isChecked(row) && handle(row))
                --i;
        }
    }

    progress->hideProgress();
    progress->setProgressPosition(0);
    list->setUpdatesEnabled(true);
    block.unblock();
    if (removed > 0)
        Q_EMIT list->rowsChanged(); // the list counts its footer again

    if (!outcome.failureText.isEmpty()) {
        if (options.showFailures)
            ShowBatchFailures(owner, outcome.failureText);
    } else if (!options.successMessage.isEmpty()) {
        ui::ShowInfo(options.successMessage, ui::kCaptionHint, owner);
    }
    return outcome;
}

void ShowBatchFailures(QWidget* owner, const QString& failureText)
{
    TForm_AA_ShowBillInfo box(owner);
    box.addLines(failureText);
    box.exec();
}

} // namespace widgets
