// Value lists and value counts over a real media database, held against
// what the sqlite3 tool finds in the same file: the distinct values a rescan
// lists for folders (below them or directly in them, or everywhere), and the
// counts the statistics hook answers for the media a search put into a
// result list.

#include "media/attributes/valuelisthandler.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributelocationcache.h"
#include "media/attributes/mediadefaults.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/database/sqlitedatabase.h"
#include "media/lists/medialist.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/statistics/mediastatisticshook.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "audio/media/filterdefaults.h"
#include "platform/files/volumes.h"
#include "statistics/statisticstesting.h"
#include "testsupport/testsupport.h"

#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/object/fclass.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using StatisticsTesting::Values;

// Every line sqlite3 prints for the statement, one column a line.
std::vector<std::string> oracleLines(const std::string& file, const std::string& sql)
{
    // The expected values come from a separate sqlite3 process, so they do not pass through the
    // database classes under test. With -list the columns of a row are joined by "|", so a row
    // with a count reads like "Rock|2".
    DatabaseTesting::Child child({"sqlite3", "-batch", "-readonly", "-noheader", "-list", file, sql});
    EXPECT_TRUE(child.started()) << "sqlite3 is missing (./dev deps installs it)";
    std::vector<std::string> lines;
    std::string line;
    // All output is read before finish asks for the exit status. A failure is only recorded here,
    // and the lines read so far are still returned to the caller.
    while (child.readLine(line))
        lines.push_back(line);
    std::string rest;
    EXPECT_EQ(child.finish(rest), 0) << sql;
    return lines;
}

// The rows of media inside the folder: anywhere below it, or directly in it.
std::string oracleWhere(const std::string& folder, bool below)
{
    // The slash that ends the prefix keeps "/m" from matching "/mx/g.wav". For "/m" the first
    // pattern finds six of the fixture's media. The second drops urls with another slash after the
    // prefix, which leaves a, b, c and d. The folder goes into the pattern as it stands, so it
    // must hold no quote, percent sign or underscore.
    const std::string prefix = "file://1" + folder + "/";
    std::string where = "url LIKE '" + prefix + "%'";
    if (!below) where += " AND url NOT LIKE '" + prefix + "%/%'";
    return where;
}

// The tests' values are ASCII.
std::u16string wide(const std::string& text)
{
    // Each byte becomes one UTF-16 unit, which gives the same text only for bytes below 128.
    return std::u16string(text.begin(), text.end());
}

// Empty pieces are dropped, while order and repeats are kept. "Bright|Soft" gives two pieces and a
// text without a bar gives itself. Uniqueness is left to the caller.
std::vector<std::string> splitAtBars(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = text.find('|', start);
        // The last piece has no bar behind it and takes the rest of the text. It is stored before
        // the test for the end returns, so the final piece is not lost.
        const std::string piece =
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (bar == std::string::npos) return pieces;
        start = bar + 1;
    }
}

// Uses the values' own toString and not the handler's getValueText, so the result can be compared
// with the raw column text sqlite3 prints.
std::vector<std::string> handlerTexts(WzMedia::ValueListHandler& handler)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < handler.countValues(); ++i)
    {
        CmVariant* value = handler.copyValueAt(i);
        Veltraxon::String text;
        value->toString(text);
        texts.push_back(utf8Of(text));
        // copyValueAt gives the caller a reference, which has to be given back once the text is
        // taken.
        value->releaseRef();
    }
    return texts;
}

