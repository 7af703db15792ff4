// The add-track dialog on a real media browser over a fixture media
// database: its configuration, the media it lists (track presets of audio
// tracks below "Qeb Sound" and " empty"), what it answers when it closes with
// a preset, with " empty", after an opened medium or cancelled, and what it
// chooses at its next opening; and the preset loader that reads a chosen
// preset into new tracks.

#include "app/addtrack/paddtrackcontroller.h"
#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/browser/medialistdef.h"
#include "media/lists/medialist.h"
#include "media/lists/medialistimp.h"
#include "media/tree/mediatreecontroller.h"

#include "tessel/tests/app/addtrack/addtracktesting.h"

#include "audio/files/audiofile.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/views/umatrixview.h"
#include "gui/views/ustringlist.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/content/contentmanager.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "testsupport/childprocess.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using AddTrackTesting::MediaWorld;
using AddTrackTesting::PresetTrack;
using AddTrackTesting::writeTrackPreset;

std::string addTrackNative(FPath* path)
{
    std::string native;
    if (auto* file = dynamic_cast<FNPath*>(path)) file->toNative(native);
    return native;
}

std::string addTrackName(MEvent* event)
{
    return utf8Of(Veltraxon::String(event->getName()));
}

// An attribute's text, "<none>" when the medium has none.
std::string addTrackText(WzMedia::IAttributes* info, const char* key)
{
    Variant value;
    Veltraxon::String text;
    if (!info || info->getAttribute(key, value) != 0) return "<none>";
    if (value.getKind() == Variant::kObject)
    {
        auto* path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
        return path ? addTrackNative(path) : "<object>";
    }
    return text.fromVariant(value) ? utf8Of(text) : "<none>";
}

class AddTrackDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MAudioTrackEvent::registerAudioTrackClass();
        // The browser's list with its columns from the registry's attributes
        // and the dialog's settings.
        WzMedia::createMediaResultLimit();
        registeredAttributes = !WzMedia::AttributeRegistry::instance().findHandler("FileName", false);
        if (registeredAttributes)
        {
            WzMedia::AttributeRegistry::destroy();
            WzMedia::registerStandardAttributes();
        }
        PAddTrackController::registerDisplayType();
    }
    void TearDown() override
    {
        UController::instance().setDoubleClickState(-1);
        WzMedia::releaseMediaResultLimit();
        if (registeredAttributes) WzMedia::AttributeRegistry::destroy();
    }

    static WzMedia::MediaListController& listOf(WzMedia::MediaBrowserController& browser)
    {
        return *browser.getMediaList();
    }
    // The browser's views outside any window, as the dialog's skin makes
    // them: the tree, whose navigation to the location starts the first
    // query, and the list (the browser queries only for a list with a
    // view). The caller's.
    struct Views
    {
        explicit Views(WzMedia::MediaBrowserController& browser)
        {
            FViewNode treeNode(FViewNode::kView, WzMedia::MediaTreeController::kTreeViewName, nullptr,
                               URect(0, 0, 0, 0));
            tree = browser.getTree()->createView(WzMedia::MediaTreeController::kTreeViewName, &treeNode);
            FViewNode listNode(0, "MediaList", "", URect(0, 0, 200, 100));
            list = static_cast<UMatrixView*>(browser.getMediaList()->createView("MediaList", &listNode));
        }
        ~Views()
        {
            if (list) list->releaseRef();
            if (tree) tree->releaseRef();
        }
        Views(const Views&) = delete;
        Views& operator=(const Views&) = delete;
        UView* tree = nullptr;
        UMatrixView* list = nullptr;
    };
    static int32 rowOf(WzMedia::MediaListController& list, const std::string& name)
    {
        const std::vector<std::string> names = MediaWorld::listed(list);
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int32>(found - names.begin());
    }
    // The names of the list's selection.
    static std::vector<std::string> selectedNames(WzMedia::MediaListController& list)
    {
        std::vector<std::string> names;
        WzMedia::ListMedium* selection = list.getSelection();
        WzMedia::AttributeHandler* column = WzMedia::AttributeRegistry::instance().findHandler("FileName", false);
        for (int32 i = 0; selection && i < selection->count(); ++i)
        {
            Variant value;
            Veltraxon::String text;
            WzMedia::IAttributes* info = selection->getMedium(i)->getInfo();
            names.push_back(info && info->getAttribute("FileName", value) == 0 && column &&
                                    column->getValueText(value, text)
                                ? utf8Of(text)
                                : "<no name>");
        }
        return names;
    }
    // A double click on the name of the row, as the list's view has it.
    static void doubleClick(WzMedia::MediaListController& list, int32 row)
    {
        UMatrixView* view = list.getView(0);
        ASSERT_NE(view, nullptr);
        WzMedia::AttributeHandler* name = list.getHandler(0, 0);
        ASSERT_NE(name, nullptr);
        ASSERT_STREQ(name->getId(), "FileName");
        view->setSelectedRow(row);
        list.doIdleWork();
        UController::instance().setDoubleClickState(2);
        view->getDefinition()->cellClicked(view->getCellRect(0, row), 0, row, false);
        UController::instance().setDoubleClickState(-1);
    }

    QuivraTesting::TempFolder temp{"addtrack"};
    bool registeredAttributes = false;
};

