/*
 * Tests a store of named values: FDefaults groups, the FDefaultPool that holds them by name and
 * version, its host interfaces, and the import of an older binary format. A pool starts in two
 * steps: contents arrive by load, restoreAttributes or importLegacyStream, then restoreAutoSavers
 * hands stored states to the registered objects and opens the way for save. StateKeeper and
 * OtherKeeper play those objects, RecordedFiles replaces the file functions, and LegacyWriter
 * builds binary input in memory. File functions, auto-loaders and auto-savers are static to
 * FDefaultPool, so what one test sets there can reach the next.
 */
#include "base/settings/fdefaultpool.h"

#include "base/archive/fattributes.h"
#include "base/archive/fattrlist.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmorderedarray.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// An object that keeps a state of its own, by attributes and by binary record.
class StateKeeper : public CmObject
{
public:
    bool storeAttributes(FAttributes& attributes) override
    {
        // A refusal here must leave no entry for the object in the stored list.
        if (failStore) return false;
        return attributes.setInt("value", value);
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        // Counted before the read, so a failed attempt shows as well; value changes only when the
        // attribute is found.
        ++restored;
        int32 stored = 0;
        if (!attributes.getInt("value", stored)) return false;
        value = stored;
        return true;
    }
    bool readBinary(FArchive& archive) override
    {
        ++restored;
        // Reads four bytes and no more, whatever the size of the record, so the pool has to find
        // the next record by itself.
        return archive.getStream()->readInt32(value);
    }

    int32 value = 0;
    int32 restored = 0;
    bool failStore = false;
};

// The states are filed by class name. StateKeeper declares no identity and goes under "CmObject";
// this class declares one, so the two can be registered side by side without sharing an entry.
class OtherKeeper : public StateKeeper
{
    CM_DECLARE_CLASS_IDENTITY(OtherKeeper, CmObject)
};

// A plug-in object that is not a framework object.
class ForeignThing : public FUnknown
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        // The cleared pointer and this answer tell the pool that no framework object is behind the
        // interface.
        return kNoInterface;
    }
    uint32 addRef() override { return ++count; }
    // Never deletes, so an instance can live on the stack and its count can be read after the last
    // release.
    uint32 release() override { return --count; }
    uint32 count = 1;
};

// Names in the pool's own order, copied, so that the result outlives changes to the pool.
std::vector<std::string> groupNames(const FDefaultPool& pool)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < pool.countGroups(); ++i)
        names.push_back(pool.groupAt(i)->getName().text8());
    return names;
}

// Installs file functions that record their calls, and takes them away again.
class RecordedFiles
{
public:
    RecordedFiles()
    {
        // The previous pair has to be read before the new one is installed; the destructor puts it
        // back even when an ASSERT leaves the test early.
        previousLoad = FDefaultPool::getLoadFunction();
        previousSave = FDefaultPool::getSaveFunction();
        // The record is static because the file functions are plain function pointers with no room
        // for an instance. A second RecordedFiles would therefore wipe the calls of the first, so
        // use one at a time.
        calls.clear();
        saveAnswer = true;
        FDefaultPool::setFileFunctions(&load, &save);
    }
    ~RecordedFiles() { FDefaultPool::setFileFunctions(previousLoad, previousSave); }

    struct Call
    {
        std::string kind;
        std::u16string file;
        std::string root;
        // For comparing addresses; no reference is held.
        CmObject* object;
    };
    static inline std::vector<Call> calls;
    static inline bool saveAnswer = true;

private:
    static bool load(const char16* file, const char8* root, CmObject* object)
    {
        calls.push_back({"load", file, root, object});
        // Answers success without touching the object, so a recorded load leaves the pool's
        // contents as they were.
        return true;
    }
    static bool save(const char16* file, const char8* root, CmObject* object)
    {
        calls.push_back({"save", file, root, object});
        // Lets a test play a failed write by setting saveAnswer to false.
        return saveAnswer;
    }

    FDefaultPool::LoadFunction previousLoad;
    FDefaultPool::SaveFunction previousSave;
};

// Auto-loaders and auto-savers take no arguments, so they leave their marks in a global. Loaders
// add 1 and 2, savers 10 and 20, which shows both who ran and in what order.
std::vector<int> gCalls;
void firstLoader()
{
    gCalls.push_back(1);
}
void secondLoader()
{
    gCalls.push_back(2);
}
void firstSaver()
{
    gCalls.push_back(10);
}
void secondSaver()
{
    gCalls.push_back(20);
}

} // namespace

// ---------------------------------------------------------------------------
// One group

