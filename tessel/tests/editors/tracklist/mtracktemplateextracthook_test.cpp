// One part of a track preset taken into an object: the dialog is played by a
// runner that browses presets; what the object holds after a confirm or a
// cancel, which presets are listed, and the host class the program installs.

#include "editors/tracklist/mtracktemplateextracthook.h"
#include "testsupport/selectmediatesting.h"

#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/variant.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ptracktreehelpers.h"
#include "gui/presets/upresetlistvalue.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The tracks store their slot under this key and the hook is told to look for it; the two must
// agree or no part is ever found.
constexpr const char8* kPartKey = "TestSlot";

// What an instrument slot keeps of itself, reduced to one number.
class ExtractTarget : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    bool storeAttributes(FAttributes& attributes) override { return attributes.setInt("level", level); }
    bool restoreAttributes(FAttributes& attributes) override
    {
        ++restores;
        // The value is read into a local first, so attributes without a level leave the target as
        // it was and the call reports false.
        int32 value = 0;
        if (!attributes.getInt("level", value)) return false;
        level = value;
        return true;
    }
    int32 level = 0;
    int restores = 0;
};

// A track that stores a slot of the given level under the part's key (none
// for level < 0).
class ExtractTrack : public MAudioTrackEvent
{
public:
    ExtractTrack(MRoot* root, int32 level) : MAudioTrackEvent(root, PConnectionInfo(), u"Audio")
    {
        slot.level = level;
    }
    bool storeAttributes(FAttributes& attributes) override
    {
        if (!MAudioTrackEvent::storeAttributes(attributes)) return false;
        // A negative level skips storeObject and still reports success, so the preset is written
        // normally and just lacks the part. The slot stays a member of the track; it is not handed
        // over.
        return slot.level < 0 || attributes.storeObject(kPartKey, &slot);
    }
    ExtractTarget slot;
};

// What the user does in the dialog, set by each test before it opens the dialog. It returns true
// for a confirm and names the chosen file in the last argument.
std::function<bool(WzMedia::MediaBrowserConfiguration&, WzMedia::ISelectMediaClient&, std::string&)> gRun;

// Takes the place of the dialog. A null result is a cancel, and it is also what comes back when no
// gRun is set or the configuration has no client; otherwise the chosen file is returned as a path.
FPath* runExtract(WzMedia::MediaBrowserConfiguration* configuration, int32, const URect*)
{
    // The hook always hands its client over.
    WzMedia::ISelectMediaClient* client = configuration->getClient();
    std::string chosen;
    if (!gRun || !client || !gRun(*configuration, *client, chosen)) return nullptr;
    return QuivraTesting::nativePath(chosen);
}

// Holds a hook set up for the test slot and swaps the dialog for runExtract while a test runs.
// Tests write presets with preset(), script the dialog through browse() or gRun, then call the
// hook.
class TrackPresetExtractTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAudioTrackEvent::registerAudioTrackClass();
        TrackPresetFiles::install();
        root = new MRoot(nullptr);
        // The runner is shared by the whole process, so the previous one is kept and put back in
        // TearDown.
        kept = WzMedia::setSelectMediaRunner(runExtract);
        hook = new MTrackTemplateExtractHook;
        // The key names the part to take out of a track, while the filter key names the preset
        // attribute that decides which presets are listed. The media type stays at the hook's
        // default here.
        hook->setAttributeKey(kPartKey);
        hook->setFilterKey("TrackTemplateHasQEBi");
        hook->setTitle(u"Extract Sound");
    }
    void TearDown() override
    {
        WzMedia::setSelectMediaRunner(kept);
        // The scripts capture locals of the test by reference, so none may stay behind once the
        // test has ended.
        gRun = nullptr;
        hook->releaseRef();
        root->releaseRef();
    }

    // A preset of tracks with the given slot levels (-1: no slot).
    std::string preset(const std::string& name, const std::vector<int32>& levels)
    {
        // The list owns the tracks added below. Levels {-1, 40} give a preset of two tracks, the
        // first without a slot and the second with level 40.
        CmArray list(0, 10);
        list.ownership = 1;
        for (int32 level : levels)
            list.add(new ExtractTrack(root, level));
        const std::string native = temp.at(name + ".trackpreset");
        auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                            new FNPath(FNPath::fromNative(native, FPath::kFile)));
        EXPECT_TRUE(file->write(list));
        file->releaseRef();
        return native;
    }

    // The runner browses the files in order, then confirms the last or cancels.
    void browse(const std::vector<std::string>& files, bool confirm, std::vector<int32>* seen = nullptr,
                ExtractTarget* target = nullptr)
    {
        // The capture is by value, so the file list may be a temporary of the caller. The seen and
        // target pointers are copied as pointers, though, and what they point to must live until
        // the hook's call returns.
        gRun =
            [=](WzMedia::MediaBrowserConfiguration&, WzMedia::ISelectMediaClient& client, std::string& chosen)
        {
            for (const std::string& file : files)
            {
                QuivraTesting::applyNative(client, file);
                // The level is noted right after each file is applied, which shows that a part
                // goes in while browsing and not just at the confirm.
                if (seen && target) seen->push_back(target->level);
            }
            if (confirm && !files.empty()) chosen = files.back();
            return confirm;
        };
    }

    tresult extract(ExtractTarget& target)
    {
        // The hook is given the bare FUnknown and has to find its way back to the framework object
        // itself.
        return hook->extract(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(&target)));
    }

    QuivraTesting::TempFolder temp{"trackpresetextract"};
    MRoot* root = nullptr;
    MTrackTemplateExtractHook* hook = nullptr;
    WzMedia::SelectRunner kept = nullptr;
};