// Each test gets its own database of eight media in a temporary folder. The MediaBase under test
// and the sqlite3 process read the same file.
class ValueListDatabaseTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        WzMedia::createMediaResultLimit();
        // Volumes are looked up in a recorded mount table and a folder inside the temporary one,
        // so the stored urls do not depend on the disks of the machine that runs the test.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo",
                                   folder.at("sys"));
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        // Four media lie directly in /m and two below it. The one in /mx has a similar path but
        // lies outside, and /n is a second place. Polka and Cold occur only in /mx, so either one
        // in a result for /m shows that the folder test let a neighbour in.
        const struct
        {
            const char* path;
            const char16* style;
            const char16* character;
            int64 rating;
        } media[] = {
            {"/m/a.wav", u"Rock", u"Warm|Dark", 3},
            {"/m/b.wav", u"Jazz", u"Dark", 3},
            {"/m/c.wav", u"Rock", u"Warm|Dark", 5},
            {"/m/d.wav", nullptr, u"Soft", 0},
            {"/m/sub/e.wav", u"Ambient", u"Warm|Dark", 1},
            {"/m/sub/deep/f.wav", u"Techno", u"Bright|Soft", 2},
            {"/mx/g.wav", u"Polka", u"Cold", 4},
            {"/n/h.wav", u"Blues", u"Warm", 3},
        };
        for (const auto& each : media)
        {
            Values values;
            // A null style or a zero rating leaves the attribute out of the medium. So d.wav has a
            // character only and adds nothing to the lists of styles and ratings.
            if (each.style) values.push_back({"MusicalStyle", Variant(each.style)});
            values.push_back({"MusicalCharacter", Variant(each.character)});
            if (each.rating) values.push_back({"MediaRating", Variant(each.rating)});
            WzMedia::PMedium* medium = StatisticsTesting::medium(each.path, values);
            base->insert(medium, false);
            medium->release();
        }
        // The rows must be in the file before another process can count them, so the writer has to
        // run idle first. A row count other than 8 stops the test here, before a comparison could
        // pass on incomplete data.
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
        ASSERT_EQ(oracleLines(file, "SELECT count(*) FROM media"), std::vector<std::string>{"8"});
    }
    void TearDown() override
    {
        // The base goes first, while the volume sources and the result limit that were set up
        // before it are still there.
        base.reset();
        Platform::setVolumeSources("", "");
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }
    // The oracle's distinct values of the attribute, split at "|" when asked.
    std::vector<std::string> distinct(const char* id, const std::string& where, bool split)
    {
        // The condition is followed by AND, which binds tighter than OR. A caller that joins
        // several folders with OR therefore has to put the whole condition in parentheses.
        const std::vector<std::string> rows =
            oracleLines(file, std::string("SELECT DISTINCT ") + id + " FROM media WHERE " + where + " AND " +
                                  id + " NOTNULL");
        // The set removes repeats that appear only after splitting and sorts what is left. Below
        // /m the characters "Warm|Dark", "Dark", "Soft" and "Bright|Soft" become Bright, Dark,
        // Soft, Warm.
        std::set<std::string> values;
        for (const std::string& row : rows)
            if (split)
                for (const std::string& piece : splitAtBars(row))
                    values.insert(piece);
            else
                values.insert(row);
        return {values.begin(), values.end()};
    }
    // The oracle's media counts per value, per sub-value when asked.
    std::map<std::string, int32> counts(const char* id, const std::string& where, bool split)
    {
        // Rows are grouped by the whole stored text, and sub-values are added up afterwards. Below
        // /m "Warm|Dark" has 3 media and "Dark", "Soft" and "Bright|Soft" have 1 each, which makes
        // Dark 4, Warm 3, Soft 2 and Bright 1.
        const std::vector<std::string> rows =
            oracleLines(file, std::string("SELECT ") + id + ", COUNT(*) FROM media WHERE " + where + " AND " +
                                  id + " NOTNULL GROUP BY " + id);
        std::map<std::string, int32> result;
        for (const std::string& row : rows)
        {
            // The value may contain bars itself, so the count is what follows the last one:
            // "Warm|Dark|3" is the value "Warm|Dark" with 3 media.
            const size_t bar = row.rfind('|');
            const std::string value = row.substr(0, bar);
            const int32 count = std::stoi(row.substr(bar + 1));
            if (split)
                for (const std::string& piece : splitAtBars(value))
                    result[piece] += count;
            else
                result[value] += count;
        }
        return result;
    }

    // Members are initialised in the order they are declared, and file is built from folder, so
    // folder has to stay in front of it.
    QuivraTesting::TempFolder folder{"valuelistbase"};
    std::string file = folder.at("karnbox.db");
    std::unique_ptr<WzMedia::MediaBase> base;
};

