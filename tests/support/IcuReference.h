#pragma once

#include <QByteArrayView>
#include <QString>
#include <unicode/ucnv.h>
#include <vector>

// What ICU's strict UTF-8 converter makes of bytes, the reference the fast
// decoders are held to: the text up to where it stopped, and whether it
// stopped at an ill-formed sequence.
struct IcuUtf8 {
    QString text;
    bool failed = false;
};

inline IcuUtf8 DecodeWithIcuUtf8(QByteArrayView bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> units(size_t(bytes.size()) + 1);
    UChar* target = units.data();
    const char* source = bytes.data();
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, source + bytes.size(), nullptr, true,
                   &status);
    ucnv_close(converter);
    return {QString(reinterpret_cast<const QChar*>(units.data()), target - units.data()), bool(U_FAILURE(status))};
}
