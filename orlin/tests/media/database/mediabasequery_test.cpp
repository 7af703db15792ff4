// Reading the media database back against real files: the SQL a filter
// becomes (values always bound), locations by exact prefix and depth, the
// growing batches a receiver gets and when it gets none, distinct values,
// the children of a folder and the look-up of one path.

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasesearch.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/lists/medialistimp.h"

#include "media/attributes/attributehandler.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include "audio/media/mediafilter.h"
#include "audio/media/mediasearch.h"
#include "audio/media/pattributes.h"
#include "base/strings/utf8text.h"
#include "base/values/cmvariant.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using DatabaseTesting::cli;

// A medium that exists in memory alone: its attributes are derived from the path, and no file of
// that name is needed. It starts with one reference, which belongs to whoever created it; store()
// gives that one back after the insert.
class QueryTestMedium : public WzMedia::IMedium, public CmObject
{
public:
    explicit QueryTestMedium(const std::string& path)
    {
        Veltraxon::String leaf;
        // Takes what follows the last slash. For a path without a slash rfind gives npos, and npos
        // + 1 is 0, so the whole path becomes the name.
        leaf.fromUtf8(path.substr(path.rfind('/') + 1).c_str());
        const std::u16string name = utf16Of(leaf);
        // A name without a dot counts as a folder: "/m/sub" and "/m/Kick" are folders,
        // "/m/kick.WAV" is a file. The tests choose their paths by this rule, so a file without an
        // extension cannot be described this way.
        const bool folder = name.find(u'.') == std::u16string::npos;
        info.setAttribute("FilePath",
                          Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(
                              path, folder ? FPath::kFolder : FPath::kFile)))),
                          0);
        info.setAttribute("FileName", Variant(name.c_str()), 0);
        // Files get no MediaType of their own; a test that needs one sets it on `info` before
        // store().
        if (folder) info.setAttribute("MediaType", Variant(u"Folder"), 0);
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
        {
            // The reference is counted before the pointer is handed out, because the caller owns
            // what it receives. The cast to IMedium chooses the right base subobject, which the
            // conversion to void* on its own would not do.
            addRef();
            *obj = static_cast<WzMedia::IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // IMedium and CmObject both declare reference counting. Sending both to CmObject keeps a
    // single count, whichever interface a caller holds.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return &info; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

    WzMedia::PAttributes info;
};

// Keeps the size of every batch and the names of what came.
class QueryTestReceiver : public WzMedia::IMediaReceiver, public CmObject
{
public:
    // The default is the limit the batch test works with: 1000 rows. A negative size asks for
    // everything in one batch.
    explicit QueryTestReceiver(int32 batchSize = 1000) : batchSize(batchSize) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediaReceiver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaReceiver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void receive(CmContainer* collection) override
    {
        // Guards the two lists, in case batches come from a thread other than the one that
        // searches.
        std::lock_guard<std::mutex> guard(lock);
        // Noted before the loop, so an empty batch leaves a 0 in the list. Several tests recognise
        // the closing batch by that 0.
        sizes.push_back(collection->count());
        for (int32 i = 0; i < collection->count(); ++i)
        {
            // The cast is unchecked and relies on the database putting DatabaseMedium objects into
            // the collection.
            auto* medium = static_cast<WzMedia::DatabaseMedium*>(collection->at(i));
            Variant name;
            medium->getInfo()->getAttribute("FileName", name);
            Veltraxon::String text;
            text.fromVariant(name);
            names.push_back(utf8Of(text));
            if (!medium->getPath()) ++withoutPath;
        }
        // The receiver takes over the reference to the collection and has to drop it. Afterwards
        // the collection must not be touched, which is why sizes and names are copied out first.
        collection->releaseRef();
        // Plays a receiver that has had enough after a given number of batches. With finishAfter
        // at 0 it does not stop by itself.
        if (finishAfter > 0 && static_cast<int32>(sizes.size()) == finishAfter) finished = true;
    }
    void finish() override { finished = true; }
    void reset() override { finished = false; }
    void beginWork() override { ++begun; }
    void endWork() override { ++ended; }
    bool isFinished() override { return finished; }
    bool isDone() override { return false; }
    bool isBusy() override { return begun > ended; }
    int32 getBatchSize() override { return batchSize; }
    int64 getStartTime() override { return 0; }
    uint32 getClientId() override { return 1; }
    // The hook is counted, not kept or called. A count back at 0 after a search shows that the
    // hook was taken off again, without which it could outlive the search it belongs to.
    void addCancelHook(WzMedia::IMediaReceiverCancelHook*) override { ++hooks; }
    void removeCancelHook(WzMedia::IMediaReceiverCancelHook*) override { --hooks; }

    std::mutex lock;
    std::vector<int32> sizes;
    std::vector<std::string> names;
    int32 withoutPath = 0;
    int32 batchSize;
    int32 finishAfter = 0;
    std::atomic<bool> finished{false};
    std::atomic<int> begun{0}, ended{0}, hooks{0};
};

// A work that runs a function on the writer thread, inside the batch's
// exclusive transaction.
class QueryTestWriterWork : public WzMedia::DataBaseWork
{
public:
    // The function runs in the writer's batch, so whatever it waits for also holds up the other
    // work in the queue. What it captures by reference has to live until the writer is idle again.
    explicit QueryTestWriterWork(std::function<void()> body) : DataBaseWork(false), body(std::move(body)) {}
    CmObject* clone() const override { return nullptr; }
    void execute(WzMedia::MediaBaseWriter&) override { body(); }
    std::function<void()> body;
};

