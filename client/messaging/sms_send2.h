#pragma once
// TForm_SM_Send2 "批量发送短信": one message per receipt (SendMode 4) or per
// paying unit of a reminder list (6 payment, 7 move-out, 8 birthday),
// taken from the ticked rows of the opener's list (at most CheckedCount of
// them) or, with nothing ticked, its selected row. Each message is the
// template of the kind filled from its record, then the signature; records
// without a mobile number, and messages of blanks alone, are left out.
// The operator reviews the list (a double click removes a message) and
// queues all of it in one OA_Mysms call. The window reads the opener's list
// only while it fills its own, and checks no right: the openers do.

#include "client/connection/write_action.h"

#include <QDialog>

class QToolButton;
class QTreeWidgetItem;

namespace widgets {
class TListStatusBar;
class TPagedListView;
} // namespace widgets

class TForm_SM_Send2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_SM_Send2(QWidget* owner = nullptr);

    // Whether the template of `sendMode` and the signature together have a
    // text; if not, the operator is told to fill the template in first (over
    // `parent`) and no window opens.
    static bool TempletReady(int sendMode, QWidget* parent);

    // Set by the opener.
    int SendMode = 0;
    int CheckedCount = 0;
    widgets::TPagedListView* SourceListView = nullptr;

    int CurrentRow = 0;

    QToolButton* SpeedButton3 = nullptr; // 发送短信
    QToolButton* SpeedButton2 = nullptr; // 导出
    QToolButton* SpBtClose = nullptr;    // 退出
    widgets::TPagedListView* ListView1 = nullptr;
    widgets::TListStatusBar* StatusBar1 = nullptr;

    // The hidden fields of a message row: the record's code and id.
    static inline const QString kCodeField = QStringLiteral("code");
    static inline const QString kIdField = QStringLiteral("id");

    void FormShow();
    void SpeedButton3Click();
    void SpeedButton2Click();
    void ListView1DblClick();

    // Whether a send waits for the server to tell its outcome.
    bool sendUnsettled() const { return m_sendAction.unsettled(); }

private:
    // Lists the message of one recipient; false, with the reason in
    // `failure`, when the recipient's record could not be read or is gone.
    bool addMessage(const QString& idText, const QString& templet, QString* failure);
    // Queues the list's messages (an unsettled send: its kept request).
    // `quiet`: sent as the server answered again; a still lost answer was
    // told already and is not told again.
    void sendQueued(bool quiet = false);

    // A send whose answer was lost keeps its request, and the list is
    // locked, until the next 发送短信 or the server answering again tells
    // its outcome: the messages are queued once whatever happened.
    connection::WriteAction m_sendAction{QStringLiteral("短信的发送"),
                                         this}; // a child: found under its dialog
};
