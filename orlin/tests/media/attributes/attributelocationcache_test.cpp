// The attribute location cache over a real media database: one item per
// exact attribute id, what the database's inserts and updates add to the
// cached locations (sorted, once, split into single values, never removed),
// and nothing once the terminator has run.

#include "media/attributes/attributelocationcache.h"

#include "media/attributes/attributeregistry.h"
#include "media/attributes/valuelisthandler.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"

#include "attributes/attributetesting.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "statistics/statisticstesting.h"
#include "testsupport/testsupport.h"

#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using StatisticsTesting::Values;

std::vector<std::string> cachedTexts(WzMedia::AttributeCacheItem& item, const char16* key)
{
    FGuard guard(item.lock);
    std::vector<std::string> texts;
    WzMedia::ValueCacheItem* entry = item.findValueItem(key);
    if (!entry) return {"<no entry>"};
    for (int32 i = 0; i < entry->values.count(); ++i)
    {
        Veltraxon::String text;
        static_cast<CmVariant*>(entry->values.at(i))->toString(text);
        texts.push_back(utf8Of(text));
    }
    return texts;
}

// An entry of the item for the key over the folders, with the values given,
// as a value column leaves it after its query.
void cacheEntry(WzMedia::AttributeCacheItem& item, const char16* key, const std::vector<std::string>& folders,
                const std::vector<const char16*>& values)
{
    CmArray paths(0, 4);
    paths.ownership = 1;
    for (const std::string& folder : folders)
        paths.add(new FNPath(FNPath::fromNative(folder, FPath::kFolder)));
    FGuard guard(item.lock);
    auto* entry = new WzMedia::ValueCacheItem(key);
    entry->setLocations(paths);
    for (const char16* value : values)
    {
        auto* held = new CmVariant(value);
        held->makeOwned();
        entry->addValue(held);
    }
    item.valueItems.add(entry);
}

class AttributeLocationCacheTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo",
                                   folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        cache = new WzMedia::AttributeLocationCache(base.get());
    }
    void TearDown() override
    {
        cache->releaseRef();
        base.reset();
        Platform::setVolumeSources("", "");
        StandardRegistry::TearDown();
    }
    // Written by the database's writer, which reports each change; back
    // once the reports are out.
    void write(const std::string& path, const Values& values, bool update = false)
    {
        WzMedia::PMedium* medium = StatisticsTesting::medium(path, values);
        if (update)
            base->update(medium, true);
        else
            base->insert(medium, true);
        medium->release();
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }

    QuivraTesting::TempFolder folder{"locationcache"};
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::AttributeLocationCache* cache = nullptr;
};

TEST_F(AttributeLocationCacheTest, OneItemPerExactAttributeId)
{
    WzMedia::AttributeCacheItem* style = cache->attributeItem(u"MusicalStyle");
    EXPECT_EQ(cache->attributeItem(u"MusicalStyle"), style);
    WzMedia::AttributeCacheItem* lower = cache->attributeItem(u"musicalstyle");
    EXPECT_NE(lower, style);
    EXPECT_EQ(cache->countItems(), 2);
    EXPECT_EQ(style->attributeId, u"MusicalStyle");
    EXPECT_STREQ(style->className(), "WzMedia::AttributeCacheItem");

    // The handler is made once for a registered id, never for the other.
    ASSERT_NE(style->getValueHandler(), nullptr);
    EXPECT_EQ(style->getValueHandler(), style->getValueHandler());
    EXPECT_EQ(lower->getValueHandler(), nullptr);

    // Both entry classes are made by name, as stored objects are.
    for (const char* name : {"WzMedia::ValueCacheItem", "WzMedia::AttributeCacheItem"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->className(), name);
        made->releaseRef();
    }
}

