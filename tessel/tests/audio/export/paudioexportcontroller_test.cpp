// The export dialog's controller: the output menu over the mixer's channels,
// the options that exclude or imply each other and what the codec settings
// are asked for, the rate table, the file name counted up after an export,
// the recent folders and the functions menu, and what it keeps between runs.

#include "audio/export/paudioexportcontroller.h"

#include "audio/channels/qebchannel.h"
#include "audio/export/commonaudiofilehandlersettings.h"
#include "audio/export/paudioexport.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "model/interfaces/iprojectobject.h"
#include "gui/menus/umenu.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include "files/formats/formattesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

// Works on a copy, because toMultiByte() converts the string in place and the caller's text is
// const.
std::string text8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

std::string stringOf(PAudioExportController& controller, int32 tag)
{
    Veltraxon::String text;
    controller.toStringOf(tag, text);
    return text8(text);
}

// A text attribute of the project, "<none>" when it has none.
std::string projectText(MRoot* root, const char8* key)
{
    // The query hands out a reference that has to be released below. The text is copied into a
    // std::string before that. A root without the interface gives "<no face>", which keeps a
    // broken setup apart from an attribute that is not there.
    void* answer = nullptr;
    if (root->queryInterface(Veltraxon::IProjectObject::iid, &answer) != Veltraxon::kResultOk) return "<no face>";
    auto* object = static_cast<Veltraxon::IProjectObject*>(answer);
    ::Variant value;
    std::string text = "<none>";
    if (object->getAttribute(key, value) == Veltraxon::kResultOk && value.getKind() == ::Variant::kString16)
        text = text8(Veltraxon::String(+value.string16));
    object->release();
    return text;
}

// A controller made the way the export makes it, without the settings store.
struct ControllerMaker
{
    // The flag has to be set before initValues(), because that is where stored values are taken
    // over when defaults are allowed.
    static PAudioExportController* make(bool noDefaults = true)
    {
        auto* controller = new PAudioExportController;
        controller->setNoDefaults(noDefaults);
        controller->initValues();
        return controller;
    }
};

// Holds a mixer device without channels. Each test adds the channels it needs before making the
// controller, since the controller builds its output menu from those it finds at that time.
class ExportControllerTest : public FormatTesting::FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        engine.emplace();
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
    }

    void TearDown() override
    {
        // Null in tests that release their controllers themselves. Otherwise the controller goes
        // before the device whose channels its menu lists.
        if (controller) controller->release();
        controller = nullptr;
        // Changes still waiting for the device are dealt with while it is alive, so none is left
        // that refers to it after the release.
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        engine.reset();
        FormatTest::TearDown();
    }

    // The new bus is the last one of its kind, so it is found by the count.
    QEBChannel* addOutput(const char16* name, int32 arrangement)
    {
        device->createOutputBus(name, arrangement, false);
        return device->channelOfKind(PMixerChannel::kOutput, device->countChannelsOfKind(PMixerChannel::kOutput) - 1);
    }

    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    PAudioExportController* controller = nullptr;
};

} // namespace

