// The menus' searches below the media database: while the database answers
// through the host classes, a query goes to it as a filter and the names it
// gives are shown (a file's leaf where it gives none); the lookup records
// are not asked then.

#include "audio/media/mediasearch.h"

#include "audio/media/imediasearch.h"
#include "audio/media/mediabaselookup.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmediafilesystem.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utf8text.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

// Answers as a database with two rows would, and keeps the filter it got.
class RecordingSearch : public WzMedia::IMediaSearch
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (!Veltraxon::iidEqual(iid, WzMedia::IMediaSearch::iid)) return Veltraxon::kNoInterface;
        *obj = static_cast<WzMedia::IMediaSearch*>(this);
        return Veltraxon::kResultOk;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool lookupPath(const std::string&, WzMedia::IAttributes&) override { return false; }
    bool search(const std::string& folder, WzMedia::Filter* filter, std::vector<Found>& found) override
    {
        // Registered for good: outside its test it is a database that cannot be asked.
        if (!answering) return false;
        folders.push_back(folder);
        auto* compound = dynamic_cast<WzMedia::CompoundFilter*>(filter);
        asked.push_back(compound ? compound->type : -1);
        asked.push_back(compound ? compound->countFilters() : -1);
        WzMedia::PAttributes preset;
        preset.setAttribute("MediaType", Variant("TrackPreset|Audio"), 0);
        preset.setAttribute("FileName", Variant("Strings"), 0);
        matched = filter && filter->matches(&preset);
        found.push_back({"/p/Strings.trackpreset", u"Strings"});
        found.push_back({"/p/Bass.trackpreset", u""});
        return true;
    }
    void updateFile(const std::string& nativePath) override { updated.push_back(nativePath); }
    std::vector<int32> asked;
    std::vector<std::string> folders;
    std::vector<std::string> updated;
    bool matched = false;
    bool answering = false;
};

RecordingSearch gSearch;

Veltraxon::FUnknown* recordingSearch()
{
    return &gSearch;
}

TEST(MediaSearch, AQueryGoesToTheDatabaseAsAFilterWhileItAnswers)
{
    // The lookup record would name the file otherwise: it is not asked.
    auto* record = new FAttributes;
    record->setWideString("FileName", u"From the records");
    WzMedia::MediaBaseLookup::instance().setRecord("/p/Bass.trackpreset", record);

    // Nobody answers in the audio layer's tests until this test registers
    // (the host classes keep the first registration).
    if (!WzMedia::IMediaSearch::find()) FHostClasses::registerClass(WzMedia::IMediaSearch::iid, &recordingSearch);
    ASSERT_EQ(WzMedia::IMediaSearch::find(), &gSearch);
    gSearch.asked.clear();
    gSearch.answering = true;

    auto* query = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    query->addCondition("MediaType", Variant("TrackPreset|Audio"), WzMedia::Condition::kEquals, false);
    query->addCondition("FileName", Variant("Bass"), WzMedia::Condition::kContains, false);
    WzMedia::MediaSearchResult* result = WzMedia::searchMedia("anywhere", query);
    query->releaseRef();
    EXPECT_EQ(gSearch.asked, (std::vector<int32>{WzMedia::CompoundFilter::kAnyOf, 2}));
    EXPECT_TRUE(gSearch.matched);
    ASSERT_EQ(result->count(), 2);
    EXPECT_EQ(result->at(0)->path, "/p/Strings.trackpreset");
    EXPECT_EQ(result->at(0)->name, u"Strings");
    EXPECT_EQ(result->at(1)->name, u"Bass") << "the leaf without extension when the row has no name";
    EXPECT_EQ(result->getLocation(), "anywhere");
    result->releaseRef();
    gSearch.answering = false;

    // A database that cannot be asked leaves the answer to the records.
    WzMedia::MediaSearchResult* fallback = WzMedia::searchMedia("anywhere", nullptr);
    ASSERT_EQ(fallback->count(), 1);
    EXPECT_EQ(fallback->at(0)->path, "/p/Bass.trackpreset");
    EXPECT_EQ(fallback->at(0)->name, u"From the records");
    fallback->releaseRef();
    WzMedia::MediaBaseLookup::instance().clear();
}

