// A value column of the category search: the attributes it offers, the
// filter it builds from the selection, a restored selection waiting for its
// values, the location calls and their answers, the view's selection modes,
// the statistics registration, and how its cells are laid out and coloured.

#include "media/filters/valuelistfiltercontroller.h"

#include "filtertesting.h"
#include "statistics/statisticstesting.h"

#include "media/attributes/attributelocationcache.h"
#include "media/attributes/mediadefaults.h"
#include "media/attributes/valuelisthandler.h"
#include "media/scanner/filesystemcache.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/valuelistfilter.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"
#include "gui/graphics/udibitmap.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using WzMedia::CategoryDefaults;
using WzMedia::IMediaLocationObserver;
using WzMedia::ValueListFilter;
using WzMedia::ValueListFilterController;
using WzMedia::ValueListFilterMatrixDef;

// Turns program strings into UTF-8, so that expectations can be written as plain literals.
std::string narrow(const Veltraxon::ConstString& text)
{
    return AttributeTesting::utf8(text);
}

// Null and objects of another class give an empty text, so a wrong element shows up as a failed
// comparison and not as a bad cast.
std::string textOf(const CmObject* value)
{
    Veltraxon::String text;
    if (value && value->isA("CmVariant")) static_cast<const CmVariant*>(value)->toString(text);
    return narrow(text);
}

// Keeps the order of the list, so comparing the result checks the order of the values as well.
std::vector<std::string> texts(const CmArray& list)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < list.count(); ++i)
        out.push_back(textOf(list.at(i)));
    return out;
}

// Counts by value text, and the registrations it was asked for.
class FakeHook : public CmObject, public WzMedia::IAttributeStatisticsHook
{
public:
    // Answers for the statistics interface itself and leaves the others to CmObject. The reference
    // is added before the pointer is handed out, and the caller has to release it.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IAttributeStatisticsHook::iid))
        {
            addRef();
            *obj = static_cast<IAttributeStatisticsHook*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // CmObject and the interface both declare the reference calls; these two send both to the one
    // count, so it does not matter through which base a reference is taken.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 getValueState(const char*, const Variant&) override { return kValueCounted; }
    // The id is noted before the lookup, so a value without a count is recorded as well. The
    // counts are not kept by attribute: Rock gives 4 under any id, and it is the noted id that
    // tells which attribute was asked for.
    int32 countOf(const char* id, const Variant& value) override
    {
        asked.push_back(id);
        // The temporary variant lives to the end of this statement, long enough for textOf() to
        // read it.
        auto found = counts.find(textOf(std::make_unique<CmVariant>(value).get()));
        return found == counts.end() ? 0 : found->second;
    }
    // An observer that registers twice is listed twice. A size of 1 after a change of attribute
    // therefore proves that the earlier registration was taken back.
    void addObserver(const char* id, WzMedia::IAttributeStatisticsObserver* observer) override
    {
        registered.push_back(id);
        observers.push_back(observer);
    }
    void removeObserver(WzMedia::IAttributeStatisticsObserver* observer) override
    {
        ++removals;
        std::erase(observers, observer);
    }

    std::map<std::string, int32> counts;
    std::vector<std::string> registered;
    std::vector<std::string> asked;
    // Plain pointers without a reference: an observer has to unregister before it is destroyed, or
    // the next notice would reach a dead object.
    std::vector<WzMedia::IAttributeStatisticsObserver*> observers;
    int32 removals = 0;
};

class ValueListFilterControllerTest : public FilterTesting::FilterEditorTest
{
protected:
    void SetUp() override
    {
        FilterEditorTest::SetUp();
        // The filter attributes are the test's alone: the start-up's standard
        // ones step aside (a test before may have left them, or none).
        WzMedia::MediaDefaults& defaults = WzMedia::MediaDefaults::instance();
        // The ids are kept in a member of the fixture, so the loop can remove attributes while it
        // walks them, and TearDown() can put them back in the same order.
        before = defaults.filterAttributeIds();
        for (const std::string& id : before)
            defaults.removeFilterAttribute(id.c_str());
        for (const char* id : kOffered)
            defaults.addFilterAttribute(id);
        // Delivers the notices of these changes now, before a column exists that could take them
        // for changes of its own.
        FilterTesting::deliverNotices();
        cache = new WzMedia::AttributeLocationCache(nullptr);
    }
    // The test's attributes go before the earlier ones return, so later tests find the list as it
    // was. The cache is released after the notices are delivered.
    void TearDown() override
    {
        WzMedia::MediaDefaults& defaults = WzMedia::MediaDefaults::instance();
        for (const std::string& id : defaults.filterAttributeIds())
            defaults.removeFilterAttribute(id.c_str());
        for (const std::string& id : before)
            defaults.addFilterAttribute(id.c_str());
        FilterTesting::deliverNotices();
        cache->releaseRef();
        FilterEditorTest::TearDown();
    }
    // Makes the column through the helper and gives it the cache but no database. A query then has
    // no media to find, so tests supply values through fill() or the cache. The caller owns the
    // reference returned.
    ValueListFilterController* column()
    {
        auto* made = FilterTesting::make<ValueListFilterController>("WzMedia::ValueListFilterController");
        made->setSources(nullptr, cache);
        return made;
    }
    // Takes the name shown in the pop-up, not the attribute's id: "Style" selects MusicalStyle.
    // The column follows the change of the string list by notice, so the notices are delivered
    // before this returns.
    static void choose(ValueListFilterController& editor, const char16* name)
    {
        editor.getAttributeList()->fromString(name);
        FilterTesting::deliverNotices();
    }
    // The handler's values, as a finished query would leave them.
    static void fill(ValueListFilterController& editor, const std::vector<const char16*>& values)
    {
        // Adds to the values already there and does not replace them: filling Ambient and Rock and
        // later Jazz leaves three values.
        for (const char16* each : values)
            editor.getValueHandler()->addValuesOf(Variant(each));
        FilterTesting::deliverNotices();
    }
    // Defaults with one entry for the attribute.
    static WzMedia::FilterDefaults* defaultsFor(const char* id, int32 flags, const std::vector<const char16*>& fixed)
    {
        auto* entry = new CategoryDefaults(id);
        entry->flags = flags;
        for (const char16* each : fixed)
            entry->addValue(new WzMedia::CategoryValue(new CmVariant(each)));
        auto* list = new CmArray(0, 4);
        list->ownership = 1;
        list->add(entry);
        auto* made = new WzMedia::FilterDefaults;
        made->setCategoryDefaults(list);
        list->releaseRef();
        return made;
    }

