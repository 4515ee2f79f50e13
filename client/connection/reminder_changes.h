#pragma once
// The toolbar's reminder counters (交费提醒, 退房提醒, 押金, 生日提醒)
// follow this client's own changes: a paying unit added, changed, deleted,
// marked moved out or imported, and a bill saved (which moves its unit's
// next-payment date). The proxy notes such a write when the server accepted
// it; the main window, which holds the counters, reads them again once the
// current command has run (several rows of one batch cost one read). The
// handler runs on the main thread only: a note from another thread (an
// import's worker) reaches it through the main thread's event loop.

#include <functional>

namespace connection {

void SetRemindersChangedHandler(std::function<void()> handler);
void NoteRemindersChanged();

} // namespace connection
