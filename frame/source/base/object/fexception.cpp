/*
 * Copies the message into the exception, so the caller's string need not outlive it.
 */
#include "base/object/fexception.h"

FException::FException(int32 code, const char16* message) : code(code), text{}
{
    if (!message) return;
    for (int32 i = 0; i < kTextSize - 1 && message[i]; ++i)
        text[i] = message[i];
    text[kMaxTextLength] = 0;
}