TEST_F(ExportControllerTest, TheOutputMenuWalksTheKindsAndTakesTheFirstItemForAMissingIdentifier)
{
    QEBChannel* main = addOutput(u"Main", ASpeakerArrangement::kStereo);
    // Three channels of one kind are enough to get a submenu, while the single output and the
    // single audio channel stand directly in the menu.
    QEBChannel* groups[3];
    for (QEBChannel*& group : groups)
        group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_TRUE(main && groups[0] && groups[1] && groups[2] && audio);

    controller = ControllerMaker::make();
    UMenu* menu = controller->getOutputMenu();
    ASSERT_NE(menu, nullptr);
    // Output direct, separator, the group submenu, the audio channel direct
    // (no separator after a submenu).
    ASSERT_EQ(menu->getItemCount(), 4);
    EXPECT_EQ(menu->getItem(0)->getTag(), main->getChannelIdentifier());
    EXPECT_TRUE(menu->getItem(1)->isSeparator());
    EXPECT_EQ(menu->getItem(1)->getTag(), -1);
    UMenu* sub = menu->getItem(2)->getSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(text8(menu->getItem(2)->getTitle()), "Group Channels");
    ASSERT_EQ(sub->getItemCount(), 3);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(sub->getItem(i)->getTag(), groups[i]->getChannelIdentifier()) << i;
    EXPECT_EQ(menu->getItem(3)->getTag(), audio->getChannelIdentifier());

    // Item texts: the name, the input arrangement and a different output's.
    for (QEBChannel* channel : {main, groups[0], audio})
    {
        std::string expected = text8(channel->getName());
        // A channel without an input bus shows just its name. Otherwise the arrangement follows in
        // brackets, and a differing output arrangement is added after "->", as in "name
        // (in->out)".
        if (channel->getInputBus())
        {
            expected += " (" + text8(Veltraxon::String(channel->getArrangement()->getName()));
            if (channel->getOutputBus() && channel->getOutputArrangement()->differsFrom(*channel->getArrangement()))
                expected += "->" + text8(Veltraxon::String(channel->getOutputArrangement()->getName()));
            expected += ")";
        }
        // The groups sit one level down, so the submenu is asked when the top menu does not give
        // the item.
        UCommandMenuItem* item = menu->findItem(channel->getChannelIdentifier());
        if (!item) item = sub->findItem(channel->getChannelIdentifier());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(text8(item->getTitle()), expected);
    }

    // No item with the identifier: the first one.
    EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kOutput), main->getChannelIdentifier());
    // An identifier that is in the menu has to survive a rebuild, which shows that the fallback to
    // the first item is not applied blindly.
    controller->setIntValueOf(PAudioExportController::kOutput, groups[1]->getChannelIdentifier());
    controller->buildOutputMenu();
    EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kOutput), groups[1]->getChannelIdentifier());
    // Belongs to none of the channels made here, so the rebuild has to replace it with the first
    // item, the main output.
    controller->setIntValueOf(PAudioExportController::kOutput, 123456789);
    controller->buildOutputMenu();
    EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kOutput), main->getChannelIdentifier());
    EXPECT_EQ(controller->findOutputChannel(), main);
}

// A channel made while the dialog is open carries an identifier above every
// earlier one: once the menu is built again the output value's range holds
// it, so the value takes it.
TEST_F(ExportControllerTest, ARebuiltOutputMenuOffersAChannelMadeAfterTheDialogOpened)
{
    QEBChannel* main = addOutput(u"Main", ASpeakerArrangement::kStereo);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_TRUE(main && audio);
    controller = ControllerMaker::make();
    // Made after the controller, so the menu and the range of the output value do not know it yet.
    QEBChannel* later = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    ASSERT_NE(later, nullptr);
    // The test needs this: with a smaller identifier the old range would already hold the value,
    // and the rebuild would have nothing to prove.
    ASSERT_GT(later->getChannelIdentifier(), audio->getChannelIdentifier());
    // Has to come before the value is set, because the old maximum lies below the new identifier.
    controller->buildOutputMenu();
    controller->setIntValueOf(PAudioExportController::kOutput, later->getChannelIdentifier());
    EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kOutput), later->getChannelIdentifier());
    EXPECT_EQ(controller->findOutputChannel(), later);
    UValue* output = controller->findValueByTag(PAudioExportController::kOutput);
    ASSERT_NE(output, nullptr);
    // The upper end of the range is the highest identifier in the menu, here that of the newest
    // channel.
    EXPECT_EQ(output->getMax(), later->getChannelIdentifier());
}

