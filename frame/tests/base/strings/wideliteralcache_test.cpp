/*
 * Checks that the cache gives one 16-bit copy per 8-bit literal, found by the literal's address
 * and not by its text, also when threads ask for it at the same moment. The literals are static,
 * so no other text can turn up at an address the cache already knows.
 */
#include "base/strings/wideliteralcache.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

TEST(WideLiteralCache, OneCopyPerLiteralAddress)
{
    static const char first[] = "Name";
    static const char second[] = "Name"; // same text, another address
    WideLiteralCache& cache = WideLiteralCache::instance();
    const char16* a = cache.get(first);
    EXPECT_EQ(cache.get(first), a);
    const char16* b = cache.get(second);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::u16string(a), u"Name");
    EXPECT_EQ(std::u16string(b), u"Name");

    static const char empty[] = "";
    const char16* e = cache.get(empty);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[0], 0);
}

TEST(WideLiteralCache, Characters)
{
    WideLiteralCache& cache = WideLiteralCache::instance();
    EXPECT_EQ(cache.getChar(' '), 0x0020);
    // The second request must give the same answer as the first, whether or not it is stored by
    // then.
    EXPECT_EQ(cache.getChar(' '), 0x0020);
    EXPECT_EQ(cache.getChar('z'), u'z');
}

TEST(WideLiteralCache, ConcurrentFirstUseGivesOnePointer)
{
    static const char literal[] = "shared between threads";
    // Each thread writes just its own element, so the vector needs no lock.
    std::vector<const char16*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&seen, i]
            {
                for (int k = 0; k < 200; ++k)
                    seen[i] = WideLiteralCache::instance().get(literal);
            });
    for (auto& t : threads)
        t.join();
    std::set<const char16*> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), 1u);
}
