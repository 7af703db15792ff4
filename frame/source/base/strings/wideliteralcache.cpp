#include "base/strings/wideliteralcache.h"

#include <cstdlib>
#include <cstring>

WideLiteralCache& WideLiteralCache::instance()
{
    static WideLiteralCache cache;
    return cache;
}

WideLiteralCache::~WideLiteralCache()
{
    for (auto& [literal, copy] : literals)
        std::free(copy);
}

const char16* WideLiteralCache::lookup(const char8* literal)
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = literals.find(literal);
    if (it != literals.end()) return it->second;
    std::size_t length = std::strlen(literal);
    auto* copy = static_cast<char16*>(std::malloc((length + 1) * sizeof(char16)));
    for (std::size_t i = 0; i < length; ++i)
        copy[i] = static_cast<char16>(static_cast<unsigned char>(literal[i]));
    copy[length] = 0;
    literals.emplace(literal, copy);
    return copy;
}

char16 WideLiteralCache::getChar(char8 c)
{
    std::lock_guard<std::mutex> guard(lock);
    auto key = static_cast<signed char>(c);
    auto it = characters.find(key);
    if (it != characters.end()) return it->second;
    auto wide = static_cast<char16>(static_cast<unsigned char>(c));
    characters.emplace(key, wide);
    return wide;
}
