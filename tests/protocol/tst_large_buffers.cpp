#include "protocol/large_buffers.h"

#include <QtTest>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

class TestLargeBuffers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buffersOfMegabytesStayInHeap();
};

// Two buffers the size of a PDF engine's page buffers, or of a long reply:
// made in the heap rather than mapped on their own, and kept there when
// freed, so that the next ones take no page faults.
void TestLargeBuffers::buffersOfMegabytesStayInHeap()
{
#ifndef __GLIBC__
    QSKIP("the thresholds are glibc's");
#else
    protocol::keepLargeBuffersInHeap();
    protocol::keepLargeBuffersInHeap(); // a second call changes nothing
    constexpr size_t kSize = 20 * 1024 * 1024;
    const struct mallinfo2 before = mallinfo2();
    auto* a = static_cast<volatile char*>(std::malloc(kSize));
    auto* b = static_cast<volatile char*>(std::malloc(kSize));
    QVERIFY(a && b);
    a[kSize - 1] = 1;
    b[kSize - 1] = 1;
    const struct mallinfo2 during = mallinfo2();
    QCOMPARE(during.hblkhd, before.hblkhd); // no block mapped on its own
    QVERIFY(during.arena >= before.arena + 2 * kSize);
    std::free(const_cast<char*>(a));
    std::free(const_cast<char*>(b));
    QCOMPARE(mallinfo2().arena, during.arena); // nothing handed back
#endif
}

QTEST_GUILESS_MAIN(TestLargeBuffers)
#include "tst_large_buffers.moc"
