// The filtered attribute set over a medium's attributes: the white list of a
// media type or every attribute shown, in display-name order; reads and
// writes passed through; unregistered keys adopted as user attributes with a
// column in a real database, once.

#include "media/browser/filteredattributeset.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using WzMedia::FilteredAttributes;
using WzMedia::MediaDefaults;
using WzMedia::MediaSpecificDefaults;
using WzMedia::UserAttribute;

// Holds the writer until opened, so that what a step queues can be counted.
class FilteredSetGate : public WzMedia::DataBaseWork
{
public:
    // The gate keeps references to the fixture's two flags, so the flags must live as long as the
    // writer may still run it.
    FilteredSetGate(std::atomic<bool>& held, std::atomic<bool>& open)
        : DataBaseWork(false), held(held), open(open)
    {
    }
    CmObject* clone() const override { return nullptr; }
    void execute(WzMedia::MediaBaseWriter&) override
    {
        // Set before the wait: it tells holdWriter that the writer has taken the gate off its
        // queue and is now stuck in it.
        held = true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // The deadline lets the writer go on by itself after two minutes, should a test end
        // without opening the gate.
        while (!open && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool>& held;
    std::atomic<bool>& open;
};

// Counts the change notices of the set.
class FilteredSetListener : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        // Other codes are ignored. The sender is noted as a bare pointer, and the tests look at
        // how many there are.
        if (code == 1) heard.push_back(sender);
    }
    using CmObject::update;
    std::vector<CmObject*> heard;
};

// The program's registry and list settings, a real database in the test's
// folder.
class FilteredAttributesTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        // The defaults are one object for the process. Starting from a fresh one keeps user
        // attributes adopted by one test from being known to the next.
        MediaDefaults::destroy();
        MediaDefaults::instance().registerStandardEntries();
        ASSERT_FALSE(folder.path.empty());
        // Stays null when a file system already exists, so TearDown deletes just the one made
        // here.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // The volumes come from recorded test data instead of the machine's own, and are set
        // before the database is made.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo",
                                   folder.at("sys"));
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
    }
    void TearDown() override
    {
        // A test that failed early may have left the writer in its gate; opening it first keeps
        // the database's end from waiting for the gate's deadline.
        open = true;
        base.reset();
        Platform::setVolumeSources("", "");
        delete files;
        MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    // A set without a white list and without exclusions, showing all. The pointer deletes the set
    // directly, so a test must give back every further reference it took before the set goes.
    std::unique_ptr<FilteredAttributes> all(WzMedia::IAttributes* source)
    {
        return std::unique_ptr<FilteredAttributes>(
            new FilteredAttributes(source, nullptr, true, {}, base.get()));
    }
    // Keeps the set's own order, so comparing the result checks sorting as well as content.
    static std::vector<std::string> ids(FilteredAttributes& set)
    {
        std::vector<std::string> out;
        for (int32 i = 0; i < set.countAttributes(); ++i)
            out.push_back(set.getAttributeID(i));
        return out;
    }
    // The assertion leaves only this function when it fails; the test records the failure and
    // carries on.
    void settle() { ASSERT_TRUE(base->getWriter()->waitIdle(120000)); }
    // Holds the writer; what is queued after this waits.
    void holdWriter()
    {
        // Once the writer is running the gate, the gate no longer counts as queued, so
        // countQueued() gives exactly the work added after holdWriter returned.
        base->getWriter()->enqueue(new FilteredSetGate(held, open));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!held && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(held.load());
    }
    // Asks SQLite for the table's columns in the database file itself, which hasColumn(), a
    // question to the table object, does not prove. One column of that name reads as [{"n":1}].
    std::string columnsNamed(const char* id)
    {
        return DatabaseTesting::cli(
            file,
            std::string("SELECT count(*) AS n FROM pragma_table_info('media') WHERE name = '") + id + "'");
    }

    // Declared before file, whose initialiser asks it for a path; members are initialised in the
    // order they are declared.
    QuivraTesting::TempFolder folder{"filteredset"};
    std::string file = folder.at("karnbox.db");
    FNFileSystem* files = nullptr;
    std::unique_ptr<WzMedia::MediaBase> base;
    // Declared after base and therefore destroyed before it, which is harmless because TearDown
    // has ended the database and its writer by then.
    std::atomic<bool> held{false}, open{false};
};