// Presets of every kind in the program's content and the user's folder, and
// files that do not read as presets.
void addTrackWriteContent(const MediaWorld& world)
{
    writeTrackPreset(world.at("content/Track Presets/Audio/Vocals.trackpreset"), {{"MAudioTrackEvent"}},
                     "TrackPreset|Audio");
    writeTrackPreset(world.at("content/Drums.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    writeTrackPreset(world.at("content/Piano.trackpreset"), {{"MInstrumentTrackEvent"}}, "TrackPreset|Instrument");
    writeTrackPreset(world.at("content/Band.trackpreset"), {{"MAudioTrackEvent"}, {"MAudioTrackEvent"}},
                     "TrackPreset|Multi");
    std::ofstream(world.at("content/Broken.trackpreset")) << "<trackpreset";
    writeTrackPreset(world.at("content/Other.xml"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    writeTrackPreset(world.at("mine/Bass.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    writeTrackPreset(world.at("mine/Keys.trackpreset"), {{"MMidiTrackEvent"}}, "TrackPreset|Midi");
}



const std::vector<std::string> kAddTrackListed{" empty", "Bass", "Drums", "Keys", "Piano", "Vocals"};

} // namespace

TEST_F(AddTrackDialogTest, TheConfigurationIsTheDialogsOwn)
{
    PAddTrackController::registerDisplayType();
    auto* controller = new PAddTrackController;
    const WzMedia::MediaBrowserConfiguration& configuration = controller->getConfiguration();
    EXPECT_EQ(configuration.name, "AddTrackDialog");
    EXPECT_EQ(configuration.location, "Qeb Sound");
    EXPECT_EQ(configuration.fixedMediaType, "MediaNameOnly");
    EXPECT_EQ(configuration.filterMethod, 3);
    // Set: 0x4000, 1, 2, 0x80; cleared: 4, 0x20, 8, 0x10, 0x400; 0x100 kept
    // from a new configuration's flags (0x11C).
    EXPECT_EQ(configuration.flags, 0x4000u | 0x1u | 0x2u | 0x80u | 0x100u);
    ASSERT_NE(configuration.getFilterDefaults(), nullptr);
    EXPECT_EQ(configuration.getFilterDefaults()->categoryIds(), std::vector<std::string>{"MusicalCategory"});
    // Any of the add-track presets and the browser's empty entry.
    auto* filter = dynamic_cast<WzMedia::CompoundFilter*>(configuration.getUserFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->type, WzMedia::CompoundFilter::kAnyOf);
    ASSERT_EQ(filter->countFilters(), 4);
    const std::pair<const char*, const char*> expected[] = {{"MediaType", "TrackPreset|Audio"},
                                                            {"MediaType", "TrackPreset|Midi"},
                                                            {"MediaType", "TrackPreset|Instrument"},
                                                            {"FileName", " empty"}};
    for (int32 i = 0; i < 4; ++i)
    {
        auto* condition = dynamic_cast<WzMedia::Condition*>(filter->getFilter(i));
        ASSERT_NE(condition, nullptr) << i;
        EXPECT_EQ(utf8Of(condition->attribId), expected[i].first);
        EXPECT_EQ(condition->op, WzMedia::Condition::kEquals);
        const Variant& value = condition->value;
        ASSERT_TRUE(value.getKind() == Variant::kString8 || value.getKind() == Variant::kString16) << i;
        EXPECT_EQ(value.getKind() == Variant::kString8 ? std::string(value.string8)
                                                       : utf8Of(Veltraxon::ConstString(value.string16)),
                  expected[i].second);
    }
    // The empty entry is the browser's one extra medium, of no file, and
    // the user filter keeps it.
    CmLinkedList* extra = configuration.getExtraMedia();
    ASSERT_NE(extra, nullptr);
    ASSERT_EQ(extra->count(), 1);
    void* face = nullptr;
    ASSERT_EQ(extra->at(0)->queryInterface(WzMedia::IMedium::iid, &face), Veltraxon::kResultOk);
    auto* empty = static_cast<WzMedia::IMedium*>(face);
    EXPECT_EQ(addTrackText(empty->getInfo(), "FileName"), " empty");
    EXPECT_EQ(addTrackText(empty->getInfo(), "MediaType"), "TrackPreset|Audio");
    EXPECT_EQ(addTrackText(empty->getInfo(), "FilePath"), "<none>");
    EXPECT_TRUE(filter->matches(empty->getInfo()));
    empty->release();
    WzMedia::MediaSpecificDefaults* names =
        WzMedia::MediaDefaults::instance().findSpecific("MediaNameOnly", false);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->ids(0), std::vector<std::string>{"FileName"});
    controller->releaseRef();

    QuivraTesting::inChildProcess(
        []
        {
            MediaWorld world;
            ASSERT_TRUE(world.ready());
            MediaWorld::setContent({world.at("content")}, world.at("mine"));
            auto* controller = new PAddTrackController;
            // The browser is made once, given the configuration, on first
            // request.
            CmObject* browser = controller->queryValue("mediaBrowser");
            ASSERT_NE(browser, nullptr);
            EXPECT_EQ(browser, controller->getMediaBrowser());
            EXPECT_EQ(controller->getMediaBrowser()->getConfiguration().flags,
                      controller->getConfiguration().flags);
            EXPECT_EQ(controller->getMediaBrowser()->getConfiguration().getExtraMedia(),
                      controller->getConfiguration().getExtraMedia());
            EXPECT_EQ(controller->queryValue("other"), nullptr);
            // Messages go on to the browser, whose answer (none) is the
            // controller's.
            FMessage other("Reset State");
            EXPECT_FALSE(controller->notify(other));
            FMessage closing("Before Close");
            controller->notify(closing);
            EXPECT_EQ(controller->getMediaBrowser()->getMessages(),
                      (std::vector<std::string>{"Reset State", "Before Close"}));
            controller->releaseRef();
        });
}

// The database's answer below "Qeb Sound": the presets of single audio, MIDI
// and instrument tracks, of the program's content and of the user's folder,
// pass the dialog's filter, after " empty" (a preset of several tracks does
// not); files that do not read as presets are no track presets at all.
// " empty" is chosen at the start, and the inspector follows the choice.
TEST_F(AddTrackDialogTest, TheListShowsEmptyThenTheTrackPresetsOfTheContentAndTheUsersFolder)
{
    QuivraTesting::inChildProcess(
        []
        {
            MediaWorld world;
            ASSERT_TRUE(world.ready());
            addTrackWriteContent(world);
            MediaWorld::setContent({world.at("content")}, world.at("mine"));
            auto* controller = new PAddTrackController;
            WzMedia::MediaBrowserController& browser = *controller->getMediaBrowser();
            WzMedia::MediaListController& list = listOf(browser);
            EXPECT_EQ(browser.findSubController("mediaList"), &list) << "the skin finds the list by name";
            auto* views = new Views(browser);
            UMatrixView* view = views->list;
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(MediaWorld::waitForListed(list, kAddTrackListed), kAddTrackListed);
            EXPECT_GE(browser.countQueries(), 1) << "listed by a query of the database";
            EXPECT_EQ(MediaWorld::waitFor(list, [&] { return !selectedNames(list).empty(); }), kAddTrackListed);
            EXPECT_EQ(selectedNames(list), std::vector<std::string>{" empty"});
            EXPECT_EQ(view->firstSelectedRow(), 0) << "the row shows it";

            // The inspector shows the chosen row's medium, as a medium of the
            // dialog's media type.
            auto* inspector = dynamic_cast<WzMedia::InspectorController*>(browser.getInspector());
            ASSERT_NE(inspector, nullptr);
            EXPECT_EQ(inspector->getFixedMediaType(), "MediaNameOnly");
            ASSERT_NE(inspector->getMedium(), nullptr);
            EXPECT_EQ(addTrackText(inspector->getMedium()->getInfo(), "FileName"), " empty");
            view->setSelectedRow(rowOf(list, "Drums"));
            list.doIdleWork();
            ASSERT_NE(inspector->getMedium(), nullptr);
            WzMedia::IAttributes* shown = inspector->getMedium()->getInfo();
            EXPECT_EQ(addTrackText(shown, "FilePath"), world.at("content/Drums.trackpreset"));
            EXPECT_EQ(browser.findSubController("inspector"), browser.getInspector());
            EXPECT_EQ(browser.findSubController("mediaPreview"),
                      static_cast<FController*>(browser.getMediaPreview()));
            EXPECT_EQ(browser.findSubController("library"), nullptr);
            MediaWorld::waitUntilIdle(browser);
            delete views;
            controller->releaseRef();
            MediaWorld::pump();
        });
}

// Without any track preset the dialog still offers the empty track.
TEST_F(AddTrackDialogTest, WithoutPresetsTheListHoldsEmptyAlone)
{
    QuivraTesting::inChildProcess(
        []
        {
            MediaWorld world;
            ASSERT_TRUE(world.ready());
            MediaWorld::setContent({world.at("content")}, "");
            auto* controller = new PAddTrackController;
            WzMedia::MediaListController& list = listOf(*controller->getMediaBrowser());
            auto* views = new Views(*controller->getMediaBrowser());
            ASSERT_NE(views->list, nullptr);
            const std::vector<std::string> alone{" empty"};
            EXPECT_EQ(MediaWorld::waitForListed(list, alone), alone);
            EXPECT_EQ(MediaWorld::waitFor(list, [&] { return !selectedNames(list).empty(); }), alone);
            EXPECT_EQ(selectedNames(list), alone);
            MediaWorld::waitUntilIdle(*controller->getMediaBrowser());
            EXPECT_EQ(MediaWorld::listed(list), alone);
            delete views;
            controller->releaseRef();
            MediaWorld::pump();
        });
}

// What the inspector shows when the dialog closes decides the answer; the
// preset chosen is chosen again at the next opening, " empty" when the
// empty track was.
TEST_F(AddTrackDialogTest, ClosingTakesTheChosenPresetOrTheEmptyEntryAndTheNextOpeningChoosesItAgain)
{
    QuivraTesting::inChildProcess(
        []
        {
            MediaWorld world;
            ASSERT_TRUE(world.ready());
            addTrackWriteContent(world);
            MediaWorld::setContent({world.at("content")}, world.at("mine"));
            AddTrackTesting::ProgramDialogTemplate dialogTemplate;
            struct Case
            {
                const char* chosenAtOpening;
                const char* click; // null: the user clicks nothing
                bool confirmed;
                std::string preset;
                bool empty;
            };
            const std::string drums = world.at("content/Drums.trackpreset");
            const Case cases[] = {
                {" empty", nullptr, true, "", true},    {" empty", "Drums", true, drums, false},
                {"Drums", nullptr, true, drums, false}, {"Drums", " empty", true, "", true},
                {" empty", "Bass", false, "", false},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.chosenAtOpening) + " then " + (c.click ? c.click : "nothing"));
                int32 runs = 0;
                QuivraTesting::StandardDialogScope scope(
                    [&](const char8* name, IController* controller, int32, UView* content)
                    {
                        ++runs;
                        EXPECT_STREQ(name, "AddTrackKarnboxDialog");
                        auto* addTrack = dynamic_cast<PAddTrackController*>(controller);
                        if (!addTrack || !content) return false;
                        // The list of the skin is the media list's view.
                        WzMedia::MediaListController& list = listOf(*addTrack->getMediaBrowser());
                        CmArray lists;
                        content->findViewsOfClass("UMatrixView", lists, true);
                        EXPECT_EQ(lists.count(), 1);
                        if (lists.count() == 1) EXPECT_EQ(lists.at(0), list.getView(0));
                        EXPECT_EQ(MediaWorld::waitForListed(list, kAddTrackListed), kAddTrackListed);
                        MediaWorld::waitFor(list, [&] { return !selectedNames(list).empty(); });
                        EXPECT_EQ(selectedNames(list), std::vector<std::string>{c.chosenAtOpening});
                        if (c.click && list.getView(0)) list.getView(0)->setSelectedRow(rowOf(list, c.click));
                        MediaWorld::waitUntilIdle(*addTrack->getMediaBrowser());
                        return c.confirmed;
                    });
                FPath* preset = nullptr;
                bool empty = false;
                EXPECT_EQ(PAddTrackController::runAddTrackDialog(preset, empty), c.confirmed);
                EXPECT_EQ(runs, 1);
                EXPECT_EQ(addTrackNative(preset), c.preset);
                EXPECT_EQ(empty, c.empty);
                if (preset) preset->releaseRef();
                MediaWorld::pump();
            }
        });
}

// A medium opened in the list closes the dialog with OK: the user presses
// nothing else. A double click opens the row its first press chose, though
// the list hears of that press only in the next idle pass.
TEST_F(AddTrackDialogTest, OpeningOnePresetClosesTheDialogWithThatPreset)
{
    QuivraTesting::inChildProcess(
        []
        {
            MediaWorld world;
            ASSERT_TRUE(world.ready());
            addTrackWriteContent(world);
            MediaWorld::setContent({world.at("content")}, world.at("mine"));
            AddTrackTesting::ProgramDialogTemplate dialogTemplate;
            for (const auto& [name, file] : {std::tuple{"Drums", "content/Drums.trackpreset"},
                                             std::tuple{"Bass", "mine/Bass.trackpreset"}})
            {
                SCOPED_TRACE(name);
                auto previous = UModalDialog::setRunner(
                    [name = name](UModalDialog& dialog)
                    {
                        auto* controller = dynamic_cast<PAddTrackController*>(dialog.getControllerInterface());
                        EXPECT_NE(controller, nullptr);
                        if (!controller) return 0;
                        WzMedia::MediaListController& list = listOf(*controller->getMediaBrowser());
                        EXPECT_EQ(MediaWorld::waitForListed(list, kAddTrackListed), kAddTrackListed);
                        doubleClick(list, rowOf(list, name));
                        return 0;
                    });
                FPath* preset = nullptr;
                bool empty = false;
                EXPECT_TRUE(PAddTrackController::runAddTrackDialog(preset, empty));
                UModalDialog::setRunner(std::move(previous));
                EXPECT_EQ(addTrackNative(preset), world.at(file));
                EXPECT_FALSE(empty);
                if (preset) preset->releaseRef();
                MediaWorld::pump();
            }

            // Outside select mode a double click asks the browser to open the
            // medium (110, then 105), and chooses nothing.
            auto* dialog = new PAddTrackController;
            WzMedia::MediaBrowserConfiguration plain(dialog->getConfiguration());
            dialog->releaseRef();
            plain.setFlags(WzMedia::MediaBrowserController::kSelectModeFlag, false);
            auto* browser = new WzMedia::MediaBrowserController;
            browser->setConfiguration(plain);
            struct Listener : CmObject
            {
                void update(CmObject*, int32 code) override { codes.push_back(code); }
                std::vector<int32> codes;
            } listener;
            WzMedia::MediaListController& list = listOf(*browser);
            auto* views = new Views(*browser);
            ASSERT_NE(views->list, nullptr);
            ASSERT_EQ(MediaWorld::waitForListed(list, kAddTrackListed), kAddTrackListed);
            MediaWorld::waitUntilIdle(*browser);
            list.addDependent(&listener);
            doubleClick(list, 2);
            EXPECT_EQ(listener.codes, (std::vector<int32>{100, 110, 105}));
            plain.setFlags(WzMedia::MediaBrowserController::kSelectModeFlag, true);
            browser->setConfiguration(plain);
            MediaWorld::waitFor(list, [&] { return !browser->isConfigurationPending(); });
            EXPECT_FALSE(browser->isConfigurationPending());
            ASSERT_EQ(MediaWorld::waitForListed(list, kAddTrackListed), kAddTrackListed);
            MediaWorld::waitUntilIdle(*browser);
            listener.codes.clear();
            doubleClick(list, 1);
            EXPECT_EQ(listener.codes, (std::vector<int32>{100, 104}));
            list.removeDependent(&listener);
            delete views;
            browser->releaseRef();
            MediaWorld::pump();
        });
}

// The program's own content folder: the dialog lists its audio (mono and
// stereo), instrument and MIDI presets by name beside the empty entry, and
// each factory preset makes its one track of its kind, named after the file,
// with the channels its metadata names.
TEST_F(AddTrackDialogTest, TheProgramsFactoryPresetsAreListedAndMakeTheirTracks)
{
    MInstrumentTrack::startUp();
    const std::string content =
        std::filesystem::canonical(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/content").string();
    QuivraTesting::inChildProcess(
        [&]
        {
            MediaWorld world;
            ASSERT_TRUE(world.ready());
            MediaWorld::setContent({content}, "");
            auto* controller = new PAddTrackController;
            WzMedia::MediaListController& list = listOf(*controller->getMediaBrowser());
            auto* views = new Views(*controller->getMediaBrowser());
            ASSERT_NE(views->list, nullptr);
            const std::vector<std::string> factory{" empty", "Audio Track", "Instrument Track", "MIDI Track",
                                                   "Stereo Audio Track"};
            EXPECT_EQ(MediaWorld::waitForListed(list, factory), factory);
            MediaWorld::waitUntilIdle(*controller->getMediaBrowser());
            delete views;
            controller->releaseRef();
            MediaWorld::pump();
        });

    struct Case
    {
        const char* file;
        const char* className;
        int64 channels; // audio tracks only
        ASpeakerArrangement::Type arrangement;
    };
    const Case cases[] = {
        {"Audio/Audio Track", "MAudioTrackEvent", 1, ASpeakerArrangement::kMono},
        {"Audio/Stereo Audio Track", "MAudioTrackEvent", 2, ASpeakerArrangement::kStereo},
        {"Instrument/Instrument Track", "MInstrumentTrackEvent", 0, ASpeakerArrangement::kEmpty},
        {"MIDI/MIDI Track", "MMidiTrackEvent", 0, ASpeakerArrangement::kEmpty},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = content + "/Track Presets/" + c.file + ".trackpreset";
        auto* loader = new PTrackTemplateFile(0, new FNPath(FNPath::fromNative(path, FPath::kFile)));
        WzMedia::PAttributes* metadata = loader->getMediaAttributes();
        ASSERT_NE(metadata, nullptr);
        Variant channels;
        EXPECT_EQ(metadata->getAttribute("AudioChannels", channels) == Veltraxon::kResultOk, c.channels > 0);
        // The variant packs its fields: a copy, not a reference into it.
        const int64 count = channels.intValue;
        if (c.channels > 0) EXPECT_EQ(count, c.channels);
        CmLinkedList made;
        made.ownership = 1;
        EXPECT_TRUE(loader->createTracks(made));
        loader->releaseRef();
        ASSERT_EQ(made.count(), 1);
        auto* track = static_cast<MTrackEvent*>(made.at(0));
        EXPECT_TRUE(track->isTypeOf(c.className)) << track->className();
        const std::string leaf = std::string(c.file).substr(std::string(c.file).find('/') + 1);
        EXPECT_EQ(addTrackName(track), leaf);
        if (c.channels == 0) continue;
        // The audio track's pending set-up: one bus of the arrangement.
        ASSERT_NE(track->getTrack(), nullptr);
        auto* setup = dynamic_cast<FMemoryStream*>(track->getTrack()->getConnectionInfo().getObject());
        ASSERT_NE(setup, nullptr);
        setup->rewind();
        int32 buses = 0, mask = 0;
        EXPECT_TRUE(setup->readInt32(buses));
        EXPECT_TRUE(setup->readInt32(mask));
        EXPECT_EQ(buses, 1);
        EXPECT_EQ(static_cast<uint32>(mask), ASpeakerArrangement(c.arrangement).getChannelMask());
    }
}

// The loader makes each track of the file in order, by its class, named
// after the file; unknown classes make none.
TEST_F(AddTrackDialogTest, ThePresetLoaderReadsTracksOfEveryKindInOrder)
{
    auto* root = new MRoot(nullptr);
    auto* audio = new MAudioTrackEvent(root, PConnectionInfo(), u"Bass");
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    MMidiTrackEvent* midi = MMidiTrackEvent::create(root);
    ASSERT_NE(instrument, nullptr);
    ASSERT_NE(midi, nullptr);
    const std::string file = temp.at("content/Groove.trackpreset");
    writeTrackPreset(file,
                     {{"MInstrumentTrackEvent", instrument},
                      {"NoSuchTrackClass"},
                      {"MMidiTrackEvent", midi},
                      {"MAudioTrackEvent", audio},
                      {""}},
                     "TrackPreset|Multi");
    audio->releaseRef();
    instrument->releaseRef();
    midi->releaseRef();

    CmLinkedList made;
    made.ownership = 1;
    auto* loader = new PTrackTemplateFile(0, new FNPath(FNPath::fromNative(file, FPath::kFile)));
    EXPECT_TRUE(loader->createTracks(made));
    loader->releaseRef();
    ASSERT_EQ(made.count(), 3);
    EXPECT_TRUE(made.at(0)->isA("MInstrumentTrackEvent"));
    EXPECT_TRUE(made.at(1)->isA("MMidiTrackEvent"));
    EXPECT_FALSE(made.at(1)->isA("MInstrumentTrackEvent"));
    EXPECT_TRUE(made.at(2)->isA("MAudioTrackEvent"));
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_NE(static_cast<MEvent*>(made.at(i))->getChildNode(), nullptr) << i;
        EXPECT_NE(static_cast<MTrackEvent*>(made.at(i))->getTrack(), nullptr) << i;
        EXPECT_EQ(addTrackName(static_cast<MEvent*>(made.at(i))), "Groove") << i;
    }

    // A missing file, a file that is no preset and a loader without a path
    // make nothing.
    std::ofstream(temp.at("content/Plain.trackpreset")) << "not xml";
    for (const std::string& path :
         {temp.at("content/Missing.trackpreset"), temp.at("content/Plain.trackpreset")})
    {
        CmLinkedList none;
        none.ownership = 1;
        auto* other = new PTrackTemplateFile(0, new FNPath(FNPath::fromNative(path, FPath::kFile)));
        other->createTracks(none);
        EXPECT_EQ(none.count(), 0) << path;
        other->releaseRef();
    }
    CmLinkedList none;
    auto* pathless = new PTrackTemplateFile(0, nullptr);
    EXPECT_FALSE(pathless->createTracks(none));
    pathless->releaseRef();
    root->releaseRef();
}
