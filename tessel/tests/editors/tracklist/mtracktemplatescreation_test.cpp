// Tracks made from track presets: dropped preset files and the media
// library's "Create Track" add them in order, one "AddTrack"/"From Track
// Presets" action per track (caught here at the end of the command chain;
// the project window's tests check the one undo step), a drop on tracks
// applies the first preset only; and the track's preset section: its name,
// the lock, the reload.

#include "audio/media/mediabaselookup.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "testsupport/selectmediatesting.h"
#include "audio/media/mediasearch.h"
#include "tessel/tests/audio/media/contentlocationstesting.h"
#include "tessel/tests/audio/media/resultlisttesting.h"
#include "audio/media/pmediaregistry.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/mtracktemplatescontroller.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ptracktemplateuihandler.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/udragpack.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// The end of the command chain: records every "AddTrack" action it hears
// with the class names and delays of its tracks.
class AddTrackCatcher : public CmObject
{
public:
    // One entry per performed action. `classes` and `delays` run in parallel, so index i in both
    // describes the same track of that action.
    struct Heard
    {
        std::string name;
        std::vector<std::string> classes;
        // Holds -1.0 for a list item that is not an MTrackEvent, which keeps the indexes in step
        // with `classes`.
        std::vector<double> delays;
    };
    // Answers both halves of the command protocol: "CanInterpret" asks whether an action would be
    // taken, "Interpret" performs it. Any other message, or an action that is not an "AddTrack",
    // returns false and leaves no entry.
    bool notify(FMessage& message) override
    {
        const bool asked = message.isMessage("CanInterpret");
        if (!asked && !message.isMessage("Interpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        // The action's own name is passed back in as the second argument, so only "AddTrack"
        // narrows the match. The name is recorded instead, and the tests compare it themselves.
        if (!action || !action->isAction("AddTrack", action->getName().text8())) return false;
        // A question is answered with yes before anything is recorded; otherwise an action both
        // asked about and performed would count twice in `heard`.
        if (asked) return GCommandManager::answer(message, 1);
        Heard one;
        one.name = action->getName().text8() ? action->getName().text8() : "";
        // An action without a "Tracks" list is still recorded, with empty vectors, so that it
        // shows up in the number of actions.
        if (auto* list = dynamic_cast<CmLinkedList*>(action->getObject("Tracks")))
            for (int32 i = 0; i < list->count(); ++i)
            {
                one.classes.push_back(list->at(i)->className());
                auto* track = dynamic_cast<MTrackEvent*>(list->at(i));
                one.delays.push_back(track ? track->getDelay() : -1.0);
            }
        heard.push_back(one);
        // The action is reported as done although the tracks go nowhere. The tests therefore judge
        // creation by `heard`, not by the contents of a project.
        return GCommandManager::answer(message, 1);
    }
    // In the order the actions arrived. Tests that run several cases clear it before each one, as
    // it otherwise keeps growing for the whole test.
    std::vector<Heard> heard;
};

// Gives each test a root, a temporary user content folder and the catcher. Tracks are told apart
// by their delay: a test gives each one a distinct value and later reads from that value which
// preset was used.
class TrackPresetCreationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAudioTrackEvent::registerAudioTrackClass();
        TrackPresetFiles::install();
        root = new MRoot(nullptr);
        // The locations object is shared by the whole test program, so the old folder is kept
        // before it is redirected and put back in TearDown.
        keptUser = ContentLocationsTesting::locations().userContentFolder;
        ContentLocationsTesting::locations().userContentFolder = temp.at("user");
        // The preset helper writes straight into this folder, so it has to exist before a test
        // makes its first file.
        std::filesystem::create_directories(temp.at("user"));
        catcher = new AddTrackCatcher;
        GCommandManager::instance().addHandler(catcher);
    }
    void TearDown() override
    {
        // The command manager is a singleton that outlives the test. The catcher is taken out of
        // it before the fixture gives up its reference, so no later command is routed to it.
        GCommandManager::instance().removeHandler(catcher);
        catcher->releaseRef();
        // The tracks were built with the root, so they are released before it.
        for (CmObject* track : made)
            track->releaseRef();
        // A test may leave its root active in the project singleton; this is cleared while the
        // root still exists.
        MProject::instance()->setActiveRoot(nullptr);
        root->releaseRef();
        ContentLocationsTesting::locations().userContentFolder = keptUser;
    }