// Waits (with a deadline only a hung test reaches) until `ready` holds.
template <typename Condition>
bool queryTestWaitFor(Condition ready)
{
    // Measured on the steady clock, so a change of the system time neither shortens nor prolongs
    // the wait. The condition is asked before the deadline, which means a condition that already
    // holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens a database on a temporary file and stores invented media through the real writer thread.
// The usual course of a test is add() for media with special attributes, store() to write them and
// wait, then found() or a direct call on `base` to read them back.
class MediaBaseQueryTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        // Set before the database opens, so that volumes are recognised from the stored mount
        // table and an empty folder instead of this machine's real disks. Paths such as /m or /s
        // then give the same addresses on any machine.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
    }
    void TearDown() override
    {
        // The database goes first, while the registry and the volume sources it was opened with
        // are still in place. After that the extension preference, which one test creates, and the
        // volume sources are put back for the next test.
        base.reset();
        WzMedia::FileNameAttributeHandler::releaseShowExtensions();
        Platform::setVolumeSources("", "");
        StandardRegistry::TearDown();
    }
    // The returned pointer is for setting further attributes before store(). After store() the
    // creator's reference is given back, so the pointer must not be used any longer.
    QueryTestMedium* add(const std::string& path)
    {
        auto* medium = new QueryTestMedium(path);
        media.push_back(medium);
        return medium;
    }
    void store()
    {
        for (QueryTestMedium* medium : media)
        {
            base->insert(medium, false);
            medium->release();
        }
        media.clear();
        // Inserts are handed to the writer thread. Without this wait of up to 120000 ms a search
        // could run before the rows are committed and miss them.
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    void store(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths) add(path);
        store();
    }
    // The names a search answers, in the order of the rows' urls.
    std::vector<std::string> found(WzMedia::Filter* filter, const std::vector<std::string>& locations,
                                   bool recursive = true, bool everywhere = false)
    {
        // Builds a request, runs the search in this thread and returns what the receiver
        // collected. The request holds the receiver after setReceiver, so the creator's reference
        // is dropped at once and the pointer stays valid as long as the local request lives.
        WzMedia::ScanFileSysArgs request;
        auto* receiver = new QueryTestReceiver;
        request.setReceiver(receiver);
        receiver->release();
        request.setFilter(filter);
        for (const std::string& location : locations)
            request.addLocation(new FNPath(FNPath::fromNative(location, FPath::kFolder)));
        request.recursive = recursive;
        request.everywhere = everywhere;
        // False means the search ran to its end. The checks that follow hold for every search made
        // through this helper: work begun and ended once, no hook left behind, and a path on every
        // medium.
        EXPECT_FALSE(base->search(request));
        EXPECT_EQ(receiver->begun, 1);
        EXPECT_EQ(receiver->ended, 1);
        EXPECT_EQ(receiver->hooks, 0) << "the cancel hook stays registered";
        EXPECT_EQ(receiver->withoutPath, 0);
        std::vector<std::string> names = receiver->names;
        // Sorted by bytes, so capitals come before small letters: "Kick.wav.bak" stands before
        // "kick.WAV". Expected lists have to be written in that order.
        std::sort(names.begin(), names.end());
        return names;
    }
    static WzMedia::Condition* condition(const char* id, const Variant& value, int32 op, bool negate = false)
    {
        return new WzMedia::Condition(id, value, op, negate);
    }
    // The SQL and the bound values of a filter.
    std::string sql(WzMedia::Filter* filter, int32* kind = nullptr)
    {
        // Returns the statement part followed by its bound values, separated by bars, for example
        // "MusicalStyle"=? | Pop. A value that had been written into the statement itself would be
        // visible in front of the first bar.
        WzMedia::MediaBase::FilterText text;
        int32 written = WzMedia::MediaBase::appendFilterPart(base->getTable()->columns(), text, filter);
        // The number tells what was written: the tests see -1 for a lone condition, 0 for
        // conditions joined by AND and -2 when nothing was written.
        if (kind) *kind = written;
        std::string all = text.sql;
        for (const std::u16string& value : text.values) all += " | " + utf8Of(Veltraxon::ConstString(value.c_str()));
        // Takes over the caller's reference, so a filter can be created in the call itself but not
        // used again afterwards. Null is accepted and yields an empty text.
        if (filter) filter->releaseRef();
        return all;
    }

    QuivraTesting::TempFolder folder{"mediaquery"};
    std::string file = folder.at("karnbox.db");
    // Declared after the folder it lives in, so even without TearDown it would be destroyed before
    // the folder.
    std::unique_ptr<WzMedia::MediaBase> base;
    std::vector<QueryTestMedium*> media;
};

