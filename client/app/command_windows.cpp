#include "client/app/command_windows.h"

// One include and one call per area; keep them in menu order.

void RegisterCommandWindows()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
}