    // The list of a new column therefore has four lines: the dash and these three.
    static constexpr const char* kOffered[] = {"MusicalStyle", "MusicalCharacter", "MusicalInstrument"};
    WzMedia::AttributeLocationCache* cache = nullptr;
    std::vector<std::string> before;
};

TEST_F(ValueListFilterControllerTest, ThePopUpOffersTheFilterAttributesAfterADash)
{
    ValueListFilterController* editor = column();
    UStringListValue* list = editor->getAttributeList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 4);
    EXPECT_EQ(narrow(Veltraxon::String(list->getString(0))), "-");
    // The names are gathered first and looked up one by one, so the test does not fix the order in
    // which the attributes are offered.
    std::vector<std::string> names;
    for (int32 i = 1; i < list->count(); ++i)
        names.push_back(narrow(Veltraxon::String(list->getString(i))));
    EXPECT_EQ(names.size(), 3u);
    for (const char* id : kOffered)
    {
        const std::string name = narrow(Veltraxon::String(handler(id)->getDisplayName()));
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_EQ(editor->findValue("attributeList"), list);
    EXPECT_EQ(editor->getViewName(), "ValueListFilter");

    // An attribute no longer offered falls back to "-".
    choose(*editor, u"Style");
    EXPECT_EQ(editor->getAttributeId(), "MusicalStyle");
    // Removing an attribute reaches the column with the delivered notice. Then the list is rebuilt
    // with the dash and the two remaining names, which makes 3.
    WzMedia::MediaDefaults::instance().removeFilterAttribute("MusicalStyle");
    FilterTesting::deliverNotices();
    EXPECT_EQ(FilterTesting::text(list), "-");
    EXPECT_EQ(list->count(), 3);
    // Still offered: kept.
    choose(*editor, u"Character");
    // Character is now the last attribute offered. The list is rebuilt again, and the choice has
    // to survive that although the lines around it changed.
    WzMedia::MediaDefaults::instance().removeFilterAttribute("MusicalInstrument");
    FilterTesting::deliverNotices();
    EXPECT_EQ(FilterTesting::text(list), "Character");
    WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalStyle");
    WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalInstrument");
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, CharactersMustAllHoldOtherAttributesAny)
{
    // With Dark and Warm selected, a medium must contain both characters to pass, while for styles
    // it is enough to equal one of the two.
    struct Case
    {
        const char16* name;
        const char* id;
        int32 combination;
        int32 op;
    } cases[] = {
        {u"Character", "MusicalCharacter", WzMedia::CompoundFilter::kAllOf, WzMedia::Condition::kContains},
        {u"Style", "MusicalStyle", WzMedia::CompoundFilter::kAnyOf, WzMedia::Condition::kEquals},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.id);
        ValueListFilterController* editor = column();
        choose(*editor, each.name);
        fill(*editor, {u"Dark", u"Soft", u"Warm"});
        // The list with the rows is made by createView(), so nothing can be selected in
        // getValueView() before this call.
        UView* view = editor->createView("valueList", nullptr);
        ASSERT_NE(view, nullptr);
        UMatrixView* list = editor->getValueView();
        ASSERT_EQ(list->getRowCount(), 3);
        // selectRow() adds to the selection: after both calls rows 0 and 2 are selected and the
        // Soft between them is not.
        list->selectRow(0);
        list->selectRow(2);
        auto* filter = static_cast<ValueListFilter*>(editor->createFilter());
        ASSERT_NE(filter, nullptr);
        EXPECT_STREQ(filter->className(), "WzMedia::ValueListFilter");
        EXPECT_EQ(filter->type, each.combination);
        EXPECT_EQ(narrow(filter->attribId), each.id);
        EXPECT_EQ(filter->op, each.op);
        EXPECT_EQ(texts(filter->values), (std::vector<std::string>{"Dark", "Warm"}));
        // One condition for each selected value.
        EXPECT_EQ(filter->countFilters(), 2);
        EXPECT_EQ(texts(editor->getSelectedValues()), (std::vector<std::string>{"Dark", "Warm"}));
        filter->releaseRef();
        // The view goes before its column, since its rows are drawn from the column's values.
        view->releaseRef();
        editor->releaseRef();
    }
    // Without an attribute: any, equals, no values.
    ValueListFilterController* none = column();
    // A column still set to the dash also builds a filter, so the caller gets an object with no
    // conditions and not null.
    auto* filter = static_cast<ValueListFilter*>(none->createFilter());
    EXPECT_EQ(filter->type, WzMedia::CompoundFilter::kAnyOf);
    EXPECT_EQ(filter->op, WzMedia::Condition::kEquals);
    EXPECT_EQ(filter->countFilters(), 0);
    filter->releaseRef();
    none->releaseRef();
}

