/*
 * Keeps one process-wide flag and one replaceable handler for ending the program; the flag is set
 * before the handler runs, so whatever the handler wakes already sees the request.
 */
#include "client/connection/application_exit.h"

#include "client/connection/server_link.h"

#include <QCoreApplication>

namespace {
bool g_requested = false;
TerminateHandler g_handler;
} // namespace

void RequestApplicationTerminate()
{
    g_requested = true;
    if (g_handler)
        g_handler();
    else
        QCoreApplication::exit(0);
}

bool ApplicationTerminateRequested()
{
    return g_requested;
}

void ResetApplicationTerminate()
{
    g_requested = false;
    connection::ServerLink::instance().resetLeaving();
}

TerminateHandler SetTerminateHandler(TerminateHandler handler)
{
    TerminateHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}
