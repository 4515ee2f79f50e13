#pragma once
// How the process's heap treats buffers of a few megabytes: a long reply
// of the server, its JSON document on the client, a page stream in Qt's
// PDF engine.

namespace protocol {

// Keeps freed buffers of up to 32 MB in the heap instead of handing them
// back to the system at once. glibc returns a freed block above its
// thresholds (128 KB at first) to the system and maps it afresh on the
// next allocation, so that a buffer made and freed for every reply or page
// costs page faults and page-table work for all of its size each time,
// more than the work done in it. Only the pages actually written stay
// resident. Called once at the start of each program (and again by the
// code that needs it, at no cost); without glibc it does nothing.
void keepLargeBuffersInHeap();

} // namespace protocol