// The layers below search the database through IMediaSearch: a query of
// theirs (any of a type or a name part, and a nested all-of group) becomes a
// filter the rows answer, in path order with their stored names; a path's
// row fills a set, an unknown path none.
TEST_F(MediaBaseQueryTest, TheLowerLayersSearchTheRowsByQueryAndByPath)
{
    QueryTestMedium* preset = add("/s/presets/Strings.trackpreset");
    preset->info.setAttribute("MediaType", Variant("TrackPreset|Audio"), 0);
    QueryTestMedium* kick = add("/s/drums/Kick 01.wav");
    kick->info.setAttribute("MediaType", Variant("Audio|Wave"), 0);
    QueryTestMedium* other = add("/s/presets/Bass.trackpreset");
    other->info.setAttribute("MediaType", Variant("TrackPreset|Midi"), 0);
    QueryTestMedium* tagged = add("/s/a/Pad.trackpreset");
    tagged->info.setAttribute("MediaType", Variant("TrackPreset|Midi"), 0);
    tagged->info.setAttribute("MusicalCategory", Variant("Synth"), 0);
    store();

    // Any one of three parts is enough. Strings matches by its type and Kick 01.wav by its name,
    // while Pad satisfies both halves of the inner group. Bass has the type of that group but no
    // MusicalCategory, so it is the one row left out.
    auto* filter = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    filter->addCondition("MediaType", Variant("TrackPreset|Audio"), WzMedia::Condition::kEquals, false);
    filter->addCondition("FileName", Variant("Kick"), WzMedia::Condition::kContains, false);
    auto* both = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    both->addCondition("MediaType", Variant("TrackPreset|Midi"), WzMedia::Condition::kEquals, false);
    both->addCondition("MusicalCategory", Variant("Synth"), WzMedia::Condition::kEquals, false);
    filter->addFilter(both);

    WzMedia::MediaBaseSearch search(base.get());
    std::vector<WzMedia::IMediaSearch::Found> found;
    ASSERT_TRUE(search.search("", filter, found));
    // Only the outer filter is released; the inner group went over to it with addFilter.
    filter->releaseRef();
    std::vector<std::string> seen;
    for (const auto& each : found) seen.push_back(each.path + " " + utf8Of(Veltraxon::ConstString(each.name.c_str())));
    // The answer is ordered by path, not by the order of insertion: /s/a, then /s/drums, then
    // /s/presets.
    EXPECT_EQ(seen, (std::vector<std::string>{"/s/a/Pad.trackpreset Pad.trackpreset",
                                              "/s/drums/Kick 01.wav Kick 01.wav",
                                              "/s/presets/Strings.trackpreset Strings.trackpreset"}));

    // No filter: every row.
    found.clear();
    ASSERT_TRUE(search.search("", nullptr, found));
    EXPECT_EQ(found.size(), 4u);

    WzMedia::PAttributes row;
    ASSERT_TRUE(search.lookupPath("/s/presets/Bass.trackpreset", row));
    Variant type;
    ASSERT_EQ(row.getAttribute("MediaType", type), 0);
    Veltraxon::String text;
    text.fromVariant(type);
    EXPECT_EQ(utf8Of(text), "TrackPreset|Midi");
    WzMedia::PAttributes none;
    // A path without a row answers false and leaves the set as empty as it was given. The empty
    // path is treated the same way.
    EXPECT_FALSE(search.lookupPath("/s/presets/Missing.trackpreset", none));
    EXPECT_EQ(none.countAttributes(), 0);
    EXPECT_FALSE(search.lookupPath("", none));
}

// A search below a native folder keeps to what lies below it, at any depth,
// and never reaches a neighbour whose name begins like it; the refresh of a
// file an edit deleted drops its row.
TEST_F(MediaBaseQueryTest, TheLowerLayersSearchBelowAFolderAndForgetADeletedFile)
{
    // The second folder name starts with the first one: a comparison with "/s/presets" that did
    // not include the closing slash would also take /s/presetsx.
    store({"/s/presets/Strings.trackpreset", "/s/presets/deep/Bass.trackpreset",
           "/s/presetsx/Keys.trackpreset", "/t/Lead.trackpreset"});
    WzMedia::MediaBaseSearch search(base.get());
    auto paths = [&](const std::string& folder) {
        std::vector<WzMedia::IMediaSearch::Found> found;
        EXPECT_TRUE(search.search(folder, nullptr, found));
        std::vector<std::string> seen;
        for (const auto& each : found)
            seen.push_back(each.path);
        return seen;
    };
    EXPECT_EQ(paths("/s/presets"), (std::vector<std::string>{"/s/presets/Strings.trackpreset",
                                                             "/s/presets/deep/Bass.trackpreset"}));
    EXPECT_EQ(paths("/t"), (std::vector<std::string>{"/t/Lead.trackpreset"}));
    EXPECT_EQ(paths("").size(), 4u);

    // No such file on this machine: the edit deleted it.
    search.updateFile("/s/presets/Strings.trackpreset");
    // The refresh goes through the writer thread as well, so the row is gone only once the writer
    // is idle.
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(paths("/s/presets"), (std::vector<std::string>{"/s/presets/deep/Bass.trackpreset"}));
    WzMedia::PAttributes none;
    EXPECT_FALSE(search.lookupPath("/s/presets/Strings.trackpreset", none));
    EXPECT_EQ(paths("").size(), 3u) << "only the deleted file's row goes";
}

