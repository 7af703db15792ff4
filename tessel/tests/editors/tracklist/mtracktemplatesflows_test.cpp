// Saving tracks as presets and applying presets to tracks: the dialogs are
// played by runners (and once the program's own select dialog, played
// through the file dialog's clicks); what lands in the files, what the
// tracks keep after a confirmed or cancelled browse, the backup, and which
// tracks take presets.

#include "editors/tracklist/mtracktemplatesflows.h"
#include "testsupport/selectmediatesting.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "tessel/tests/audio/media/contentlocationstesting.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/files/ufileselector.h"
#include "gui/files/ufileselectordialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::string flowsReadText(const std::string& native)
{
    std::ifstream in(native, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An audio track that reports itself locked without a freeze having taken place. It lets the last
// test ask about a track whose kind is registered and which is refused for its lock alone.
class FlowsFrozenAudioTrack : public MAudioTrackEvent
{
public:
    using MAudioTrackEvent::MAudioTrackEvent;
    bool isDeviceLocked() const override { return true; }
};

// What the runners do, set by each test.
std::function<bool(WzMedia::MediaBrowserConfiguration&, std::string&)> gCreate;
// The select runner also gets the client, because presets are applied through it while the dialog
// is still open. The result tells OK (true) from Cancel (false), and the string carries the native
// path picked on OK.
std::function<bool(WzMedia::MediaBrowserConfiguration&, WzMedia::ISelectMediaClient&, std::string&)> gSelect;

// Without a function in gCreate the result is false, so a save that a test did not prepare counts
// as a cancelled dialog.
bool runCreate(WzMedia::MediaBrowserConfiguration& configuration, std::string& chosen)
{
    return gCreate && gCreate(configuration, chosen);
}

// Null stands for Cancel, and a missing gSelect or client gives null as well. The client is
// checked before the call because gSelect takes it by reference.
FPath* runSelect(WzMedia::MediaBrowserConfiguration* configuration, int32, const URect*)
{
    // The flows always hand their client over.
    WzMedia::ISelectMediaClient* client = configuration->getClient();
    std::string chosen;
    if (!gSelect || !client || !gSelect(*configuration, *client, chosen)) return nullptr;
    return QuivraTesting::nativePath(chosen);
}

// The fixture redirects process-wide state to itself: the user content folder, both dialog runners
// and the stored save choice. SetUp keeps the folder and the runners it replaces and TearDown puts
// them back, so tests that follow in the same process find them unchanged.
class TrackPresetFlowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAudioTrackEvent::registerAudioTrackClass();
        TrackPresetFiles::install();
        root = new MRoot(nullptr);
        keptUser = ContentLocationsTesting::locations().userContentFolder;
        ContentLocationsTesting::locations().userContentFolder = temp.at("user");
        std::filesystem::create_directories(temp.at("user"));
        keptCreate = WzMedia::CreateMediaDialog::setRunner(runCreate);
        keptSelect = WzMedia::setSelectMediaRunner(runSelect);
        // A choice stored by an earlier run would change what the MIDI test is offered first, so
        // the stored values go before the test as well as after it.
        forgetChoice();
    }
    void TearDown() override
    {
        forgetChoice();
        WzMedia::CreateMediaDialog::setRunner(keptCreate);
        WzMedia::setSelectMediaRunner(keptSelect);
        // The functions hold lambdas that refer to locals of the test body, which are gone by now.
        // Emptying them makes a late call end as a cancelled dialog.
        gCreate = nullptr;
        gSelect = nullptr;
        // The tests release no tracks themselves: made holds the reference from creation and gives
        // it back here, before the root that the tracks were made with is released.
        for (CmObject* track : made)
            track->releaseRef();
        root->releaseRef();
        ContentLocationsTesting::locations().userContentFolder = keptUser;
    }

    // The MIDI save choice the saving dialog stores, as a user who never chose.
    static void forgetChoice()
    {
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->removeDefaults(TrackTemplateExtraController::kGroup);
    }

    // Makes a track that the fixture releases in TearDown. The delay is what the tests read to see
    // which preset a track carries: a track of 0.9 that reads 0.2 has had the preset of 0.2
    // applied.
    template <class Track = MAudioTrackEvent>
    Track* audioTrack(double delay = 0.0)
    {
        auto* track = new Track(root, PConnectionInfo(), u"Audio");
        track->setDelay(delay);
        made.push_back(track);
        return track;
    }
    MMidiTrackEvent* midiTrack()
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(root);
        made.push_back(track);
        return track;
    }
    MInstrumentTrackEvent* instrumentTrack()
    {
        MInstrumentTrackEvent* track = MInstrumentTrackEvent::create(root);
        made.push_back(track);
        return track;
    }

    // A preset of the given delays in the Audio folder, written by the file.
    std::string preset(const std::string& name, std::vector<double> delays)
    {
        // The list must not own the tracks, since made releases them in TearDown. The lists in the
        // tests below are set to ownership 0 for the same reason.
        CmArray list(0, 10);
        list.ownership = 0;
        for (double delay : delays)
            list.add(audioTrack(delay));
        const std::string native = temp.at("user/Track Presets/Audio/" + name + ".trackpreset");
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                            new FNPath(FNPath::fromNative(native, FPath::kFile)));
        EXPECT_TRUE(file->write(list));
        file->releaseRef();
        list.removeAll();
        return native;
    }

    static std::string lastName(MEvent* track)
    {
        Veltraxon::String name;
        FPath* path = nullptr;
        return TrackPresetFlows::lastAppliedPreset(track, name, path) ? utf8Of(name) : "<none>";
    }

    // The backup that applyToTracks writes before it opens the browser and removes when the browse
    // ends. Tests look here to see it during the dialog, and one deletes it to make restoring
    // impossible.
    std::string backupPath() const { return temp.at("user/Track Presets/__temp__"); }

    QuivraTesting::TempFolder temp{"trackpresetflows"};
    MRoot* root = nullptr;
    std::vector<CmObject*> made;
    std::string keptUser;
    WzMedia::CreateMediaDialog::Runner keptCreate = nullptr;
    WzMedia::SelectRunner keptSelect = nullptr;
};