TEST_F(ExportControllerTest, OptionsExcludeAndImplyEachOtherAndTheSettingsHearTheChannelCount)
{
    // As the one channel in the mixer it becomes the selected output, so the settings hear of six
    // channels before an option is touched.
    addOutput(u"Surround", ASpeakerArrangement::k51);
    controller = ControllerMaker::make();
    auto* settings = dynamic_cast<CommonAudioFileHandlerSettings*>(controller->getSettings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getChannels(), 6);

    // One click and the whole state expected after it. The steps build on each other, so their
    // order in the table matters.
    struct Step
    {
        const char* what;
        int32 tag;
        int32 value;
        bool split, mono, pool, track;
        int32 channels;
    };
    // The link between the imports works in both directions but not the same way: the track
    // switches the pool on, and the pool switched off takes the track along, yet the pool switched
    // on leaves the track alone. Split and mono simply replace each other.
    const Step steps[] = {
        {"split on", PAudioExportController::kSplitChannels, 1, true, false, false, false, 1},
        {"mono on ends split", PAudioExportController::kMonoExport, 1, false, true, false, false, 1},
        {"split on ends mono", PAudioExportController::kSplitChannels, 1, true, false, false, false, 1},
        {"split off: the bus again", PAudioExportController::kSplitChannels, 0, false, false, false, false, 6},
        {"track import brings the pool", PAudioExportController::kImportAudioTrack, 1, false, false, true, true, 6},
        {"pool off takes the track", PAudioExportController::kImportPool, 0, false, false, false, false, 6},
        {"pool alone", PAudioExportController::kImportPool, 1, false, false, true, false, 6},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Set through the value with notification, so that the controller hears of the change and
        // adjusts the other options.
        controller->findValueByTag(step.tag)->setIntValue(step.value, true);
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kSplitChannels) != 0, step.split);
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kMonoExport) != 0, step.mono);
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kImportPool) != 0, step.pool);
        EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kImportAudioTrack) != 0, step.track);
        // Split and mono both write one channel per file. With both off the count goes back to
        // that of the bus.
        EXPECT_EQ(settings->getChannels(), step.channels);
    }

    // "volume" is there for real-time renders only.
    auto* volume = dynamic_cast<UValueProxy*>(controller->findValue("volume"));
    ASSERT_NE(volume, nullptr);
    // The proxy exists from the start, but it counts as a volume control once it has a target.
    EXPECT_FALSE(controller->getProperty("hasVolumeControl"));
    UValue target;
    volume->setTarget(&target);
    EXPECT_TRUE(controller->getProperty("hasVolumeControl"));
    controller->findValueByTag(PAudioExportController::kRealTime)->setIntValue(0, true);
    EXPECT_FALSE(volume->isEnabled());
    controller->findValueByTag(PAudioExportController::kRealTime)->setIntValue(1, true);
    EXPECT_TRUE(volume->isEnabled());
    // Detached before the local target goes out of scope, because the controller lives on until
    // TearDown.
    volume->setTarget(nullptr);
    EXPECT_TRUE(controller->getProperty("hasOwnButtons"));
}

TEST_F(ExportControllerTest, TheProjectRateIsSelectedWhenTheTableHasIt)
{
    // The controller takes the project rate from the global transport, so there must be none left
    // over when this test makes its own.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    auto* transport = new TGTransport;
    struct Case
    {
        double rate;
        int32 entry;
        const char* name;
    };
    // The six classic entries keep their indexes; the modern rates follow.
    const Case cases[] = {
        {8000.0, 0, "8.000 kHz"},    {44100.0, 5, "44.100 kHz"},   {48000.0, 6, "48.000 kHz"},
        {96000.0, 8, "96.000 kHz"}, {192000.0, 10, "192.000 kHz"}, {12345.0, 0, "8.000 kHz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        transport->setSampleRate(c.rate);
        // A new controller for each rate, because the project rate is picked up while the values
        // are set up. A change made later would not be seen.
        PAudioExportController* made = ControllerMaker::make();
        EXPECT_EQ(made->getIntValueOf(PAudioExportController::kSampleRate), c.entry);
        EXPECT_EQ(stringOf(*made, PAudioExportController::kSampleRate), c.name);
        // The bit depth starts at the same entry whatever the rate is.
        EXPECT_EQ(made->getIntValueOf(PAudioExportController::kBitDepth), 3);
        made->release();
    }
    // Rate changes still waiting to be delivered are flushed before the transport they refer to is
    // released.
    FDependencies::instance()->flushDeferred(transport);
    transport->releaseRef();
}

TEST_F(ExportControllerTest, ASuccessfulExportCountsTheNameUpAndRemembersTheFolder)
{
    addOutput(u"Main", ASpeakerArrangement::kStereo);
    controller = ControllerMaker::make();
    controller->setIntValueOf(PAudioExportController::kAutoUpdateName, 1);
    // The value whose change tells the controller that an export has succeeded. The test reports
    // it by hand, so no file is written and the folders need not exist.
    UValue* done = controller->findValueByTag(PAudioExportController::kDoAudioExport);
    struct Case
    {
        const char* before;
        const char* after;
    };
    // A name without a number gets " 01". An existing number goes up by one and keeps its two
    // digits until 99, after which it simply grows to three.
    const Case names[] = {{"Mix", "Mix 01"}, {"Mix 07", "Mix 08"}, {"Mix 99", "Mix 100"}};
    int32 folder = 0;
    for (const Case& c : names)
    {
        SCOPED_TRACE(c.before);
        Veltraxon::String name(c.before);
        name.toWideString();
        controller->setStringValueOf(PAudioExportController::kAudioExportFileName, name.text16());
        Veltraxon::String path;
        // Counted up so that the three folders differ and make three separate entries.
        path.printf(u"/music/take%d", folder++);
        controller->setStringValueOf(PAudioExportController::kAudioExportPath, path.text16());
        controller->update(done, UValue::kChanged);
        EXPECT_EQ(stringOf(*controller, PAudioExportController::kAudioExportFileName), c.after);
    }
    // Most recent first.
    URecentStringListValue* recent = controller->getRecentFolders();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->count(), 3);
    EXPECT_EQ(text8(Veltraxon::String(recent->getString(0))), "/music/take2");

    // At most ten.
    for (int32 i = 0; i < 12; ++i)
    {
        Veltraxon::String path;
        path.printf(u"/music/more%d", i);
        controller->setStringValueOf(PAudioExportController::kAudioExportPath, path.text16());
        controller->update(done, UValue::kChanged);
    }
    EXPECT_EQ(recent->count(), 10);

    // Writing into the pool remembers no folder.
    controller->setIntValueOf(PAudioExportController::kAudioExportPathIsPool, 1);
    controller->setStringValueOf(PAudioExportController::kAudioExportPath, u"/music/pooled");
    controller->update(done, UValue::kChanged);
    EXPECT_EQ(text8(Veltraxon::String(recent->getString(0))), "/music/more11");
}