// The host classes hand the search out as its base interface; a caller
// asks it again for the search.
TEST(MediaBaseSearchFaces, TheSearchAnswersItsOwnAndTheBaseInterfaceOnly)
{
    // Created without a database, which is enough here: asking for an interface does not touch the
    // rows.
    WzMedia::MediaBaseSearch search;
    auto* expected = static_cast<WzMedia::IMediaSearch*>(&search);
    struct Case
    {
        const Veltraxon::FUID& iid;
        tresult result;
        const char* which;
    };
    const Case cases[] = {
        {WzMedia::IMediaSearch::iid, Veltraxon::kResultOk, "the search"},
        {Veltraxon::FUnknown::iid, Veltraxon::kResultOk, "the base interface"},
        {WzMedia::IMedium::iid, Veltraxon::kNoInterface, "another interface"},
    };
    for (const Case& each : cases)
    {
        // Starts as a pointer that is not null, so a refused request has to clear it actively to
        // pass the comparison with nullptr.
        void* face = &search;
        EXPECT_EQ(search.queryInterface(each.iid, &face), each.result) << each.which;
        // The base interface has to come back as the same pointer as the search interface, since
        // IMediaSearch is derived from it and callers compare or cast what they get.
        EXPECT_EQ(face, each.result == Veltraxon::kResultOk ? expected : nullptr) << each.which;
    }
    // A null place for the result is refused by its own code, even though the interface asked for
    // is one the object has.
    EXPECT_EQ(search.queryInterface(WzMedia::IMediaSearch::iid, nullptr), Veltraxon::kInvalidArgument);
}

TEST_F(MediaBaseQueryTest, EveryOperatorBecomesItsComparisonWithTheValueBound)
{
    struct Case
    {
        int32 op;
        bool negate;
        const char* expected;
    };
    // Operator 4 adds a LIKE because "Popular" sorts after "Pop" and would fail a plain <=, though
    // it begins with the limit. Operator 6 asks for ISNULL too, since NOT LIKE on NULL yields NULL
    // and would drop rows without a value. Operator 7 binds nothing, and 12 is written as an
    // equality.
    const Case cases[] = {
        {0, false, R"("MusicalStyle"=? | Pop)"},
        {1, false, R"("MusicalStyle" > ? | Pop)"},
        {2, false, R"("MusicalStyle" < ? | Pop)"},
        {3, false, R"("MusicalStyle" >= ? | Pop)"},
        {4, false, R"(("MusicalStyle" <= ? OR "MusicalStyle" LIKE ?) | Pop | Pop%)"},
        {5, false, R"("MusicalStyle" LIKE ? | %Pop%)"},
        {6, false, R"(("MusicalStyle" ISNULL OR "MusicalStyle" NOT LIKE ?) | %Pop%)"},
        {7, false, R"("MusicalStyle" ISNULL)"},
        {12, false, R"("MusicalStyle"=? | Pop)"},
        {5, true, R"(NOT "MusicalStyle" LIKE ? | %Pop%)"},
    };
    for (const Case& each : cases)
    {
        int32 kind = 0;
        EXPECT_EQ(sql(condition("MusicalStyle", Variant(u"Pop"), each.op, each.negate), &kind), each.expected)
            << "operator " << each.op;
        EXPECT_EQ(kind, -1);
    }
    // A number is bound in its text form as well: the 3 goes into the list of values, not into the
    // statement.
    EXPECT_EQ(sql(condition("MediaRating", Variant(int64(3)), 1)), R"("MediaRating" > ? | 3)");
}

TEST_F(MediaBaseQueryTest, NumbersAreWrittenAsTheirConditionText)
{
    struct Case
    {
        Variant value;
        const char* text;
    };
    // Doubles come out 18 characters long, with sign and point counted: 120.0 has 14 places after
    // the point, 0.5 has 16, and -2.5e-3 has 15 and no exponent. Integers are written plainly. The
    // apostrophe in the last case is not doubled, because the text is bound and not quoted.
    const Case cases[] = {
        {Variant(int64(-42)), "-42"},
        {Variant(0.5), "0.5000000000000000"},
        {Variant(120.0), "120.00000000000000"},
        {Variant(-2.5e-3), "-0.002500000000000"},
        {Variant(0.0), "0.0000000000000000"},
        {Variant(u"it's"), "it's"},
    };
    for (const Case& each : cases)
    {
        Veltraxon::String text;
        WzMedia::formatValue(text, each.value);
        EXPECT_EQ(utf8Of(text), each.text);
    }
}

TEST_F(MediaBaseQueryTest, FileNameEqualityTakesAnyExtensionUnlessExtensionsAreShown)
{
    store({"/m/Kick", "/m/kick.WAV", "/m/Kick.wav", "/m/Kicks.wav", "/m/Kick.wav.bak", "/m/BigKick.wav"});
    // "kick" equals a name that is the same up to a dot, in either case of letters: Kick,
    // Kick.wav, Kick.wav.bak and kick.WAV. Kicks.wav goes on without a dot and BigKick.wav begins
    // differently, so both stay out.
    const std::vector<std::string> anyExtension{"Kick", "Kick.wav", "Kick.wav.bak", "kick.WAV"};
    EXPECT_EQ(found(condition("FileName", Variant(u"kick"), 0), {"/m"}), anyExtension) << "no preference made";
    // The preference passes through three states: not created, created with 0 and created with 1.
    // The first two have to behave alike; with 1 the whole name is compared, so "kick" finds just
    // the entry without an extension. Case is still ignored, as the search for KICK.wav shows.
    WzMedia::FileNameAttributeHandler::createShowExtensions();
    WzMedia::FileNameAttributeHandler::getShowExtensions()->setValue(0);
    EXPECT_EQ(found(condition("FileName", Variant(u"kick"), 0), {"/m"}), anyExtension);
    WzMedia::FileNameAttributeHandler::getShowExtensions()->setValue(1);
    EXPECT_EQ(found(condition("FileName", Variant(u"kick"), 0), {"/m"}), std::vector<std::string>{"Kick"});
    EXPECT_EQ(found(condition("FileName", Variant(u"KICK.wav"), 0), {"/m"}),
              (std::vector<std::string>{"Kick.wav", "kick.WAV"}));
}