// Runs the same rescan for text, delimited and numeric attributes over one folder, two folders or
// all media, and expects the oracle's values in the list's order.
TEST_F(ValueListDatabaseTest, ARescanListsTheDistinctValuesTheDatabaseHolds)
{
    struct Case
    {
        const char* id;
        std::vector<std::string> folders;
        // True takes the folder with everything below it, false only the media directly in it.
        bool flat;
        bool allMedia;
    };
    // For styles, "/m" gives Ambient, Jazz, Rock and Techno when flat and only Jazz and Rock when
    // not. The pair "/m/sub" and "/n" has to give the union Ambient, Blues and Techno.
    const Case cases[] = {
        {"MusicalStyle", {"/m"}, true, false},           {"MusicalStyle", {"/m"}, false, false},
        {"MusicalStyle", {"/m/sub", "/n"}, true, false}, {"MusicalStyle", {}, true, true},
        {"MusicalCharacter", {"/m"}, true, false},       {"MusicalCharacter", {"/m"}, false, false},
        {"MusicalCharacter", {}, false, true},           {"MediaRating", {"/m"}, true, false},
        {"MediaRating", {"/m"}, false, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.id) + (each.flat ? " below" : " directly") +
                     (each.allMedia ? " everywhere" : ""));
        WzMedia::ValueListHandler* made = handler(each.id)->createValueListHandler();
        CmArray locations(0, 4);
        // With ownership set the array takes over the paths added to it, so the test does not
        // release them.
        locations.ownership = 1;
        // The "1" is true for each row and stands for all media. Otherwise the text starts empty,
        // and OR is put in only from the second folder on.
        std::string where = each.allMedia ? "1" : "";
        for (const std::string& location : each.folders)
        {
            locations.add(new FNPath(FNPath::fromNative(location, FPath::kFolder)));
            if (!where.empty()) where += " OR ";
            where += "(" + oracleWhere(location, each.flat) + ")";
        }
        // No medium holds this value, so the comparison below fails unless the rescan drops what
        // was listed before.
        made->addValuesOf(Variant(u"Stale"));
        EXPECT_TRUE(made->rescan(base.get(), each.id, locations, each.flat, nullptr, each.allMedia));
        // The handler itself tells whether it lists pieces or whole values, and the oracle splits
        // its rows accordingly.
        std::vector<std::string> expected = distinct(each.id, "(" + where + ")", made->derivesValues());
        if (std::string(each.id) == "MediaRating")
        {
            // Numbers list in their order, not as texts.
            std::sort(expected.begin(), expected.end(),
                      [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
        }
        // Two empty lists would compare equal, so this makes sure that there was something to
        // find.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(handlerTexts(*made), expected);
        made->releaseRef();
    }
}

// A cancelled rescan has to return false, drop the old values and queue no notice. The same list
// must then still work for a rescan that runs to its end.
TEST_F(ValueListDatabaseTest, ACancelledRescanLeavesTheListEmptyAndAnnouncesNothing)
{
    struct Dependent : CmObject
    {
        int32 heard = 0;
        // Only code 1 is counted. The comparison adds 1 or 0.
        void update(CmObject*, int32 code) override { heard += code == 1; }
    };
    WzMedia::ValueListHandler* list = handler("MusicalStyle")->createValueListHandler();
    auto* dependent = new Dependent;
    list->addDependent(dependent);
    list->addValuesOf(Variant(u"Stale"));
    // Delivers the notice for "Stale" now. Left in the queue, it would be told after the cancelled
    // rescan and look like a notice from it.
    FDependencies::instance()->flushDeferred();
    ASSERT_EQ(dependent->heard, 1);

    CmArray locations(0, 1);
    locations.ownership = 1;
    locations.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
    // The flag is set before the rescan starts, so the outcome does not depend on timing.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(list->rescan(base.get(), "MusicalStyle", locations, true, &cancel, false));
    EXPECT_EQ(list->countValues(), 0);
    // A notice queued by the cancelled rescan would be delivered here and raise the number to 2.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(dependent->heard, 1);

    // A rescan that ends is announced.
    cancel = false;
    EXPECT_TRUE(list->rescan(base.get(), "MusicalStyle", locations, true, &cancel, false));
    // Ambient, Jazz, Rock and Techno: the rescan is flat, so the two media below /m count as well.
    EXPECT_EQ(list->countValues(), 4);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(dependent->heard, 2);
    // The dependent leaves the list before the test gives up its reference, so the list is not
    // left with a pointer to a deleted object.
    list->removeDependent(dependent);
    dependent->releaseRef();
    list->releaseRef();
}

// The browser's path: a search fills a result list through its receiver,
// the list's update attaches the statistics, and a value column asks.
TEST_F(ValueListDatabaseTest, TheHookCountsWhatTheSearchFoundAsTheDatabaseDoes)
{
    auto* hook = new WzMedia::MediaStatisticsHook;
    auto* observer = new StatisticsTesting::CountingStatisticsObserver;
    // One observer is registered under all three ids. The single removeObserver at the end names
    // no id.
    for (const char* id : {"MusicalStyle", "MusicalCharacter", "MediaRating"})
        hook->addObserver(id, observer);
    // Both rounds use the same hook. The second covers fewer media, so counts left over from the
    // first would show as too high.
    for (bool below : {true, false})
    {
        SCOPED_TRACE(below ? "below" : "directly");
        auto* list = new WzMedia::MediaList;
        list->addObserver(hook);
        // The test itself calls listReset before the media arrive and listComplete after the last
        // update. The reset has to come before the updates, as the hook may still hold the media
        // of the round before.
        hook->listReset();
        auto* receiver = new WzMedia::MediaReceiverImp(list, 1, 2, false);
        WzMedia::ScanFileSysArgs request;
        request.setReceiver(receiver);
        request.addLocation(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
        request.recursive = below;
        EXPECT_FALSE(base->search(request));
        bool more = true;
        // update tells through more whether it has to be called again. The result is complete only
        // when the loop ends, and listComplete must not be called earlier.
        while (more)
            list->update(more);
        hook->listComplete();

        // Below /m the styles count Rock 2 and Ambient, Jazz and Techno 1 each. Directly in /m
        // only Rock 2 and Jazz 1 remain.
        const std::string where = oracleWhere("/m", below);
        for (const auto& [value, count] : counts("MusicalStyle", where, false))
            EXPECT_EQ(hook->countOf("MusicalStyle", Variant(wide(value).c_str())), count) << value;
        for (const auto& [value, count] : counts("MusicalCharacter", where, true))
            EXPECT_EQ(hook->countOf("MusicalCharacter", Variant(wide(value).c_str())), count) << value;
        // Ratings were stored as int64, so the oracle's text is turned back into a number before
        // the hook is asked.
        for (const auto& [value, count] : counts("MediaRating", where, false))
            EXPECT_EQ(hook->countOf("MediaRating", Variant(int64(std::stoi(value)))), count) << value;
        // Outside the folder: missing from the complete result.
        EXPECT_EQ(hook->getValueState("MusicalStyle", Variant(u"Polka")),
                  WzMedia::IAttributeStatisticsHook::kValueMissing);
        EXPECT_EQ(hook->getValueState("MusicalCharacter", Variant(u"Cold")),
                  WzMedia::IAttributeStatisticsHook::kValueMissing);
        // Techno occurs only in /m/sub/deep, so its state has to change between the two rounds.
        EXPECT_EQ(hook->getValueState("MusicalStyle", Variant(u"Techno")),
                  below ? WzMedia::IAttributeStatisticsHook::kValueCounted
                        : WzMedia::IAttributeStatisticsHook::kValueMissing);
        // The request lets go of the receiver before the test releases it, so it does not keep a
        // pointer to it.
        request.setReceiver(nullptr);
        receiver->release();
        list->releaseRef();
    }
    hook->removeObserver(observer);
    observer->releaseRef();
    hook->releaseRef();
}

// A value column at a location lists what the database holds there and
// counts what the search found, flat and not flat, as sqlite3 does.
TEST_F(ValueListDatabaseTest, AValueColumnListsAndCountsAsTheDatabaseDoes)
{
    // The attributes have to be known as filter attributes before a column can be set to one of
    // them by name. MediaDefaults is shared by the whole process, so the end of the test takes
    // them out again.
    for (const char* id : {"MusicalStyle", "MusicalCharacter"})
        WzMedia::MediaDefaults::instance().addFilterAttribute(id);
    FDependencies::instance()->flushDeferred();
    struct Case
    {
        // The column is set by this name and has to arrive at the id in the next field.
        const char16* name;
        const char* id;
        bool flat;
    } cases[] = {
        {u"Style", "MusicalStyle", true},
        {u"Style", "MusicalStyle", false},
        {u"Character", "MusicalCharacter", true},
        {u"Character", "MusicalCharacter", false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.id) + (each.flat ? " below" : " directly"));
        // Cache, hook and defaults are new for each case. A shared cache could already know "m",
        // and the first question below would not get kNothingCached.
        auto* cache = new WzMedia::AttributeLocationCache(nullptr);
        auto* hook = new WzMedia::MediaStatisticsHook;
        auto* defaults = new WzMedia::FilterDefaults;
        defaults->setStatistics(hook);
        auto* column = static_cast<WzMedia::ValueListFilterController*>(
            FClassRegistry::instance()->createInstance("WzMedia::ValueListFilterController"));
        column->setSources(base.get(), cache);
        column->setDefaults(defaults);
        // The flush delivers the notices queued by the new selection before the id is read.
        column->getAttributeList()->fromString(each.name);
        FDependencies::instance()->flushDeferred();
        ASSERT_EQ(column->getAttributeId(), each.id);

        CmArray folders(0, 1);
        folders.ownership = 1;
        folders.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
        // The fourth argument makes the difference between the two calls. With false the column
        // answers only from its cache, which is still empty, and with true it reads the database
        // and finishes the location.
        EXPECT_EQ(column->onLocationChanged(u"m", folders, each.flat, false, nullptr),
                  WzMedia::IMediaLocationObserver::kNothingCached);
        EXPECT_EQ(column->onLocationChanged(u"m", folders, each.flat, true, nullptr),
                  WzMedia::IMediaLocationObserver::kLocationDone);
        FDependencies::instance()->flushDeferred();
        const std::string where = oracleWhere("/m", each.flat);
        const bool split = std::string(each.id) == "MusicalCharacter";
        std::vector<std::string> listed;
        for (int32 i = 0; i < column->countValues(); ++i)
        {
            Veltraxon::String text;
            // valueAt only lends the value, unlike copyValueAt, so nothing is released here.
            column->valueAt(i)->toString(text);
            listed.push_back(utf8Of(text));
        }
        EXPECT_EQ(listed, distinct(each.id, "(" + where + ")", split));

        // The search of the same place fills the result the counts come from.
        auto* list = new WzMedia::MediaList;
        list->addObserver(hook);
        hook->listReset();
        auto* receiver = new WzMedia::MediaReceiverImp(list, 1, 2, false);
        WzMedia::ScanFileSysArgs request;
        request.setReceiver(receiver);
        request.addLocation(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
        // The search has to cover the same media as the column's list, so both take the same flag.
        request.recursive = each.flat;
        EXPECT_FALSE(base->search(request));
        bool more = true;
        while (more)
            list->update(more);
        hook->listComplete();
        const std::map<std::string, int32> expected = counts(each.id, where, split);
        for (int32 i = 0; i < column->countValues(); ++i)
        {
            // The texts were read from the column in this order and no notice was delivered since,
            // so both lists share the index.
            const std::string value = listed[static_cast<size_t>(i)];
            auto found = expected.find(value);
            // A value that is listed but not found by the search has to count 0.
            EXPECT_EQ(column->valueCount(column->valueAt(i)), found == expected.end() ? 0 : found->second) << value;
        }
        // Back at the place later: the cache answers at once with the same values.
        CmArray elsewhere(0, 1);
        elsewhere.ownership = 1;
        elsewhere.add(new FNPath(FNPath::fromNative("/n", FPath::kFolder)));
        // Leaving for another place makes the return to "m" a real change of location. The return
        // asks with false, as the very first call did, but this time the entry stored by the query
        // answers.
        column->onLocationChanged(u"n", elsewhere, each.flat, false, nullptr);
        EXPECT_EQ(column->onLocationChanged(u"m", folders, each.flat, false, nullptr),
                  WzMedia::IMediaLocationObserver::kLocationDone);
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(column->countValues(), static_cast<int32>(listed.size()));

        request.setReceiver(nullptr);
        receiver->release();
        list->releaseRef();
        // The column goes first because it was given the defaults and the cache, and the defaults
        // were given the hook.
        column->releaseRef();
        defaults->releaseRef();
        hook->releaseRef();
        cache->releaseRef();
    }
    for (const char* id : {"MusicalStyle", "MusicalCharacter"})
        WzMedia::MediaDefaults::instance().removeFilterAttribute(id);
    FDependencies::instance()->flushDeferred();
}

// A medium reported while a value column's query reads the database (the
// scan's report comes before its row is there, so the read cannot see it)
// keeps its values: in the list the column shows and in the location's
// cache entry, beside the values the read found.
TEST_F(ValueListDatabaseTest, AValueReportedWhileTheColumnsQueryReadsIsKept)
{
    for (const char* id : {"MusicalStyle", "MusicalCharacter"})
        WzMedia::MediaDefaults::instance().addFilterAttribute(id);
    FDependencies::instance()->flushDeferred();
    struct Case
    {
        const char16* name;
        const char* id;
        // The second case reports one new piece and one that a.wav and c.wav already have. Cold
        // has to be added, and Warm must still be listed once.
        const char16* reported;
        std::vector<std::string> listed; // directly in /m, with the reported
    } cases[] = {
        {u"Style", "MusicalStyle", u"Polka", {"Jazz", "Polka", "Rock"}},
        {u"Character", "MusicalCharacter", u"Cold|Warm", {"Cold", "Dark", "Soft", "Warm"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.id);
        auto* cache = new WzMedia::AttributeLocationCache(nullptr);
        auto* defaults = new WzMedia::FilterDefaults;
        auto* column = static_cast<WzMedia::ValueListFilterController*>(
            FClassRegistry::instance()->createInstance("WzMedia::ValueListFilterController"));
        column->setSources(base.get(), cache);
        column->setDefaults(defaults);
        column->getAttributeList()->fromString(each.name);
        FDependencies::instance()->flushDeferred();
        ASSERT_EQ(column->getAttributeId(), each.id);
        CmArray folders(0, 1);
        folders.ownership = 1;
        folders.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));

        // The file is held as the writer's batch holds it, so the query waits
        // inside its read until the medium was reported.
        Sqlite::Connection holder(*base->getDatabase());
        // A second connection takes the file exclusively. The column's read then finds it busy and
        // sleeps between its attempts until the commit below.
        ASSERT_TRUE(holder.beginExclusive());
        // The counter runs on for the whole process, so only its growth from here on says
        // something about this query.
        const int64 before = Sqlite::busySleeps();
        std::atomic<int32> answer{-1};
        // The query needs its own thread: it blocks until the holder commits, and on this thread
        // the commit would never be reached.
        std::thread observer(
            [&] { answer = column->onLocationChanged(u"m", folders, false, true, nullptr); });
        // The deadline turns a query that does not wait into a failed check below instead of a
        // test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (Sqlite::busySleeps() - before < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(Sqlite::busySleeps() - before, 3) << "the query waits for the file";
        WzMedia::PMedium* medium =
            StatisticsTesting::medium("/m/new.wav", {{each.id, Variant(each.reported)}});
        // The medium is reported but not inserted into the database, so its new value can reach
        // the list only through this call.
        column->onFileAdded(medium);
        medium->release();
        // The commit has to come before the join, because the other thread cannot finish its read
        // while the file is held.
        EXPECT_TRUE(holder.commit());
        observer.join();
        EXPECT_TRUE(base->getDatabase()->close(holder));
        EXPECT_EQ(answer.load(), WzMedia::IMediaLocationObserver::kLocationDone);

        FDependencies::instance()->flushDeferred();
        std::vector<std::string> listed;
        for (int32 i = 0; i < column->countValues(); ++i)
        {
            Veltraxon::String text;
            column->valueAt(i)->toString(text);
            listed.push_back(utf8Of(text));
        }
        EXPECT_EQ(listed, each.listed) << "the column shows it";
        EXPECT_EQ(handlerTexts(*column->getValueHandler()), each.listed);
        WzMedia::AttributeCacheItem* item = cache->attributeItem(wide(each.id).c_str());
        {
            // The entry's values are read under the item's lock. The block ends before the rescan,
            // so the lock is not held while the handler works.
            FGuard guard(item->lock);
            WzMedia::ValueCacheItem* entry = item->findValueItem(u"m");
            ASSERT_NE(entry, nullptr);
            std::vector<std::string> cached;
            for (int32 i = 0; i < entry->values.count(); ++i)
            {
                Veltraxon::String text;
                static_cast<CmVariant*>(entry->values.at(i))->toString(text);
                cached.push_back(utf8Of(text));
            }
            EXPECT_EQ(cached, each.listed) << "and the cache keeps it";
        }

        // The next rescan reads only what the database holds: the report
        // made before it is no part of it.
        CmArray locations(0, 1);
        locations.ownership = 1;
        locations.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
        // new.wav has no row in the database, so the styles go back from Jazz, Polka and Rock to
        // Jazz and Rock.
        EXPECT_TRUE(column->getValueHandler()->rescan(base.get(), each.id, locations, false, nullptr, false));
        std::vector<std::string> stored = handlerTexts(*column->getValueHandler());
        EXPECT_EQ(stored, distinct(each.id, "(" + oracleWhere("/m", false) + ")",
                                   column->getValueHandler()->derivesValues()));

        column->releaseRef();
        defaults->releaseRef();
        cache->releaseRef();
    }
    for (const char* id : {"MusicalStyle", "MusicalCharacter"})
        WzMedia::MediaDefaults::instance().removeFilterAttribute(id);
    FDependencies::instance()->flushDeferred();
}

} // namespace
