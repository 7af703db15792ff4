// The pool's image cache file: its bytes, which media it gives their images
// back to, and what a damaged or foreign file is allowed to do.

#include "audio/pool/ppool.h"

#include "audio/events/pmediadescriptor.h"
#include "base/archive/farchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Writes its bytes as its image and keeps what it was given back.
class CacheTestMedium : public PMediaDescriptor
{
public:
    explicit CacheTestMedium(std::string image) : image(std::move(image)) {}
    bool updateImage(FArchive& archive) override
    {
        if (image.empty()) return false;
        return archive.getStream()->writeRaw(image.data(), static_cast<int64>(image.size())) ==
               static_cast<int64>(image.size());
    }
    bool rebuildImage(FArchive& archive) override
    {
        char byte = 0;
        std::string got;
        while (archive.getStream()->readRaw(&byte, 1) == 1)
            got.push_back(byte);
        readBack = got;
        ++reads;
        return true;
    }
    std::string image;
    std::string readBack;
    int32 reads = 0;
};

std::string cacheBigEndian(uint32 value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string cacheHostWord(uint32 value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

class PoolCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.at("").empty());
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
    }
    void TearDown() override
    {
        pool->releaseRef();
        if (ownSystem) ownSystem->releaseRef();
    }
    std::vector<CacheTestMedium*> fill(PPool& into, const std::vector<std::string>& images)
    {
        std::vector<CacheTestMedium*> media;
        for (const std::string& each : images)
        {
            auto* medium = new CacheTestMedium(each);
            into.insertMedium(medium);
            medium->releaseRef();
            media.push_back(medium);
        }
        return media;
    }
    FNPath project() const { return FNPath::fromNative(temp.at("Song.veltraxon-project"), FPath::kFile); }
    std::string cachePath() const { return temp.at("Song.pch"); }
    std::string cacheBytes() const
    {
        std::ifstream in(cachePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeCache(const std::string& bytes) const { std::ofstream(cachePath(), std::ios::binary) << bytes; }
    bool read(PPool& from) const { return from.readImageCache(project(), PPool::getCacheFileType()); }

    QuivraTesting::TempFolder temp{"poolcache"};
    FNFileSystem* ownSystem = nullptr;
    PPool* pool = new PPool;
};

} // namespace

TEST_F(PoolCacheTest, TheFileHoldsTheCountTheBitsAndOneSizedEntryPerImage)
{
    fill(*pool, {"AB", "", "CDEF"});
    EXPECT_TRUE(pool->writeImageCache(project(), PPool::getCacheFileType()));
    const std::string expected = cacheBigEndian(3) + cacheHostWord(0x5) + cacheBigEndian(6) + "AB" +
                                 cacheBigEndian(8) + "CDEF";
    EXPECT_EQ(cacheBytes(), expected);
    EXPECT_FALSE(std::filesystem::exists(cachePath() + "_new")) << "written beside, then renamed";

    PPool* again = new PPool;
    std::vector<CacheTestMedium*> media = fill(*again, {"", "", ""});
    EXPECT_TRUE(read(*again));
    EXPECT_EQ(media[0]->readBack, "AB");
    EXPECT_EQ(media[1]->reads, 0) << "its bit is clear";
    EXPECT_EQ(media[2]->readBack, "CDEF");
    again->releaseRef();
}

TEST_F(PoolCacheTest, APoolWithoutImagesLeavesNoCacheFile)
{
    writeCache("an earlier cache");
    fill(*pool, {"", ""});
    EXPECT_TRUE(pool->writeImageCache(project(), PPool::getCacheFileType()));
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
    EXPECT_TRUE(read(*pool)) << "no cache: the media build their images";
}

TEST_F(PoolCacheTest, ForeignOrDamagedCachesGiveNoMediumAnothersBytes)
{
    const std::string first = cacheBigEndian(6) + "AB";
    struct Case
    {
        const char* what;
        std::string bytes;
        bool result;
        std::vector<std::string> readBack; // of the pool's three media; "-" not read
    };
    const Case cases[] = {
        {"written for two media", cacheBigEndian(2) + cacheHostWord(0x3) + first + cacheBigEndian(6) + "CD", true,
         {"AB", "CD", "-"}},
        {"written for four media", cacheBigEndian(4) + cacheHostWord(0xF) + first + first + first + first, false,
         {"-", "-", "-"}},
        {"a count the file cannot hold", cacheBigEndian(3), false, {"-", "-", "-"}},
        {"a negative count", cacheBigEndian(0x80000000u) + cacheHostWord(0x7), false, {"-", "-", "-"}},
        {"a length below its own field", cacheBigEndian(3) + cacheHostWord(0x7) + first + cacheBigEndian(2) + "CD",
         true, {"AB", "-", "-"}},
        {"a length past the end", cacheBigEndian(3) + cacheHostWord(0x7) + first + cacheBigEndian(4000) + "CD", true,
         {"AB", "-", "-"}},
        {"an empty file", "", false, {"-", "-", "-"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PPool* reader = new PPool;
        std::vector<CacheTestMedium*> media = fill(*reader, {"", "", ""});
        writeCache(c.bytes);
        EXPECT_EQ(read(*reader), c.result);
        for (std::size_t i = 0; i < media.size(); ++i)
            EXPECT_EQ(media[i]->reads ? media[i]->readBack : "-", c.readBack[i]) << "medium " << i;
        reader->releaseRef();
    }
}