    // The returned pointer is borrowed: the reference from `new` stays in `made` and is released
    // in TearDown, so callers must not release it.
    MAudioTrackEvent* audioTrack(double delay = 0.0)
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        track->setDelay(delay);
        made.push_back(track);
        return track;
    }

    // A preset file of the tracks, written by the file class; its native path.
    std::string preset(const std::string& name, const std::vector<CmObject*>& tracks)
    {
        // A non-owning list, because the tracks belong to `made`. With ownership on, the list
        // could release tracks that TearDown releases again.
        CmArray list(0, 10);
        list.ownership = 0;
        for (CmObject* track : tracks)
            list.add(track);
        // The name becomes the file name under "user", so two presets of one name within a test
        // would share a file.
        const std::string native = temp.at("user/" + name + ".trackpreset");
        auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                            new FNPath(FNPath::fromNative(native, FPath::kFile)));
        EXPECT_TRUE(file->write(list));
        file->releaseRef();
        list.removeAll();
        return native;
    }
    // Makes one audio track per delay, all in a single file: {0.5, 0.75} gives one preset with two
    // tracks, while two calls give two presets.
    std::string audioPreset(const std::string& name, std::vector<double> delays)
    {
        std::vector<CmObject*> tracks;
        for (double delay : delays)
            tracks.push_back(audioTrack(delay));
        return preset(name, tracks);
    }
    // No delay is set on this track, so tests recognise it by its class name.
    std::string midiPreset(const std::string& name)
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(root);
        made.push_back(track);
        return preset(name, {track});
    }

    // A list of paths of the files (one reference each, owned by the list).
    static void paths(CmLinkedList& list, const std::vector<std::string>& files)
    {
        // Ownership on: the paths created below are handed over with their only reference, and the
        // list releases them when it goes.
        list.ownership = 1;
        for (const std::string& file : files)
            list.add(new FNPath(FNPath::fromNative(file, FPath::kFile)));
    }

    static std::string lastName(MEvent* track)
    {
        Veltraxon::String name;
        FPath* path = nullptr;
        return TrackPresetFlows::lastAppliedPreset(track, name, path) ? utf8Of(name) : "<none>";
    }

    QuivraTesting::TempFolder temp{"trackpresetcreation"};
    MRoot* root = nullptr;
    AddTrackCatcher* catcher = nullptr;
    std::vector<CmObject*> made;
    std::string keptUser;
};