TEST(DefaultsTest, ValuesConvertAsAttributeValuesDo)
{
    FDefaults group("G");
    EXPECT_TRUE(group.isEmpty());
    EXPECT_TRUE(group.setInt("int", -7));
    // 1 << 40 is 1099511627776, too large for 32 bits, so a value cut to int32 on the way would
    // show.
    EXPECT_TRUE(group.setInt64("big", int64(1) << 40));
    EXPECT_TRUE(group.setFloat("float", 2.5));
    EXPECT_TRUE(group.setString8("text8", "12"));
    EXPECT_TRUE(group.setWideString("text16", u"0.25"));
    EXPECT_FALSE(group.isEmpty());

    EXPECT_EQ(group.getInt("int"), -7);
    EXPECT_EQ(group.getInt64("big"), int64(1) << 40);
    EXPECT_EQ(group.getInt64("text8"), 12); // text read as a number
    EXPECT_EQ(group.getInt("missing"), 0);
    EXPECT_DOUBLE_EQ(group.getFloat("float"), 2.5);
    EXPECT_DOUBLE_EQ(group.getFloat("text16"), 0.25);
    EXPECT_DOUBLE_EQ(group.getFloat("missing"), 0.0);
    EXPECT_EQ(std::u16string(group.getWideString("text8")), u"12");
    EXPECT_EQ(std::string(group.getString8("text16")), "0.25");
    // Text converts between its two widths and into numbers, but an integer is not turned into
    // text: the answer is null.
    EXPECT_EQ(group.getString("int"), nullptr);
    EXPECT_EQ(group.getString8("missing"), nullptr);

    // The getters with an out parameter leave it alone on failure. The 99 would change if a failed
    // read stored a zero.
    int32 value = 99;
    EXPECT_FALSE(group.getInt("missing", value));
    EXPECT_EQ(value, 99);
    EXPECT_FALSE(group.getInt("float", value)); // floats are not integers
    EXPECT_EQ(value, 99);
    EXPECT_TRUE(group.getInt("int", value));
    EXPECT_EQ(value, -7);
    double number = 9;
    EXPECT_FALSE(group.getFloat("missing", number));
    EXPECT_TRUE(group.getFloat("text16", number));
    EXPECT_DOUBLE_EQ(number, 0.25);

    // Texts are copied.
    std::string source = "abc";
    group.setString8("copied", source.c_str());
    source[0] = 'x';
    EXPECT_EQ(std::string(group.getString8("copied")), "abc");
    // Keys are compared exactly.
    EXPECT_EQ(group.getString8("Copied"), nullptr);
}

TEST(DefaultsTest, InitStoresOnlyWhatIsAbsent)
{
    FDefaults group("G");
    EXPECT_TRUE(group.initInt("n", 1));
    EXPECT_FALSE(group.initInt("n", 2));
    EXPECT_EQ(group.getInt("n"), 1);
    EXPECT_TRUE(group.initInt64("n64", 5));
    EXPECT_FALSE(group.initInt64("n64", 6));
    EXPECT_TRUE(group.initFloat("f", 1.5));
    EXPECT_FALSE(group.initFloat("f", 2.5));
    EXPECT_TRUE(group.initString8("s", "one"));
    EXPECT_FALSE(group.initString8("s", "two"));
    EXPECT_TRUE(group.initWideString("w", u"one"));
    EXPECT_FALSE(group.initWideString("w", u"two"));
    // A present key of another kind is present all the same.
    EXPECT_FALSE(group.initInt("s", 3));
    EXPECT_EQ(group.getInt64("n64"), 5);
    EXPECT_DOUBLE_EQ(group.getFloat("f"), 1.5);
    EXPECT_EQ(std::string(group.getString8("s")), "one");
    EXPECT_EQ(std::u16string(group.getWideString("w")), u"one");
}

// A CmString starts with one reference, which setObject takes over without adding another, and
// getObject lends the pointer without counting. The count therefore stays 1 through the lookups.
TEST(DefaultsTest, ObjectsBelongToTheGroupAndNullRemovesTheKey)
{
    FDefaults group("G");
    auto* text = new CmString("kept");
    EXPECT_TRUE(group.setObject("obj", text)); // the group takes over the reference
    EXPECT_EQ(group.getObject("obj"), text);
    EXPECT_EQ(group.getObject("obj", "CmString"), text);
    // The class name acts as a filter: an object of another class is answered as null although the
    // key is present.
    EXPECT_EQ(group.getObject("obj", "FDefaults"), nullptr);
    EXPECT_EQ(text->getRefCount(), 1);

    // Storing null removes the key instead of keeping an empty entry. The group held the single
    // reference, so text must not be used from here on.
    EXPECT_TRUE(group.setObject("obj", nullptr));
    EXPECT_EQ(group.getObject("obj"), nullptr);
    EXPECT_TRUE(group.isEmpty());

    group.setInt("n", 1);
    EXPECT_TRUE(group.removeValue("n"));
    EXPECT_FALSE(group.removeValue("n"));
    EXPECT_TRUE(group.isEmpty());
}

// Equality and order both ignore case. 'Z' is 0x5A, below '_' at 0x5F, but it is compared as 'z'
// at 0x7A and so comes after it. Null counts as the empty name.
TEST(DefaultsTest, NamesCompareWithoutRegardToCase)
{
    FDefaults upper("Foo");
    FDefaults lower("foo");
    FDefaults other("Fop");
    EXPECT_TRUE(upper.isEqual(&lower));
    EXPECT_EQ(upper.compare(&lower), 0);
    EXPECT_LT(lower.compare(&other), 0);
    EXPECT_GT(other.compare(&upper), 0);
    EXPECT_FALSE(upper.isEqual(&other));
    // ASCII folding only, whatever the locale: letters compare as lower case,
    // so '_' (0x5F) sorts before every letter.
    EXPECT_GT(FDefaults::compareNames("Z", "_"), 0);
    EXPECT_LT(FDefaults::compareNames("_", "a"), 0);
    EXPECT_LT(FDefaults::compareNames("", "a"), 0);
    EXPECT_EQ(FDefaults::compareNames(nullptr, ""), 0);
}

TEST(DefaultsTest, CopiesHaveValuesOfTheirOwn)
{
    FDefaults group("G", 3);
    group.setInt("n", 1);
    group.setString8("s", "text");
    auto* copy = static_cast<FDefaults*>(group.clone());
    // Changed after cloning: the copy must still answer 1, which it could not if both shared one
    // value list.
    group.setInt("n", 2);
    EXPECT_EQ(copy->getInt("n"), 1);
    EXPECT_EQ(std::string(copy->getString8("s")), "text");
    EXPECT_EQ(copy->getVersion(), 3);
    EXPECT_EQ(std::string(copy->getName().text8()), "G");
    copy->releaseRef();
}