// The result tells three outcomes apart: 0 when a browsed part is kept, 1 when a cancel takes
// browsed parts back, and 2 when a cancel comes with no part ever put in. In the first case the
// level goes 5, 10, 20, 30 and returns to 5, the state before the dialog and not the one before
// the last preset.
TEST_F(TrackPresetExtractTest, BrowsingPutsEachPartInAndCancelGivesTheStateBack)
{
    const std::vector<std::string> three = {preset("A", {10}), preset("B", {20}), preset("C", {30})};
    const std::string without = preset("Bare", {-1});
    // The part sits in the second track, so a search through all the tracks would wrongly put 40
    // into the target.
    const std::string secondOnly = preset("Pair", {-1, 40});
    const struct
    {
        const char* what;
        std::vector<std::string> files;
        bool confirm;
        tresult result;
        int32 level; // after the dialog
        std::vector<int32> seen;
    } cases[] = {
        {"cancel after three presets", three, false, 1, 5, {10, 20, 30}},
        {"confirm keeps the last", three, true, 0, 30, {10, 20, 30}},
        {"a preset without the part changes nothing", {without}, false, 2, 5, {5}},
        {"only the first track of a preset counts", {secondOnly}, false, 2, 5, {5}},
        {"a part, then one without: the first stays", {three[0], without}, true, 0, 10, {10, 10}},
        {"a cancel without browsing", {}, false, 2, 5, {}},
    };
    // Case five confirms a file that has no slot: A sets 10, Bare changes nothing, and the confirm
    // keeps 10 with result 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExtractTarget target;
        // No preset holds level 5, so a 5 at the end can only be the starting state.
        target.level = 5;
        std::vector<int32> seen;
        browse(c.files, c.confirm, &seen, &target);
        EXPECT_EQ(extract(target), c.result);
        EXPECT_EQ(target.level, c.level);
        EXPECT_EQ(seen, c.seen);
    }
    // An object that is no framework object is not extracted into.
    EXPECT_EQ(hook->extract(nullptr), Veltraxon::kResultFalse);
}

