#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>

// Where an open's bytes come from: a file, or bytes in memory read as a file
// is. Two threads may read at once, each at offsets of its own.
class ByteSource {
public:
    // The size the source says it has; the bytes read may differ.
    virtual qint64 ReportedSize() const = 0;
    // Up to `size` bytes from `offset`, fewer only where the source cuts its
    // reads; 0 at the end. May raise what the reading raised.
    virtual qsizetype ReadAt(char* buffer, qsizetype size, qint64 offset) const = 0;

protected:
    ~ByteSource() = default;
};

// Bytes in memory, for the tests and the fuzzer: a file whose reads may give
// fewer bytes than asked for and whose reported size may be wrong, as those
// of a file can be.
class BytesInMemory final : public ByteSource {
public:
    explicit BytesInMemory(QByteArrayView bytes) : m_bytes(bytes), m_reportedSize(bytes.size()) {}
    // Says it holds this many bytes, whatever it holds.
    BytesInMemory& ReportingSize(qint64 size)
    {
        m_reportedSize = size;
        return *this;
    }
    // Each read gives 1 to `longest` bytes, drawn from the seed and the
    // read's offset, so that two threads reading the same place get the same.
    BytesInMemory& CuttingReads(std::uint32_t seed, qsizetype longest)
    {
        m_seed = seed;
        m_longestRead = std::max<qsizetype>(longest, 1);
        return *this;
    }

    qint64 ReportedSize() const override { return m_reportedSize; }
    qsizetype ReadAt(char* buffer, qsizetype size, qint64 offset) const override
    {
        if (offset >= m_bytes.size())
            return 0;
        qsizetype count = std::min<qsizetype>(size, m_bytes.size() - qsizetype(offset));
        if (m_longestRead > 0) {
            std::uint32_t draw = m_seed ^ std::uint32_t(offset) * 2654435761u;
            draw ^= draw >> 15;
            count = std::min<qsizetype>(count, 1 + qsizetype(draw % std::uint32_t(m_longestRead)));
        }
        std::memcpy(buffer, m_bytes.data() + offset, size_t(count));
        return count;
    }

private:
    QByteArrayView m_bytes;
    qint64 m_reportedSize;
    std::uint32_t m_seed = 0;
    qsizetype m_longestRead = 0;
};
