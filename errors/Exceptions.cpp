/*
 * Builds the base exception, converting its message to UTF-8 once.
 */
#include "errors/Exceptions.h"

Exception::Exception(QString message, const void* raiseAddress)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_raiseAddress(raiseAddress)
{
}
