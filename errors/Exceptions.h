/*
 * Defines the program's exception classes and the message texts that go with them. A throw site
 * builds one of the macro-made classes from a QString; its public constructor takes its own return
 * address and passes both up through the protected constructors. A class two levels down, such as
 * EFOpenError, therefore still records the place of the throw and not a spot inside EStreamError.
 * Handlers can catch one class, a group through its base, or std::exception.
 */
#pragma once

#include <QString>
#include <exception>

// Errors are exceptions carrying a fixed English message and the code address
// where they were raised, so that the start-up error box can name the module
// and the offset.
class Exception : public std::exception {
public:
    Exception(QString message, const void* raiseAddress);

    const QString& Message() const { return m_message; }
    const void* RaiseAddress() const { return m_raiseAddress; }
    virtual const char* ClassName() const { return "Exception"; }
    // The pointer leads into m_utf8 and is good only while this exception object lives; converting
    // here instead would return a pointer into a temporary.
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    // Must stay declared before m_utf8: members are initialised in declaration order, and the
    // constructor converts m_message because its parameter has been moved from by then.
    QString m_message;
    QByteArray m_utf8;
    const void* m_raiseAddress;
};

// Each error class captures the return address of its own constructor, which
// lies in the function that raised it; the constructors must not be inlined.
#define MEMO_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                               \
    public:                                                                  \
        [[gnu::noinline]] explicit Name(const QString& message)              \
            : Base(message, __builtin_return_address(0)) {}                  \
        const char* ClassName() const override { return #Name; }            \
                                                                             \
    protected:                                                               \
        Name(const QString& message, const void* address)                    \
            : Base(message, address) {}                                      \
    }

MEMO_DECLARE_EXCEPTION(EAbort, Exception);
// Catching this also takes the four classes derived from it, so EReadError raised for bad form
// data is caught as a stream error too.
MEMO_DECLARE_EXCEPTION(EStreamError, Exception);
MEMO_DECLARE_EXCEPTION(EFCreateError, EStreamError);
MEMO_DECLARE_EXCEPTION(EFOpenError, EStreamError);
MEMO_DECLARE_EXCEPTION(EReadError, EStreamError);
MEMO_DECLARE_EXCEPTION(EWriteError, EStreamError);
MEMO_DECLARE_EXCEPTION(EEncodingError, Exception);
MEMO_DECLARE_EXCEPTION(EInvalidOperation, Exception);
MEMO_DECLARE_EXCEPTION(EIntOverflow, Exception);
MEMO_DECLARE_EXCEPTION(EResNotFound, Exception);
MEMO_DECLARE_EXCEPTION(ECustomStyleException, Exception);
MEMO_DECLARE_EXCEPTION(EOSError, Exception);
MEMO_DECLARE_EXCEPTION(EOutOfMemory, Exception);

namespace Messages {
// %1 and %2 are places for QString::arg: SResNotFound with TForm1 gives "Resource TForm1 not
// found".
inline constexpr auto SWriteError = "Stream write error";
inline constexpr auto SWriteErrorOldContentsKept = "Stream write error. The old contents are kept in \"%1\"";
inline constexpr auto SReadError = "Stream read error";
inline constexpr auto SFCreateError = "Cannot create file \"%1\". %2";
inline constexpr auto SFOpenError = "Cannot open file \"%1\". %2";
inline constexpr auto SNoMappingForUnicodeCharacter =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr auto SMemoTooLarge = "Text exceeds memo capacity";
inline constexpr auto SIntOverflow = "Integer overflow";
inline constexpr auto SResNotFound = "Resource %1 not found";
inline constexpr auto SStyleLoadError = "Unable to load style '%1'";
inline constexpr auto SStyleLoadErrors = "Unable to load styles: %1";
inline constexpr auto SStyleNotFound = "Style '%1' not found";
inline constexpr auto SFileTooLarge = "The file is 2 GiB or larger, too large to open";
inline constexpr auto SOutOfMemory = "Out of memory";
} // namespace Messages
