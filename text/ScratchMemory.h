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
    explicit ScratchMemory(std::size_t bytes) : m_size(bytes)
    {
        if (bytes >= MappedBytes) {
            void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (mapped == MAP_FAILED)
                throw std::bad_alloc();
            m_bytes = static_cast<char*>(mapped);
        } else if (bytes > 0) {
            m_bytes = static_cast<char*>(std::malloc(bytes));
            if (!m_bytes)
                throw std::bad_alloc();
        }
    }
    ~ScratchMemory() { release(); }
    ScratchMemory(ScratchMemory&& other) noexcept
        : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0))
    {
    }
    ScratchMemory& operator=(ScratchMemory&& other) noexcept
    {
        if (this != &other) {
            release();
            m_bytes = std::exchange(other.m_bytes, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }

    char* data() const { return m_bytes; }
    std::size_t size() const { return m_size; }

private:
    static constexpr std::size_t MappedBytes = std::size_t(1) << 16;

    void release()
    {
        if (!m_bytes)
            return;
        if (m_size >= MappedBytes)
            munmap(m_bytes, m_size);
        else
            std::free(m_bytes);
        m_bytes = nullptr;
    }

    char* m_bytes = nullptr;
    std::size_t m_size = 0;
};
