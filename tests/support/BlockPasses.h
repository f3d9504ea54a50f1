#pragma once

#include "text/ByteScan.h"

#include <QList>

// The 64-byte passes this processor can run: the SSE2 one always, and the
// AVX2 one where it has AVX2. Choosing one turns the other off until the
// choice goes out of scope.
class BlockPass {
public:
    static QList<bool> Avx2Choices()
    {
        return ByteScan::ProcessorHasAvx2() ? QList<bool> {false, true} : QList<bool> {false};
    }
    explicit BlockPass(bool avx2) { ByteScan::avx2Allowed = avx2; }
    ~BlockPass() { ByteScan::avx2Allowed = true; }
    BlockPass(const BlockPass&) = delete;
    BlockPass& operator=(const BlockPass&) = delete;
};
