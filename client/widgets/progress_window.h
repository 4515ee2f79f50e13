#pragma once
// The program's one progress window ("Form_Importprocess"): a small
// borderless, slightly see-through blue window with rounded corners, the
// white bold text "正在处理数据，请稍候......" and a bar under it, centred on
// the desktop. Long operations that work through rows on the main thread
// (batches over ticked rows, list exports, batch messages) drive it:
//
//   progress->showProgress();                 // shown and drawn at once
//   progress->setProgressRange(0, rows);      // rows to work through
//   ... after each row, done or failed: progress->stepProgress(1);
//   progress->hideProgress();
//   progress->setProgressPosition(0);         // the next user starts empty
//
// The bar counts from its minimum even on the first use, when it has never
// held a value.

#include "client/common/export_list.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace widgets {

class TForm_Importprocess : public QWidget, public common::ExportProgress
{
    Q_OBJECT
public:
    // A window of its own above `owner` (which may be null).
    explicit TForm_Importprocess(QWidget* owner = nullptr);

    QLabel* StaticText1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    static constexpr int kWidth = 350;
    static constexpr int kHeight = 150;
    static constexpr int kCornerDiameter = 20;
    static constexpr int kAlpha = 234; // of 255
    static QColor backgroundColour() { return QColor(78, 124, 181); }

    void showProgress() override;
    void setProgressRange(int minimum, int maximum) override;
    void stepProgress(int count) override;
    void setProgressPosition(int position) override;
    void setProgressLabel(const QString& text) override;
    void hideProgress() override;
};

} // namespace widgets
