#pragma once

#include "errors/Exceptions.h"

// Signed 32-bit addition that raises EIntOverflow instead of wrapping.
inline int CheckedAdd(int a, int b)
{
    int sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw EIntOverflow(QString::fromLatin1(Messages::SIntOverflow));
    return sum;
}