TEST_F(ValueListFilterControllerTest, ARestoredSelectionWaitsForItsValues)
{
    ValueListFilterController* editor = column();
    UView* view = editor->createView("valueList", nullptr);
    // The stored filter lives on the stack and takes a reference to each value it is given, so the
    // one from new is released inside the loop.
    ValueListFilter stored(WzMedia::CompoundFilter::kAnyOf);
    stored.attribId = Veltraxon::String("MusicalStyle");
    for (const char16* each : {u"Jazz", u"Rock"})
    {
        auto* value = new CmVariant(each);
        stored.addValue(value);
        value->releaseRef();
    }
    // Restoring sets the attribute as well as the values, so the pop-up changes without choose().
    ASSERT_TRUE(editor->setFilter(&stored));
    FilterTesting::deliverNotices();
    EXPECT_EQ(FilterTesting::text(editor->getAttributeList()), "Style");
    EXPECT_EQ(editor->getAttributeId(), "MusicalStyle");
    // Nothing listed yet: both wait.
    EXPECT_EQ(texts(editor->getPendingValues()), (std::vector<std::string>{"Jazz", "Rock"}));
    EXPECT_EQ(editor->getSelectedValues().count(), 0);

    // The log is attached after the restore, so a selection notice found in it comes from the
    // values that arrived later.
    FilterTesting::ChangeLog log(editor);
    // The location query delivers one of them, then the other.
    fill(*editor, {u"Ambient", u"Rock"});
    UMatrixView* list = editor->getValueView();
    // The rows are sorted, Ambient 0 and Rock 1. Rock leaves the pending values as it is selected,
    // while Jazz goes on waiting.
    ASSERT_EQ(list->getRowCount(), 2);
    EXPECT_FALSE(list->isRowSelected(0));
    EXPECT_TRUE(list->isRowSelected(1));
    EXPECT_EQ(texts(editor->getSelectedValues()), std::vector<std::string>{"Rock"});
    EXPECT_EQ(texts(editor->getPendingValues()), std::vector<std::string>{"Jazz"});
    EXPECT_NE(std::find(log.codes.begin(), log.codes.end(), ValueListFilterController::kSelectionChanged),
              log.codes.end());
    // Jazz sorts in between and pushes Rock from row 1 to row 2. The selection has to follow the
    // value: if it stayed with the row number, Rock would lose it to Jazz.
    fill(*editor, {u"Jazz"});
    ASSERT_EQ(list->getRowCount(), 3);
    EXPECT_TRUE(list->isRowSelected(1)); // Jazz
    EXPECT_TRUE(list->isRowSelected(2)); // Rock
    EXPECT_EQ(editor->getPendingValues().count(), 0);
    auto* filter = static_cast<ValueListFilter*>(editor->createFilter());
    EXPECT_EQ(texts(filter->values), (std::vector<std::string>{"Jazz", "Rock"}));
    filter->releaseRef();

    // Another class, or an attribute nobody registered: refused, unchanged.
    WzMedia::CompoundFilter other;
    // A filter of another class, one with an unknown attribute, and null are all turned down
    // before anything is changed, so the attribute and the two selected values below are the old
    // ones.
    EXPECT_FALSE(editor->setFilter(&other));
    ValueListFilter unknown;
    unknown.attribId = Veltraxon::String("NoSuchAttribute");
    EXPECT_FALSE(editor->setFilter(&unknown));
    EXPECT_FALSE(editor->setFilter(nullptr));
    EXPECT_EQ(editor->getAttributeId(), "MusicalStyle");
    EXPECT_EQ(editor->getSelectedValues().count(), 2);
    view->releaseRef();
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, LocationCallsAnswerWhatTheyDid)
{
    ValueListFilterController* editor = column();
    CmArray folders(0, 2);
    folders.ownership = 1;
    folders.add(new FNPath(FNPath::fromNative("/none/m", FPath::kFolder)));
    // No attribute chosen.
    EXPECT_EQ(editor->onLocationChanged(u"Here", folders, true, false, nullptr), IMediaLocationObserver::kNoAttribute);
    // Asking through the interface reaches the same call.
    void* face = nullptr;
    // The result comes back as a bare pointer, so it must be cast to exactly the interface that
    // was asked for; a cast to another base would not adjust the address. The call also added a
    // reference, released further down.
    ASSERT_EQ(editor->queryInterface(IMediaLocationObserver::iid, &face), Veltraxon::kResultOk);
    auto* observer = static_cast<IMediaLocationObserver*>(face);
    EXPECT_EQ(observer->onLocationChanged(u"Here", folders, true, true, nullptr), IMediaLocationObserver::kNoAttribute);
    // The calls above were refused for want of an attribute, yet the column kept their location.
    // That is why "Here" with the same flat flag is already the current one once Style is chosen.
    choose(*editor, u"Style");
    // The same location again without a query: done at once.
    EXPECT_EQ(observer->onLocationChanged(u"Here", folders, true, false, nullptr), IMediaLocationObserver::kLocationDone);
    observer->release();
    // Another flat flag or key: nothing cached yet.
    EXPECT_EQ(editor->onLocationChanged(u"Here", folders, false, false, nullptr),
              IMediaLocationObserver::kNothingCached);
    EXPECT_EQ(editor->onLocationChanged(u"There", folders, false, false, nullptr),
              IMediaLocationObserver::kNothingCached);

    // One cache item per attribute, found by its id, with one entry per location key. The entries
    // are read and changed below with the item's lock held.
    WzMedia::AttributeCacheItem* item = cache->attributeItem(u"MusicalStyle");
    // A cancelled query leaves no entry behind.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(editor->onLocationChanged(u"There", folders, false, true, &cancel),
              IMediaLocationObserver::kLocationCanceled);
    {
        // The braces end the guard before the column is called again, since that call works on the
        // same entries.
        FGuard guard(item->lock);
        EXPECT_EQ(item->findValueItem(u"There"), nullptr);
    }
    // A query that ends leaves an entry that is no longer being filled.
    cancel = false;
    EXPECT_EQ(editor->onLocationChanged(u"There", folders, false, true, &cancel), IMediaLocationObserver::kLocationDone);
    {
        FGuard guard(item->lock);
        WzMedia::ValueCacheItem* entry = item->findValueItem(u"There");
        ASSERT_NE(entry, nullptr);
        // A filling count left above 0 would make later queries of this location answer
        // kFilledElsewhere, as the step after this one shows.
        EXPECT_EQ(entry->filling, 0);
        EXPECT_EQ(entry->locations.count(), 1);
        // Another column's query of the same location is running.
        entry->filling = 1;
    }
    EXPECT_EQ(editor->onLocationChanged(u"There", folders, false, true, nullptr), IMediaLocationObserver::kFilledElsewhere);
    {
        // The entry is looked up again because the pointer found earlier was valid under a lock
        // that has been given up since.
        FGuard guard(item->lock);
        WzMedia::ValueCacheItem* entry = item->findValueItem(u"There");
        entry->filling = 0;
        entry->addValue(new CmVariant(u"Cached"));
    }
    // Without a query, the cached values are shown at once.
    EXPECT_EQ(editor->onLocationChanged(u"There", folders, true, false, nullptr), IMediaLocationObserver::kLocationDone);
    FilterTesting::deliverNotices();
    // The single value is the one put in by hand above. The entry was made with the flat flag off
    // and is found here with it on, so the key alone leads to it.
    ASSERT_EQ(editor->countValues(), 1);
    EXPECT_EQ(textOf(editor->valueAt(0)), "Cached");
    // Already cancelled before anything.
    cancel = true;
    EXPECT_EQ(editor->onLocationChanged(u"Else", folders, true, true, &cancel),
              IMediaLocationObserver::kLocationCanceled);
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, AMediumAddedInTheLocationAddsItsValues)
{
    ValueListFilterController* editor = column();
    choose(*editor, u"Character");
    CmArray folders(0, 1);
    folders.ownership = 1;
    folders.add(new FNPath(FNPath::fromNative("/none/m", FPath::kFolder)));
    // The query finds nothing without a database, but it makes "Loc" the column's location and
    // leaves the cache entry to which added media contribute.
    ASSERT_EQ(editor->onLocationChanged(u"Loc", folders, false, true, nullptr), IMediaLocationObserver::kLocationDone);
    // The bar separates the characters of a medium, so the first one brings two values. The second
    // lies in a sub-folder and the third outside the location, and neither may add anything.
    struct Case
    {
        const char* path;
        const char16* character;
        bool listed;
    } cases[] = {
        {"/none/m/a.wav", u"Warm|Dark", true},
        {"/none/m/sub/b.wav", u"Soft", false}, // not flat: only directly in the folder
        {"/none/x/c.wav", u"Cold", false},
    };
    for (const Case& each : cases)
    {
        WzMedia::PMedium* medium =
            StatisticsTesting::medium(each.path, {{"MusicalCharacter", Variant(each.character)}});
        editor->onFileAdded(medium);
        medium->release();
    }
    FilterTesting::deliverNotices();
    std::vector<std::string> shown;
    for (int32 i = 0; i < editor->countValues(); ++i)
        shown.push_back(textOf(editor->valueAt(i)));
    // The values come out sorted, Dark before Warm, although the medium names them the other way
    // round.
    EXPECT_EQ(shown, (std::vector<std::string>{"Dark", "Warm"}));
    WzMedia::AttributeCacheItem* item = cache->attributeItem(u"MusicalCharacter");
    FGuard guard(item->lock);
    // The cache entry has to gain the same values, or another column opened on this location would
    // show a list without them.
    WzMedia::ValueCacheItem* entry = item->findValueItem(u"Loc");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(texts(entry->values), (std::vector<std::string>{"Dark", "Warm"}));
    editor->releaseRef();
}