TEST_F(ExportControllerTest, TheFunctionsMenuSelectsRecentFoldersAndHidesThemForThePool)
{
    addOutput(u"Main", ASpeakerArrangement::kStereo);
    controller = ControllerMaker::make();
    URecentStringListValue* recent = controller->getRecentFolders();
    // Appended in this order, the list reads from "/e" down to "/a".
    for (const char16* folder : {u"/a", u"/b", u"/c", u"/d", u"/e"})
        recent->appendString(folder);
    auto* functions = dynamic_cast<UMenuValue*>(controller->findValueByTag(PAudioExportController::kFunctionsOptionsMenu));
    ASSERT_NE(functions, nullptr);
    // The menu is filled when it is about to open, so it reflects the folders and options of that
    // moment.
    functions->prepareMenu();
    UMenu* menu = controller->getFunctionsMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemCount(), 4);
    UMenu* paths = menu->getItem(0)->getSubMenu();
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(text8(menu->getItem(0)->getTitle()), "Recent Paths");
    // Five folders, a separator and "Clear Menu".
    ASSERT_EQ(paths->getItemCount(), 7);
    // A folder's tag is 10000 plus its place in the list, so 10003 is the fourth one.
    EXPECT_EQ(paths->getItem(3)->getTag(), 10003);
    EXPECT_EQ(paths->getItem(6)->getTag(), PAudioExportController::kClearRecentTag);
    EXPECT_TRUE(menu->getItem(1)->isSeparator());
    EXPECT_EQ(menu->getItem(2)->getTag(), PAudioExportController::kSetNameToProjectTag);
    EXPECT_EQ(menu->getItem(3)->getTag(), PAudioExportController::kAutoUpdateNameTag);

    // Recent folders are most recent first: the fourth is "/b".
    functions->setIntValue(10003, true);
    EXPECT_EQ(stringOf(*controller, PAudioExportController::kAudioExportPath), "/b");
    functions->setIntValue(PAudioExportController::kAutoUpdateNameTag, true);
    EXPECT_EQ(controller->getIntValueOf(PAudioExportController::kAutoUpdateName), 1);
    // Empties the list object itself, so the pointer taken at the start still shows the result.
    functions->setIntValue(PAudioExportController::kClearRecentTag, true);
    EXPECT_EQ(recent->count(), 0);

    controller->setIntValueOf(PAudioExportController::kAudioExportPathIsPool, 1);
    // The menu has to be prepared again for the option to take effect. The same menu object is
    // refilled, so the pointer from above stays in use.
    functions->prepareMenu();
    // The recent paths and the separator after them are gone, since a typed folder has no meaning
    // for the pool.
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(menu->getItem(0)->getSubMenu(), nullptr);
    EXPECT_EQ(menu->getItem(0)->getTag(), PAudioExportController::kSetNameToProjectTag);
}

