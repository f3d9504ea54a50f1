#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

// How the text takes memory that is large and written at once: mapped on
// its own rather than taken from the heap, below a size from the heap.
// ScratchMemory is working memory made in full at once; ChunkMemory is a
// text chunk's storage, on huge pages where it is large.

namespace PageMemory {

// Private anonymous pages, read and write, with `flags` added to the
// mapping's; throws std::bad_alloc when the system has none to give.
inline char* Map(std::size_t bytes, int flags = 0)
{
    void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(mapped);
}

// Bytes from the heap; throws std::bad_alloc when there are none.
inline char* Allocate(std::size_t bytes)
{
    void* const allocated = std::malloc(bytes);
    if (!allocated)
        throw std::bad_alloc();
    return static_cast<char*>(allocated);
}

} // namespace PageMemory

// Working memory that is written at once in full, such as a buffer a file
// is read into: a large one has its pages made in one call rather than one
// fault at a time, which on some machines costs more than filling them.
class ScratchMemory {
public:
    ScratchMemory() = default;
    explicit ScratchMemory(std::size_t bytes) : m_bytes(Allocate(bytes)), m_size(bytes) {}
    ~ScratchMemory() { Free(m_bytes, m_size); }
    ScratchMemory(ScratchMemory&& other) noexcept
        : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0))
    {
    }
    ScratchMemory& operator=(ScratchMemory&& other) noexcept
    {
        if (this != &other) {
            Free(m_bytes, m_size);
            m_bytes = std::exchange(other.m_bytes, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }

    char* data() const { return m_bytes; }
    std::size_t size() const { return m_size; }

    // The same memory for a container's allocator: given back with Free and
    // the same size.
    static char* Allocate(std::size_t bytes)
    {
        if (bytes == 0)
            return nullptr;
        if (bytes >= MappedBytes)
            return PageMemory::Map(bytes, MAP_POPULATE);
        return PageMemory::Allocate(bytes);
    }
    static void Free(char* bytes, std::size_t size)
    {
        if (!bytes)
            return;
        if (size >= MappedBytes)
            munmap(bytes, size);
        else
            std::free(bytes);
    }

private:
    static constexpr std::size_t MappedBytes = std::size_t(1) << 16;

    char* m_bytes = nullptr;
    std::size_t m_size = 0;
};

// A chunk's bytes, uninitialised. Large ones are mapped on their own rather
// than taken from the heap: the heap hands out memory freed before, which
// after a large text was closed is no longer on huge pages and is not given
// back to the system while a neighbour lives.
class ChunkMemory {
public:
    // Storage of this size or more lies on huge pages where the system
    // allows: a loaded text is written once, front to back, and faulting it
    // in 4 KiB at a time costs more than decoding it.
    static constexpr std::size_t HugePageBytes = std::size_t(1) << 21;

    explicit ChunkMemory(std::size_t bytes);
    ~ChunkMemory();
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;

    char* bytes() const { return m_bytes; }
    // Gives the pages after the first `used` bytes back to the system until
    // they are written again: a huge page half used is half wasted.
    void ReleaseAfter(std::size_t used);
    // Has the system give the storage its pages now, without writing to
    // it, so that writing it later does not wait for them: done on another
    // thread while this one decodes. Any thread may call it while another
    // writes; it changes no byte.
    void Populate() const;

private:
    char* m_bytes;
    // The size of storage on huge pages; 0 for any other.
    std::size_t m_hugeBytes = 0;
};