// The records answer a native folder with what lies below it, at any depth,
// and never with a neighbour whose name only begins like it.
TEST(MediaSearch, TheRecordsAnswerANativeFolderWithWhatLiesBelowIt)
{
    WzMedia::MediaBaseLookup& records = WzMedia::MediaBaseLookup::instance();
    for (const char* path : {"/p/Bass.trackpreset", "/p/deep/Keys.trackpreset", "/pad/Lead.trackpreset",
                             "/q/Strings.trackpreset"})
        records.setRecord(path, new FAttributes);
    struct Case
    {
        const char* location;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"/p", {"/p/Bass.trackpreset", "/p/deep/Keys.trackpreset"}},
        {"/p/", {"/p/Bass.trackpreset", "/p/deep/Keys.trackpreset"}},
        {"/p/deep", {"/p/deep/Keys.trackpreset"}},
        {"/pa", {}},
        {"/",
         {"/p/Bass.trackpreset", "/p/deep/Keys.trackpreset", "/pad/Lead.trackpreset",
          "/q/Strings.trackpreset"}},
        {"anywhere",
         {"/p/Bass.trackpreset", "/p/deep/Keys.trackpreset", "/pad/Lead.trackpreset",
          "/q/Strings.trackpreset"}},
    };
    for (const Case& each : cases)
    {
        WzMedia::MediaSearchResult* result = WzMedia::searchMedia(each.location, nullptr);
        std::vector<std::string> paths;
        for (int32 i = 0; i < result->count(); ++i)
            paths.push_back(result->at(i)->path);
        EXPECT_EQ(paths, each.paths) << each.location;
        result->releaseRef();
    }
    records.clear();
}

// An edit that replaces or deletes a media file tells the database the
// file's path; an edit that fails tells it nothing.
TEST(MediaSearch, AReplacedOrDeletedFileIsToldToTheDatabase)
{
    if (!WzMedia::IMediaSearch::find())
        FHostClasses::registerClass(WzMedia::IMediaSearch::iid, &recordingSearch);
    ASSERT_EQ(WzMedia::IMediaSearch::find(), &gSearch);
    gSearch.updated.clear();
    QuivraTesting::TempFolder folder{"mediaupdate"};
    const std::string original = folder.at("Take 1.wav");
    const std::string replacement = folder.at("Take 1.new.wav");
    for (const std::string& path : {original, replacement})
        std::ofstream(path) << path;
    FNPath originalPath = FNPath::fromNative(original, FPath::kFile);
    FNPath replacementPath = FNPath::fromNative(replacement, FPath::kFile);
    const int32 before = PMediaFileSystem::countUpdates();

    ASSERT_TRUE(PMediaFileSystem::replaceFile(&originalPath, &replacementPath));
    EXPECT_EQ(gSearch.updated, (std::vector<std::string>{original}))
        << "the original's path, which now holds the new file";
    ASSERT_TRUE(PMediaFileSystem::deleteFile(&originalPath));
    EXPECT_EQ(gSearch.updated, (std::vector<std::string>{original, original}));
    EXPECT_FALSE(PMediaFileSystem::deleteFile(&originalPath)) << "gone already";
    EXPECT_FALSE(PMediaFileSystem::replaceFile(&originalPath, &replacementPath)) << "the replacement is gone";
    EXPECT_EQ(gSearch.updated.size(), 2u);
    EXPECT_EQ(PMediaFileSystem::countUpdates() - before, 2);
    gSearch.updated.clear();
}