TEST_F(MediaBaseQueryTest, AnyAttributeComparesEveryColumnJoinedByOr)
{
    const WzMedia::MediaColumns& columns = base->getTable()->columns();
    // Makes sure that there are several columns to join; with a single one the test would prove
    // little about the OR.
    ASSERT_GT(columns.entries.size(), 3u);
    std::string expected = "(";
    for (size_t i = 0; i < columns.entries.size(); ++i)
        expected += (i ? " OR " : "") + Sqlite::quoteIdentifier(columns.entries[i].id.c_str()) + " LIKE ?";
    expected += ")";
    // The value is bound once per column, so the number of values equals the number of question
    // marks.
    for (size_t i = 0; i < columns.entries.size(); ++i) expected += " | %Snare%";
    EXPECT_EQ(sql(condition("*", Variant(u"Snare"), 5)), expected);

    store({"/m/Snare 1.wav", "/m/Kick.wav"});
    // LIKE ignores the case of ASCII letters, which is why the small "snare" finds "Snare 1.wav".
    EXPECT_EQ(found(condition("*", Variant(u"snare"), 5), {"/m"}), std::vector<std::string>{"Snare 1.wav"});
}

TEST_F(MediaBaseQueryTest, ValuesAreMatchedAsWrittenAndNeverChangeTheStatement)
{
    store({"/m/it's.wav", "/m/its.wav"});
    EXPECT_EQ(found(condition("FileName", Variant(u"it's"), 0), {"/m"}), std::vector<std::string>{"it's.wav"});
    // Pasted into the statement, this text would close the quote and make the condition true for
    // both rows. Bound, it is just a name that no file has.
    EXPECT_TRUE(found(condition("FileName", Variant(u"x' OR 1=1 OR FileName='"), 0), {"/m"}).empty());
    EXPECT_TRUE(found(condition("FileName", Variant(u"'); DROP TABLE media; --"), 5), {"/m"}).empty());
    // Both rows are still there, so the DROP TABLE in the search text was not carried out.
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":2}])");
}

TEST_F(MediaBaseQueryTest, CompoundsParenthesiseOnlyAnotherJoinMode)
{
    // The four groups below go into one all-of filter. The any-of group with two conditions needs
    // brackets, the all-of group continues the AND chain without them, a group with one condition
    // counts as that condition, and an empty group adds nothing, not even another AND.
    auto* inner = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    inner->addFilter(condition("MusicalStyle", Variant(u"a"), 0));
    inner->addFilter(condition("MusicalStyle", Variant(u"b"), 0));
    auto* same = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    same->addFilter(condition("MediaRating", Variant(int64(1)), 3));
    same->addFilter(condition("MediaRating", Variant(int64(4)), 2));
    auto* single = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    single->addFilter(condition("MusicalCharacter", Variant(u"c"), 0));
    auto* outer = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    outer->addFilter(inner);
    outer->addFilter(same);
    outer->addFilter(single);
    outer->addFilter(new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf));
    int32 kind = 0;
    // The values follow the question marks from left to right: a and b for the bracketed group, 1
    // and 4 for the ratings, c at the end. Exchanging the order of writing and binding would
    // compare ratings with styles.
    EXPECT_EQ(sql(outer, &kind), R"(("MusicalStyle"=? OR "MusicalStyle"=?) AND "MediaRating" >= ? AND )"
                                 R"("MediaRating" < ? AND "MusicalCharacter"=? | a | b | 1 | 4 | c)");
    EXPECT_EQ(kind, 0);

    auto* alone = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    alone->addFilter(condition("MusicalStyle", Variant(u"a"), 0));
    EXPECT_EQ(sql(alone, &kind), R"("MusicalStyle"=? | a)");
    // Reported like a bare condition, so that an enclosing filter knows it needs no brackets.
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(sql(new WzMedia::CompoundFilter, &kind), "");
    EXPECT_EQ(kind, -2);
    EXPECT_EQ(sql(nullptr, &kind), "");
    EXPECT_EQ(kind, -2);

    // An OR group on its own is enclosed as a whole.
    auto* group = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    group->addFilter(condition("MusicalStyle", Variant(u"a"), 0));
    group->addFilter(condition("MusicalStyle", Variant(u"b"), 0));
    WzMedia::MediaBase::FilterText text;
    // appendFilter is the outer entry, appendFilterPart the one that descends. Here the OR group
    // gets brackets although nothing surrounds it, because AND binds more tightly than OR: joined
    // to other terms without them, only the first alternative would be restricted.
    EXPECT_TRUE(WzMedia::MediaBase::appendFilter(base->getTable()->columns(), text, group));
    EXPECT_EQ(text.sql, R"(("MusicalStyle"=? OR "MusicalStyle"=?))");
    // This filter did not pass through sql(), so its reference is given back here.
    group->releaseRef();
}