TEST_F(FilteredAttributesTest, TheWhiteListShowsAttributesTheMediumLacksInDisplayNameOrder)
{
    // A list of the test's own, not one found in MediaDefaults, so entries can be added to it
    // directly, a duplicate included.
    MediaSpecificDefaults specifics("FilteredKind");
    // Not in display-name order, one twice, one excluded.
    for (const char* id : {"MediaRating", "FileName", "MediaComment", "FileName", "FilePath"})
        specifics.whiteList.add(new WzMedia::AttrRecord(id));
    WzMedia::PAttributes medium;
    medium.setAttribute("FileName", Variant(u"Kick.wav"), 0);
    medium.setAttribute("MediaRating", Variant(int64(4)), 0);
    medium.setAttribute("MediaAuthor", Variant(u"not on the list"), 0);
    // False means the white list decides. No database is given, and none is needed, as no key has
    // to be adopted.
    FilteredAttributes set(&medium, &specifics, false, {"FilePath"});

    std::vector<std::string> expected;
    // Five list entries leave three: the second FileName is dropped and FilePath is excluded.
    // MediaComment stays although the medium has no value for it.
    for (const char* id : {"MediaComment", "FileName", "MediaRating"})
        expected.push_back(id);
    // The order is worked out from the registered display names, so the test does not depend on
    // how they are worded.
    std::sort(expected.begin(), expected.end(),
              [&](const std::string& a, const std::string& b)
              {
                  auto* left = handler(a.c_str());
                  auto* right = handler(b.c_str());
                  return std::u16string(left->getDisplayName()) < std::u16string(right->getDisplayName());
              });
    EXPECT_EQ(ids(set), expected);
    EXPECT_TRUE(set.hasAttribute("MediaComment"));
    // The medium does have this attribute; the set answers for what it shows, not for what its
    // source holds.
    EXPECT_FALSE(set.hasAttribute("MediaAuthor"));
    EXPECT_FALSE(set.hasAttribute("FilePath"));

    // The lacking attribute reads as the medium reads it: not at all.
    Variant value(int64(7));
    EXPECT_EQ(set.getAttribute("MediaComment", value), medium.getAttribute("MediaComment", value));
    EXPECT_EQ(value.getKind(), Variant::kEmpty) << "the value is emptied first";
    EXPECT_EQ(AttributeTesting::textOf(set, "FileName"), "Kick.wav");

    // Past the last entry there is nothing.
    const int32 count = set.countAttributes();
    uint32 flags = 99;
    EXPECT_EQ(set.getAttributeID(count), nullptr);
    EXPECT_EQ(set.getAttributeID(-1), nullptr);
    EXPECT_EQ(set.getAttributeAt(count, flags, &value), nullptr);
    // An entry gives the source's flags and value.
    medium.setAttributeFlags("MediaRating", 0x12);
    // The position depends on the display names, so it is looked up by key; -1 remains when the
    // key is not listed and stops the test before it is used as an index.
    int32 rating = -1;
    for (int32 i = 0; i < count; ++i)
        if (std::string(set.getAttributeID(i)) == "MediaRating") rating = i;
    ASSERT_GE(rating, 0);
    EXPECT_STREQ(set.getAttributeAt(rating, flags, &value), "MediaRating");
    EXPECT_EQ(flags, 0x12u);
    EXPECT_EQ(int64{value.intValue}, 4);
}

