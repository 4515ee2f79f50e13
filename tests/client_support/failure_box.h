#pragma once
// Answers the batch failure list (TForm_AA_ShowBillInfo) when a batch shows
// it: keeps its text and closes it, so that the batch goes on. Lives for the
// batch it watches; `text` stays empty when the list never shows.

#include "client/widgets/show_bill_info.h"
#include "support/when_shown.h"

#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

namespace testsupport {

struct FailureBox
{
    FailureBox()
    {
        whenShown<TForm_AA_ShowBillInfo>(
            [this](TForm_AA_ShowBillInfo* box) {
                text = box->Memo1->toPlainText();
                kind = box->Label1->text();
                box->BitBtn3->click();
            },
            &context);
    }
    QObject context;
    QString text;
    QString kind; // "失败", or what else the list calls its rows
};

} // namespace testsupport