// Each case drops files with no target tracks and compares the caught actions with the expected
// delays, one action per track. {two, one} must give 0.5, 0.75, 0.25: file order first, then the
// order of tracks within a file.
TEST_F(TrackPresetCreationTest, DroppedPresetsOnEmptySpaceAddTheirTracksInDropOrder)
{
    const std::string one = audioPreset("One", {0.25});
    const std::string two = audioPreset("Two", {0.5, 0.75});
    const std::string midi = midiPreset("Keys");
    // In place of a delay: the MIDI preset's track.
    constexpr double kMidiTrack = -2.0;
    const struct
    {
        const char* what;
        std::vector<std::string> files;
        bool dropped;
        std::vector<double> delays; // of the tracks, one action each; none: no action
    } cases[] = {
        {"two presets", {one, two}, true, {0.25, 0.5, 0.75}},
        {"the other order", {two, one}, true, {0.5, 0.75, 0.25}},
        {"a MIDI preset makes its MIDI track", {midi}, true, {kMidiTrack}},
        {"a MIDI preset beside an audio one", {midi, one}, true, {kMidiTrack, 0.25}},
        {"no preset at all", {temp.at("user/missing.trackpreset")}, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        catcher->heard.clear();
        CmLinkedList media;
        paths(media, c.files);
        // An empty track array is what makes this a drop on empty space; with tracks in it the
        // same call applies a preset to them.
        CmArray none(0, 1);
        EXPECT_EQ(MTrackTemplatesManager::dropMedia(media, none), c.dropped);
        if (c.delays.empty())
        {
            EXPECT_TRUE(catcher->heard.empty());
            continue;
        }
        // An ASSERT rather than an EXPECT, as the loop below indexes `heard` by the expected count
        // and would run past its end if an action were lacking.
        ASSERT_EQ(catcher->heard.size(), c.delays.size());
        for (size_t i = 0; i < c.delays.size(); ++i)
        {
            EXPECT_EQ(catcher->heard[i].name, "From Track Presets");
            // The MIDI track's delay was never chosen by the test, so only its class is compared.
            // For an audio track the one-element vector also proves that the action carries a
            // single track.
            if (c.delays[i] != kMidiTrack)
                EXPECT_EQ(catcher->heard[i].delays, std::vector<double>{c.delays[i]});
            EXPECT_EQ(catcher->heard[i].classes,
                      std::vector<std::string>{c.delays[i] == kMidiTrack ? "MMidiTrackEvent" : "MAudioTrackEvent"});
        }
        // The open group is global state of the action processor; one left open would still be
        // there for the next case.
        EXPECT_EQ(GActionProcessorBase::getOpenGroup(), nullptr) << "the step's group is closed";
    }
}

// The target starts at 0.0 and the presets hold 0.25 and 0.5, so its delay tells which was
// applied: 0.25 means the first, 0.5 would mean the second had been applied as well or instead.
TEST_F(TrackPresetCreationTest, ADropOnTracksAppliesOnlyTheFirstPreset)
{
    const std::string first = audioPreset("First", {0.25});
    const std::string second = audioPreset("Second", {0.5});
    MAudioTrackEvent* target = audioTrack(0.0);
    CmArray tracks(0, 1);
    // The target stays owned by `made`; the array only points to it.
    tracks.ownership = 0;
    tracks.add(target);

    // Through the drag pack, as the track list hands it over.
    auto* pack = new UDragPack;
    for (const std::string& file : {first, second})
    {
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        pack->add(path);
        // Unlike the owning lists filled by `paths`, the pack has to hold a reference of its own:
        // this one is given up here, while the pack is still to be read.
        path->releaseRef();
    }
    MTrackTemplatesManager& manager = MTrackTemplatesManager::instance();
    EXPECT_TRUE(manager.acceptsDrag(pack, tracks));
    EXPECT_EQ(target->getDelay(), 0.0) << "asking changes nothing";
    EXPECT_TRUE(manager.drop(pack, tracks));
    EXPECT_EQ(target->getDelay(), 0.25);
    EXPECT_EQ(lastName(target), "First");
    EXPECT_TRUE(catcher->heard.empty()) << "no track added";
    pack->releaseRef();

    // A preset of two tracks does not fit one: refused, nothing changes.
    CmLinkedList pair;
    // Two tracks in the preset against one target. Both the question and the drop itself must
    // refuse, so a caller that skips the question cannot half-apply a preset.
    paths(pair, {audioPreset("Pair", {0.5, 0.75})});
    EXPECT_FALSE(MTrackTemplatesManager::acceptsMedia(pair, tracks));
    EXPECT_FALSE(MTrackTemplatesManager::dropMedia(pair, tracks));
    EXPECT_EQ(target->getDelay(), 0.25);
    tracks.removeAll();
}

// With no target tracks, acceptance depends on the first file alone. The case {text, one} is
// refused although a usable preset follows.
TEST_F(TrackPresetCreationTest, DragAcceptanceWithoutTracksAsksWhetherTracksCanBeMade)
{
    const std::string one = audioPreset("One", {0.25});
    // A real file with content, so that its refusal comes from what it is and not from being
    // absent.
    const std::string text = temp.at("user/notes.txt");
    {
        std::FILE* out = std::fopen(text.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs("not a preset", out);
        // Closed before the cases run, so the text is on disk by the time the file is looked at.
        std::fclose(out);
    }
    const struct
    {
        const char* what;
        std::vector<std::string> files;
        bool accepted;
    } cases[] = {
        {"a preset", {one}, true},
        {"a preset after another file: only the first counts", {text, one}, false},
        {"another file", {text}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CmLinkedList media;
        paths(media, c.files);
        CmArray none(0, 1);
        EXPECT_EQ(MTrackTemplatesManager::acceptsMedia(media, none), c.accepted);
    }
    EXPECT_TRUE(catcher->heard.empty()) << "asking adds nothing";
    // An empty pack goes through the instance methods, which unpack a drag first; both must return
    // false when there is nothing in it.
    UDragPack empty;
    CmArray none(0, 1);
    EXPECT_FALSE(MTrackTemplatesManager::instance().acceptsDrag(&empty, none));
    EXPECT_FALSE(MTrackTemplatesManager::instance().drop(&empty, none));
}

// The cases fix two rules. A media type is taken if it begins with "TrackPreset", case counting:
// "TrackPresetX" passes, "trackpreset|Audio" and "TrackPrese" do not. "QebPreset" must match
// whole, as "QebPresets" fails, and also needs an instrument plug-in category.
TEST_F(TrackPresetCreationTest, UIHandlerTakesTrackPresetsAndInstrumentPresetsOnly)
{
    const struct
    {
        const char* mediaType;    // null: none
        const char* plugCategory; // null: none
        bool handled;
    } cases[] = {
        {"TrackPreset|Audio", nullptr, true}, {"TrackPreset", nullptr, true},
        {"TrackPresetX", nullptr, true},      {"trackpreset|Audio", nullptr, false},
        {"TrackPrese", nullptr, false},       {"QebPreset", "Instrument|Synth", true},
        {"QebPreset", "Fx|Delay", false},     {"QebPreset", nullptr, false},
        {"QebPresets", "Instrument", false},  {nullptr, "Instrument", false},
    };
    for (const auto& c : cases)
    {
        // The null media type is swapped for a label, since a trace message cannot be built from a
        // null string.
        SCOPED_TRACE(c.mediaType ? c.mediaType : "<none>");
        auto* attributes = new WzMedia::PAttributes;
        // A null in the table leaves the attribute out altogether, which is a different input from
        // an attribute with an empty text.
        if (c.mediaType) attributes->setAttribute("MediaType", Variant(c.mediaType), 0);
        if (c.plugCategory) attributes->setAttribute("PlugInCategory", Variant(c.plugCategory), 0);
        EXPECT_EQ(PTrackTemplateUIHandler::handlesAttributes(attributes), c.handled);
        attributes->releaseRef();
    }
    EXPECT_FALSE(PTrackTemplateUIHandler::handlesAttributes(nullptr));

    // A preset file's own medium answers through the medium interface.
    auto* file =
        new PTrackTemplateFile(PTrackTemplateFile::kExisting,
                               new FNPath(FNPath::fromNative(audioPreset("One", {0.25}), FPath::kFile)));
    PTrackTemplateUIHandler handler;
    EXPECT_TRUE(handler.canHandle(static_cast<WzMedia::IMedium*>(file)));
    file->releaseRef();
    EXPECT_FALSE(handler.canHandle(nullptr));
}

// Each case needs the right project state, category and command name, and a selection with items
// in it; changing any one of them gives result 1 and no action.
TEST_F(TrackPresetCreationTest, UIHandlerCreatesTracksOnlyWithAnOpenProject)
{
    const std::string one = audioPreset("One", {0.25});
    const std::string two = audioPreset("Two", {0.5});
    auto* selection = new WzMedia::PMediaSelection;
    for (const std::string& file : {one, two})
    {
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        selection->addItem(path, nullptr);
        path->releaseRef();
    }
    auto* empty = new WzMedia::PMediaSelection;
    PTrackTemplateUIHandler handler;
    // In `result`, 0 means the command is taken and 1 that it is not. The checking case shows why
    // `actions` is a separate column: it returns 0, yet must add nothing.
    const struct
    {
        const char* what;
        bool project;
        WzMedia::PMediaSelection* items;
        const char* category;
        const char* name;
        bool checkOnly;
        tresult result;
        size_t actions;
    } cases[] = {
        {"no project", false, selection, "Media", "Create Track", false, 1, 0},
        {"another category", true, selection, "Edit", "Create Track", false, 1, 0},
        {"another command", true, selection, "Media", "Check Tempo", false, 1, 0},
        {"only checking", true, selection, "Media", "Create Track", true, 0, 0},
        {"nothing selected", true, empty, "Media", "Create Track", false, 1, 0},
        {"Create Track", true, selection, "Media", "Create Track", false, 0, 2},
        {"Open is Create Track", true, selection, "Media", "Open", false, 0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        catcher->heard.clear();
        // Set for every case, so no case depends on the one before. The last case leaves the root
        // active, and TearDown clears it.
        MProject::instance()->setActiveRoot(c.project ? root : nullptr);
        EXPECT_EQ(handler.handleCommand(c.items, c.category, c.name, c.checkOnly), c.result);
        // Stops the test before the entries 0 and 1 are read from a list that may be shorter.
        ASSERT_EQ(catcher->heard.size(), c.actions);
        if (c.actions)
        {
            EXPECT_EQ(catcher->heard[0].delays, std::vector<double>{0.25});
            EXPECT_EQ(catcher->heard[1].delays, std::vector<double>{0.5});
        }
    }
    selection->releaseRef();
    empty->releaseRef();

    // The program registers the handler at start-up; it offers "Create Track"
    // with a project open.
    TrackPresetCreation::install();
    bool registered = false;
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    // Looks for the handler by type, because its position among the registered handlers is not
    // known.
    for (int32 i = 0; i < registry.countHandlers(); ++i)
        registered = registered || dynamic_cast<PTrackTemplateUIHandler*>(registry.getHandler(i)) != nullptr;
    EXPECT_TRUE(registered);
}

// Follows one section through the states of its name: no preset applied, preset applied, preset
// file removed. The lock is checked in between, as it must leave the name alone.
TEST_F(TrackPresetCreationTest, SectionShowsTheLastPresetAndFollowsTheLockAndTheFile)
{
    MAudioTrackEvent* track = audioTrack(0.0);
    const std::string file = audioPreset("Warm Pad", {0.25});
    auto* section = new MTrackTemplatesController(track);
    auto* name = dynamic_cast<UStringValue*>(section->findValue("trackTemplateName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(utf8Of(name->getString()), "No Track Preset");
    EXPECT_FALSE(name->isEnabled());
    // The whole identifier has to match: one extra letter after a known name finds nothing.
    EXPECT_EQ(section->findValue("mediaTrackPresetMenuX"), nullptr);

    // Applying a preset is signalled by the track; the section hears it.
    CmArray tracks(0, 1);
    tracks.ownership = 0;
    tracks.add(track);
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    EXPECT_TRUE(TrackPresetFlows::applyMedium(path, tracks, false));
    path->releaseRef();
    tracks.removeAll();
    // The track's change signal is deferred. Until it is flushed the section has not heard of the
    // new preset, and the name would still read "No Track Preset".
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(utf8Of(name->getString()), "Warm Pad");
    EXPECT_TRUE(name->isEnabled());

    // Locking disables apply and reload, unlocking enables them.
    UValue* apply = section->findValue("applyTrackTemplate");
    UValue* reload = section->findValue("reloadTrackTemplate");
    // Two rounds, so that both changes, locking and unlocking, are also seen starting from a state
    // that was itself set by setLocked.
    for (bool locked : {true, false, true, false})
    {
        section->setLocked(locked);
        EXPECT_EQ(apply->isEnabled(), !locked);
        EXPECT_EQ(reload->isEnabled(), !locked);
        EXPECT_TRUE(name->isEnabled()) << "the name is not locked";
    }

    // The preset file gone: the name stays, disabled.
    std::filesystem::remove(file);
    // Called directly, because the test deletes the file without telling the section.
    section->refreshName();
    EXPECT_EQ(utf8Of(name->getString()), "Warm Pad");
    EXPECT_FALSE(name->isEnabled());
    section->releaseRef();

    // A section made later shows the same.
    auto* later = new MTrackTemplatesController(track);
    // The first section is already released, so the name can only come from the record kept on the
    // track.
    auto* laterName = static_cast<UStringValue*>(later->findValue("trackTemplateName"));
    EXPECT_EQ(utf8Of(laterName->getString()), "Warm Pad");
    EXPECT_FALSE(laterName->isEnabled());
    later->releaseRef();
}

// The section's preset menu lists the presets that fit the track, by name
// without extension and sorted by name, found anew each time it opens, and
// applies the one chosen.
TEST_F(TrackPresetCreationTest, PresetMenuListsFittingPresetsAndAppliesTheChosenOne)
{
    MediaResultListTesting::registerList();
    WzMedia::MediaBaseLookup& base = WzMedia::MediaBaseLookup::instance();
    // The lookup is a singleton. It is emptied here and again at the end, as records from another
    // test would appear as extra menu entries.
    base.clear();
    // Stores a media record for a path without needing a file there. A record without "FileName"
    // is listed by the name in its path, as with "Mid"; otherwise "FileName" wins, so the file
    // Soft.trackpreset is listed as "Soft Keys".
    const auto record = [&](const std::string& path, std::vector<std::pair<const char*, const char*>> texts)
    {
        auto* attributes = new FAttributes;
        for (const auto& [key, text] : texts)
            attributes->setString(key, text);
        base.setRecord(path, attributes);
    };
    // Only these two are written to disk, because they are the ones chosen and applied later. For
    // the rest, a record is enough to be listed or left out.
    const std::string soft = audioPreset("Soft", {0.25});
    const std::string mid = audioPreset("Mid", {0.5});
    record(soft, {{"MediaType", "TrackPreset|Audio"}, {"FileName", "Soft Keys.trackpreset"}});
    record(mid, {{"MediaType", "TrackPreset|Audio"}});
    // A "Multi" preset fits none of the three single tracks tested below, so "Band" must be absent
    // from every expected list.
    record(temp.at("user/Band.trackpreset"), {{"MediaType", "TrackPreset|Multi"}});
    record(temp.at("user/Keys.trackpreset"), {{"MediaType", "TrackPreset|Midi"}});
    record(temp.at("user/Piano.trackpreset"), {{"MediaType", "TrackPreset|Instrument"}});
    record(temp.at("user/Organ.qebpreset"),
           {{"MediaType", "QebPreset"}, {"PlugInCategory", "Instrument|Synth"}, {"FileName", "Organ.qebpreset"}});
    // The counterpart of "Organ": the same media type, but the category is not an instrument one,
    // so the instrument track must not list it.
    record(temp.at("user/Delay.qebpreset"), {{"MediaType", "QebPreset"}, {"PlugInCategory", "Delay"}});

    // The titles of the menu as it opens.
    const auto entries = [](UValue* value)
    {
        std::vector<std::string> out;
        auto* menu = dynamic_cast<UMenuValue*>(value);
        if (!menu) return out;
        // The entries are built at this point, as when the user opens the menu. Reading the items
        // without it would give those of an earlier opening, or no menu at all.
        menu->prepareMenu();
        for (int32 i = 0; menu->getMenu() && i < menu->getMenu()->getItemCount(); ++i)
            out.push_back(utf8Of(menu->getMenu()->getItem(i)->getTitle()));
        return out;
    };
    // Chooses the entry of that title as a click does.
    const auto choose = [](UValue* value, const std::string& title)
    {
        auto* menu = dynamic_cast<UMenuValue*>(value);
        if (!menu) return false;
        // Prepared anew on every choice, which is how choosing the same title twice in a row
        // becomes two separate openings.
        menu->prepareMenu();
        for (int32 i = 0; menu->getMenu() && i < menu->getMenu()->getItemCount(); ++i)
            if (UCommandMenuItem* item = menu->getMenu()->getItem(i); utf8Of(item->getTitle()) == title)
            {
                // A click passes the item's tag, not its position. The tag is read from the menu
                // just prepared, so it belongs to the current list.
                menu->editValue(item->getTag());
                return true;
            }
        return false;
    };
    MMidiTrackEvent* midi = MMidiTrackEvent::create(root);
    made.push_back(midi);
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    made.push_back(instrument);
    // Expected titles are in sorted order. For the instrument track, "Organ" comes from a plug-in
    // preset and "Piano" from a track preset, merged into one list.
    const struct
    {
        const char* what;
        MEvent* track;
        std::vector<std::string> listed;
    } cases[] = {
        {"audio", audioTrack(0.0), {"Mid", "Soft Keys"}},
        {"MIDI", midi, {"Keys"}},
        {"instrument: also instrument plug-in presets", instrument, {"Organ", "Piano"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* section = new MTrackTemplatesController(c.track);
        UValue* menu = section->findValue("mediaTrackPresetMenu");
        ASSERT_NE(menu, nullptr);
        // Asking again must return the same object, since a control may already be attached to the
        // first one.
        EXPECT_EQ(menu, section->findValue("mediaTrackPresetMenu")) << "made once";
        EXPECT_EQ(entries(menu), c.listed);
        EXPECT_EQ(menu->getValue(), 0) << "nothing at first";
        section->releaseRef();
    }

    // Choosing applies the preset and keeps it as the one last picked; every
    // entry is a choice, the first one included, and so is the same one
    // again after the menu opened anew.
    MAudioTrackEvent* track = audioTrack(0.75);
    auto* section = new MTrackTemplatesController(track);
    UValue* menu = section->findValue("mediaTrackPresetMenu");
    // The sequence covers a first choice, a change, a repeat of "Mid" and a change back. The
    // repeat matters because a value that acts only when it changes would ignore it.
    for (const auto& [title, delay, file] : {std::tuple{"Soft Keys", 0.25, soft}, std::tuple{"Mid", 0.5, mid},
                                             std::tuple{"Mid", 0.5, mid}, std::tuple{"Soft Keys", 0.25, soft}})
    {
        SCOPED_TRACE(title);
        // Moved to a value that neither preset holds, so even the repeated choice leaves a visible
        // trace: 0.75 must become 0.5 again.
        track->setDelay(0.75);
        ASSERT_TRUE(choose(menu, title));
        EXPECT_EQ(track->getDelay(), delay);
        // The picked path is stored on the track itself, and is compared as a native path with the
        // file that was written.
        auto* picked = dynamic_cast<FNPath*>(track->getObject(PTrackTemplateFile::kLastPickedId));
        std::string native;
        ASSERT_TRUE(picked && picked->toNative(native));
        EXPECT_EQ(native, file);
        // The list announces its new results later: that applies nothing.
        track->setDelay(0.75);
        FDependencies::instance()->flushDeferred(nullptr);
        EXPECT_EQ(track->getDelay(), 0.75) << "applied twice";
    }
    // The recorded name is the title from the menu, "Soft Keys", and not the file's own name,
    // "Soft".
    EXPECT_EQ(lastName(track), "Soft Keys");

    // A preset that came since shows the next time the menu opens.
    record(temp.at("user/Bright.trackpreset"), {{"MediaType", "TrackPreset|Audio"}});
    // The same menu object is read again. "Bright" has only a record, and sorts before the two
    // entries already there.
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"Bright", "Mid", "Soft Keys"}));

    // A menu a control still holds is mute once its section is gone.
    menu->retain();
    // The extra reference keeps the menu alive past its section, as a control would. Choosing from
    // it must then neither reach the released section nor change the track.
    section->releaseRef();
    track->setDelay(0.75);
    // The result is ignored on purpose: whether the entry is still found does not matter, only
    // that the delay stays at 0.75.
    choose(menu, "Mid");
    EXPECT_EQ(track->getDelay(), 0.75);
    menu->releaseRef();
    base.clear();
}

// The reload is posted to the messenger and runs on delivery, so each step compares the delay
// before and after deliverMessages.
TEST_F(TrackPresetCreationTest, ReloadAppliesTheLastPresetAgainLater)
{
    MAudioTrackEvent* track = audioTrack(0.0);
    const std::string file = audioPreset("Bright", {0.25});
    CmArray tracks(0, 1);
    tracks.ownership = 0;
    tracks.add(track);
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    EXPECT_TRUE(TrackPresetFlows::applyMedium(path, tracks, false));
    path->releaseRef();
    tracks.removeAll();
    // Moved away from the preset's 0.25 after applying, since a reload that restored the same
    // value could not be seen.
    track->setDelay(0.75);

    auto* section = new MTrackTemplatesController(track);
    UValue* reload = section->findValue("reloadTrackTemplate");
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // A release of the switch (back to 0) posts nothing.
    reload->editValue(0);
    // Delivered although nothing is expected: an unwanted post would otherwise stay unnoticed
    // until a later step.
    messenger->deliverMessages();
    EXPECT_EQ(track->getDelay(), 0.75);
    // A full press: later, not at once.
    reload->editValue(1);
    EXPECT_EQ(track->getDelay(), 0.75);
    messenger->deliverMessages();
    EXPECT_EQ(track->getDelay(), 0.25);
    EXPECT_EQ(lastName(track), "Bright");

    // Messages still posted when the section goes are dropped with it.
    track->setDelay(0.75);
    // Posted, then the section is released before delivery. A message that survived would set the
    // delay to 0.25 or call into an object that is gone.
    reload->editValue(1);
    section->releaseRef();
    messenger->deliverMessages();
    EXPECT_EQ(track->getDelay(), 0.75);

    // A track without a record: the reload does nothing.
    MAudioTrackEvent* plain = audioTrack(0.5);
    // This track never had a preset applied, so there is nothing to look up. The press must
    // neither change the delay nor create a record.
    auto* other = new MTrackTemplatesController(plain);
    other->findValue("reloadTrackTemplate")->editValue(1);
    messenger->deliverMessages();
    EXPECT_EQ(plain->getDelay(), 0.5);
    EXPECT_EQ(lastName(plain), "<none>");
    other->releaseRef();
}

// What the apply dialog saw: where it opened and for which tracks.
struct ApplyRun
{
    int runs = 0;
    // -1 marks that no dialog ran, so a mode left over from the defaults cannot pass for a real
    // one.
    int32 mode = -1;
    bool positioned = false;
    int32 x = 0;
    int32 y = 0;
    std::string location;
    bool contentListed = false;
    bool flat = false;
};
// Global because the runner is a free function with no argument for the test's own data. It is
// reset before each case.
ApplyRun gApplyRun;

// Stands in for the media dialog: it notes its arguments and returns null, which the caller takes
// as a cancelled browse. No window opens and no preset is applied.
FPath* recordApplyRun(WzMedia::MediaBrowserConfiguration* configuration, int32 mode, const URect* placement)
{
    ++gApplyRun.runs;
    if (configuration)
    {
        gApplyRun.location = configuration->location;
        gApplyRun.contentListed = configuration->hasFlag(0x4000);
        gApplyRun.flat = configuration->hasFlag(0x1);
    }
    gApplyRun.mode = mode;
    // Without a placement x and y keep their 0, so this flag is needed to tell "not placed" from
    // "placed at 0, 0".
    gApplyRun.positioned = placement != nullptr;
    if (placement)
    {
        gApplyRun.x = placement->left;
        gApplyRun.y = placement->top;
    }
    return nullptr;
}

TEST_F(TrackPresetCreationTest, PressingApplyOpensTheDialogLaterBelowTheControl)
{
    MAudioTrackEvent* track = audioTrack(0.0);
    auto* section = new MTrackTemplatesController(track);
    UValue* apply = section->findValue("applyTrackTemplate");
    UValue* reload = section->findValue("reloadTrackTemplate");
    auto* parent = new UView(Veltraxon::Rect(100, 200, 400, 500));
    auto* control = new UControl(Veltraxon::Rect(10, 20, 50, 36), u"Apply", apply);
    // The control belongs to the parent from here on; only the parent is released at the end.
    parent->addView(control);
    // The left edge and the bottom of the control's rectangle, 10 and 36, as the dialog opens
    // below it. They are in the parent's coordinates, so the parent converts them.
    Veltraxon::Point expected(10, 36);
    parent->localToGlobal(expected);
    // The runner is a program-wide setting. The former one is kept, and put back before the views
    // and the section are released.
    const WzMedia::SelectRunner kept = WzMedia::setSelectMediaRunner(recordApplyRun);
    gApplyRun = ApplyRun();
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);

    // Two conditions must hold for the dialog to open: the tag is that of the apply value, and the
    // message names a control, which supplies the position. Each of the last two cases drops one
    // of them.
    const struct
    {
        const char* what;
        int32 tag;
        bool withControl;
        int runs;
    } cases[] = {
        {"the apply control", apply->getTag(), true, 1},
        {"another tag", reload->getTag(), true, 0},
        {"no control", apply->getTag(), false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        gApplyRun = ApplyRun();
        // Built by hand in place of a real mouse press. The objects are only lent to the message,
        // which lives for one case.
        FMessage press("Switch Mouse Down");
        press.setInt("Tag", c.tag);
        press.setObject("Value", apply, 2);
        if (c.withControl) press.setObject("Control", control, 2);
        EXPECT_TRUE(section->notify(press)) << "always handled";
        EXPECT_EQ(gApplyRun.runs, 0) << "not while the switch is pressed";
        // The dialog is opened from a posted message, so the count can only change here. For the
        // refused cases this also proves that nothing was posted.
        messenger->deliverMessages();
        EXPECT_EQ(gApplyRun.runs, c.runs);
        if (c.runs)
        {
            EXPECT_EQ(gApplyRun.mode, WzMedia::kSelectPopup);
            EXPECT_TRUE(gApplyRun.positioned);
            EXPECT_EQ(gApplyRun.x, expected.x);
            EXPECT_EQ(gApplyRun.y, expected.y);
            // The presets are browsed among the content locations, named as
            // the location tree names their root.
            EXPECT_EQ(gApplyRun.location, "Qeb Sound");
            EXPECT_TRUE(gApplyRun.contentListed);
            EXPECT_TRUE(gApplyRun.flat) << "the presets lie in folders below it, and the pop-up shows no tree";
        }
    }
    EXPECT_EQ(track->getDelay(), 0.0) << "a cancelled browse leaves the track";
    // Checked after all cases: no "__temp__" entry may remain in the user's preset folder once the
    // dialog was cancelled.
    EXPECT_FALSE(std::filesystem::exists(temp.at("user/Track Presets/__temp__")));

    WzMedia::setSelectMediaRunner(kept);
    // The control uses the section's apply value, so the views go before the section.
    parent->releaseRef();
    section->releaseRef();
}

} // namespace