// A preset is listed in one of two ways: its media type falls under the hook's type and its flag
// is not 0, or it is a plug-in preset whose category is Instrument or below. Without a filter key
// the flag is not asked for, and the default type TrackPreset takes in TrackPreset|Audio as well.
TEST_F(TrackPresetExtractTest, ListsPresetsOfTheMediaTypeWithTheFilterKeyAndInstrumentPresets)
{
    struct Medium
    {
        const char* mediaType;
        // The flag is given as text here and as a number in the insert folder test; the filter has
        // to read both.
        const char* flag; // "TrackTemplateHasQEBi", null: none
        const char* category;
    };
    const struct
    {
        const char* what;
        Medium medium;
        bool withFilterKey;
        bool listed;
    } cases[] = {
        {"an instrument track preset with the flag", {"TrackPreset|Instrument", "1", nullptr}, true, true},
        {"one without the flag", {"TrackPreset|Instrument", nullptr, nullptr}, true, false},
        {"the flag at 0", {"TrackPreset|Instrument", "0", nullptr}, true, false},
        {"no filter key: every track preset", {"TrackPreset|Audio", nullptr, nullptr}, false, true},
        {"an instrument plug-in preset", {"QebPreset", nullptr, "Instrument|Synth"}, true, true},
        {"an effect plug-in preset", {"QebPreset", nullptr, "Fx"}, true, false},
        {"another medium", {"Audio", "1", nullptr}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hook->setFilterKey(c.withFilterKey ? "TrackTemplateHasQEBi" : "");
        auto* attributes = new WzMedia::PAttributes;
        attributes->setAttribute("MediaType", Variant(c.medium.mediaType), 0);
        if (c.medium.flag) attributes->setAttribute("TrackTemplateHasQEBi", Variant(c.medium.flag), 0);
        if (c.medium.category) attributes->setAttribute("PlugInCategory", Variant(c.medium.category), 0);
        // The query is built from the hook's current settings, so it is fetched after
        // setFilterKey. The caller gets a reference of its own and releases it.
        WzMedia::Filter* query = hook->extractQuery();
        EXPECT_EQ(query->matches(attributes), c.listed);
        query->releaseRef();
        attributes->releaseRef();
    }

    // The dialog shows the hook's title over the preset columns.
    hook->setMediaType(u"TrackPreset|Instrument");
    std::u16string title;
    std::string fixed;
    std::vector<std::string> columns;
    // The settings are copied out during the call, and returning false cancels the dialog without
    // browsing, hence the result 2 below.
    gRun = [&](WzMedia::MediaBrowserConfiguration& configuration, WzMedia::ISelectMediaClient&, std::string&)
    {
        title = configuration.windowTitle;
        fixed = configuration.fixedMediaType;
        columns = configuration.columns;
        return false;
    };
    ExtractTarget target;
    EXPECT_EQ(extract(target), 2);
    EXPECT_EQ(title, u"Extract Sound");
    EXPECT_EQ(fixed, "Preset");
    EXPECT_EQ(columns, (std::vector<std::string>{"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                                                 "MusicalSubStyle", "MusicalCharacter", "FileType"}));
    EXPECT_EQ(hook->getMediaType(), "TrackPreset|Instrument");
}

// The storage of a preset menu over the target: it snapshots the target's
// level and applies what it is given.
class ExtractStorage : public CmObject, public Veltraxon::IPresetStorage
{
public:
    CmObject* clone() const override { return nullptr; }
    // This and the two counting methods forward to CmObject, so the object has a single reference
    // count through either base.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // The snapshot is a new FAttributes passed to the caller with its reference. The call is
    // counted before the checks, so a refused snapshot counts too.
    CmObject* createPresetObject(CmObject* context) override
    {
        ++snapshots;
        if (!makes || !context) return nullptr;
        auto* state = new FAttributes;
        context->storeAttributes(*state);
        return state;
    }
    // Counts every attempt, including those that fail because the context is null or the object is
    // not an FAttributes.
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override
    {
        ++applies;
        auto* state = dynamic_cast<FAttributes*>(presetObject);
        return context && state && context->restoreAttributes(*state);
    }
    // When false, createPresetObject returns null, as a storage does that cannot save the present
    // state.
    bool makes = true;
    int snapshots = 0;
    int applies = 0;
};

// Here the hook does not touch the target directly: it asks the storage for a snapshot before the
// dialog and hands it each browsed part. Without a snapshot a cancel could not be undone, so the
// dialog does not open at all.
TEST_F(TrackPresetExtractTest, APresetMenuEntryGoesThroughTheMenusStorage)
{
    const std::vector<std::string> three = {preset("A", {10}), preset("B", {20}), preset("C", {30})};
    EXPECT_EQ(hook->getActionCount(), 1);
    EXPECT_EQ(std::u16string(hook->getActionTitle(0)), u"From Track Preset...");
    EXPECT_EQ(hook->getActionTitle(1), nullptr);
    const struct
    {
        const char* what;
        bool confirm;
        bool storageMakes;
        // What performAction returns. It is true after a cancel as well, so it tells that the
        // dialog ran and not that a part was kept.
        bool performed;
        int32 level;
        int dialogs;
    } cases[] = {
        {"cancel after three presets", false, true, true, 5, 1},
        {"confirm keeps the last", true, true, true, 30, 1},
        {"a storage without a snapshot: no dialog", true, false, false, 5, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExtractTarget target;
        target.level = 5;
        ExtractStorage storage;
        storage.makes = c.storageMakes;
        int dialogs = 0;
        std::vector<int32> seen;
        // Captures this round's locals by reference; the next round replaces the function before
        // the dialog can run again.
        gRun = [&](WzMedia::MediaBrowserConfiguration& configuration, WzMedia::ISelectMediaClient& client,
                   std::string& chosen)
        {
            ++dialogs;
            // Instrument plug-in presets are not offered here.
            auto* qeb = new WzMedia::PAttributes;
            qeb->setAttribute("MediaType", Variant("QebPreset"), 0);
            qeb->setAttribute("PlugInCategory", Variant("Instrument"), 0);
            // This query belongs to the configuration and is not released, unlike the one
            // extractQuery returns. It must refuse the plug-in preset that extractQuery accepts in
            // the test above.
            WzMedia::Filter* query = configuration.getQuery();
            EXPECT_TRUE(query && !query->matches(qeb));
            qeb->releaseRef();
            for (const std::string& file : three)
            {
                QuivraTesting::applyNative(client, file);
                seen.push_back(target.level);
            }
            // The choice is filled in for a cancel too; runExtract ignores it when the function
            // returns false.
            chosen = three.back();
            return c.confirm;
        };
        EXPECT_EQ(hook->performAction(0, &target, &storage), c.performed);
        EXPECT_EQ(dialogs, c.dialogs);
        EXPECT_EQ(target.level, c.level);
        // With the snapshot refused the dialog never runs, so there are no seen levels to compare.
        if (c.dialogs)
        {
            EXPECT_EQ(seen, (std::vector<int32>{10, 20, 30})) << "each part through the storage";
            // Each of the three presets is applied once. A cancel adds a fourth call, which puts
            // the snapshot with level 5 back.
            EXPECT_EQ(storage.applies, c.confirm ? 3 : 4);
        }
    }
    ExtractTarget target;
    // Both refusals, a missing storage and an action index past the single entry, have to come
    // before any snapshot is taken.
    EXPECT_FALSE(hook->performAction(0, &target, nullptr));
    ExtractStorage storage;
    EXPECT_FALSE(hook->performAction(1, &target, &storage));
    EXPECT_EQ(storage.snapshots, 0);
}

TEST(TrackPresetExtractHookClass, TheProgramsHostClassMakesANewHookEachTime)
{
    const uint8 bytes[16] = {0x88, 0xd2, 0x04, 0xce, 0x51, 0x41, 0x4a, 0x05,
                             0xbd, 0xa6, 0x36, 0xf6, 0xf0, 0xae, 0x45, 0x4f};
    // The id is pinned byte by byte because host classes are looked up by it; a changed byte would
    // make the class unreachable for callers that use the old id.
    EXPECT_EQ(std::memcmp(Veltraxon::ITrackTemplateExtractHook::iid.toTUID(), bytes, 16), 0);
    TrackPresetExtraction::install();
    // The seam is left unset, as other tests of the process find it.
    setTrackTemplateExtractHookClass(nullptr, nullptr);
    // The lookup has to work through FHostClasses alone, as the seam was just cleared. Each call
    // returns a new object with a reference that the test releases at the end.
    Veltraxon::FUnknown* first = FHostClasses::getInstance(Veltraxon::ITrackTemplateExtractHook::iid);
    Veltraxon::FUnknown* second = FHostClasses::getInstance(Veltraxon::ITrackTemplateExtractHook::iid);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    void* face = nullptr;
    // A successful query adds a reference, so hook and first are two references to one object and
    // both are released below.
    ASSERT_EQ(first->queryInterface(Veltraxon::ITrackTemplateExtractHook::iid, &face), Veltraxon::kResultOk);
    auto* hook = static_cast<Veltraxon::ITrackTemplateExtractHook*>(face);
    void* menuFace = nullptr;
    ASSERT_EQ(first->queryInterface(Veltraxon::IPresetValueHook::iid, &menuFace), Veltraxon::kResultOk)
        << "a preset list value takes the hook";
    // Just the presence of this interface matters, so its reference goes straight back.
    static_cast<Veltraxon::IPresetValueHook*>(menuFace)->release();
    // A configured hook and its copy keep the settings.
    hook->setAttributeKey("InsertFolder");
    // The cast gives no reference to release; own stays valid as long as hook is held.
    auto* own = dynamic_cast<MTrackTemplateExtractHook*>(CmObject::castFromUnknown(hook, "CmObject"));
    ASSERT_NE(own, nullptr);
    auto* copy = static_cast<MTrackTemplateExtractHook*>(own->clone());
    EXPECT_EQ(copy->getAttributeKey(), "InsertFolder");
    // Nothing set a media type on this hook, so the copy shows the default.
    EXPECT_EQ(copy->getMediaType(), "TrackPreset");
    copy->releaseRef();
    hook->release();
    first->release();
    second->release();
}

} // namespace

// The audio channel's insert folder offers "From Track Preset..." in its preset
// menu once the program's hook class is there: it lists the presets marked as
// holding audio inserts and puts the browsed preset's insert folder into the
// channel's folder, taken back on a cancel.
TEST_F(TrackPresetExtractTest, TheInsertFolderMenuTakesTheInsertsOfATrackPreset)
{
    TrackPresetExtraction::install();
    // A track that stores an insert folder state under the folder's key.
    class InsertsTrack : public MAudioTrackEvent
    {
    public:
        InsertsTrack(MRoot* root, int32 separation)
            : MAudioTrackEvent(root, PConnectionInfo(), u"Audio"), separation(separation)
        {
        }
        bool storeAttributes(FAttributes& attributes) override
        {
            if (!MAudioTrackEvent::storeAttributes(attributes)) return false;
            auto* folder = new FAttributes;
            folder->setInt("Bypass", 0);
            folder->setInt("SeparationPosition", separation);
            // The attributes take the new folder over with the last argument, so it is not
            // released here. This differs from ExtractTrack, which stores a slot it keeps.
            return attributes.setObject("InsertFolder", folder, 1);
        }
        int32 separation;
    };
    CmArray list(0, 10);
    list.ownership = 1;
    // The separation position 2 is the mark of this preset; once applied it is read back as the
    // folder's pre-fader count.
    list.add(new InsertsTrack(root, 2));
    const std::string file = temp.at("Inserts.trackpreset");
    auto* writer =
        new PTrackTemplateFile(PTrackTemplateFile::kNew, new FNPath(FNPath::fromNative(file, FPath::kFile)));
    ASSERT_TRUE(writer->write(list));
    writer->releaseRef();

    auto* channel = new QEBInputChannel(nullptr, 1, 0);
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_NE(inserts, nullptr);
    auto* menu = dynamic_cast<UPresetListValue*>(inserts->getPresetValue());
    ASSERT_NE(menu, nullptr);
    const int32 before = inserts->getPreFaderCount();
    // If the channel already started with 2, neither the applying nor the taking back could be
    // seen.
    ASSERT_NE(before, 2);
    // The cancelled round must come first. The confirmed one leaves 2 in the folder, and a cancel
    // after it would return to 2 instead of the starting count.
    for (const bool confirm : {false, true})
    {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        int dialogs = 0;
        gRun = [&](WzMedia::MediaBrowserConfiguration& configuration, WzMedia::ISelectMediaClient& client,
                   std::string& chosen)
        {
            ++dialogs;
            EXPECT_EQ(configuration.windowTitle, u"Extract Inserts");
            auto* marked = new WzMedia::PAttributes;
            marked->setAttribute("MediaType", Variant("TrackPreset|Audio"), 0);
            marked->setAttribute("TrackTemplateHasAudioInserts", Variant(int64(1)), 0);
            WzMedia::Filter* query = configuration.getQuery();
            EXPECT_TRUE(query && query->matches(marked));
            // The same attributes are used again with the flag at 0, so the flag alone makes the
            // difference between listed and not listed.
            marked->setAttribute("TrackTemplateHasAudioInserts", Variant(int64(0)), 0);
            EXPECT_TRUE(query && !query->matches(marked)) << "a preset without inserts";
            marked->releaseRef();
            QuivraTesting::applyNative(client, file);
            // Checked inside the dialog, before the round is confirmed or cancelled, so the
            // cancelled round also proves that the inserts went in first.
            EXPECT_EQ(inserts->getPreFaderCount(), 2) << "the browsed preset's inserts are in";
            chosen = file;
            return confirm;
        };
        // The hook's entry follows the presets (and its separator).
        menu->setValue(menu->getMax());
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(inserts->getPreFaderCount(), confirm ? 2 : before);
    }
    // The folder and its menu belong to the channel, so this one release is all the test owes for
    // the three.
    channel->releaseRef();
}