// A version of 0 and an empty value list are left out of the archive, and reading has to supply
// them again. Each case stores a group, looks at which attributes were written, and restores them
// into a new group to compare.
TEST(DefaultsTest, ArchivedFormLeavesOutWhatIsNotNeeded)
{
    struct Case
    {
        const char* label;
        int32 version;
        bool transientOnly;
        bool expectVersion;
        bool expectValues;
    };
    // Version -4 is written although it is negative: the test is for zero, not for less than zero.
    const Case cases[] = {
        {"version 0, values", 0, false, false, true},
        {"version 2, values", 2, false, true, true},
        {"only transient values", 0, true, false, false},
        {"negative version", -4, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        FDefaults group("Group Name", c.version);
        if (c.transientOnly)
            group.getValues().setInt("transient", 1, 1); // flagged not archived
        else
        {
            group.setInt("n", 4);
            group.setWideString("w", u"wide");
            group.getValues().setInt("transient", 1, 1);
        }
        auto* list = new FAttributes;
        EXPECT_TRUE(group.storeAttributes(*list));
        EXPECT_EQ(std::string(list->getStringPtr("Group")), "Group Name");
        EXPECT_EQ(list->hasAttribute("Version"), c.expectVersion);
        if (c.expectVersion)
        {
            EXPECT_EQ(list->getInt64Value("Version"), c.version);
        }
        EXPECT_EQ(list->hasAttribute("Values"), c.expectValues);
        if (c.expectValues)
        {
            FAttributes* values = list->getSubAttributes("Values");
            ASSERT_NE(values, nullptr);
            // Three values went in, but "transient" is left out, so "n" and "w" remain.
            EXPECT_EQ(values->countEntries(), 2);
            EXPECT_FALSE(values->hasAttribute("transient"));
        }

        FDefaults back;
        EXPECT_TRUE(back.restoreAttributes(*list));
        EXPECT_EQ(std::string(back.getName().text8()), "Group Name");
        // With version 0 no attribute was written, so this also checks that its absence reads back
        // as 0.
        EXPECT_EQ(back.getVersion(), c.version);
        if (c.expectValues)
        {
            EXPECT_EQ(back.getInt("n"), 4);
            EXPECT_EQ(std::u16string(back.getWideString("w")), u"wide");
        }
        else
            EXPECT_TRUE(back.isEmpty());
        list->releaseRef();
    }

    // A list that names no group is not a group.
    auto* nameless = new FAttributes;
    nameless->setInt("Version", 1);
    FDefaults back;
    EXPECT_FALSE(back.restoreAttributes(*nameless));
    nameless->releaseRef();
}

// ---------------------------------------------------------------------------
// The pool's groups

TEST(DefaultPoolTest, AnotherVersionGivesANewEmptyGroup)
{
    FDefaultPool pool;
    FDefaults* first = pool.getDefaults("Window", 0, true);
    ASSERT_NE(first, nullptr);
    first->setInt("x", 10);
    EXPECT_EQ(pool.getDefaults("Window", 0, false), first);

    // The version differs, so the group holding x = 10 gives way to an empty one and the count
    // stays 1. Do not use first after this call.
    FDefaults* second = pool.getDefaults("Window", 1, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getVersion(), 1);
    EXPECT_TRUE(second->isEmpty());
    EXPECT_EQ(pool.countGroups(), 1);

    // The old values are gone for good, even when asking for version 0 again.
    FDefaults* again = pool.getDefaults("Window", 0, true);
    EXPECT_TRUE(again->isEmpty());
    // Asking without create still discards a group of another version.
    EXPECT_EQ(pool.getDefaults("Window", 5, false), nullptr);
    // The lookup for version 5 found a group of version 0, dropped it and, without create, put
    // nothing in its place.
    EXPECT_EQ(pool.countGroups(), 0);
}

// Sorting ignores case but lookup does not. Neighbours that compare as equal must be told apart by
// exact spelling, or "foo" and "Foo" would write into the same group.
TEST(DefaultPoolTest, NamesDifferingInCaseAreTwoGroupsSortedTogether)
{
    FDefaultPool pool;
    for (const char* name : {"zeta", "foo", "Alpha", "Foo", "bar", "FOO"})
        pool.getDefaults(name)->setInt("n", 1);
    EXPECT_EQ(pool.countGroups(), 6);
    const std::vector<std::string> names = groupNames(pool);
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "Alpha");
    EXPECT_EQ(names[1], "bar");
    // The three spellings sit next to each other, in the order they came.
    EXPECT_EQ(names[2], "foo");
    EXPECT_EQ(names[3], "Foo");
    EXPECT_EQ(names[4], "FOO");
    EXPECT_EQ(names[5], "zeta");

    // Same key, names that differ in case: reading back 1 and 2 proves that two groups were
    // reached, and the count of 6 that none was added.
    pool.setInt("foo", "k", 1);
    pool.setInt("Foo", "k", 2);
    int32 value = 0;
    EXPECT_TRUE(pool.getInt("foo", "k", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(pool.getInt("Foo", "k", value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(pool.countGroups(), 6);
}

TEST(DefaultPoolTest, NamelessLookupsAndRemoval)
{
    FDefaultPool pool;
    // Null and empty names are refused even though a call with a name alone creates the group.
    EXPECT_EQ(pool.getDefaults(nullptr), nullptr);
    EXPECT_EQ(pool.getDefaults(""), nullptr);
    EXPECT_FALSE(pool.setInt(nullptr, "k", 1));
    EXPECT_EQ(pool.getDefaults("Missing", 0, false), nullptr);
    EXPECT_EQ(pool.countGroups(), 0);

    pool.getDefaults("Keep", 2);
    // Removal needs both the exact spelling and the right version; a mismatch leaves the group in
    // place, unlike getDefaults, which discards on another version.
    pool.removeDefaults("Keep", 0); // other version: stays
    pool.removeDefaults("keep", 2); // other spelling: stays
    EXPECT_EQ(pool.countGroups(), 1);
    pool.removeDefaults("Keep", 2);
    EXPECT_EQ(pool.countGroups(), 0);
}

TEST(DefaultPoolTest, AccessorsWorkOnVersionZeroGroups)
{
    FDefaultPool pool;
    EXPECT_TRUE(pool.setInt("G", "i", 5));
    // The int64 argument selects the wide overload; -1 << 35 is -34359738368 and would not survive
    // 32 bits.
    EXPECT_TRUE(pool.setInt("G", "i64", int64(-1) << 35));
    EXPECT_TRUE(pool.setFloat("G", "f", 0.5));
    EXPECT_TRUE(pool.setString8("G", "s", "eight"));
    EXPECT_TRUE(pool.setWideString("G", "w", u"sixteen"));
    EXPECT_TRUE(pool.setString16("G", "w3", u"third"));

    int32 i = 0;
    // The interface answers with a number, 1 for found and 0 for not found, so it is compared as
    // one.
    EXPECT_EQ(pool.getInt("G", "i", i), 1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(pool.getInt("G", "none", i), 0);
    int64 i64 = 0;
    EXPECT_TRUE(pool.getInt64("G", "i64", i64));
    EXPECT_EQ(i64, int64(-1) << 35);
    double f = 0;
    EXPECT_EQ(pool.getFloat("G", "f", f), 1);
    EXPECT_DOUBLE_EQ(f, 0.5);
    EXPECT_EQ(pool.getFloat("G", "none", f), 0);
    EXPECT_EQ(std::string(pool.getString8("G", "s")), "eight");
    EXPECT_EQ(std::u16string(pool.getWideString("G", "w")), u"sixteen");
    EXPECT_EQ(std::u16string(pool.getString16("G", "w3")), u"third");
    EXPECT_EQ(pool.getString8("G", "none"), nullptr);

    // Everything went into the one group of version 0.
    ASSERT_EQ(pool.countGroups(), 1);
    EXPECT_EQ(pool.groupAt(0)->getVersion(), 0);

    // Objects under a version reach the group of that version.
    EXPECT_TRUE(pool.setObject("V", "o", new CmString("x"), 3));
    EXPECT_NE(pool.getObject("V", "o", "CmString", 3), nullptr);
    // Right group and key but the wrong class: the filter works through the pool as it does on a
    // group.
    EXPECT_EQ(pool.getObject("V", "o", "FDefaults", 3), nullptr);
    EXPECT_EQ(pool.getDefaults("V", 3, false)->getVersion(), 3);
    EXPECT_TRUE(pool.setObject("V", "o", nullptr, 3));
    EXPECT_EQ(pool.getObject("V", "o", nullptr, 3), nullptr);
}

// After clear the pool stays closed for good: getDefaults creates nothing even when asked to,
// setters answer false and getters find nothing. Code that still runs at shutdown thus cannot
// bring groups back.
TEST(DefaultPoolTest, ClearClosesThePool)
{
    FDefaultPool pool;
    pool.setInt("G", "k", 1);
    StateKeeper keeper;
    // The pool only notes the address; the object stays with the test, here on the stack.
    pool.addObject(&keeper);
    pool.clear();
    EXPECT_TRUE(pool.isClosed());
    EXPECT_EQ(pool.countGroups(), 0);
    EXPECT_EQ(pool.getDefaults("G", 0, true), nullptr);

    EXPECT_FALSE(pool.setInt("G", "k", 1));
    EXPECT_FALSE(pool.setInt("G", "k", int64(1)));
    EXPECT_FALSE(pool.setFloat("G", "k", 1.0));
    EXPECT_FALSE(pool.setString8("G", "k", "x"));
    EXPECT_FALSE(pool.setWideString("G", "k", u"x"));
    EXPECT_FALSE(pool.setString16("G", "k", u"x"));
    auto* object = new CmString("x");
    EXPECT_FALSE(pool.setObject("G", "k", object));
    // A refused setObject does not take the reference over, so the caller still owns it and must
    // give it back.
    object->releaseRef();
    ForeignThing foreign;
    EXPECT_FALSE(pool.setInterface("G", "k", &foreign));
    int32 value = 0;
    EXPECT_EQ(pool.getInt("G", "k", value), 0);
    EXPECT_EQ(pool.getString8("G", "k"), nullptr);
    EXPECT_EQ(pool.countGroups(), 0);

    // The registered object is no longer stored.
    auto* list = new FAttributes;
    // With the registration gone there is no state to write, hence no "AutoSavers" entry.
    pool.storeAttributes(*list);
    EXPECT_FALSE(list->hasAttribute("AutoSavers"));
    list->releaseRef();
}

// ---------------------------------------------------------------------------
// Archived form and start-up

TEST(DefaultPoolTest, StoresOnlyGroupsWithValues)
{
    FDefaultPool pool;
    pool.getDefaults("Empty");
    pool.getDefaults("Transient")->getValues().setInt("t", 1, 1);
    pool.setInt("b", "n", 2);
    pool.getDefaults("A", 7)->setString8("s", "x");

    auto* list = new FAttributes;
    ASSERT_TRUE(pool.storeAttributes(*list));
    EXPECT_FALSE(list->hasAttribute("AutoSavers")); // nothing registered
    std::vector<std::string> written;
    const int32 count = list->getListCount("Entries");
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* object = list->nextListObject("Entries", "FDefaults");
        ASSERT_NE(object, nullptr);
        // The name is copied before the release, since nextListObject hands out a reference and
        // the object may end with it.
        written.push_back(static_cast<FDefaults*>(object)->getName().text8());
        object->releaseRef();
    }
    // A group holding only transient values is written (without "Values").
    EXPECT_EQ(written, (std::vector<std::string>{"A", "b", "Transient"}));

    FDefaultPool back;
    // Restoring replaces the contents rather than adding to them, so "Stale" must be gone
    // afterwards.
    back.getDefaults("Stale")->setInt("n", 1);
    // The same list was walked to its end above, so the walk must not use its entries up.
    ASSERT_TRUE(back.restoreAttributes(*list));
    EXPECT_EQ(groupNames(back), (std::vector<std::string>{"A", "b", "Transient"}));
    // Asked for without create: the group is found only if version 7 came back with it.
    EXPECT_EQ(back.getDefaults("A", 7, false)->getString8("s"), std::string("x"));
    list->releaseRef();
}

// Follows states from one pool to another: storeAttributes collects them by class name,
// restoreAttributes merely keeps them, and restoreAutoSavers delivers them to the objects
// registered by then.
TEST(DefaultPoolTest, RegisteredObjectsGoUnderAutoSaversAndComeBack)
{
    FDefaultPool pool;
    StateKeeper keeper;
    keeper.value = 42;
    OtherKeeper failing;
    failing.failStore = true;
    pool.addObject(&keeper);
    pool.addObject(&failing);

    auto* list = new FAttributes;
    ASSERT_TRUE(pool.storeAttributes(*list));
    FAttributes* states = list->getSubAttributes("AutoSavers");
    ASSERT_NE(states, nullptr);
    EXPECT_TRUE(states->hasAttribute("CmObject")); // StateKeeper answers its root class name
    EXPECT_FALSE(states->hasAttribute("OtherKeeper"));
    // The object that refused to store leaves no entry, yet storing as a whole succeeds.
    EXPECT_EQ(states->countEntries(), 1);

    FDefaultPool restored;
    StateKeeper newKeeper;
    OtherKeeper newFailing;
    restored.addObject(&newKeeper);
    restored.addObject(&newFailing);
    ASSERT_TRUE(restored.restoreAttributes(*list));
    // Released before the states are delivered, so the pool must have its own hold on them.
    list->releaseRef();
    // Nothing reaches the objects before the second start-up step.
    EXPECT_EQ(newKeeper.restored, 0);
    gCalls.clear();
    // Nothing in this test takes the loaders away again; they stay registered for the tests that
    // run after it in the same program.
    FDefaultPool::addAutoLoader(&firstLoader);
    FDefaultPool::addAutoLoader(&secondLoader);
    // Contents alone do not make the pool loaded; that takes the second step.
    EXPECT_FALSE(restored.isLoaded());
    EXPECT_TRUE(restored.restoreAutoSavers());
    EXPECT_TRUE(restored.isLoaded());
    EXPECT_EQ(newKeeper.value, 42);
    EXPECT_EQ(newKeeper.restored, 1);
    EXPECT_EQ(newFailing.restored, 0); // no state was stored for it
    // The auto-loaders run once, in registration order (and only ours here).
    ASSERT_GE(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0], 1);
    EXPECT_EQ(gCalls[1], 2);

    // The stored states are used once.
    gCalls.clear();
    // Still answers true with nothing left to deliver. The unchanged count shows that a second
    // call does not overwrite what an object has become since.
    EXPECT_TRUE(restored.restoreAutoSavers());
    EXPECT_EQ(newKeeper.restored, 1);
}

// A save before the objects have their states would overwrite the stored ones with fresh defaults,
// so the pool refuses it until restoreAutoSavers has run. Its argument decides whether the
// auto-savers run before the answer comes back.
TEST(DefaultPoolTest, SaveWaitsForTheSecondStartUpStepAndAnswersTheWrite)
{
    RecordedFiles files;
    FDefaultPool pool;
    pool.setInt("G", "k", 1);
    gCalls.clear();
    FDefaultPool::addAutoSaver(&firstSaver);
    FDefaultPool::addAutoSaver(&secondSaver);

    // Refused before anything happens: neither the file function nor an auto-saver is called.
    EXPECT_FALSE(pool.save(true));
    EXPECT_TRUE(RecordedFiles::calls.empty());
    EXPECT_TRUE(gCalls.empty());

    // True because the recorder says so; the pool passes itself as the object to be filled.
    EXPECT_TRUE(pool.load());
    ASSERT_EQ(RecordedFiles::calls.size(), 1u);
    EXPECT_EQ(RecordedFiles::calls[0].kind, "load");
    EXPECT_EQ(RecordedFiles::calls[0].file, u"Defaults.xml");
    EXPECT_EQ(RecordedFiles::calls[0].root, "Defaults");
    EXPECT_EQ((+RecordedFiles::calls[0].object), &pool);

    pool.restoreAutoSavers();
    // Drops whatever loaders left by other tests recorded during start-up, so that positions 0 and
    // 1 belong to the savers.
    gCalls.clear();
    EXPECT_TRUE(pool.save(false));
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(pool.save(true));
    ASSERT_GE(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0], 10);
    EXPECT_EQ(gCalls[1], 20);
    // One load and two saves: save(false) skipped the auto-savers but still wrote.
    ASSERT_EQ(RecordedFiles::calls.size(), 3u);
    EXPECT_EQ(RecordedFiles::calls[2].kind, "save");
    EXPECT_EQ(RecordedFiles::calls[2].file, u"Defaults.xml");
    EXPECT_EQ(RecordedFiles::calls[2].root, "Defaults");

    // A failed write is reported, not hidden.
    RecordedFiles::saveAnswer = false;
    EXPECT_FALSE(pool.save(false));
}

TEST(DefaultPoolTest, WithoutFileFunctionsNothingLoadsOrSaves)
{
    // No RecordedFiles here, since the point is to have no functions at all. The checks are
    // EXPECTs, which do not leave the test, so the line that puts the pair back is reached.
    const auto load = FDefaultPool::getLoadFunction();
    const auto save = FDefaultPool::getSaveFunction();
    FDefaultPool::setFileFunctions(nullptr, nullptr);
    FDefaultPool pool;
    EXPECT_FALSE(pool.load());
    // Opens the way for save, so that the false below comes from the absent function and not from
    // the start-up rule.
    pool.restoreAutoSavers();
    EXPECT_FALSE(pool.save(false));
    FDefaultPool::setFileFunctions(load, save);
}

// ---------------------------------------------------------------------------
// Interfaces

TEST(DefaultPoolTest, AnswersItsInterfacesWithoutCounting)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(FDefaultPool::instance(), pool);
    for (const FUID* iid : {&IDefaultPool::iid, &IDefaultPool2::iid, &IDefaultPool3::iid})
    {
        void* obj = nullptr;
        ASSERT_EQ(pool->queryInterface(iid->toTUID(), &obj), kResultOk);
        // One address serves the three interfaces, so a caller may cast the untyped pointer to
        // whichever it asked for.
        EXPECT_EQ(obj, static_cast<IDefaultPool3*>(pool));
    }
    // Starts as a non-null value so that the clearing on failure can be seen.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_NE(pool->queryInterface(IPlugDefaults::iid.toTUID(), &none), kResultOk);
    EXPECT_EQ(none, nullptr);
    IDefaultPool3* face = pool;
    EXPECT_EQ(face->addRef(), 1u);
    EXPECT_EQ(face->release(), 1u);
    EXPECT_EQ(pool->getRefCount(), 1);

    // The registrars make the pool known to FHostClasses, which then hands out this same object
    // for each of the three ids.
    FHostClasses::runRegistrars();
    for (const FUID* iid : {&IDefaultPool::iid, &IDefaultPool2::iid, &IDefaultPool3::iid})
        EXPECT_EQ(FHostClasses::getInstance(iid->toTUID()), static_cast<FUnknown*>(face));
}

// setInterface looks behind the pointer. A framework object is stored as an object and getObject
// finds it; a foreign one is kept as an interface, visible only through getInterface.
TEST(DefaultPoolTest, InterfacesAreStoredAsObjectsWhenTheyAreOnes)
{
    FDefaultPool pool;
    IDefaultPool* face = &pool;

    auto* object = new CmString("framework");
    EXPECT_TRUE(face->setInterface("G", "obj", object));
    FDefaults* group = pool.getDefaults("G", 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getObject("obj", "CmString"), object);
    EXPECT_EQ(face->getInterface("G", "obj"), static_cast<FUnknown*>(object));

    ForeignThing foreign;
    foreign.count = 2; // one for the pool to take over
    EXPECT_TRUE(face->setInterface("G", "foreign", &foreign));
    EXPECT_EQ(group->getObject("foreign"), nullptr);
    EXPECT_EQ(face->getInterface("G", "foreign"), &foreign);
    EXPECT_EQ(face->getInterface("G", "missing"), nullptr);
    group->removeValue("foreign");
    // The count went from 2 to 1 by the removal alone, which also shows that the getInterface call
    // above added no reference.
    EXPECT_EQ(foreign.count, 1u); // released with the value

    int32 i = 0;
    double f = 0;
    EXPECT_TRUE(face->setInt("G", "i", 3));
    EXPECT_EQ(face->getInt("G", "i", i), 1);
    EXPECT_TRUE(face->setFloat("G", "f", 1.25));
    EXPECT_EQ(face->getFloat("G", "f", f), 1);
    EXPECT_DOUBLE_EQ(f, 1.25);
    EXPECT_TRUE(face->setString8("G", "s", "t"));
    EXPECT_EQ(std::string(face->getString8("G", "s")), "t");
    auto* face3 = static_cast<IDefaultPool3*>(&pool);
    EXPECT_TRUE(face3->setWideString("G", "w", u"w2"));
    // Written by one method and read by another: both names reach the same text value.
    EXPECT_EQ(std::u16string(face3->getString16("G", "w")), u"w2");
}

// Unlike the shared pool, this one is created for each request and counted. Its two interfaces
// share one count, and it reads and writes files under a name and root chosen by the caller.
TEST(PlugDefaultsTest, IsCountedAndLoadsItsOwnFile)
{
    RecordedFiles files;
    FHostClasses::runRegistrars();
    FUnknown* unknown = FHostClasses::getInstance(IPlugDefaults::iid.toTUID());
    ASSERT_NE(unknown, nullptr);
    FUnknown* second = FHostClasses::getInstance(IPlugDefaults::iid.toTUID());
    EXPECT_NE(unknown, second); // a new pool each time
    // Gives up the only reference to the second pool.
    second->release();

    auto* plug = static_cast<IPlugDefaults*>(unknown);
    void* obj = nullptr;
    ASSERT_EQ(plug->queryInterface(IDefaultPool3::iid.toTUID(), &obj), kResultOk);
    auto* pool = static_cast<IDefaultPool3*>(obj);
    // One reference from getInstance and one from queryInterface, so adding another gives 3.
    EXPECT_EQ(plug->addRef(), 3u);
    EXPECT_EQ(plug->release(), 2u);
    pool->setInt("P", "n", 1);

    EXPECT_TRUE(plug->load(u"Plug Settings", "PlugRoot"));
    EXPECT_TRUE(plug->save(u"Plug Settings", "PlugRoot"));
    // Without a file name or a root the call fails before reaching the file functions, which is
    // why two calls are recorded and not four.
    EXPECT_FALSE(plug->save(nullptr, "PlugRoot"));
    EXPECT_FALSE(plug->load(u"Plug Settings", nullptr));
    ASSERT_EQ(RecordedFiles::calls.size(), 2u);
    EXPECT_EQ(RecordedFiles::calls[0].kind, "load");
    EXPECT_EQ(RecordedFiles::calls[0].file, u"Plug Settings.xml");
    EXPECT_EQ(RecordedFiles::calls[0].root, "PlugRoot");
    EXPECT_EQ(RecordedFiles::calls[1].kind, "save");
    EXPECT_EQ(RecordedFiles::calls[1].file, u"Plug Settings.xml");

    EXPECT_EQ(pool->release(), 1u);
    // The last reference: the pool is gone after this, and neither pointer may be used.
    EXPECT_EQ(plug->release(), 0u);
}

// ---------------------------------------------------------------------------
// Legacy binary defaults

namespace
{

// Builds a legacy file in memory.
class LegacyWriter
{
public:
    explicit LegacyWriter(int32 magic = 0x44454631, int32 format = -1)
    {
        stream->writeInt32(magic);
        // The format number belongs to one kind of header only; a negative value leaves it out
        // altogether.
        if (format >= 0) stream->writeInt32(format);
        archive = new FNewArchive(stream, true);
    }
    ~LegacyWriter()
    {
        // The archive works on the stream, so it has to go first.
        delete archive;
        stream->releaseRef();
    }

    // Writes any bare int32; the damaged cases use it for type codes and sizes too.
    void count(int32 n) { stream->writeInt32(n); }
    void text(const char* s) { FString::writeString(*stream, FString(s)); }
    // values is a promise: as many value calls have to follow before the next group.
    void group(int32 version, const char* name, int32 values)
    {
        stream->writeInt32(version);
        text(name);
        stream->writeInt32(values);
    }
    void intValue(const char* key, int32 value)
    {
        text(key);
        // The type code tells the reader what follows: 0 an int32, 2 a double. objectValue takes
        // its code from the caller, 1 for an object and 3 for a string object.
        stream->writeInt32(0);
        stream->writeInt32(value);
    }
    void floatValue(const char* key, double value)
    {
        text(key);
        stream->writeInt32(2);
        stream->writeDouble(value);
    }
    void objectValue(const char* key, int32 type, CmObject* object)
    {
        text(key);
        stream->writeInt32(type);
        archive->writeObject(object, true);
    }
    void record(const char* className, int32 value, const std::vector<int32>& words)
    {
        text(className);
        stream->writeInt32(value);
        // The size is in bytes: two words give 8. It lets the reader step over a record it cannot
        // use.
        stream->writeInt32(static_cast<int32>(words.size() * 4));
        for (int32 word : words)
            stream->writeInt32(word);
    }

    // Lends the stream from its start; the writer still owns it and must outlive the reading.
    FMemoryStream* rewound()
    {
        stream->rewind();
        return stream;
    }

    FMemoryStream* stream = new FMemoryStream;
    FNewArchive* archive;
};

} // namespace

// Follows a whole file through both steps: the import replaces groups of the same name and leaves
// others alone, unlike restoreAttributes, and the object records wait for restoreAutoSavers.
TEST(DefaultPoolLegacyTest, ImportsGroupsValuesAndObjectStates)
{
    LegacyWriter file;
    file.count(2);
    file.group(~3, "Old Group", 5); // negative: the complement
    file.intValue("int", -9);
    file.floatValue("float", 0.125);
    auto* text = new CmString(u"wide text");
    file.objectValue("string", 3, text);
    auto* object = new CmString("as object");
    file.objectValue("object", 1, object);
    // A null object counts among the five announced values but leaves nothing under its key.
    file.objectValue("null", 1, nullptr);
    file.group(0, "Second", 0);
    // The registered objects' records.
    file.count(3);
    file.record("CmObject", 1, {77, 1234}); // more than the object reads
    // No registered object answers to this name, so its 12 bytes must be skipped for the next
    // record to be found.
    file.record("Unknown", 1, {1, 2, 3});
    file.record("OtherKeeper", 1, {88});
    // Released once written; the file holds the contents, not the objects.
    text->releaseRef();
    object->releaseRef();

    FDefaultPool pool;
    pool.getDefaults("Old Group", 0)->setInt("replaced", 1);
    pool.setInt("Untouched", "n", 5);
    StateKeeper keeper;
    OtherKeeper other;
    pool.addObject(&keeper);
    pool.addObject(&other);

    ASSERT_TRUE(pool.importLegacyStream(*file.rewound(), 4));
    // The second argument of the import is what is remembered as the legacy version.
    EXPECT_EQ(pool.getLegacyVersion(), 4);
    // ~3 stands in the file as -4, and taking the complement again gives 3. The lookup does not
    // create, so it finds the group only under that version.
    FDefaults* group = pool.getDefaults("Old Group", 3, false);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->removeValue("replaced"));
    EXPECT_EQ(group->getInt("int"), -9);
    EXPECT_DOUBLE_EQ(group->getFloat("float"), 0.125);
    // Type 3 arrives as a text value, so the string getter reads it, while type 1 below stays an
    // object.
    EXPECT_EQ(std::u16string(group->getWideString("string")), u"wide text");
    CmObject* stored = group->getObject("object", "CmString");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(static_cast<CmString*>(stored)->text8()), "as object");
    EXPECT_EQ(group->getObject("null"), nullptr);
    EXPECT_NE(pool.getDefaults("Second", 0, false), nullptr);
    EXPECT_NE(pool.getDefaults("Untouched", 0, false), nullptr);

    EXPECT_TRUE(pool.restoreAutoSavers());
    // The record held 77 and 1234; the object took the first word and the rest was passed over.
    EXPECT_EQ(keeper.value, 77);
    EXPECT_EQ(other.value, 88); // read from its own record's start
    EXPECT_EQ(keeper.restored, 1);
    EXPECT_EQ(other.restored, 1);
}