// Answers for the browser's tree while told to, and keeps what it was asked.
class RecordingLocationQuery : public WzMedia::IMediaLocationQuery
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (!Veltraxon::iidEqual(iid, WzMedia::IMediaLocationQuery::iid)) return Veltraxon::kNoInterface;
        *obj = static_cast<WzMedia::IMediaLocationQuery*>(this);
        return Veltraxon::kResultOk;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool queryLocation(const std::u16string& location, WzMedia::Filter* filter,
                       std::vector<WzMedia::IMediaSearch::Found>& found) override
    {
        asked.push_back(location);
        filters.push_back(filter);
        if (!answering) return false;
        found.push_back({"/content/Keys.trackpreset", u"Keys"});
        found.push_back({"/content/Lead.trackpreset", u""});
        return true;
    }
    std::vector<std::u16string> asked;
    std::vector<WzMedia::Filter*> filters;
    bool answering = false;
};

RecordingLocationQuery gLocationQuery;

Veltraxon::FUnknown* recordingLocationQuery()
{
    return &gLocationQuery;
}

TEST(MediaSearch, ATreeLocationGoesToTheBrowsersQueryAndANativeFolderToTheDatabase)
{
    if (!WzMedia::IMediaSearch::find())
        FHostClasses::registerClass(WzMedia::IMediaSearch::iid, &recordingSearch);
    if (!WzMedia::IMediaLocationQuery::find())
        FHostClasses::registerClass(WzMedia::IMediaLocationQuery::iid, &recordingLocationQuery);
    ASSERT_EQ(WzMedia::IMediaSearch::find(), &gSearch);
    ASSERT_EQ(WzMedia::IMediaLocationQuery::find(), &gLocationQuery);
    gSearch.answering = true;
    gSearch.asked.clear();
    gLocationQuery.answering = true;
    gLocationQuery.asked.clear();
    gLocationQuery.filters.clear();

    auto* query = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    WzMedia::MediaSearchResult* result = WzMedia::searchMedia("Qeb Sound/User Content", query);
    EXPECT_EQ(gLocationQuery.asked, (std::vector<std::u16string>{u"Qeb Sound/User Content"}));
    EXPECT_EQ(gLocationQuery.filters, (std::vector<WzMedia::Filter*>{query}));
    EXPECT_TRUE(gSearch.asked.empty()) << "the database is not asked besides";
    ASSERT_EQ(result->count(), 2);
    EXPECT_EQ(result->at(0)->path, "/content/Keys.trackpreset");
    EXPECT_EQ(result->at(1)->name, u"Lead") << "the leaf without extension when the row has no name";
    result->releaseRef();

    // A native folder is no tree location: the database searches below it.
    gLocationQuery.asked.clear();
    gSearch.folders.clear();
    WzMedia::MediaSearchResult* native = WzMedia::searchMedia("/home/user/Presets/", query);
    EXPECT_TRUE(gLocationQuery.asked.empty());
    EXPECT_EQ(gSearch.asked.size(), 2u);
    EXPECT_EQ(gSearch.folders, (std::vector<std::string>{"/home/user/Presets"}));
    EXPECT_EQ(native->count(), 2);
    EXPECT_EQ(native->at(0)->path, "/p/Strings.trackpreset");
    native->releaseRef();

    // A browser that cannot be asked leaves the answer to the database.
    gSearch.asked.clear();
    gLocationQuery.answering = false;
    WzMedia::MediaSearchResult* fallback = WzMedia::searchMedia("Qeb Sound", query);
    EXPECT_EQ(gLocationQuery.asked.size(), 1u);
    EXPECT_EQ(gSearch.asked.size(), 2u);
    EXPECT_EQ(gSearch.folders, (std::vector<std::string>{"/home/user/Presets", ""})) << "everywhere";
    EXPECT_EQ(fallback->count(), 2);
    fallback->releaseRef();
    query->releaseRef();
    gSearch.answering = false;
}

} // namespace