// A column that notes the thread its destruction begins on, and says so
// before the column's own destructor runs.
class NotingColumn : public ValueListFilterController
{
public:
    explicit NotingColumn(std::function<void()> going) : going(std::move(going)) {}
    // The body of a derived destructor runs before that of its base. When going() is called, the
    // column has therefore not yet begun to take itself out of the cache's observers.
    ~NotingColumn() override
    {
        destroyedOn = std::this_thread::get_id();
        going();
    }
    std::function<void()> going;
    // Static, because the test reads it after the object is gone.
    static inline std::thread::id destroyedOn;
};

// Holds the scan inside its notice until it is let go (or a deadline passes,
// so that a fault fails the test rather than hanging it).
class HoldingCacheObserver : public WzMedia::IFileSystemCacheObserver, public CmObject
{
public:
    // Hands out the observer interface with a reference added and leaves other ids to CmObject.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IFileSystemCacheObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IFileSystemCacheObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void onFileAdded(WzMedia::IMedium*) override
    {
        // Runs on the scan's thread. Waiting gives up the lock, so letGo() can take it meanwhile,
        // and the predicate guards against waking without cause. If goOn is already set, the scan
        // passes straight through.
        std::unique_lock<std::mutex> guard(lock);
        told = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(120), [this] { return goOn; });
    }
    // The flag is set under the lock, so a notice that came before this call is not missed. The
    // wait also ends at the deadline, which is why the test checks the flag afterwards.
    void waitUntilTold()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(120), [this] { return told; });
    }
    // May be called more than once; the flag stays set, and a later call changes nothing.
    void letGo()
    {
        std::lock_guard<std::mutex> guard(lock);
        goOn = true;
        changed.notify_all();
    }

    // Guards the two flags below; the condition variable serves both directions, the test waiting
    // for the scan and the scan waiting for the test.
    std::mutex lock;
    std::condition_variable changed;
    bool told = false;
    bool goOn = false;
};

