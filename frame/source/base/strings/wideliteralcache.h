#pragma once
// Hands out one permanent 16-bit copy per 8-bit ASCII literal, keyed by the
// literal's address, so call sites that want 16-bit text allocate only once.
// Only literals (static storage that never changes) may be passed.

#include "base/object/ftypes.h"

#include <map>
#include <mutex>

class WideLiteralCache
{
public:
    static WideLiteralCache& instance();

    // The 16-bit copy of a literal; the same pointer every time.
    template <std::size_t N>
    const char16* get(const char (&literal)[N])
    {
        return lookup(literal);
    }
    char16 getChar(char8 c);

    ~WideLiteralCache();

private:
    WideLiteralCache() = default;
    const char16* lookup(const char8* literal);

    std::mutex lock;
    std::map<const char8*, char16*> literals;
    std::map<signed char, char16> characters;
};

// Shorthand: WIDE("text") is the cached 16-bit copy of the literal.
#define WIDE(literal) (WideLiteralCache::instance().get(literal))