TEST_F(ExportControllerTest, FolderAndNameTextsAreMadeSafe)
{
    controller = ControllerMaker::make();
    UValue* path = controller->findValueByTag(PAudioExportController::kAudioExportPath);
    struct Case
    {
        const char16* typed;
        const char* kept;
    };
    // The good path comes first on purpose: the relative one after it has to end up as an empty
    // text, not as the path that was there before.
    const Case cases[] = {
        {u"/home/user/Music", "/home/user/Music"},
        {u"relative/folder", ""},
        {u"", ""},
    };
    for (const Case& c : cases)
    {
        // Typing alone does not clean the text. That happens when the controller is told of the
        // change, so the test reports it by hand.
        path->fromString(c.typed);
        controller->update(path, UValue::kChanged);
        EXPECT_EQ(stringOf(*controller, PAudioExportController::kAudioExportPath), c.kept);
    }
    // A name that would reach another folder loses its separator.
    UValue* name = controller->findValueByTag(PAudioExportController::kAudioExportFileName);
    // It is the separator that would lead into another folder, so that is what has to go. The
    // check leaves open what becomes of the dots.
    name->fromString(u"../escape");
    controller->update(name, UValue::kChanged);
    EXPECT_EQ(stringOf(*controller, PAudioExportController::kAudioExportFileName).find('/'), std::string::npos);
}

TEST_F(ExportControllerTest, DestructionKeepsTheValuesUnlessToldNotTo)
{
    // The selected output is expected to be stored under this name.
    QEBChannel* main = addOutput(u"Main Out", ASpeakerArrangement::kStereo);
    auto* root = new MRoot;
    MRoot* before = MProject::instance()->getActiveRoot();
    MProject::instance()->setActiveRoot(root);
    // The group belongs to a pool shared by the whole process, so it is emptied here and again at
    // the end. The test then neither depends on earlier values nor leaves its own.
    FDefaults* group = FDefaultPool::instance()->getDefaults(PAudioExportController::kGroup, 0, true);
    group->getValues().getList().removeAll();

    PAudioExportController* quiet = ControllerMaker::make(true);
    quiet->setStringValueOf(PAudioExportController::kAudioExportPath, u"/quiet");
    // Gives up the last reference. The destructor is what would write the values, so the checks
    // have to follow the release.
    quiet->release();
    EXPECT_TRUE(group->isEmpty());
    EXPECT_EQ(projectText(root, "AudioExportPath"), "<none>");

    // The same steps with defaults allowed: this time the release writes to both places, the
    // shared group and the active project.
    PAudioExportController* kept = ControllerMaker::make(false);
    kept->setStringValueOf(PAudioExportController::kAudioExportPath, u"/kept");
    kept->setIntValueOf(PAudioExportController::kMonoExport, 1);
    kept->getRecentFolders()->appendString(u"/earlier");
    kept->release();
    EXPECT_EQ(group->getInt("monoExport"), 1);
    // Checked before it is turned into a string. The output is kept by its name, not by its
    // identifier.
    ASSERT_NE(group->getString("OutputChannel"), nullptr);
    EXPECT_EQ(text8(Veltraxon::String(group->getString("OutputChannel"))), text8(main->getName()));
    EXPECT_NE(group->getObject("Recent Folders", "URecentStringListValue"), nullptr);
    EXPECT_EQ(projectText(root, "AudioExportPath"), "/kept");
    EXPECT_EQ(projectText(root, "AudioExportChannel"), text8(main->getName()));

    // The next controller takes it all back, the folder from the project.
    PAudioExportController* back = ControllerMaker::make(false);
    EXPECT_EQ(back->getIntValueOf(PAudioExportController::kMonoExport), 1);
    EXPECT_EQ(stringOf(*back, PAudioExportController::kAudioExportPath), "/kept");
    EXPECT_EQ(back->findOutputChannel(), main);
    ASSERT_EQ(back->getRecentFolders()->count(), 1);
    // Turns the writing off once the values have been read back, so this release does not store
    // them a second time.
    back->setNoDefaults(true);
    back->release();

    group->getValues().getList().removeAll();
    // Put back before the release, so that the project does not keep a pointer to the destroyed
    // root.
    MProject::instance()->setActiveRoot(before);
    root->releaseRef();
}