// The GUI lets a column go while a scan tells the file-system cache's
// observers: the column is destroyed on the GUI's thread, never on the
// scan's, and the scan never reaches it after it left. The held observer
// comes before the column (still to be told as the GUI lets it go) or after
// it (told already: the column's removal waits for the scan's hold).
TEST_F(ValueListFilterControllerTest, AColumnLetGoWhileAScanTellsTheCacheGoesOnTheThreadThatLetItGo)
{
    WzMedia::FileSystemCache* fileCache = WzMedia::FileSystemCache::getInstance();
    ASSERT_NE(fileCache, nullptr);
    // The column joins the cache's observers between its creation and the choice of its attribute.
    // Adding the holder before or after these steps decides which of the two the scan tells first.
    for (const bool holdFirst : {false, true})
    {
        SCOPED_TRACE(holdFirst ? "held before the column" : "held after the column");
        auto* holder = new HoldingCacheObserver;
        if (holdFirst) fileCache->addObserver(holder);
        // Going away lets the scan continue. Without this, a column whose removal waits for the
        // scan would wait for a scan that itself waits in the holder. The lambda keeps a bare
        // pointer, so the holder is released after the column.
        auto* editor = new NotingColumn([holder] { holder->letGo(); });
        editor->setSources(nullptr, cache);
        choose(*editor, u"Character");
        if (!holdFirst) fileCache->addObserver(holder);
        // A default id stands for no thread, so the value left by the first round cannot satisfy
        // the second.
        NotingColumn::destroyedOn = {};
        WzMedia::PMedium* medium =
            StatisticsTesting::medium("/none/m/a.wav", {{"MusicalCharacter", Variant(u"Warm")}});
        // The lambda refers to locals of this round, so the thread has to be joined before the
        // round ends and the medium is released.
        std::thread scan([&] { fileCache->notifyCacheObservers(medium); });
        // From here on the scan is known to be inside the observers' notices, which is the moment
        // the test needs for letting the column go.
        holder->waitUntilTold();
        ASSERT_TRUE(holder->told);
        // The browser's teardown: the column's last reference. Without a
        // scan that kept it, the hold ends as the column goes.
        editor->releaseRef();
        // If the scan still held a reference, the release above did not destroy the column and its
        // destructor has released nobody. This call frees the scan in that case too, so the join
        // does not have to wait for the deadline.
        holder->letGo();
        // Joining first makes sure that the column is gone on whichever thread it went, and that
        // the id can be read without a race.
        scan.join();
        EXPECT_EQ(NotingColumn::destroyedOn, std::this_thread::get_id())
            << "the column went on the scan's thread";
        fileCache->removeObserver(holder);
        holder->releaseRef();
        medium->release();
        FilterTesting::deliverNotices();
    }
}

TEST_F(ValueListFilterControllerTest, TheSelectionModesFollowTheDefaultsFlags)
{
    // The style gains 0x400000 with kExclusive and 0x800000 with kKeepOneSelected. Of the matrix
    // flags, 32 and 64 are there without kExclusive, 128 when the index is above 0, and 256 when
    // another column follows. Index 1 of 3 has both 128 and 256, index 2 of 3 just 128, and the
    // single column neither.
    struct Case
    {
        int32 flags;
        int32 index;
        int32 maxCount;
        uint64 style;
        uint32 matrixFlags;
    } cases[] = {
        {0, 0, 1, 0x4310002, 32 | 64},
        {CategoryDefaults::kExclusive, 0, 3, 0x4710002, 256},
        {CategoryDefaults::kKeepOneSelected, 1, 3, 0x4310002 | 0x800000, 32 | 64 | 128 | 256},
        {CategoryDefaults::kExclusive | CategoryDefaults::kKeepOneSelected, 2, 3, 0x4710002 | 0x800000, 128},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::to_string(each.flags) + " at " + std::to_string(each.index));
        ValueListFilterController* editor = column();
        // Index, count, defaults and attribute are all set before the view is made, because the
        // style and the flags are read from the list straight after createView().
        editor->setIndex(each.index);
        editor->setMaxCount(each.maxCount);
        WzMedia::FilterDefaults* defaults = defaultsFor("MusicalStyle", each.flags, {});
        editor->setDefaults(defaults);
        choose(*editor, u"Style");
        UView* view = editor->createView("valueList", nullptr);
        ASSERT_NE(view, nullptr);
        // Once only, and only by its name.
        EXPECT_EQ(editor->createView("valueList", nullptr), nullptr);
        UMatrixView* list = editor->getValueView();
        EXPECT_EQ(list->getStyle(), each.style);
        EXPECT_EQ(list->getMatrixFlags(), each.matrixFlags);
        EXPECT_EQ(list->getRowHeight(), ValueListFilterController::kRowHeight);
        view->releaseRef();
        editor->releaseRef();
        defaults->releaseRef();
    }
    ValueListFilterController* editor = column();
    EXPECT_EQ(editor->createView("somethingElse", nullptr), nullptr);
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, AnAttributeChosenLaterTakesTheDefaultsModeAndKeepsSingleSelection)
{
    ValueListFilterController* editor = column();
    // A single column has no neighbour on either side, so 128 and 256 stay out of the flags
    // compared below.
    editor->setMaxCount(1);
    // The entry is for Character alone. Style has none and is treated as having no flags set.
    WzMedia::FilterDefaults* defaults = defaultsFor("MusicalCharacter", CategoryDefaults::kExclusive, {});
    editor->setDefaults(defaults);
    choose(*editor, u"Style");
    UView* view = editor->createView("valueList", nullptr);
    UMatrixView* list = editor->getValueView();
    EXPECT_EQ(list->getMatrixFlags(), 32u | 64u);
    choose(*editor, u"Character");
    // The view exists already, so the mode is changed on the living list and not just when a list
    // is made.
    EXPECT_TRUE(list->hasStyle(ValueListFilterController::kExclusiveStyle));
    EXPECT_EQ(list->getMatrixFlags() & (32u | 64u), 0u);
    choose(*editor, u"Style");
    // Choosing Style again has to take the exclusive bit away and bring 32 and 64 back; a mode
    // that was only ever added to would fail here.
    EXPECT_FALSE(list->hasStyle(ValueListFilterController::kExclusiveStyle));
    EXPECT_EQ(list->getMatrixFlags(), 32u | 64u);
    view->releaseRef();
    editor->releaseRef();
    defaults->releaseRef();
}