TEST_F(TrackPresetFlowsTest, SavingMidiTrackOffersChannelOrPatchAndStoresTheChoice)
{
    MMidiTrackEvent* track = midiTrack();
    // The order of the cases matters. Choice 1 comes first, while nothing is stored yet, so it
    // shows the starting value. Choice 0 then puts the channel in the file. With -1 the runner
    // leaves the value unread, and the file must hold neither text although choices were made
    // before.
    const struct
    {
        int32 choice; // -1: the value is never asked for
        bool channel;
        bool patch;
    } cases[] = {{1, false, true}, {0, true, false}, {-1, false, false}};
    for (const auto& each : cases)
    {
        const std::string target = temp.at("saved-" + std::to_string(each.choice) + ".trackpreset");
        std::string folder;
        int32 offered = -2;
        gCreate = [&](WzMedia::MediaBrowserConfiguration& configuration, std::string& chosen)
        {
            folder = configuration.folder;
            EXPECT_EQ(configuration.fixedMediaType, "CreateTrackTemplate");
            auto* extra = dynamic_cast<TrackTemplateExtraController*>(configuration.extraController);
            EXPECT_NE(extra, nullptr);
            if (extra && each.choice >= 0)
            {
                UValue* value = extra->findValue("midiChannelOrPatch");
                offered = value->getValue();
                value->setValue(each.choice);
            }
            chosen = target;
            return true;
        };
        CmArray list(0, 10);
        list.ownership = 0;
        list.add(track);
        // The archive mode is global. Saving may change it while it writes, but it must be back at
        // its former value when saveTracks returns, or whatever is archived next would be written
        // in the wrong mode.
        const uint32 before = MArchiveMode.load();
        EXPECT_TRUE(TrackPresetFlows::saveTracks(list)) << each.choice;
        list.removeAll();
        EXPECT_EQ(MArchiveMode.load(), before);
        EXPECT_EQ(folder, temp.at("user/Track Presets/Midi"));
        if (each.choice == 1)
        {
            EXPECT_EQ(offered, 1) << "the choice starts at \"Midi Patch\"";
        }
        const std::string text = flowsReadText(target);
        EXPECT_EQ(text.find("Midi Channel") != std::string::npos, each.channel) << each.choice;
        EXPECT_EQ(text.find("\"Patch\"") != std::string::npos, each.patch) << each.choice;
    }
}

