#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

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
        if (bytes >= MappedBytes) {
            void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (mapped == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<char*>(mapped);
        }
        void* const allocated = std::malloc(bytes);
        if (!allocated)
            throw std::bad_alloc();
        return static_cast<char*>(allocated);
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
