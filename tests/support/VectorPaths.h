#pragma once

#include "text/ByteScan.h"
#include "text/FastDecode.h"

#include <string_view>

// Makes the text layer's own choice of instruction set (FastDecode::BestPath,
// which the decoders and encoders take) be `path`, by the switches the tests
// have, and says whether it could: the portable emulation of vectors is
// never chosen, and runs only when called by its path.
inline bool TakePath(const FastDecode::Path& path)
{
    FastDecode::vectorAllowed = path.target != 0;
    ByteScan::avx2Allowed = std::string_view(path.name) == "AVX2";
    return FastDecode::BestPath() == path;
}

// Every instruction set allowed again, as after a test that took a path.
inline void AllowEveryPath()
{
    FastDecode::vectorAllowed = true;
    ByteScan::avx2Allowed = true;
}
