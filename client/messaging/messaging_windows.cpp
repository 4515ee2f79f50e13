/*
 * Connects the message and notice windows to the commands that open them. The main window gets a
 * factory for each command name, and the reminder and bill lists get functions to call, so they
 * can open these windows without knowing their classes.
 */
#include "client/messaging/messaging_windows.h"

#include "client/basedata/payers/reminder_lists.h"
#include "client/mainwindow/main_commands.h"
#include "client/messaging/callboard.h"
#include "client/messaging/sms_config.h"
#include "client/messaging/sms_query.h"
#include "client/messaging/sms_send1.h"
#include "client/messaging/sms_send2.h"
#include "client/receipts/lists/bill_list_window.h"

namespace {

void runBatchMessages(QWidget* owner, widgets::TPagedListView* list, int checkedCount, int sendMode)
{
    // Asked before the window is built; on false the command ends here.
    if (!TForm_SM_Send2::TempletReady(sendMode, owner))
        return;
    TForm_SM_Send2 window(owner);
    // The list, count and mode have to be set before exec(), which returns only when the window
    // closes.
    window.SourceListView = list;
    window.CheckedCount = checkedCount;
    window.SendMode = sendMode;
    window.exec();
}

} // namespace

void RegisterMessagingWindows()
{
    using mainwindow::RegisterCommandWindow;
    // Each factory creates its window anew when called, with the owner as its parent.
    RegisterCommandWindow(QStringLiteral("N4"),
                          [](QWidget* owner) -> QWidget* { return new TForm_SM_Config(owner); });
    RegisterCommandWindow(QStringLiteral("N11"),
                          [](QWidget* owner) -> QWidget* { return new TForm_SM_Send1(owner); });
    RegisterCommandWindow(QStringLiteral("N26"),
                          [](QWidget* owner) -> QWidget* { return new TForm_OA_Sms_Query1(owner); });
    RegisterCommandWindow(QStringLiteral("N28"),
                          [](QWidget* owner) -> QWidget* { return new TForm_OA_Callboard(owner); });
    RegisterCommandWindow(QStringLiteral("ToolButton4"),
                          [](QWidget* owner) -> QWidget* { return new TForm_OA_Callboard_Edit2(owner); });
    payers::SetBatchMessageOpener(runBatchMessages);
    billlists::SetMessageOpeners(
        [](QWidget* owner, int saleId) {
            TForm_SM_Send1 window(owner);
            window.FromBill = 1;
            window.BillId = saleId;
            window.exec();
        },
        [](QWidget* owner, widgets::TPagedListView* list, int checkedCount) {
            // The receipt list always sends in mode 4; the reminder lists pass their own mode.
            runBatchMessages(owner, list, checkedCount, 4);
        });
}