TEST_F(MediaBaseQueryTest, LocationsMatchTheirExactPrefixAndNonRecursiveOnlyDirectChildren)
{
    // The names are neighbours on purpose: /m/ab begins like /m/a, and DrXms and dr_ms are what
    // LIKE would also match for Dr_ms, where the underscore stands for any character and case is
    // ignored.
    store({"/m/a/x.wav", "/m/a/sub", "/m/a/sub/y.wav", "/m/b/z.wav", "/m/c/w.wav", "/m/Dr_ms/1.wav", "/m/DrXms/2.wav",
           "/m/dr_ms/3.wav", "/m/ab/4.wav"});
    // Direct children are x.wav and the folder sub below /m/a, and z.wav below /m/b. The file
    // sub/y.wav lies one level deeper and appears in the recursive search that follows.
    EXPECT_EQ(found(nullptr, {"/m/a", "/m/b"}, false), (std::vector<std::string>{"sub", "x.wav", "z.wav"}));
    EXPECT_EQ(found(nullptr, {"/m/a", "/m/b"}, true),
              (std::vector<std::string>{"sub", "x.wav", "y.wav", "z.wav"}));
    EXPECT_EQ(found(nullptr, {"/m/Dr_ms"}), std::vector<std::string>{"1.wav"}) << "no wildcards, no case folding";
    // With a filter after the locations, the bound values stay in order.
    EXPECT_EQ(found(condition("FileName", Variant(u"z"), 5), {"/m/a", "/m/b"}, false),
              std::vector<std::string>{"z.wav"});
}

TEST_F(MediaBaseQueryTest, EverywhereAndNoLocationsAreSettled)
{
    store({"/m/a", "/m/a/x.wav", "/n/y.wav"});
    // The flag for everywhere takes in both trees without a location. In the next check it also
    // overrides the location /m, since y.wav lies below /n.
    EXPECT_EQ(found(nullptr, {}, true, true), (std::vector<std::string>{"a", "x.wav", "y.wav"}));
    EXPECT_EQ(found(condition("FileName", Variant(u"y"), 5), {"/m"}, true, true),
              std::vector<std::string>{"y.wav"});
    // No location and no everywhere means nowhere to look, which answers nothing instead of the
    // whole table.
    EXPECT_TRUE(found(nullptr, {}, true, false).empty());
}