TEST_F(ValueListFilterControllerTest, KeepingOneSelectedSelectsAndCentresTheFirstOrFocusRow)
{
    // The names run from "Value A0" to "Value C9", a letter for the tens and a digit for the ones.
    // They are equally long, so sorting them keeps their order and the row number is the index:
    // names[20] is "Value C0" in row 20.
    std::vector<std::u16string> names;
    for (int32 i = 0; i < 30; ++i)
        names.push_back(u"Value " + std::u16string(1, char16(u'A' + i / 10)) + std::u16string(1, char16(u'0' + i % 10)));
    for (bool focus : {false, true})
    {
        SCOPED_TRACE(focus ? "focus value" : "first row");
        ValueListFilterController* editor = column();
        WzMedia::FilterDefaults* defaults = defaultsFor("MusicalStyle", CategoryDefaults::kKeepOneSelected, {});
        editor->setDefaults(defaults);
        choose(*editor, u"Style");
        // Holds pointers into the strings of names, which must not change while these are in use.
        std::vector<const char16*> values;
        for (const std::u16string& each : names)
            values.push_back(each.c_str());
        fill(*editor, values);
        if (focus)
        {
            CmVariant wanted(names[20].c_str());
            editor->setFocusValue(&wanted, false);
        }
        FViewNode* noNode = nullptr;
        UView* view = editor->createView("valueList", noNode);
        UMatrixView* list = editor->getValueView();
        // The list gets its height after it was made, and the centring depends on that height, so
        // applySelection() is run again once 160 pixels are set.
        list->setFrameRect(URect(0, 0, 120, 160), false);
        editor->applySelection();
        const int32 row = focus ? 20 : 0;
        EXPECT_TRUE(list->isRowSelected(row));
        EXPECT_EQ(texts(editor->getSelectedValues()), std::vector<std::string>{narrow(Veltraxon::String(names[row].c_str()))});
        // Ten rows visible: the row's top five rows down, never above 0.
        const int32 expected = std::max(0, 16 * (row - (160 / 16) / 2));
        // The scroll value counts rows, hence the factor 16. Row 20 gives 16 * (20 - 5) = 240, a
        // scroll value of 15. Row 0 would give -80 and is limited to 0.
        EXPECT_EQ(list->getScrollValue(true)->getValue() * 16, expected);
        view->releaseRef();
        editor->releaseRef();
        defaults->releaseRef();
    }
}

TEST_F(ValueListFilterControllerTest, ASelectedFixedDefaultAddsNoCondition)
{
    ValueListFilterController* editor = column();
    WzMedia::FilterDefaults* defaults = defaultsFor("MusicalStyle", 0, {u"All Styles"});
    editor->setDefaults(defaults);
    choose(*editor, u"Style");
    fill(*editor, {u"Jazz", u"Rock"});
    // The fixed value is counted with the two that were filled in and stands in row 0, so Jazz is
    // row 1 and Rock row 2.
    ASSERT_EQ(editor->countValues(), 3);
    EXPECT_EQ(textOf(editor->valueAt(0)), "All Styles");
    UView* view = editor->createView("valueList", nullptr);
    UMatrixView* list = editor->getValueView();
    // The fixed value and Rock are selected together. The fixed one is left out of both the filter
    // and the selected values, so it restricts nothing and takes nothing away from Rock.
    list->selectRow(0);
    list->selectRow(2);
    auto* filter = static_cast<ValueListFilter*>(editor->createFilter());
    EXPECT_EQ(texts(filter->values), std::vector<std::string>{"Rock"});
    EXPECT_EQ(texts(editor->getSelectedValues()), std::vector<std::string>{"Rock"});
    filter->releaseRef();
    // Only the fixed value: no restriction at all.
    list->deselectRow(2);
    filter = static_cast<ValueListFilter*>(editor->createFilter());
    // Without conditions the filter restricts nothing, though a row is still selected in the list.
    EXPECT_EQ(filter->countFilters(), 0);
    filter->releaseRef();
    view->releaseRef();
    editor->releaseRef();
    defaults->releaseRef();
}

TEST_F(ValueListFilterControllerTest, TheStatisticsRegistrationFollowsTheAttribute)
{
    auto* hook = new FakeHook;
    // Jazz is left out on purpose: its count has to come back as 0 and not as an error.
    hook->counts = {{"Rock", 4}};
    auto* defaults = new WzMedia::FilterDefaults;
    defaults->setStatistics(hook);
    ValueListFilterController* editor = column();
    editor->setDefaults(defaults);
    choose(*editor, u"Style");
    fill(*editor, {u"Jazz", u"Rock"});
    // The column registered by itself while the attribute was chosen and the values came in; the
    // test has not called ensureStatistics() yet.
    EXPECT_EQ(hook->registered.back(), "MusicalStyle");
    EXPECT_EQ(hook->observers.size(), 1u);
    CmVariant rock(u"Rock"), jazz(u"Jazz");
    EXPECT_EQ(editor->valueCount(&rock), 4);
    EXPECT_EQ(editor->valueCount(&jazz), 0);
    EXPECT_EQ(editor->valueCount(nullptr), 0);
    // Another attribute: registered anew, so its own counts are asked for.
    choose(*editor, u"Character");
    EXPECT_EQ(hook->registered.back(), "MusicalCharacter");
    // Still one observer, so the registration for MusicalStyle was removed when the one for
    // MusicalCharacter was made.
    EXPECT_EQ(hook->observers.size(), 1u);
    // Clears the ids noted so far, so that the comparison sees just the one count asked for next.
    hook->asked.clear();
    editor->valueCount(&rock);
    EXPECT_EQ(hook->asked, std::vector<std::string>{"MusicalCharacter"});
    // New defaults detach the hook until the next use.
    auto* bare = new WzMedia::FilterDefaults;
    // These defaults have no statistics. The hook is left at once and not at the next count, so
    // nothing from the old defaults can still notify the column.
    editor->setDefaults(bare);
    EXPECT_TRUE(hook->observers.empty());
    EXPECT_EQ(editor->valueCount(&rock), 0);
    editor->setDefaults(defaults);
    // Setting defaults does not by itself promise a registration; this call makes it without
    // having to ask for a count.
    editor->ensureStatistics();
    EXPECT_EQ(hook->observers.size(), 1u);

    // A change notice posts one redraw, however often it comes.
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    ASSERT_FALSE(hook->observers.empty());
    hook->observers.front()->statisticsChanged();
    hook->observers.front()->statisticsChanged();
    FMessage filter(ValueListFilterController::kRedrawMessage);
    // Cancelling answers whether a matching message was waiting. The first call takes one away and
    // the second finds none, so the two notices above had posted a single message. The casts go
    // through IController because a message is matched by the receiver's address, and another base
    // could give a different one.
    EXPECT_TRUE(messenger->cancelMessages(static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(editor)), &filter));
    EXPECT_FALSE(messenger->cancelMessages(static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(editor)), &filter));
    // Delivered, it redraws the whole list.
    UView* view = editor->createView("valueList", nullptr);
    // Reading the dirty rows also clears them, so what making the view marked is not mistaken for
    // the redraw.
    editor->getValueView()->takeDirtyRows();
    // The earlier message was cancelled and never delivered, and still this notice must be able to
    // post a new one.
    hook->observers.front()->statisticsChanged();
    messenger->deliverMessages();
    // The single entry -1 stands for the whole list, in place of row numbers.
    EXPECT_EQ(editor->getValueView()->takeDirtyRows(), std::vector<int32>{-1});
    view->releaseRef();
    editor->releaseRef();
    // Gone: it unregistered.
    EXPECT_TRUE(hook->observers.empty());
    bare->releaseRef();
    defaults->releaseRef();
    hook->releaseRef();
}

