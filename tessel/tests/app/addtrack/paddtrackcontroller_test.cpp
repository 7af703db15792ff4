// The add-track dialog: its media browser configuration, the media it lists
// (track presets of audio tracks in the content folders and " empty"), what
// it answers when it closes with a preset, with " empty", after an opened
// medium or cancelled; and the preset loader that reads a chosen preset into
// new tracks.

#include "app/addtrack/paddtrackcontroller.h"
#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/browser/medialistdef.h"
#include "media/lists/medialist.h"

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
#include "testsupport/dialogtesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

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

// The content manager's folders are the test's for its life.
class AddTrackDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kept = WzMedia::ContentManager::instance().contentFolders;
        keptUser = WzMedia::ContentManager::instance().userContentFolder;
        WzMedia::ContentManager::instance().contentFolders = {temp.at("content")};
        WzMedia::ContentManager::instance().userContentFolder.clear();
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
        WzMedia::ContentManager::instance().contentFolders = kept;
        WzMedia::ContentManager::instance().userContentFolder = keptUser;
        UController::instance().setDoubleClickState(-1);
        WzMedia::releaseMediaResultLimit();
        if (registeredAttributes) WzMedia::AttributeRegistry::destroy();
    }

    // The browser's list once it has taken in what the browser lists.
    static WzMedia::MediaListController& loadedList(WzMedia::MediaBrowserController& browser)
    {
        auto& list = *static_cast<WzMedia::MediaListController*>(browser.getMediaList());
        FDependencies::instance()->flushDeferred();
        list.doIdleWork();
        FDependencies::instance()->flushDeferred();
        return list;
    }
    static std::vector<std::string> listedNames(WzMedia::MediaListController& list)
    {
        std::vector<std::string> names;
        WzMedia::MediaList* shown = list.getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
        {
            Variant value;
            shown->itemAt(i)->getAttributes()->getAttribute("FileName", value);
            names.push_back(
                utf8Of(Veltraxon::String(value.getKind() == Variant::kString16 ? value.string16 : u"")));
        }
        return names;
    }
    // A list view of the browser's list outside any window; the caller's.
    static UMatrixView* listView(WzMedia::MediaListController& list)
    {
        FViewNode node(0, "MediaList", "", URect(0, 0, 200, 100));
        return static_cast<UMatrixView*>(list.createView("MediaList", &node));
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

    std::vector<std::string> shownNames(WzMedia::MediaBrowserController& browser)
    {
        std::vector<std::string> names;
        for (const WzMedia::Medium& medium : browser.getMedia())
            names.push_back(medium.fileName);
        return names;
    }

    QuivraTesting::TempFolder temp{"addtrack"};
    std::vector<std::string> kept;
    std::string keptUser;
    bool registeredAttributes = false;
};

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
    ASSERT_EQ(filter->countFilters(), 2);
    const std::pair<const char*, const char*> expected[] = {{"MediaType", "TrackPreset|Audio"},
                                                            {"FileName", " empty"}};
    for (int32 i = 0; i < 2; ++i)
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
    WzMedia::MediaSpecificDefaults* names =
        WzMedia::MediaDefaults::instance().findSpecific("MediaNameOnly", false);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->ids(0), std::vector<std::string>{"FileName"});
    // The browser is made once, from the configuration, on first request.
    CmObject* browser = controller->queryValue("mediaBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser, controller->getMediaBrowser());
    EXPECT_EQ(controller->getMediaBrowser()->getConfiguration().flags, configuration.flags);
    EXPECT_EQ(controller->queryValue("other"), nullptr);
    // Messages go on to the browser, whose answer (none) is the controller's.
    FMessage other("Reset State");
    EXPECT_FALSE(controller->notify(other));
    FMessage closing("Before Close");
    controller->notify(closing);
    EXPECT_EQ(controller->getMediaBrowser()->getMessages(),
              (std::vector<std::string>{"Reset State", "Before Close"}));
    controller->releaseRef();
}

