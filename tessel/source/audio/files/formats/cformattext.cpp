/*
 * Text is formatted on the stack when it fits and in an exactly sized second pass otherwise, while
 * the number searches restart the scanner one byte further on until it accepts.
 */
#include "audio/files/formats/cformattext.h"

#include "platform/text/cformat.h"

#include <cstdarg>
#include <cstdint>

std::string cformatText(const char* format, ...)
{
    char small[128];
    std::va_list args;
    va_start(args, format);
    const int length = Platform::formatC(small, sizeof(small), format, args);
    va_end(args);
    if (length < 0) return std::string();
    // A length of 127 still fits beside the terminator; 128 needs the second pass.
    if (static_cast<size_t>(length) < sizeof(small)) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    // The first pass used up the arguments, so they must be started again.
    va_start(args, format);
    Platform::formatC(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool firstInt64(const std::string& text, long long& value)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        std::int64_t found = 0;
        if (Platform::scanInt64(text.c_str() + i, found))
        {
            value = found;
            return true;
        }
    }
    return false;
}

bool firstDouble(const std::string& text, double& value)
{
    // In "ab-7" the sign is reached before the digit, giving -7.
    for (size_t i = 0; i < text.size(); ++i)
        if (Platform::scanDouble(text.c_str() + i, value)) return true;
    return false;
}