TEST_F(ValueListFilterControllerTest, TheColumnsEntryOfTheDefaultsNamesTheChosenAttribute)
{
    // The defaults accept their ids in either container, so replacing an entry has to work for
    // both.
    for (bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "linked list" : "array");
        // The cast gives both branches the common type CmContainer*, which the conditional
        // operator needs.
        CmContainer* ids = linked ? static_cast<CmContainer*>(new CmLinkedList) : new CmArray(0, 4);
        ids->ownership = 1;
        ids->add(new CmString("MusicalStyle"));
        ids->add(new CmString("MusicalStyle"));
        auto* defaults = new WzMedia::FilterDefaults;
        defaults->setCategories(ids);
        ids->releaseRef();
        ValueListFilterController* editor = column();
        // The index says which entry is the column's own. Both entries begin alike, so the result
        // shows that the second was replaced and the first left alone.
        editor->setIndex(1);
        editor->setDefaults(defaults);
        choose(*editor, u"Character");
        EXPECT_EQ(defaults->categoryIds(), (std::vector<std::string>{"MusicalStyle", "MusicalCharacter"}));
        editor->releaseRef();
        defaults->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Cells

TEST_F(ValueListFilterControllerTest, ACountShowsOnlyInCellsWiderThanAHundredPixels)
{
    ValueListFilterController* editor = column();
    choose(*editor, u"Style");
    fill(*editor, {u"Rock"});
    // The definition works here without a view: describeCell() gets the cell's rectangle from the
    // caller and the values from the column.
    ValueListFilterMatrixDef definition(editor);
    struct Case
    {
        int32 width;
        bool showCount;
    } cases[] = {{100, false}, {101, true}, {240, true}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.width);
        const URect cell(10, 32, 10 + each.width, 48);
        ValueListFilterMatrixDef::CellContent content;
        ASSERT_TRUE(definition.describeCell(cell, 0, content));
        EXPECT_EQ(narrow(content.text), "Rock");
        EXPECT_EQ(content.showCount, each.showCount);
        if (each.showCount)
        {
            // The count takes 40 pixels from the left edge, 10 to 50, and the text begins 5
            // further on at 55. At a width of 100 there is no count, and the text has the whole
            // cell.
            EXPECT_EQ(content.countRect, URect(10, 32, 50, 48));
            EXPECT_EQ(content.textRect, URect(55, 32, 10 + each.width, 48));
            // The column has no statistics here, so the count is 0, and a zero is written out and
            // not left blank.
            EXPECT_EQ(narrow(content.countText), "0");
        }
        else
            EXPECT_EQ(content.textRect, cell);
    }
    // Past the values: nothing to describe, and drawing still answers true.
    ValueListFilterMatrixDef::CellContent none;
    // There is one value, so row 0 is the only valid row; the rows just past either end are
    // refused.
    EXPECT_FALSE(definition.describeCell(URect(0, 0, 200, 16), 1, none));
    EXPECT_FALSE(definition.describeCell(URect(0, 0, 200, 16), -1, none));
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, TextColoursSaySelectedAndCounted)
{
    // Only whether the count is above 0 matters: 1 and 7 give the same colour, and -1 counts as
    // not counted, like 0. Selected rows use 1 or 10, the others 0 or 5.
    struct Case
    {
        bool selected;
        int32 count;
        int32 colour;
    } cases[] = {{true, 1, 1}, {true, 7, 1}, {true, 0, 10}, {false, 1, 0}, {false, 0, 5}, {false, -1, 5}};
    for (const Case& each : cases)
        EXPECT_EQ(ValueListFilterMatrixDef::textColorIndex(each.selected, each.count), each.colour)
            << each.selected << " " << each.count;
    EXPECT_EQ(ValueListFilterMatrixDef::kCountColor, 7);
}