TEST_F(FilteredAttributesTest, ShowingAllSkipsHiddenAndRemovedAttributesAndSortsByDisplayName)
{
    WzMedia::PAttributes medium;
    medium.setAttribute("MediaRating", Variant(int64(2)), 0);
    medium.setAttribute("FileName", Variant(u"a.wav"), 0);
    medium.setAttribute("MediaComment", Variant(u"gone"), 0);
    medium.removeAttribute("MediaComment"); // left unset (0x20)
    // The hidden flag alone keeps this one out; its value is as good as the others'.
    medium.setAttribute("MediaIcon", Variant(u"icon"), WzMedia::kHidden);
    medium.setAttribute("MediaAuthor", Variant(u"me"), 0);
    auto set = all(&medium);
    // Three of the five attributes set above are left, written here unsorted.
    std::vector<std::string> expected = {"MediaRating", "FileName", "MediaAuthor"};
    std::sort(expected.begin(), expected.end(),
              [&](const std::string& a, const std::string& b)
              {
                  return std::u16string(handler(a.c_str())->getDisplayName()) <
                         std::u16string(handler(b.c_str())->getDisplayName());
              });
    EXPECT_EQ(ids(*set), expected);
    // Known keys are shown through the handler the registry already has, the very same object, not
    // through one made for the set.
    for (int32 i = 0; i < set->countAttributes(); ++i)
        EXPECT_EQ(set->entryAt(i)->getHandler(), handler(set->getAttributeID(i)));
    EXPECT_EQ(set->getAttributeID(set->countAttributes()), nullptr);

    // Excluded keys stay out here too.
    FilteredAttributes without(&medium, nullptr, true, {"FileName"}, base.get());
    EXPECT_FALSE(without.hasAttribute("FileName"));
    // The exclusion takes away exactly one entry and leaves the rest of the medium's attributes
    // listed.
    EXPECT_EQ(without.countAttributes(), set->countAttributes() - 1);

    // The set answers as an attribute set, counted.
    void* face = nullptr;
    ASSERT_EQ(set->queryInterface(WzMedia::IAttributes::iid, &face), Veltraxon::kResultOk);
    // Compared after a cast, because an interface of a class with several bases may lie at another
    // address than the object itself.
    EXPECT_EQ(face, static_cast<WzMedia::IAttributes*>(set.get()));
    EXPECT_EQ(set->getRefCount(), 2);
    // The interface counts on the set's own counter: 1 before the question, 2 after the answer, 1
    // again here. Only then may the unique pointer delete the set.
    static_cast<WzMedia::IAttributes*>(face)->release();
    EXPECT_EQ(set->getRefCount(), 1);
}

TEST_F(FilteredAttributesTest, TheIconIsNotWrittenThroughTheSetOtherAttributesAre)
{
    WzMedia::PAttributes medium;
    medium.setAttribute("MediaIcon", Variant(u"drum"), WzMedia::kHidden);
    medium.setAttribute("MediaRating", Variant(int64(1)), 0);
    auto set = all(&medium);
    // 1 means refused and 0 done; the medium's icon is read afterwards to show that the refusal
    // changed nothing.
    EXPECT_EQ(set->setAttribute("MediaIcon", Variant(u"other"), 0), 1);
    EXPECT_EQ(AttributeTesting::textOf(medium, "MediaIcon"), "drum");
    // A refused icon object still has the reference it was handed given up,
    // as every set takes it over (drawn media offer their icons this way).
    auto* icon = new CmObject;
    // Makes two references, one for the set to take over and one for the test. Without the second,
    // the refused call would end the object before its count could be read.
    icon->addRef();
    EXPECT_EQ(set->setAttribute("MediaIcon", Variant(static_cast<Veltraxon::FUnknown*>(icon)), 0), 1);
    EXPECT_EQ(icon->getRefCount(), 1);
    icon->releaseRef();
    EXPECT_EQ(set->setAttribute("MediaRating", Variant(int64(5)), 0), 0);
    EXPECT_EQ(AttributeTesting::textOf(medium, "MediaRating"), "5");
    EXPECT_EQ(set->setAttributeFlags("MediaRating", 2), 0);
    uint32 flags = 0;
    EXPECT_EQ(set->getAttributeFlags("MediaRating", flags), 0);
    EXPECT_EQ(flags, 2u);
    // Removing goes through to the medium, which then has no value to show.
    EXPECT_EQ(set->removeAttribute("MediaRating"), 0);
    EXPECT_EQ(AttributeTesting::textOf(medium, "MediaRating"), "<none>");
    flags = 7;
    EXPECT_EQ(set->getAttributeFlags("NoSuchKey", flags), 1);
    EXPECT_EQ(flags, 0u) << "the flags are cleared first";
}