TEST(DefaultPoolLegacyTest, TheMagicAndFormatVersionDecide)
{
    struct Case
    {
        const char* label;
        int32 magic;
        int32 format;
        bool accepted;
    };
    // The import is called with 2 as the highest format. "DEF2" carries a format number, accepted
    // up to and including 2; "DEF1" carries none. The other magic is the bytes of "DEF1" in
    // reverse, which must not pass.
    const Case cases[] = {
        {"DEF1", 0x44454631, -1, true},         {"DEF2 at the maximum", 0x44454632, 2, true},
        {"DEF2 below", 0x44454632, 0, true},    {"DEF2 above the maximum", 0x44454632, 3, false},
        {"other magic", 0x31464544, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LegacyWriter file(c.magic, c.format);
        // No record count follows the single group, and the import accepts a file that ends there.
        file.count(1);
        file.group(0, "G", 1);
        file.intValue("k", 1);
        FDefaultPool pool;
        EXPECT_EQ(pool.importLegacyStream(*file.rewound(), 2), c.accepted);
        // -1 means that no legacy file was taken in.
        EXPECT_EQ(pool.getLegacyVersion(), c.accepted ? 2 : -1);
        EXPECT_EQ(pool.countGroups(), c.accepted ? 1 : 0);
    }
    // Without even a magic number to read, the import answers false.
    FMemoryStream empty;
    FDefaultPool pool;
    EXPECT_FALSE(pool.importLegacyStream(empty, 2));
}

// The import is all or nothing: a fault anywhere in the groups leaves the pool's groups and legacy
// version as they were, even when earlier groups were read without trouble.
TEST(DefaultPoolLegacyTest, DamagedFilesChangeNothing)
{
    struct Case
    {
        const char* label;
        // The builders capture nothing, so a plain function pointer can hold them.
        void (*build)(LegacyWriter&);
    };
    // The group counts of 0x7fffffff and -1 come with no group behind them, so a count has to be
    // doubted before it is relied on.
    const Case cases[] = {
        {"huge group count", [](LegacyWriter& f) { f.count(0x7fffffff); }},
        {"negative group count", [](LegacyWriter& f) { f.count(-1); }},
        {"huge value count",
         [](LegacyWriter& f)
         {
             f.count(1);
             // Announces 268435456 values where one follows.
             f.group(0, "G", 0x10000000);
             f.intValue("k", 1);
         }},
        {"truncated value",
         [](LegacyWriter& f)
         {
             f.count(1);
             f.group(0, "G", 2);
             f.intValue("k", 1);
             f.text("cut");
             // Type code 2 promises a double of eight bytes, but a single byte follows and the
             // data ends.
             f.count(2);
             f.stream->writeInt8(1);
         }},
        {"unknown type",
         [](LegacyWriter& f)
         {
             f.count(1);
             f.group(0, "G", 1);
             f.text("k");
             // 9 is none of the type codes in use, and the reader cannot know how much to skip.
             f.count(9);
             f.count(0);
         }},
        {"damaged object",
         [](LegacyWriter& f)
         {
             f.count(1);
             f.group(0, "G", 1);
             f.text("k");
             f.count(1);
             f.count(-1); // a class record that ends here
         }},
        {"missing second group",
         [](LegacyWriter& f)
         {
             // The first group is complete, yet it must not appear in the pool, because the second
             // one never comes.
             f.count(2);
             f.group(0, "G", 1);
             f.intValue("k", 1);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LegacyWriter file;
        c.build(file);
        FDefaultPool pool;
        // Gives the failed import something to harm: afterwards this must be the one group there.
        pool.setInt("Existing", "n", 1);
        EXPECT_FALSE(pool.importLegacyStream(*file.rewound(), 1));
        EXPECT_EQ(groupNames(pool), std::vector<std::string>{"Existing"});
        EXPECT_EQ(pool.getLegacyVersion(), -1);
    }
}

// The object records are judged later than the groups: the import succeeds and the damage shows in
// restoreAutoSavers. Reading stops at the first bad record, and what was delivered before it
// stays.
TEST(DefaultPoolLegacyTest, DamagedObjectRecordsStopTheRestore)
{
    struct Case
    {
        const char* label;
        void (*build)(LegacyWriter&);
        int32 expected;
    };
    const Case cases[] = {
        {"huge record count",
         [](LegacyWriter& f)
         {
             // One good record with the value 5 follows, but expected is 0: the impossible count
             // is refused before any record is read.
             f.count(0x7fffffff);
             f.record("CmObject", 1, {5});
         },
         0},
        {"size beyond the data",
         [](LegacyWriter& f)
         {
             f.count(1);
             f.text("CmObject");
             f.count(1);
             // Claims 400 bytes where 4 follow; the object must not be handed a record that runs
             // past the end.
             f.count(400);
             f.count(6);
         },
         0},
        {"negative size",
         [](LegacyWriter& f)
         {
             f.count(1);
             f.text("CmObject");
             f.count(1);
             // A negative size would send the reader backwards, so it ends the reading too.
             f.count(-4);
             f.count(6);
         },
         0},
        {"second record cut",
         [](LegacyWriter& f)
         {
             f.count(2);
             // This record is whole and reaches the keeper, hence the 7; the next one breaks off
             // after its name.
             f.record("CmObject", 1, {7});
             f.text("OtherKeeper");
         },
         7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LegacyWriter file;
        // No groups, so the record count written by the builder comes straight after.
        file.count(0);
        c.build(file);
        FDefaultPool pool;
        StateKeeper keeper;
        OtherKeeper other;
        pool.addObject(&keeper);
        pool.addObject(&other);
        ASSERT_TRUE(pool.importLegacyStream(*file.rewound(), 1));
        // Damage does not hold up the start: the step answers true and the pool counts as loaded,
        // which is what save waits for.
        EXPECT_TRUE(pool.restoreAutoSavers());
        EXPECT_EQ(keeper.value, c.expected);
        EXPECT_EQ(other.restored, 0);
        EXPECT_TRUE(pool.isLoaded());
    }
}