TEST_F(TrackPresetFlowsTest, SavingAudioTrackHasNoExtraAndCancelWritesNothing)
{
    MAudioTrackEvent* track = audioTrack(0.5);
    CmArray list(0, 10);
    list.ownership = 0;
    list.add(track);
    // Starts as true, so the later check for false can hold just if the runner was called and
    // found no extra controller.
    bool extra = true;
    gCreate = [&](WzMedia::MediaBrowserConfiguration& configuration, std::string&)
    {
        extra = configuration.extraController != nullptr;
        return false;
    };
    EXPECT_FALSE(TrackPresetFlows::saveTracks(list));
    EXPECT_FALSE(extra);
    // is_empty throws for a folder that does not exist. The line therefore shows two things:
    // saveTracks makes the folder even when the dialog is cancelled, and the cancel leaves no file
    // in it.
    EXPECT_TRUE(std::filesystem::is_empty(temp.at("user/Track Presets/Audio")));

    gCreate = [&](WzMedia::MediaBrowserConfiguration&, std::string& chosen)
    {
        chosen = temp.at("user/Track Presets/Audio/Mine.trackpreset");
        return true;
    };
    WzMedia::IMedium* medium = nullptr;
    EXPECT_TRUE(TrackPresetFlows::saveTracks(list, &medium));
    ASSERT_NE(medium, nullptr);
    Variant type;
    ASSERT_EQ(medium->getInfo()->getAttribute("MediaType", type), Veltraxon::kResultOk);
    EXPECT_STREQ(type.string8, "TrackPreset|Audio");
    medium->release();

    // A name typed without the extension gets it: the file reads as a preset.
    for (const auto& [typed, written] :
         {std::pair{"Plain", "Plain.trackpreset"}, std::pair{"Plain.trackpreset", "Plain.trackpreset"},
          std::pair{"Notes.txt", "Notes.txt.trackpreset"}})
    {
        SCOPED_TRACE(typed);
        // The first two rows end in the same file, Plain.trackpreset. Without this removal the
        // second row would pass on the file the first one left, even if nothing was written.
        std::filesystem::remove(temp.at(std::string("user/Track Presets/Audio/") + written));
        gCreate = [&](WzMedia::MediaBrowserConfiguration&, std::string& chosen)
        {
            chosen = temp.at(std::string("user/Track Presets/Audio/") + typed);
            return true;
        };
        EXPECT_TRUE(TrackPresetFlows::saveTracks(list));
        auto* path = new FNPath(
            FNPath::fromNative(temp.at(std::string("user/Track Presets/Audio/") + written), FPath::kFile));
        EXPECT_TRUE(PTrackTemplateFile::isTrackPresetFile(path));
        path->releaseRef();
    }
    EXPECT_FALSE(std::filesystem::exists(temp.at("user/Track Presets/Audio/Plain")));
    list.removeAll();
}