TEST_F(FilteredAttributesTest, AnUnknownKeyBecomesAUserAttributeWithOneColumnOnce)
{
    WzMedia::PAttributes medium;
    medium.setAttribute("MyTag", Variant(u"found in the file"), 0);
    // The writer is held before the set is made, since making the set is what queues the column. A
    // free writer might finish it before it could be counted.
    holdWriter();
    auto set = all(&medium);
    EXPECT_EQ(base->getWriter()->countQueued(), 1) << "one column";
    open = true;
    // Waiting until the writer is idle comes before the questions about the column, which is the
    // writer's work.
    settle();

    UserAttribute* made = MediaDefaults::instance().findUserAttribute("MyTag");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, u"MyTag");
    EXPECT_EQ(made->type, UserAttribute::kText);
    WzMedia::AttributeHandler* registered =
        WzMedia::AttributeRegistry::instance().findHandler("MyTag", false);
    ASSERT_NE(registered, nullptr);
    // An adopted key has no better name to offer, so the key itself is what the user sees.
    EXPECT_EQ(std::u16string(registered->getDisplayName()), u"MyTag");
    ASSERT_EQ(set->countAttributes(), 1);
    EXPECT_EQ(set->entryAt(0)->getHandler(), registered);
    EXPECT_TRUE(base->getTable()->hasColumn("MyTag"));
    EXPECT_EQ(columnsNamed("MyTag"), R"([{"n":1}])");

    // Found registered from now on: nothing more is made or queued.
    const size_t handlers = WzMedia::AttributeRegistry::instance().handlers().size();
    // Both flags must be back at false before the next gate is queued. A held flag left true would
    // end holdWriter's wait at once, and an open flag left true would let the gate pass straight
    // through.
    held = false;
    open = false;
    holdWriter();
    // Both ways to meet the key again are tried: rebuilding the first set and building a second
    // one over another medium.
    set->refresh();
    WzMedia::PAttributes another;
    another.setAttribute("MyTag", Variant(u"again"), 0);
    auto second = all(&another);
    EXPECT_EQ(base->getWriter()->countQueued(), 0);
    open = true;
    settle();
    EXPECT_EQ(WzMedia::AttributeRegistry::instance().handlers().size(), handlers);
    // Compared by address: the record made the first time is still the one in use.
    EXPECT_EQ(MediaDefaults::instance().findUserAttribute("MyTag"), made);
    EXPECT_EQ(second->entryAt(0)->getHandler(), registered);
}