// Only audio track presets and the pseudo entry pass the dialog's filter;
// files that do not read as presets are not media at all.
TEST_F(AddTrackDialogTest, TheListShowsTheAudioPresetsOfTheContentFoldersAndEmpty)
{
    writeTrackPreset(temp.at("content/Track Presets/Audio/Vocals.trackpreset"), {{"MAudioTrackEvent"}},
                     "TrackPreset|Audio");
    writeTrackPreset(temp.at("content/Drums.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    writeTrackPreset(temp.at("content/Piano.trackpreset"), {{"MInstrumentTrackEvent"}},
                     "TrackPreset|Instrument");
    writeTrackPreset(temp.at("content/Band.trackpreset"), {{"MAudioTrackEvent"}, {"MAudioTrackEvent"}},
                     "TrackPreset|Multi");
    {
        std::ofstream broken(temp.at("content/Broken.trackpreset"));
        broken << "<trackpreset";
    }
    writeTrackPreset(temp.at("content/Other.xml"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");

    auto* controller = new PAddTrackController;
    WzMedia::MediaBrowserController& browser = *controller->getMediaBrowser();
    EXPECT_EQ(shownNames(browser), (std::vector<std::string>{" empty", "Drums", "Vocals"}));
    const std::vector<WzMedia::Medium>& media = browser.getMedia();
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0].filePath, "");
    EXPECT_EQ(media[1].filePath, temp.at("content/Drums.trackpreset"));
    // The media list shows the same, and the skin finds it by name.
    WzMedia::MediaListController& list = loadedList(browser);
    EXPECT_EQ(browser.findSubController("mediaList"), &list);
    EXPECT_EQ(listedNames(list), (std::vector<std::string>{" empty", "Drums", "Vocals"}));
    UMatrixView* view = listView(list);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(browser.getInspector(), nullptr);
    EXPECT_EQ(browser.findSubController("inspector"), browser.getInspector());
    // The inspector shows the selected row's medium, as a medium of the
    // dialog's media type.
    auto* inspector = dynamic_cast<WzMedia::InspectorController*>(browser.getInspector());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->getFixedMediaType(), "MediaNameOnly");
    view->setSelectedRow(1);
    browser.showSelection();
    ASSERT_NE(inspector->getMedium(), nullptr);
    WzMedia::IAttributes* shown = inspector->getMedium()->getInfo();
    Variant value;
    ASSERT_EQ(shown->getAttribute("FilePath", value), 0);
    EXPECT_EQ(addTrackNative(dynamic_cast<FNPath*>(value.object)), temp.at("content/Drums.trackpreset"));
    Veltraxon::String text;
    ASSERT_EQ(shown->getAttribute("FileName", value), 0);
    ASSERT_TRUE(text.fromVariant(value));
    EXPECT_EQ(utf8Of(text), "Drums");
    ASSERT_EQ(shown->getAttribute("MediaType", value), 0);
    ASSERT_TRUE(text.fromVariant(value));
    EXPECT_EQ(utf8Of(text), "TrackPreset|Audio");
    EXPECT_EQ(browser.findSubController("mediaPreview"),
              static_cast<FController*>(browser.getMediaPreview()));
    EXPECT_EQ(browser.findSubController("library"), nullptr);

    // Without a user filter every medium is shown.
    WzMedia::MediaBrowserConfiguration open("Open");
    browser.setConfiguration(open);
    EXPECT_EQ(shownNames(browser), (std::vector<std::string>{" empty", "Band", "Drums", "Piano", "Vocals"}));
    EXPECT_EQ(listedNames(loadedList(browser)), shownNames(browser));
    view->releaseRef();
    controller->releaseRef();

    // The user's content folder from the settings page is listed too.
    writeTrackPreset(temp.at("mine/Bass.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    WzMedia::ContentManager::instance().userContentFolder = temp.at("mine");
    auto* again = new PAddTrackController;
    EXPECT_EQ(shownNames(*again->getMediaBrowser()),
              (std::vector<std::string>{" empty", "Bass", "Drums", "Vocals"}));
    again->releaseRef();
}

// What the inspector shows when the dialog closes decides the answer.
TEST_F(AddTrackDialogTest, ClosingTakesTheSelectedPresetOrTheEmptyEntry)
{
    writeTrackPreset(temp.at("content/Drums.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    AddTrackTesting::ProgramDialogTemplate dialogTemplate;
    struct Case
    {
        int32 row; // -1: the user cancels
        std::string preset;
        bool empty;
        bool confirmed;
    };
    const Case cases[] = {
        {1, temp.at("content/Drums.trackpreset"), false, true}, {0, "", true, true}, {1, "", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        int32 runs = 0;
        QuivraTesting::StandardDialogScope scope(
            [&](const char8* name, IController* controller, int32, UView* content)
            {
                ++runs;
                EXPECT_STREQ(name, "AddTrackKarnboxDialog");
                EXPECT_NE(content, nullptr);
                auto* addTrack = dynamic_cast<PAddTrackController*>(controller);
                if (!addTrack) return false;
                // The list of the skin is the media list's view.
                WzMedia::MediaListController& list = loadedList(*addTrack->getMediaBrowser());
                CmArray lists;
                if (content) content->findViewsOfClass("UMatrixView", lists, true);
                EXPECT_EQ(lists.count(), 1);
                if (lists.count() == 1) EXPECT_EQ(lists.at(0), list.getView(0));
                // The first row is chosen at the start.
                EXPECT_EQ(addTrack->getMediaBrowser()->getSelectedRow(), 0);
                if (list.getView(0)) list.getView(0)->setSelectedRow(c.row);
                return c.confirmed;
            });
        FPath* preset = nullptr;
        bool empty = false;
        EXPECT_EQ(PAddTrackController::runAddTrackDialog(preset, empty), c.confirmed);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(addTrackNative(preset), c.preset);
        EXPECT_EQ(empty, c.empty);
        if (preset) preset->releaseRef();
    }
}

// A medium opened in the list closes the dialog with OK: the user presses
// nothing else. A double click opens the row its first press chose, though
// the list hears of that press only in the next idle pass.
TEST_F(AddTrackDialogTest, OpeningOnePresetClosesTheDialogWithThatPreset)
{
    writeTrackPreset(temp.at("content/Drums.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    writeTrackPreset(temp.at("content/Keys.trackpreset"), {{"MAudioTrackEvent"}}, "TrackPreset|Audio");
    AddTrackTesting::ProgramDialogTemplate dialogTemplate;
    for (const auto& [row, file] : {std::tuple{1, "Drums"}, std::tuple{2, "Keys"}})
    {
        SCOPED_TRACE(file);
        auto previous = UModalDialog::setRunner(
            [row = row](UModalDialog& dialog)
            {
                auto* controller = dynamic_cast<PAddTrackController*>(dialog.getControllerInterface());
                EXPECT_NE(controller, nullptr);
                if (!controller) return 0;
                doubleClick(loadedList(*controller->getMediaBrowser()), row);
                return 0;
            });
        FPath* preset = nullptr;
        bool empty = false;
        EXPECT_TRUE(PAddTrackController::runAddTrackDialog(preset, empty));
        UModalDialog::setRunner(std::move(previous));
        EXPECT_EQ(addTrackNative(preset), temp.at(std::string("content/") + file + ".trackpreset"));
        EXPECT_FALSE(empty);
        if (preset) preset->releaseRef();
    }

    // Without flag 2 a double click asks the browser to open the medium
    // (110, then 105), and chooses nothing.
    WzMedia::MediaBrowserConfiguration plain("Plain");
    plain.fixedMediaType = PAddTrackController::kDisplayType;
    auto* browser = new WzMedia::MediaBrowserController(plain);
    struct Listener : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    } listener;
    WzMedia::MediaListController& list = loadedList(*browser);
    list.addDependent(&listener);
    UMatrixView* view = listView(list);
    ASSERT_NE(view, nullptr);
    doubleClick(list, 1);
    EXPECT_EQ(browser->getSelectedRow(), 1);
    EXPECT_EQ(listener.codes, (std::vector<int32>{100, 110, 105}));
    plain.setFlags(WzMedia::MediaBrowserConfiguration::kOpenClosesFlag, true);
    browser->setConfiguration(plain);
    loadedList(*browser);
    listener.codes.clear();
    doubleClick(list, 0);
    EXPECT_EQ(listener.codes, (std::vector<int32>{100, 104}));
    list.removeDependent(&listener);
    view->releaseRef();
    browser->releaseRef();
}

// The program's own content folder: the dialog lists its audio presets
// (mono and stereo) beside the empty entry, and each factory preset makes
// its one track, named after the file, with the channels its metadata
// names.
TEST_F(AddTrackDialogTest, TheProgramsFactoryPresetsAreListedAndMakeTheirTracks)
{
    MInstrumentTrack::startUp();
    const std::string content = std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/content";
    WzMedia::ContentManager::instance().contentFolders = {content};
    auto* controller = new PAddTrackController;
    EXPECT_EQ(shownNames(*controller->getMediaBrowser()),
              (std::vector<std::string>{" empty", "Audio Track", "Stereo Audio Track"}));
    controller->releaseRef();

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
// after the file; unknown classes and plain MIDI tracks make none.
TEST_F(AddTrackDialogTest, ThePresetLoaderReadsAudioAndInstrumentTracksInOrder)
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
    ASSERT_EQ(made.count(), 2);
    EXPECT_TRUE(made.at(0)->isA("MInstrumentTrackEvent"));
    EXPECT_TRUE(made.at(1)->isA("MAudioTrackEvent"));
    EXPECT_NE(static_cast<MEvent*>(made.at(1))->getChildNode(), nullptr);
    EXPECT_NE(static_cast<MTrackEvent*>(made.at(1))->getTrack(), nullptr);
    EXPECT_EQ(addTrackName(static_cast<MEvent*>(made.at(1))), "Groove");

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