TEST_F(AttributeLocationCacheTest, MediaWrittenInsideACachedLocationAddTheirValuesSortedAndOnce)
{
    WzMedia::AttributeCacheItem* style = cache->attributeItem(u"MusicalStyle");
    cacheEntry(*style, u"music", {"/m"}, {u"Jazz", u"Rock"});
    cacheEntry(*style, u"news", {"/n", "/o"}, {});
    cacheEntry(*style, u"music flat", {"/m/sub"}, {u"Rock"});

    struct Case
    {
        const char* path;
        const char16* style;
        bool update;
        std::vector<std::string> music, news, flat;
    };
    const Case cases[] = {
        // In a subfolder of both music entries.
        {"/m/sub/a.wav", u"Pop", false, {"Jazz", "Pop", "Rock"}, {}, {"Pop", "Rock"}},
        // Already there.
        {"/m/b.wav", u"Rock", false, {"Jazz", "Pop", "Rock"}, {}, {"Pop", "Rock"}},
        // A folder whose name only begins like a cached one.
        {"/nx/c.wav", u"Ambient", false, {"Jazz", "Pop", "Rock"}, {}, {"Pop", "Rock"}},
        // Any folder of an entry; updates count as inserts.
        {"/o/d.wav", u"Blues", true, {"Jazz", "Pop", "Rock"}, {"Blues"}, {"Pop", "Rock"}},
        {"/m/a.wav", u"Acid", true, {"Acid", "Jazz", "Pop", "Rock"}, {"Blues"}, {"Pop", "Rock"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.path);
        write(each.path, {{"MusicalStyle", Variant(each.style)}}, each.update);
        EXPECT_EQ(cachedTexts(*style, u"music"), each.music);
        EXPECT_EQ(cachedTexts(*style, u"news"), each.news);
        EXPECT_EQ(cachedTexts(*style, u"music flat"), each.flat);
    }

    // Removals and moves leave the values; a medium without the attribute
    // adds nothing.
    FNPath gone = FNPath::fromNative("/m/a.wav", FPath::kFile);
    base->remove(&gone, true);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    write("/m/e.wav", {{"MediaRating", Variant(int64(3))}});
    EXPECT_EQ(cachedTexts(*style, u"music"), (std::vector<std::string>{"Acid", "Jazz", "Pop", "Rock"}));
}

TEST_F(AttributeLocationCacheTest, SeveralValuesInOneAddEachOnItsOwn)
{
    WzMedia::AttributeCacheItem* character = cache->attributeItem(u"MusicalCharacter");
    cacheEntry(*character, u"here", {"/m"}, {u"Soft"});
    WzMedia::AttributeCacheItem* instrument = cache->attributeItem(u"MusicalInstrument");
    cacheEntry(*instrument, u"here", {"/m"}, {});
    // An attribute the registry does not know keeps its values whole.
    WzMedia::AttributeCacheItem* unknown = cache->attributeItem(u"UserThing");
    cacheEntry(*unknown, u"here", {"/m"}, {});

    write("/m/a.wav", {{"MusicalCharacter", Variant(u"Warm|Dark|Soft")},
                       {"MusicalInstrument", Variant(u"Brass|Horn")},
                       {"UserThing", Variant(u"x|y")}});
    EXPECT_EQ(cachedTexts(*character, u"here"), (std::vector<std::string>{"Dark", "Soft", "Warm"}));
    EXPECT_EQ(cachedTexts(*instrument, u"here"), std::vector<std::string>{"Horn"});
    EXPECT_EQ(cachedTexts(*unknown, u"here"), std::vector<std::string>{"x|y"});
    EXPECT_EQ(unknown->getValueHandler(), nullptr);
    // Asked again once the attribute is registered.
    WzMedia::AttributeRegistry::instance().addHandler(
        new WzMedia::StringAttributeHandler("UserThing", u"Thing"));
    ASSERT_NE(unknown->getValueHandler(), nullptr);
    EXPECT_EQ(unknown->getValueHandler()->getAttributeHandler(), handler("UserThing"));
}

// Through a change list as the writer hands it: kinds other than inserts and
// updates, and changes without medium or path, are passed over.
TEST_F(AttributeLocationCacheTest, OnlyInsertsAndUpdatesOfMediaWithAPathCount)
{
    WzMedia::AttributeCacheItem* style = cache->attributeItem(u"MusicalStyle");
    cacheEntry(*style, u"music", {"/m"}, {});
    WzMedia::PMedium* medium = StatisticsTesting::medium("/m/a.wav", {{"MusicalStyle", Variant(u"Rock")}});
    WzMedia::PMedium* pathless = StatisticsTesting::medium("/m/b.wav", {{"MusicalStyle", Variant(u"Jazz")}});
    pathless->getInfo()->removeAttribute("FilePath");
    FNPath path = FNPath::fromNative("/m/a.wav", FPath::kFile);
    CmArray changes(0, 4);
    changes.ownership = 1;
    changes.add(new WzMedia::RemoveWork(&path, base->getVolumes(), true));
    changes.add(new WzMedia::InsertWork(pathless, base->getVolumes(), true));
    changes.add(new CmVariant(u"not a change"));
    cache->databaseChanged(changes);
    EXPECT_EQ(cachedTexts(*style, u"music"), std::vector<std::string>{});
    changes.add(new WzMedia::UpdateWork(medium, base->getVolumes(), true));
    cache->databaseChanged(changes);
    EXPECT_EQ(cachedTexts(*style, u"music"), std::vector<std::string>{"Rock"});
    medium->release();
    pathless->release();

    void* face = nullptr;
    ASSERT_EQ(cache->queryInterface(WzMedia::IDataBaseObserver::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<WzMedia::IDataBaseObserver*>(cache));
    static_cast<WzMedia::IDataBaseObserver*>(face)->release();
}

// In a process of its own: the process-wide cache goes for good.
int locationCacheTerminatorChild(const std::string& folder)
{
    QuivraTesting::ScopedStandardFolders folders;
    if (!folders.set(Platform::kSettingsFolder, folder)) return 10;
    WzMedia::AttributeLocationCache* cache = WzMedia::AttributeLocationCache::instance();
    if (!cache || WzMedia::AttributeLocationCache::instance() != cache) return 11;
    WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
    if (!base) return 12;
    WzMedia::AttributeCacheItem* style = cache->attributeItem(u"MusicalStyle");
    cacheEntry(*style, u"music", {"/m"}, {});
    WzMedia::PMedium* before = StatisticsTesting::medium("/m/a.wav", {{"MusicalStyle", Variant(u"Rock")}});
    base->insert(before, true);
    before->release();
    if (!base->getWriter()->waitIdle(120000)) return 13;
    if (cachedTexts(*style, u"music") != std::vector<std::string>{"Rock"}) return 14;

    // A report under way holds the cache; it must find it shut.
    cache->retain();
    WzMedia::AttributeLocationCache::terminate();
    if (WzMedia::AttributeLocationCache::instance()) return 15;
    WzMedia::PMedium* after = StatisticsTesting::medium("/m/b.wav", {{"MusicalStyle", Variant(u"Jazz")}});
    base->insert(after, true);
    if (!base->getWriter()->waitIdle(120000)) return 16;
    CmArray changes(0, 1);
    changes.ownership = 1;
    changes.add(new WzMedia::InsertWork(after, base->getVolumes(), true));
    cache->databaseChanged(changes);
    after->release();
    if (cachedTexts(*style, u"music") != std::vector<std::string>{"Rock"}) return 17;
    cache->releaseRef();
    WzMedia::MediaBase::destroy();
    return 0;
}

// The database's terminator may run first: the cache then leaves it alone.
int locationCacheAfterTheDatabaseChild(const std::string& folder)
{
    QuivraTesting::ScopedStandardFolders folders;
    if (!folders.set(Platform::kSettingsFolder, folder)) return 10;
    WzMedia::AttributeLocationCache* cache = WzMedia::AttributeLocationCache::instance();
    if (!cache || !WzMedia::MediaBase::existingInstance()) return 11;
    WzMedia::MediaBase::destroy();
    WzMedia::AttributeLocationCache::terminate();
    return WzMedia::AttributeLocationCache::instance() ? 12 : 0;
}

TEST_F(AttributeLocationCacheTest, AfterTheTerminatorDatabaseChangesTouchNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(locationCacheTerminatorChild(folder.at(""))), ::testing::ExitedWithCode(0), "");
    QuivraTesting::TempFolder other{"locationcacheorder"};
    EXPECT_EXIT(std::exit(locationCacheAfterTheDatabaseChild(other.path)), ::testing::ExitedWithCode(0), "");
}

} // namespace