// What a key's value and spelling make of it.
TEST_F(FilteredAttributesTest, OnlyPlainIdentifiersWithValuesOfAUserTypeAreAdopted)
{
    // The longest key that is adopted; one more byte in the next line crosses the limit, so both
    // sides of it are tested.
    const std::string longest(FilteredAttributes::kMaximumKeyLength, 'k');
    const std::string tooLong = longest + "k";
    // Each row gives a key with its value and what is expected of the pair. For keys that are not
    // adopted the type, precision and name mean nothing and stay unchecked.
    const struct
    {
        std::string key;
        Variant value;
        bool adopted;
        uint16 type;
        // Decimal places of a number. A plain key such as Weight gets 2, while UserNum3_Depth
        // carries its own 3 in the key.
        int16 precision;
        // Null where the name is not compared. UserNum3_Depth is expected to be named Depth,
        // without its prefix; Weight keeps its whole key.
        const char16* name;
    } cases[] = {
        {"My Tag", Variant(u"spaced"), false, 0, 0, nullptr},
        {"1stTake", Variant(u"digit first"), false, 0, 0, nullptr},
        {"take-2", Variant(u"dash"), false, 0, 0, nullptr},
        {"caf\xC3\xA9", Variant(u"not ASCII"), false, 0, 0, nullptr},
        {"x'); DROP TABLE media; --", Variant(u"quote"), false, 0, 0, nullptr},
        {tooLong, Variant(u"64 bytes"), false, 0, 0, nullptr},
        {longest, Variant(u"63 bytes"), true, UserAttribute::kText, 0, nullptr},
        {"_Takes", Variant(int64(3)), true, UserAttribute::kInteger, 0, u"_Takes"},
        {"Weight", Variant(2.5), true, UserAttribute::kNumber, 2, u"Weight"},
        {"Label8", Variant("eight-bit"), true, UserAttribute::kText, 0, u"Label8"},
        {"UserNum3_Depth", Variant(1.25), true, UserAttribute::kNumber, 3, u"Depth"},
    };
    WzMedia::PAttributes medium;
    for (const auto& each : cases)
        medium.setAttribute(each.key.c_str(), each.value, 0);
    // An object is no value a user attribute holds (the set takes it over).
    medium.setAttribute("Blob",
                        Variant(static_cast<Veltraxon::FUnknown*>(
                            static_cast<WzMedia::IAttributes*>(new WzMedia::PAttributes))),
                        0);
    auto set = all(&medium);
    settle();
    // Eleven rows and Blob make twelve entries. A key that is not adopted is still shown, it just
    // gets no user attribute, handler or column.
    EXPECT_EQ(set->countAttributes(), int32(std::size(cases)) + 1) << "every key is listed";
    EXPECT_TRUE(set->hasAttribute("Blob"));
    EXPECT_EQ(MediaDefaults::instance().findUserAttribute("Blob"), nullptr);
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.key);
        EXPECT_TRUE(set->hasAttribute(each.key.c_str()));
        UserAttribute* made = MediaDefaults::instance().findUserAttribute(each.key.c_str());
        WzMedia::AttributeHandler* registered =
            WzMedia::AttributeRegistry::instance().findHandler(each.key.c_str(), false);
        // Record, handler and column come together or not at all: a key with just one or two of
        // them would fail here.
        EXPECT_EQ(made != nullptr, each.adopted);
        EXPECT_EQ(registered != nullptr, each.adopted);
        EXPECT_EQ(base->getTable()->hasColumn(each.key.c_str()), each.adopted);
        // Nothing more to compare for a key that was not adopted, and no record to read from.
        if (!made) continue;
        EXPECT_EQ(made->id, each.key);
        EXPECT_EQ(made->type, each.type);
        EXPECT_EQ(made->precision, each.precision);
        if (each.name) EXPECT_EQ(made->name, each.name);
    }
    EXPECT_EQ(DatabaseTesting::cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":0}])")
        << "the table is still there";
}

TEST_F(FilteredAttributesTest, ARemovedUserAttributeStillCarriedComesBack)
{
    // The pointer is kept, since MediaDefaults holds this very record, and the test can watch its
    // removed mark change and compare addresses at the end.
    auto* attribute = new UserAttribute("UserText_Mood", u"Mood", UserAttribute::kText, 0);
    MediaDefaults::instance().addUserAttributeRecord(attribute);
    // Removing marks the record and keeps it in the list, which is what makes a return possible.
    MediaDefaults::instance().removeUserAttribute("UserText_Mood");
    ASSERT_EQ(attribute->removed, 1);
    WzMedia::PAttributes medium;
    medium.setAttribute("UserText_Mood", Variant(u"dark"), 0);
    // Building the set meets the key on the medium; that alone clears the mark, registers a
    // handler and brings the column.
    auto set = all(&medium);
    settle();
    EXPECT_EQ(attribute->removed, 0);
    WzMedia::AttributeHandler* registered =
        WzMedia::AttributeRegistry::instance().findHandler("UserText_Mood", false);
    ASSERT_NE(registered, nullptr);
    // The name comes from the record kept from before, not from the key, as it would for an
    // unknown one.
    EXPECT_EQ(std::u16string(registered->getDisplayName()), u"Mood");
    EXPECT_TRUE(base->getTable()->hasColumn("UserText_Mood"));
    EXPECT_EQ(MediaDefaults::instance().findUserAttribute("UserText_Mood"), attribute) << "not made twice";
}