TEST_F(ValueListFilterControllerTest, ScrollPositionsSnapToWholeRows)
{
    ValueListFilterController* editor = column();
    UView* view = editor->createView("valueList", nullptr);
    auto* definition = static_cast<ValueListFilterMatrixDef*>(editor->getValueView()->getDefinition());
    // Rows are 16 high, so 37 lies between 32 and 48. Mode 1 goes down to 32, mode 2 up to 48, and
    // mode 0 to the nearer one, with the middle at 40 going up. A position already on a row stays,
    // and an unknown mode returns it unchanged.
    struct Case
    {
        int32 position;
        int32 mode;
        int32 snapped;
    } cases[] = {{37, 1, 32}, {37, 2, 48}, {37, 0, 32}, {40, 0, 48}, {41, 0, 48}, {32, 2, 32}, {37, 7, 37}};
    for (const Case& each : cases)
        EXPECT_EQ(definition->snap(each.position, each.mode), each.snapped) << each.position << " " << each.mode;
    // Without a row height nothing moves.
    editor->getValueView()->setRowHeight(0);
    // The view may not accept a height of 0; the check applies only if it did.
    if (editor->getValueView()->getRowHeight() == 0) EXPECT_EQ(definition->snap(37, 1), 37);
    // A definition that belongs to no view has no row height to snap to, so the position comes
    // back as it was and there is no division by zero.
    ValueListFilterMatrixDef detached(editor);
    EXPECT_EQ(detached.snap(37, 1), 37);
    view->releaseRef();
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, SelectionHooksTellTheOwnerUnlessTheColumnSelects)
{
    ValueListFilterController* editor = column();
    choose(*editor, u"Style");
    fill(*editor, {u"Jazz", u"Rock"});
    UView* view = editor->createView("valueList", nullptr);
    // Notices from choosing, filling and making the view go out before the log is attached, so the
    // count starts from the user's selection.
    FilterTesting::deliverNotices();
    FilterTesting::ChangeLog log(editor);
    editor->getValueView()->selectRow(1);
    FilterTesting::deliverNotices();
    // Exactly one: the hooks of the list may be called more often, but the owner hears of the
    // change once.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), ValueListFilterController::kSelectionChanged), 1);
    log.codes.clear();
    // The column's own selection is not the user's.
    editor->applySelection();
    FilterTesting::deliverNotices();
    // If this selection were reported too, an owner that answers a notice by updating the column
    // could set off the next one.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), ValueListFilterController::kSelectionChanged), 0);
    view->releaseRef();
    editor->releaseRef();
}

TEST_F(ValueListFilterControllerTest, TheSkinsColoursReplaceTheViewsOnlyWhenNamed)
{
    ValueListFilterController* editor = column();
    UView* view = editor->createView("valueList", nullptr);
    UMatrixDef* definition = editor->getValueView()->getDefinition();
    // The colour the view has before the skin names one; it is the value expected as long as the
    // entry is missing.
    const uint32 before = definition->getColor(2).getRGB();
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    UColor probe;
    // The default scheme is shared in the process and may already have the entry, set by a skin or
    // an earlier run of this test. The unchanged colour can be checked only when it has not.
    if (!scheme->findColor("mbCatFiltMvSelectColor", probe))
    {
        definition->updateColors();
        EXPECT_EQ(definition->getColor(2).getRGB(), before);
    }
    scheme->setColorEntry("mbCatFiltMvSelectColor", UColor(uint32(0x123456)));
    // The new entry takes effect with updateColors(), not when the scheme is changed.
    definition->updateColors();
    EXPECT_EQ(definition->getColor(2).getRGB(), 0x123456u);
    view->releaseRef();
    editor->releaseRef();
}

TEST(ValueListFocusBitmapTest, YellowBecomesTranslucentBrightYellowish)
{
    // Yellow's lightness (127 of 255) times 2.5 is past 255: white.
    EXPECT_EQ(WzMedia::ValueListFilterBitmapMatrixDef::brightened(UColor(24)).getRGB(), 0xFFFFFFu);
    // Black starts from 1.5 x 255, limited to 255.
    EXPECT_EQ(WzMedia::ValueListFilterBitmapMatrixDef::brightened(UColor(uint32(0))).getRGB(), 0xFFFFFFu);
    int hue = 0, lightness = 0, saturation = 0;
    WzMedia::ValueListFilterBitmapMatrixDef::brightened(UColor(uint32(0x200000))).getHSL(hue, lightness, saturation);
    UColor(uint32(0x200000)).getHSL(hue, lightness, saturation);
    // For 0x200000 the lightness is half of 0x20, about 16 of 255, and 2.5 times that is about 40.
    // This colour stays below the limit, so it shows the factor, which the two white results above
    // cannot.
    const int darkLightness = lightness;
    WzMedia::ValueListFilterBitmapMatrixDef::brightened(UColor(uint32(0x200000))).getHSL(hue, lightness, saturation);
    EXPECT_NEAR(lightness, static_cast<int>(darkLightness * 2.5), 1);

    UDIBitmap* bitmap = WzMedia::ValueListFilterBitmapMatrixDef::focusBitmap();
    ASSERT_NE(bitmap, nullptr);
    // The second call returns the same bitmap, so it is made once and shared between its users.
    EXPECT_EQ(bitmap, WzMedia::ValueListFilterBitmapMatrixDef::focusBitmap());
    const uint8* pixel = bitmap->getPixel(255, 23);
    // Index 24 is the fallback; findColor() replaces it when the scheme names a theme colour, so
    // the expectation follows the skin in use.
    UColor theme(24);
    if (UScheme* scheme = UScheme::getDefault()) scheme->findColor("themeColor", theme);
    const uint32 rgb = WzMedia::ValueListFilterBitmapMatrixDef::brightened(theme).getRGB();
    // The bytes are alpha, red, green and blue, with the colour already multiplied by the alpha of
    // 96. A white of 255 becomes 255 * 96 / 255 = 96 in each component.
    EXPECT_EQ(pixel[0], 0x60);
    EXPECT_EQ(pixel[1], ((rgb >> 16) & 0xFF) * 96 / 255);
    EXPECT_EQ(pixel[2], ((rgb >> 8) & 0xFF) * 96 / 255);
    EXPECT_EQ(pixel[3], (rgb & 0xFF) * 96 / 255);
}

} // namespace
