#include "text/PageMemory.h"

#include <algorithm>
#include <cstdint>

ChunkMemory::ChunkMemory(std::size_t bytes)
{
    if (bytes >= HugePageBytes) {
        const std::size_t rounded = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
        // A huge page more than needed, so that a span on huge-page
        // boundaries lies inside; the rest goes back at once.
        char* const mapped = PageMemory::Map(rounded + HugePageBytes);
        const std::uintptr_t start = (std::uintptr_t(mapped) + HugePageBytes - 1) & ~std::uintptr_t(HugePageBytes - 1);
        const std::size_t head = start - std::uintptr_t(mapped);
        if (head > 0)
            munmap(mapped, head);
        if (HugePageBytes - head > 0)
            munmap(reinterpret_cast<char*>(start) + rounded, HugePageBytes - head);
        m_bytes = reinterpret_cast<char*>(start);
        madvise(m_bytes, rounded, MADV_HUGEPAGE);
        m_hugeBytes = rounded;
    } else {
        m_bytes = PageMemory::Allocate(std::max<std::size_t>(bytes, 1));
    }
}

ChunkMemory::~ChunkMemory()
{
    if (m_hugeBytes > 0)
        munmap(m_bytes, m_hugeBytes);
    else
        std::free(m_bytes);
}

void ChunkMemory::ReleaseAfter(std::size_t used)
{
    constexpr std::size_t PageBytes = 4096;
    const std::size_t from = (used + PageBytes - 1) / PageBytes * PageBytes;
    if (from < m_hugeBytes)
        madvise(m_bytes + from, m_hugeBytes - from, MADV_DONTNEED);
}

void ChunkMemory::Populate() const
{
#if defined(MADV_POPULATE_WRITE)
    // Only storage of its own: a heap block shares its pages with others.
    if (m_hugeBytes > 0)
        madvise(m_bytes, m_hugeBytes, MADV_POPULATE_WRITE);
#endif
}