// A user attribute the library knows and has not removed is its handler's
// to show: without one registered the key is not listed at all.
TEST_F(FilteredAttributesTest, AKnownUserAttributeWithoutItsHandlerIsNotListed)
{
    // Adding the record registers no handler. The key is therefore neither unknown, which would
    // get it adopted, nor removed, which would bring it back.
    MediaDefaults::instance().addUserAttributeRecord(
        new UserAttribute("UserText_Known", u"Known", UserAttribute::kText, 0));
    WzMedia::PAttributes medium;
    medium.setAttribute("UserText_Known", Variant(u"kept"), 0);
    medium.setAttribute("MediaComment", Variant(u"shown"), 0);
    auto set = all(&medium);
    EXPECT_EQ(ids(*set), std::vector<std::string>{"MediaComment"});
    // Building the set did not register one on the way either.
    EXPECT_EQ(WzMedia::AttributeRegistry::instance().findHandler("UserText_Known", false), nullptr);
}

TEST_F(FilteredAttributesTest, AChangedWhiteListRebuildsUnlessAllAreShown)
{
    // Found in MediaDefaults and made there when new, so the defaults own it and this reference
    // ends with them.
    MediaSpecificDefaults& specifics = *MediaDefaults::instance().findSpecific("FilteredFollow", true);
    specifics.addToWhiteList("FileName");
    WzMedia::PAttributes medium;
    medium.setAttribute("FileName", Variant(u"a.wav"), 0);
    medium.setAttribute("MediaRating", Variant(int64(1)), 0);
    FilteredAttributes set(&medium, &specifics, false, {}, base.get());
    // Notices left from the set-up are delivered before the listener joins, so they are not
    // counted below.
    FDependencies::instance()->flushDeferred();
    FilteredSetListener listener;
    set.addDependent(&listener);
    EXPECT_EQ(ids(set), std::vector<std::string>{"FileName"});

    specifics.addToWhiteList("MediaRating");
    // List changes reach the set as deferred notices; until this call it would still show one
    // attribute.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(set.countAttributes(), 2);
    EXPECT_EQ(listener.heard.size(), 1u);

    // Switching the mode is heard at once, without a flush: the count goes from 1 to 2.
    set.setShowAll(true);
    EXPECT_EQ(listener.heard.size(), 2u);
    specifics.removeFromWhiteList("FileName");
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(listener.heard.size(), 2u) << "all are shown: the list does not matter";
    EXPECT_EQ(set.countAttributes(), 2);

    // The list is read anew on the way back, so the removal that was ignored meanwhile counts now
    // and MediaRating alone is left.
    set.setShowAll(false);
    EXPECT_EQ(ids(set), std::vector<std::string>{"MediaRating"});
    // The copy gets the same source medium, mode and list, and registers for the list's changes
    // itself.
    std::unique_ptr<FilteredAttributes> copy(static_cast<FilteredAttributes*>(set.clone()));
    EXPECT_EQ(ids(*copy), ids(set));
    EXPECT_EQ(copy->getSource(), &medium);
    specifics.addToWhiteList("FileName");
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(copy->countAttributes(), 2) << "the copy follows the list too";
    // The listener is declared after the set and is destroyed before it, so it has to leave the
    // set's dependents here.
    set.removeDependent(&listener);

    // The list settings may go first (shut-down): the sets let go of them
    // safely afterwards.
    MediaDefaults::destroy();
    // The copy goes here and the first set at the end of the test, both after the list they
    // followed. The reference specifics must not be used from here on.
    copy.reset();
}

} // namespace
