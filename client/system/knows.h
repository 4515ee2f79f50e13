#pragma once
// TForm_XT_Knows "每日一贴": one tip at a time from the local tips file
// (knows.db), the highest recid first; "下一条(&N)" steps on and wraps.
// The check box "总是在启动时显示本页" keeps config.ini's [Cfg] KnowsFlag
// (1 open at start, 0 not). Web addresses in a tip open in the browser.
// The window stays on top and exists at most once (the main window looks
// for it by its class name before making another).

#include "platform/localdb/local_query.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTextBrowser;

class TForm_XT_Knows : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_XT_Knows(QWidget* parent = nullptr);

    QTextBrowser* RichEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* BitBtn2 = nullptr; // 下一条(&N)
    QPushButton* BitBtn1 = nullptr; // 关闭(&C)
    localdb::LocalQuery ADOQuery1{QStringLiteral("ADOQuery1")};

    void FormShow();
    void ShowNextTip();
    void BitBtn2Click();
    void CheckBox1Click();

    // The tip's text as shown: the heading, the dash line and the tip.
    QString shownText() const;
};