TEST_F(MediaBaseQueryTest, BatchesGrowTenfoldUpToTheReceiversLimit)
{
    for (int i = 0; i < 3000; ++i) add("/m/" + std::to_string(10000 + i) + ".wav");
    store();
    WzMedia::ScanFileSysArgs request;
    auto* receiver = new QueryTestReceiver(1000);
    request.setReceiver(receiver);
    receiver->release();
    request.addLocation(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
    EXPECT_FALSE(base->search(request));
    // The batches bring the total to 1, 10, 100 and 1000, so the first row arrives quickly. From
    // there the limit of 1000 applies twice, which makes 3000. The last batch was full, so an
    // empty one follows to close the search.
    EXPECT_EQ(receiver->sizes, (std::vector<int32>{1, 9, 90, 900, 1000, 1000, 0}));

    // A limit below the sizes and no limit at all.
    auto* small = new QueryTestReceiver(50);
    request.setReceiver(small);
    small->release();
    EXPECT_FALSE(base->search(request));
    ASSERT_GE(small->sizes.size(), 4u);
    // The third batch would have 90 rows and is cut to the limit of 50. The request is used again
    // with another receiver; the location set before stays.
    EXPECT_EQ(std::vector<int32>(small->sizes.begin(), small->sizes.begin() + 4), (std::vector<int32>{1, 9, 50, 50}));
    auto* whole = new QueryTestReceiver(-1);
    request.setReceiver(whole);
    whole->release();
    EXPECT_FALSE(base->search(request));
    // Without a limit there is also no closing empty batch: the list has this one entry.
    EXPECT_EQ(whole->sizes, std::vector<int32>{3000}) << "every row in one batch";
}

TEST_F(MediaBaseQueryTest, AReceiverThatStopsGetsNothingMore)
{
    store({"/m/a.wav", "/m/b.wav", "/m/c.wav"});
    WzMedia::ScanFileSysArgs request;
    request.addLocation(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
    auto* finished = new QueryTestReceiver;
    finished->finished = true;
    request.setReceiver(finished);
    finished->release();
    // True reports a search that was stopped. The receiver was finished before the start and gets
    // no batch, yet endWork is still called, so its count of running work stays even.
    EXPECT_TRUE(base->search(request));
    EXPECT_TRUE(finished->sizes.empty());
    EXPECT_EQ(finished->ended, 1);

    auto* stopping = new QueryTestReceiver;
    stopping->finishAfter = 1;
    request.setReceiver(stopping);
    stopping->release();
    EXPECT_TRUE(base->search(request));
    // The first batch holds one row; after it the receiver says it is finished, and the two rows
    // left are not delivered.
    EXPECT_EQ(stopping->sizes, std::vector<int32>{1});
    EXPECT_EQ(stopping->hooks, 0);

    WzMedia::ScanFileSysArgs noReceiver;
    // Without a receiver there is nobody to answer to, and the call returns as stopped.
    EXPECT_TRUE(base->search(noReceiver));
}

TEST_F(MediaBaseQueryTest, AConditionOnNoColumnAnswersOneEmptyBatch)
{
    store({"/m/a.wav"});
    WzMedia::ScanFileSysArgs request;
    request.addLocation(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
    // Negated, a quoted unknown name would otherwise compare as a text.
    request.setFilter(condition("NoSuchAttribute", Variant(u"x"), 0, true));
    auto* receiver = new QueryTestReceiver;
    request.setReceiver(receiver);
    receiver->release();
    EXPECT_FALSE(base->search(request));
    // SQLite takes a double-quoted name that is no column for a text. "NoSuchAttribute" = 'x'
    // would then be false and its negation true for every row. The expected answer is a single
    // empty batch, which still tells the receiver that the search is over.
    EXPECT_EQ(receiver->sizes, std::vector<int32>{0});
}

TEST_F(MediaBaseQueryTest, DistinctValuesAscendWithoutNulls)
{
    // Rock occurs twice to show that it is listed once, d.wav has no style at all, and Ambient
    // lies below /n, outside the location the narrower calls use.
    add("/m/a.wav")->info.setAttribute("MusicalStyle", Variant(u"Rock"), 0);
    add("/m/b.wav")->info.setAttribute("MusicalStyle", Variant(u"Jazz"), 0);
    add("/m/c.wav")->info.setAttribute("MusicalStyle", Variant(u"Rock"), 0);
    add("/m/d.wav");
    add("/n/e.wav")->info.setAttribute("MusicalStyle", Variant(u"Ambient"), 0);
    add("/m/a.mid")->info.setAttribute("MediaRating", Variant(int64(4)), 0);
    add("/m/b.mid")->info.setAttribute("MediaRating", Variant(int64(2)), 0);
    store();
    CmArray locations(0, 2);
    locations.ownership = 1;
    locations.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
    auto texts = [](const CmArray& list) {
        std::vector<std::string> out;
        for (int32 i = 0; i < list.count(); ++i)
        {
            Veltraxon::String text;
            static_cast<CmVariant*>(list.at(i))->toString(text);
            out.push_back(utf8Of(text));
        }
        return out;
    };
    CmArray list(0, 4);
    list.ownership = 1;
    EXPECT_FALSE(base->distinctValues("MusicalStyle", &locations, nullptr, true, list, nullptr, false));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Jazz", "Rock"}));
    // Emptied between the calls, so that a comparison sees the values of one call alone.
    list.removeAll();
    EXPECT_FALSE(base->distinctValues("MusicalStyle", nullptr, nullptr, true, list, nullptr, true));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Ambient", "Jazz", "Rock"}));
    list.removeAll();
    // For d.wav the comparison with its absent style is NULL, and NOT NULL is NULL again, so the
    // row is not selected. The filter is still the caller's after the call and is released here.
    auto* notJazz = condition("MusicalStyle", Variant(u"Jazz"), 0, true);
    EXPECT_FALSE(base->distinctValues("MusicalStyle", &locations, notJazz, true, list, nullptr, false));
    notJazz->releaseRef();
    EXPECT_EQ(texts(list), std::vector<std::string>{"Rock"});
    list.removeAll();
    EXPECT_FALSE(base->distinctValues("MediaRating", &locations, nullptr, true, list, nullptr, false));
    ASSERT_EQ(list.count(), 2);
    // Read as integers and in ascending order, although the row with 4 was stored first.
    EXPECT_EQ(static_cast<CmVariant*>(list.at(0))->getInt(), 2);
    EXPECT_EQ(static_cast<CmVariant*>(list.at(1))->getInt(), 4);
    list.removeAll();

    EXPECT_TRUE(base->distinctValues("NoSuchAttribute", &locations, nullptr, true, list, nullptr, false));
    EXPECT_EQ(list.count(), 0);
    // The flag is set before the call, so the run stops without a value. The result is true, the
    // same as for an attribute that has no column.
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(base->distinctValues("MusicalStyle", &locations, nullptr, true, list, &cancel, false));
    EXPECT_EQ(list.count(), 0);
}

// A query made while the writer's batch holds the file (up to 2 s) waits
// for the batch to commit: here the batch holds it past the thousand 1 ms
// sleeps after which the query's prepare once gave up.
TEST_F(MediaBaseQueryTest, AQueryDuringALongWriteBatchAnswersOnceTheBatchCommits)
{
    store({"/m/a.wav"});
    // Two signals between the threads: `held` says that the writer is inside its transaction,
    // `done` that the query has returned. The second lets the writer go early if the query gives
    // up, so a failure does not cost the full two minutes.
    std::atomic<bool> held{false}, done{false};
    std::atomic<int64> before{0};
    base->getWriter()->enqueue(new QueryTestWriterWork([&] {
        // Stored before `held` is set, so whoever sees `held` also sees the starting count. The
        // sleeps counted after it are those made while the batch holds the file.
        before = Sqlite::busySleeps();
        held = true;
        // Each sleep lasts at least 1 ms: more than 1.1 s, unless the query
        // ended first.
        queryTestWaitFor([&] { return done || Sqlite::busySleeps() - before > 1100; });
    }));
    // The reader may start only now. Started earlier, it could finish before the batch has taken
    // the file, and nothing would have been tested.
    ASSERT_TRUE(queryTestWaitFor([&] { return held.load(); }));
    std::string found;
    std::thread reader([&] {
        FNPath stored = FNPath::fromNative("/m/a.wav", FPath::kFile);
        if (WzMedia::DatabaseMedium* medium = base->findMedium(stored))
        {
            if (medium->getPath()) found = utf8Of(medium->getPath()->getName());
            medium->releaseRef();
        }
        // Set whether or not a medium was found, since the writer is waiting for it.
        done = true;
    });
    // After the join the text written by the reader thread can be read here without a lock.
    reader.join();
    EXPECT_EQ(found, "a.wav");
    EXPECT_GT(Sqlite::busySleeps() - before, 1100) << "the query waited while the batch held the file";
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
}

TEST_F(MediaBaseQueryTest, LookupsFindOnePathAndLeaveTheSetWithoutARow)
{
    add("/m/Bläser.wav")->info.setAttribute("MediaRating", Variant(int64(5)), 0);
    add("/m/sub");
    add("/m/sub/deep.wav");
    store();
    FNPath missing = FNPath::fromNative("/m/missing.wav", FPath::kFile);
    WzMedia::PAttributes set;
    // Filled beforehand, to show that a lookup without a row leaves the caller's set as it was,
    // neither cleared nor changed.
    set.setAttribute("MediaRating", Variant(int64(1)), 0);
    // True means that no row was found. MediaBaseSearch::lookupPath answers the other way round,
    // with true for a row that exists.
    EXPECT_TRUE(base->lookup(missing, set));
    Variant rating;
    set.getAttribute("MediaRating", rating);
    EXPECT_EQ(int64(rating.intValue), 1);
    EXPECT_EQ(set.countAttributes(), 1);
    EXPECT_EQ(base->findMedium(missing), nullptr);

    FNPath stored = FNPath::fromNative("/m/Bläser.wav", FPath::kFile);
    WzMedia::DatabaseMedium* medium = base->findMedium(stored);
    ASSERT_NE(medium, nullptr);
    medium->getInfo()->getAttribute("MediaRating", rating);
    // The variable still held the 1 from the set above, so the 5 has to come from the stored row.
    EXPECT_EQ(int64(rating.intValue), 5);
    ASSERT_NE(medium->getPath(), nullptr);
    EXPECT_TRUE(medium->getPath()->isEqual(&stored));
    EXPECT_FALSE(medium->saveInfo());
    EXPECT_TRUE(medium->canWrite());
    medium->releaseRef();

    // Just the capital B differs from the search text; the ä is the same in both.
    EXPECT_EQ(found(condition("FileName", Variant(u"bläser"), 0), {"/m"}), std::vector<std::string>{"Bläser.wav"});

    CmArray children(0, 4);
    children.ownership = 1;
    // Direct children only: deep.wav belongs to /m/sub and must not appear here.
    EXPECT_EQ(base->listChildren(FNPath::fromNative("/m", FPath::kFolder), children), 0);
    std::vector<std::string> names;
    for (int32 i = 0; i < children.count(); ++i)
    {
        auto* info = static_cast<WzMedia::MediaBaseFileInfo*>(children.at(i));
        // The slash marks the entries whose path is a folder, so one comparison checks the names
        // and the kind of each child.
        names.push_back(utf8Of(info->path->getName()) + (info->path->isFolder() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bläser.wav", "sub/"}));
}

// A file made while no attribute was registered has only the rows'
// addresses: the children are told by them, not by a column's name taken
// as text (which made every stored child unknown to the folder scan, so a
// folder looked at again listed each file twice).
TEST_F(MediaBaseQueryTest, AFileWithoutTheNameColumnsStillNamesTheChildrenByTheirAddress)
{
    // The open database is closed before the registry it was built from is destroyed. The next one
    // is made under another file name, so its columns come from a registry without the standard
    // attributes.
    base.reset();
    WzMedia::AttributeRegistry::destroy();
    FNPath where = FNPath::fromNative(folder.at("bare.db"), FPath::kFile);
    base = std::make_unique<WzMedia::MediaBase>(&where);
    store({"/m/kick.wav", "/m/snare.wav"});
    CmArray children(0, 4);
    children.ownership = 1;
    base->listChildren(FNPath::fromNative("/m", FPath::kFolder), children);
    std::vector<std::string> names;
    for (int32 i = 0; i < children.count(); ++i)
        names.push_back(utf8Of(static_cast<WzMedia::MediaBaseFileInfo*>(children.at(i))->path->getName()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kick.wav", "snare.wav"}));
}

TEST_F(MediaBaseQueryTest, ADetachedMediumKeepsItsOwnCopyOfTheRealOnesAttributes)
{
    // The flags value 2 is set along with the rating so that the copy can later be checked for
    // both.
    auto* real = new QueryTestMedium("/m/real.wav");
    real->info.setAttribute("MediaRating", Variant(int64(3)), 2);
    FNPath* path = new FNPath(FNPath::fromNative("/m/real.wav", FPath::kFile));
    auto* medium = new WzMedia::DatabaseMedium(path, real);
    // The medium holds the path by a reference of its own; the one from creating it is dropped
    // here.
    path->releaseRef();
    EXPECT_EQ(medium->getInfo(), &real->info) << "the real medium's set is shared";
    EXPECT_FALSE(medium->ownsAttributes());
    // Detaching replaces the shared set by a copy and reports true. The second call finds the
    // medium already on its own set and reports false.
    EXPECT_TRUE(medium->detach());
    EXPECT_FALSE(medium->detach()) << "nothing left to detach from";
    // Released before the values are read again, so the reads that follow depend on the copy and
    // not on the real medium.
    real->release();
    ASSERT_TRUE(medium->ownsAttributes());
    Variant value;
    ASSERT_EQ(medium->getInfo()->getAttribute("MediaRating", value), 0);
    EXPECT_EQ(int64(value.intValue), 3);
    uint32 flags = 0;
    medium->getInfo()->getAttributeFlags("MediaRating", flags);
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(WzMedia::MediaItem::pathKeyOf(medium->getInfo()), "/m/real.wav");
    auto* copy = static_cast<WzMedia::DatabaseMedium*>(medium->clone());
    // The original goes away while the clone is still in use. The path key read next shows that
    // the clone keeps the shared set alive by itself.
    medium->releaseRef();
    EXPECT_EQ(WzMedia::MediaItem::pathKeyOf(copy->getInfo()), "/m/real.wav") << "the clone shares the set";
    copy->releaseRef();
}

} // namespace