TEST_F(TrackPresetFlowsTest, CancelAfterBrowsingRestoresTracksAndRecordAndRemovesBackup)
{
    const std::string first = preset("First", {0.1});
    const std::string second = preset("Second", {0.2});
    const std::string third = preset("Third", {0.3});
    MAudioTrackEvent* track = audioTrack(0.9);
    auto* origin = new FNPath(FNPath::fromNative(temp.at("Origin.trackpreset"), FPath::kFile));
    // Gives the track a record before the browse, so a restore has to bring back Origin and not
    // merely drop the record of the last browsed preset. No file is written at that path.
    TrackPresetFlows::recordLastApplied(track, origin);
    origin->releaseRef();

    std::vector<double> seen;
    gSelect = [&](WzMedia::MediaBrowserConfiguration& configuration, WzMedia::ISelectMediaClient& client,
                  std::string&)
    {
        // At this point nothing has been applied yet. The backup must already be there, because it
        // has to hold the track with its delay of 0.9.
        EXPECT_TRUE(std::filesystem::exists(backupPath()));
        EXPECT_EQ(configuration.fixedMediaType, "Preset");
        for (const std::string& path : {first, second, third})
        {
            // Three presets in a row, each put over the one before: the delay goes 0.9, 0.1, 0.2,
            // 0.3. Cancel must lead back to 0.9 and not to 0.2, the state before the last pick.
            QuivraTesting::applyNative(client, path);
            seen.push_back(track->getDelay());
        }
        return false;
    };
    CmArray list(0, 10);
    list.ownership = 0;
    list.add(track);
    EXPECT_FALSE(TrackPresetFlows::applyToTracks(list));
    EXPECT_EQ(seen, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_DOUBLE_EQ(track->getDelay(), 0.9);
    EXPECT_EQ(lastName(track), "Origin");
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    // A cancelled browse must not count as a pick, otherwise the next run would start at a preset
    // the user turned down. The empty selected path checked in the next runner depends on this.
    EXPECT_EQ(track->getObject(PTrackTemplateFile::kLastPickedId), nullptr);

    // OK keeps the last preset and remembers the choice for the next run.
    gSelect = [&](WzMedia::MediaBrowserConfiguration& configuration, WzMedia::ISelectMediaClient& client,
                  std::string& chosen)
    {
        EXPECT_TRUE(configuration.selected.empty());
        QuivraTesting::applyNative(client, second);
        chosen = second;
        return true;
    };
    EXPECT_TRUE(TrackPresetFlows::applyToTracks(list));
    EXPECT_DOUBLE_EQ(track->getDelay(), 0.2);
    EXPECT_EQ(lastName(track), "Second");
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    std::string started;
    gSelect =
        [&](WzMedia::MediaBrowserConfiguration& configuration, WzMedia::ISelectMediaClient&, std::string&)
    {
        started = configuration.selected;
        return false;
    };
    TrackPresetFlows::applyToTracks(list);
    EXPECT_EQ(started, second);
    list.removeAll();
}

TEST_F(TrackPresetFlowsTest, LostBackupLeavesTheTracksAsTheyAre)
{
    const std::string first = preset("First", {0.1});
    MAudioTrackEvent* track = audioTrack(0.9);
    gSelect = [&](WzMedia::MediaBrowserConfiguration&, WzMedia::ISelectMediaClient& client, std::string&)
    {
        QuivraTesting::applyNative(client, first);
        // The file goes while the dialog is open, so the cancel that follows finds nothing to
        // restore from. The track then keeps its state of that moment, delay 0.1 and the record
        // First.
        std::filesystem::remove(backupPath());
        return false;
    };
    CmArray list(0, 10);
    list.ownership = 0;
    list.add(track);
    EXPECT_FALSE(TrackPresetFlows::applyToTracks(list));
    // Not stripped: the browsed preset stays with its record.
    EXPECT_DOUBLE_EQ(track->getDelay(), 0.1);
    EXPECT_EQ(lastName(track), "First");

    // Without a user content folder nothing starts.
    ContentLocationsTesting::locations().userContentFolder.clear();
    bool ran = false;
    gSelect = [&](WzMedia::MediaBrowserConfiguration&, WzMedia::ISelectMediaClient&, std::string&)
    {
        ran = true;
        return false;
    };
    // The list still holds a track, so the missing folder is the sole reason for the refusal, and
    // it must come before the dialog opens.
    EXPECT_FALSE(TrackPresetFlows::applyToTracks(list));
    EXPECT_FALSE(ran);
    list.removeAll();
}

TEST_F(TrackPresetFlowsTest, ApplyQueryListsPresetsOfTheTracks)
{
    const auto attributes = [](std::vector<std::pair<const char*, const char*>> values)
    {
        auto* set = new WzMedia::PAttributes;
        for (const auto& [id, text] : values)
            set->setAttribute(id, Variant(text), 0);
        return set;
    };
    WzMedia::PAttributes* audio = attributes({{"MediaType", "TrackPreset|Audio"}});
    // The track classes of a multi-track preset are stored in track order, joined by a bar. This
    // set and the next hold the same two classes the other way round, to show that order counts.
    WzMedia::PAttributes* pair =
        attributes({{"MediaType", "TrackPreset|Multi"},
                    {"TrackTemplateTrackConfiguration", "MAudioTrackEvent|MMidiTrackEvent"}});
    WzMedia::PAttributes* swapped =
        attributes({{"MediaType", "TrackPreset|Multi"},
                    {"TrackTemplateTrackConfiguration", "MMidiTrackEvent|MAudioTrackEvent"}});
    WzMedia::PAttributes* instrument = attributes({{"MediaType", "TrackPreset|Instrument"}});
    WzMedia::PAttributes* qeb =
        attributes({{"MediaType", "QebPreset"}, {"PlugInCategory", "Instrument|Synth"}});
    WzMedia::PAttributes* qebEffect =
        attributes({{"MediaType", "QebPreset"}, {"PlugInCategory", "Fx|Delay"}});

    const auto keeps = [](std::vector<CmObject*> tracks, WzMedia::PAttributes* medium)
    {
        CmArray list(0, 10);
        list.ownership = 0;
        for (CmObject* track : tracks)
            list.add(track);
        WzMedia::Filter* query = TrackPresetFlows::applyQuery(list);
        const bool kept = query->matches(medium);
        query->releaseRef();
        list.removeAll();
        return kept;
    };
    MAudioTrackEvent* one = audioTrack();
    MMidiTrackEvent* midi = midiTrack();
    MInstrumentTrackEvent* synth = instrumentTrack();
    // A single audio track takes audio presets but no multi-track ones. Audio then MIDI gives
    // MAudioTrackEvent|MMidiTrackEvent, which fits pair and not swapped. A single instrument track
    // also takes the QebPreset of category Instrument|Synth; the Fx|Delay one is refused, and so
    // is the instrument one when an audio track is selected too.
    const struct
    {
        std::vector<CmObject*> tracks;
        WzMedia::PAttributes* medium;
        bool kept;
    } cases[] = {
        {{one}, audio, true},          {{one}, pair, false},        {{one, midi}, pair, true},
        {{one, midi}, swapped, false}, {{one, midi}, audio, false}, {{synth}, instrument, true},
        {{synth}, qeb, true},          {{synth}, qebEffect, false}, {{one}, qeb, false},
        {{synth, one}, qeb, false},
    };
    int row = 0;
    for (const auto& each : cases)
        EXPECT_EQ(keeps(each.tracks, each.medium), each.kept) << "row " << row++;

    WzMedia::PAttributes* folder = attributes({{"MediaType", "Folder"}});
    WzMedia::Filter* save = TrackPresetFlows::saveQuery();
    EXPECT_TRUE(save->matches(folder));
    EXPECT_TRUE(save->matches(audio));
    EXPECT_FALSE(save->matches(qeb));
    save->releaseRef();
    for (WzMedia::PAttributes* set : {audio, pair, swapped, instrument, qeb, qebEffect, folder})
        set->releaseRef();
}

TEST_F(TrackPresetFlowsTest, RegisteredUnfrozenKindsTakePresets)
{
    MTrackTemplatesManager& manager = MTrackTemplatesManager::instance();
    // Registration goes by kind: instrument and audio are named here and MIDI is not, which is why
    // the plain MIDI track below is refused. The locked audio track shows that a registered kind
    // is not enough.
    manager.registerCategory("instrument");
    manager.registerCategory("audio");
    const struct
    {
        MTrackEvent* track;
        bool takes;
    } cases[] = {{audioTrack(), true},
                 {instrumentTrack(), true},
                 {audioTrack<FlowsFrozenAudioTrack>(), false},
                 {midiTrack(), false},
                 {nullptr, false}};
    for (const auto& each : cases)
        EXPECT_EQ(manager.takesPresets(each.track), each.takes)
            << (each.track ? each.track->className() : "null");
}

} // namespace
