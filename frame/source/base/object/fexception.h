#pragma once
// FException: the framework's one exception, for failures that must abandon a
// whole user action. The event loop catches it around each event and shows
// its text in an alert; everything else reports failures by result codes.

#include "base/object/ftypes.h"

class FException
{
public:
    static constexpr int32 kTextSize = 256;
    // The most characters a message keeps.
    static constexpr int32 kMaxTextLength = 254;

    // Keeps the first 254 characters of `text`; null keeps an empty text.
    FException(int32 code, const char16* text);
    virtual ~FException() {}

    const char16* getText() const { return text; }
    // The thrower's code; the framework does not interpret it.
    int32 getCode() const { return code; }

private:
    int32 code;
    char16 text[kTextSize];
};
