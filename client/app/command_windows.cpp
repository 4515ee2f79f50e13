/*
 * Calls the registration function of each business area in turn, at most once per process.
 * CreateMainWindow runs it before constructing TForm_main, so whatever the areas register is in
 * place when the window is built. A new area needs its include and its call here.
 */
#include "client/app/command_windows.h"

#include "client/basedata/admin/admin_windows.h"
#include "client/basedata/goods/goods_windows.h"
#include "client/basedata/payers/payer_windows.h"
#include "client/basedata/rooms/room_windows.h"
#include "client/import/import_windows.h"
#include "client/messaging/messaging_windows.h"
#include "client/printing/print_style_commands.h"
#include "client/receipts/books/book_windows.h"
#include "client/receipts/entry/receipt_entry_commands.h"
#include "client/receipts/lists/list_windows.h"
#include "client/receipts/reports/report_windows.h"
#include "client/receipts/service/service_windows.h"
#include "client/system/system_windows.h"
#include "client/update/update_windows.h"

// One include and one call per area; keep them in menu order.

void RegisterCommandWindows()
{
    // Startup can run more than once in a process, and each successful login makes a main window;
    // the flag keeps the areas from being registered twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterSystemWindows();
    RegisterImportWindows();
    RegisterRoomWindows();
    RegisterPayerWindows();
    RegisterGoodsWindows();
    RegisterAdminWindows();
    RegisterReceiptEntryWindows();
    RegisterServiceWindows();
    RegisterBillListWindows();
    RegisterReceiptBookWindows();
    RegisterReportWindows();
    RegisterPrintStyleWindows();
    RegisterMessagingWindows();
    RegisterUpdateWindows();
}
