/*
 * Covers the ways the device's settings are kept: program defaults, project attributes, the binary
 * state stream and the preference pages. Each test sets values, stores them, and then reads them
 * back into a new device or over changed values, so a value that was not really restored shows up.
 * The forms differ on purpose: a restart drops some settings that a project or the stream brings
 * back. Defaults are shared through the pool, and the base fixture clears them before and after
 * each test.
 */
#include "transportdevicetesting.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/uview.h"
#include "transportdevices/twindspeedpreference.h"

using namespace TransportDeviceTesting;

namespace
{

class TransportSettingsTest : public ActivatedDeviceTest
{
protected:
    // This is the same group that the base fixture empties, so a test starts without stored
    // settings.
    FDefaults& group() { return *FDefaultPool::instance()->getDefaults("Transport"); }

    // The device's state stream as bytes.
    std::vector<uint8> stateBytes(TransportDevice& from)
    {
        auto* stream = new FMemoryStream;
        {
            // The archive gets its own scope so that it is finished before the bytes are copied
            // out and the stream is released.
            FNewArchive archive(stream, true);
            EXPECT_TRUE(from.writeBinary(archive));
        }
        // The bytes are copied because the stream's memory goes with its last reference.
        std::vector<uint8> bytes(static_cast<const uint8*>(stream->getData()),
                                 static_cast<const uint8*>(stream->getData()) + stream->getSize());
        stream->releaseRef();
        return bytes;
    }

    bool readState(TransportDevice& into, const std::vector<uint8>& bytes)
    {
        auto* stream = new FMemoryStream;
        stream->write(bytes.data(), static_cast<int32>(bytes.size()));
        // Writing leaves the stream at its end; reading has to begin at the marker in front.
        stream->seek(0, 0, nullptr);
        bool result = false;
        {
            FNewArchive archive(stream, false);
            result = into.readBinary(archive);
        }
        stream->releaseRef();
        return result;
    }
};

TEST_F(TransportSettingsTest, RestartBringsBackTheSwitchesButNotCountInOrRecordModes)
{
    value("metronomeOn").setValue(1);
    // The count-in switches pre-roll off: on first, then pre-roll.
    value("precountOn").setValue(1);
    // The update is what triggers the exclusion, so the count-in is off again when the settings
    // are stored.
    value("usePreRoll").setValueAndUpdate(1);
    value("recordMode").setValue(2);
    value("cycleRecordMode").setValue(2);
    value("syncActive").setValue(1);
    device->storeDeviceSettings();
    // The defaults keep the sync switch under "SyncActive". Project attributes use "AyncActive"
    // for it, so the two keys cannot be exchanged.
    EXPECT_EQ(group().getInt64("AyncActive"), 0);
    EXPECT_EQ(group().getInt64("SyncActive"), 1);
    EXPECT_EQ(group().getInt64("RecordMode"), 2);

    // The first device is deactivated before the second is activated, and comes back at the end
    // for TearDown.
    device->deactivatePorts();
    auto* restarted = new TransportDevice;
    restarted->activatePorts();
    EXPECT_EQ(restarted->findValueByPath("metronomeOn")->getValue(), 1);
    EXPECT_EQ(restarted->findValueByPath("usePreRoll")->getValue(), 1);
    EXPECT_EQ(restarted->findValueByPath("precountOn")->getValue(), 0);
    // Sync and both record modes were stored as on or 2, yet a restart begins with sync off,
    // record mode 1 and cycle record mode 0.
    EXPECT_EQ(restarted->findValueByPath("syncActive")->getValue(), 0);
    EXPECT_EQ(restarted->getRecordMode(), 1);
    EXPECT_EQ(restarted->getCycleRecordMode(), 0);
    Veltraxon::String text;
    restarted->findValueByPath("recordMode")->toString(text);
    EXPECT_TRUE(text == u"Merge");
    restarted->findValueByPath("cycleRecordMode")->toString(text);
    EXPECT_TRUE(text == u"Mix (MIDI)");
    restarted->deactivatePorts();
    restarted->releaseRef();
    device->activatePorts();
}

// The transport may go once the device is deactivated (the program's quit):
// the device then acts on none, and a length or time change reaches nothing.
TEST_F(TransportSettingsTest, ADeactivatedDeviceHoldsNoTransportUntilActivatedAgain)
{
    ASSERT_NE(device->getTransportTarget(), nullptr);
    device->deactivatePorts();
    EXPECT_EQ(device->getTransportTarget(), nullptr);
    const double before = transport->getPositionSeconds();
    // Both calls must be harmless without a target. The position is compared exactly, since
    // nothing else moves the transport here.
    device->setProjectLength(TTime(TTimeDomain::secondsDomain, 30.0));
    device->locate(TTime(TTimeDomain::secondsDomain, 12.0), 0);
    EXPECT_EQ(transport->getPositionSeconds(), before) << "the deactivated device moved the transport";
    device->activatePorts();
    EXPECT_NE(device->getTransportTarget(), nullptr);
}

TEST_F(TransportSettingsTest, EveryFrameFormatStoresTimeTypeTwo)
{
    // Five different frame rates share the stored number 2, so "TimeType" alone cannot tell which
    // rate was chosen. Samples store 3.
    const int32 types[] = {TTimeDomain::kFrames24, TTimeDomain::kFrames25, TTimeDomain::kFrames2997,
                           TTimeDomain::kFrames30Drop, TTimeDomain::kFrames5994};
    for (int32 type : types)
    {
        device->setPrimaryTimeFormat(type);
        device->storeDeviceSettings();
        EXPECT_EQ(group().getInt64("TimeType"), 2) << type;
    }
    device->setPrimaryTimeFormat(TTimeDomain::kSamples);
    device->storeDeviceSettings();
    EXPECT_EQ(group().getInt64("TimeType"), 3);
}

TEST_F(TransportSettingsTest, ProjectAttributesStoreOnlyWhatIsOn)
{
    // A switch that is off leaves no key at all, so a reader has to take a missing key as off. The
    // locators and the record mode are written regardless.
    FAttributes empty;
    ASSERT_TRUE(device->storeAttributes(empty));
    for (const char8* key : {"CycleOn", "PreRollTime", "UsePreRoll", "PostRollTime", "UsePostRoll",
                             "MetronomeOn", "AyncActive", "PrecountOn", "Time"})
        EXPECT_FALSE(empty.hasAttribute(key)) << key;
    EXPECT_TRUE(empty.hasAttribute("Cycle Left"));
    EXPECT_TRUE(empty.hasAttribute("RecordMode"));

    device->setCycle(1.0, 3.0);
    device->setCycleActive(true);
    device->setPreRollTime(0.5);
    device->setPreRollOn(true);
    value("metronomeOn").setValue(1);
    value("syncActive").setValue(1);
    FAttributes full;
    ASSERT_TRUE(device->storeAttributes(full));
    for (const char8* key : {"CycleOn", "PreRollTime", "UsePreRoll", "MetronomeOn", "AyncActive"})
        EXPECT_TRUE(full.hasAttribute(key)) << key;
    EXPECT_FALSE(full.hasAttribute("SyncActive"));

    // Restored into a device that had other values.
    device->setCycle(7.0, 9.0);
    // These differ from what was stored, so the checks below can pass only if restoring really
    // sets them.
    device->setCycleActive(false);
    device->setPreRollTime(2.0);
    value("metronomeOn").setValue(0);
    ASSERT_TRUE(device->restoreAttributes(full));
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 1.0);
    EXPECT_DOUBLE_EQ(device->getCycleRight(), 3.0);
    EXPECT_TRUE(device->isCycleActive());
    EXPECT_DOUBLE_EQ(device->getPreRollTime(), 0.5);
    EXPECT_EQ(value("metronomeOn").getValue(), 1);
    EXPECT_TRUE(device->isSyncActive());

    // Without "PreRollTime" the pre-roll becomes 0.
    ASSERT_TRUE(device->restoreAttributes(empty));
    EXPECT_DOUBLE_EQ(device->getPreRollTime(), 0.0);
    // Sync was on before this restore. The missing key switches it off instead of leaving it
    // alone.
    EXPECT_FALSE(device->isSyncActive());
}

TEST_F(TransportSettingsTest, MachineControlInTheDefaultsOpensProjectsWithSyncOff)
{
    value("syncActive").setValue(1);
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));
    // The same attributes are restored twice, and just the default changes in between. A named
    // machine overrides the project's sync switch, while "None" lets it through.
    group().setString8("MachineControl", "SomeMachine");
    ASSERT_TRUE(device->restoreAttributes(stored));
    EXPECT_FALSE(device->isSyncActive());
    group().setString8("MachineControl", "None");
    ASSERT_TRUE(device->restoreAttributes(stored));
    EXPECT_TRUE(device->isSyncActive());
}

TEST_F(TransportSettingsTest, StateStreamRoundTripsAndKnowsItsVersions)
{
    device->setCycle(1.0, 4.0);
    device->setCycleActive(true);
    device->setPunchIn(true);
    device->setPreRollTime(0.75);
    value("precountOn").setValue(1);
    value("usePostRoll").setValue(1);
    value("recordMode").setValue(2);
    // These bytes are the reference for the round trip and the base for the two altered streams
    // below.
    const std::vector<uint8> first = stateBytes(*device);
    ASSERT_GE(first.size(), 4u);

    auto* other = new TransportDevice;
    ASSERT_TRUE(readState(*other, first));
    EXPECT_DOUBLE_EQ(other->getCycleLeft(), 1.0);
    EXPECT_DOUBLE_EQ(other->getCycleRight(), 4.0);
    EXPECT_TRUE(other->isPunchIn());
    EXPECT_DOUBLE_EQ(other->getPreRollTime(), 0.75);
    EXPECT_EQ(other->findValueByPath("precountOn")->getValue(), 1);
    EXPECT_EQ(other->getRecordMode(), 2);
    // Writing the state again must give identical bytes, which also covers fields that the checks
    // above do not name.
    EXPECT_EQ(stateBytes(*other), first);

    // The older version ends after the sync switch: the rest keeps its values.
    std::vector<uint8> old = first;
    // This cuts 20 bytes, five values of four bytes each, among them the count-in and the record
    // mode.
    old.resize(old.size() - 5 * 4);
    auto* older = new TransportDevice;
    // The full stream holds record mode 2, so finding 1 afterwards shows that the field was not
    // read.
    older->findValueByPath("recordMode")->setValue(1);
    // The marker fills the first four bytes. Its lowest byte is the last of them or the first,
    // depending on the byte order, so the patch looks before it writes.
    std::vector<uint8> patched = old;
    // The version is the low half of the marker: 0x0001 becomes 0x0000.
    if (patched[3] == 0x01)
        patched[3] = 0x00;
    else
        patched[0] = 0x00;
    ASSERT_TRUE(readState(*older, patched));
    // The cycle lies before the cut and is still read; the two checks after it look at values from
    // behind the cut.
    EXPECT_DOUBLE_EQ(older->getCycleRight(), 4.0);
    EXPECT_EQ(older->findValueByPath("precountOn")->getValue(), 0);
    EXPECT_EQ(older->getRecordMode(), 1);

    // An unknown marker is refused and changes nothing.
    std::vector<uint8> unknown = first;
    // One flipped bit in the marker is enough to make it unknown, in either byte order.
    unknown[1] ^= 0x40;
    auto* untouched = new TransportDevice;
    EXPECT_FALSE(readState(*untouched, unknown));
    // The stream holds 4 and punch-in on, so 0 and off show that the refusal came before any of
    // these were taken over.
    EXPECT_DOUBLE_EQ(untouched->getCycleRight(), 0.0);
    EXPECT_FALSE(untouched->isPunchIn());
    untouched->releaseRef();
    older->releaseRef();
    other->releaseRef();
}

// ----- Preferences -----

TEST_F(TransportSettingsTest, StartUpRegistersThePreferencesWhenThereIsAManager)
{
    // The manager must be in place before startUp(), which registers the preferences with it.
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    studio->removeAllDevices();
    device->deactivatePorts();
    TransportDevice::startUp();
    // Four switches and the wind speed page, all in "Transport".
    const char16* transport[] = {u"Transport", nullptr};
    CmArray filed;
    ASSERT_TRUE(manager->collectPreferences(transport, filed));
    ASSERT_EQ(filed.count(), 5);
    // Paths end with a null entry. The result is null both when nothing has that name and when the
    // entry is not a GPreferenceValue, so it is checked before use.
    auto find = [&](const char16* name) -> GPreferenceValue*
    {
        const char16* path[] = {u"Transport", name, nullptr};
        return dynamic_cast<GPreferenceValue*>(manager->findPreference(path));
    };
    GPreferenceValue* returnToStart = find(u"Return to Start Position on Stop");
    GPreferenceValue* deactivatePunch = find(u"Deactivate Punch In on Stop");
    ASSERT_TRUE(returnToStart && deactivatePunch);
    EXPECT_NE(find(u"Stop after Automatic Punchout"), nullptr);
    EXPECT_NE(find(u"Stop playback while winding"), nullptr);
    // Starting values: returning to the start is off, and dropping punch-in on stop is on.
    EXPECT_EQ(returnToStart->getValue()->getValue(), 0);
    EXPECT_EQ(deactivatePunch->getValue()->getValue(), 1);
    // Setting the value is enough to reach both the live option and the stored default, with no
    // separate save.
    returnToStart->getValue()->setValue(1);
    EXPECT_TRUE(TransportDevice::options().returnToStartOnStop.load());
    EXPECT_EQ(group().getInt64("Return to Start Position on Stop"), 1);
    bool windSpeed = false;
    // The wind speed page is looked for by class, as it is a page of its own and not a single
    // value.
    for (int32 i = 0; i < filed.count(); ++i)
        windSpeed = windSpeed || filed.at(i)->isA("TWindspeedPreference");
    EXPECT_TRUE(windSpeed);
    TransportDevice::shutDown();
    GCommandManager::instance().removeCommands("Transport");
    // The instance is cleared before the manager is released, so nothing can reach it through the
    // global pointer afterwards.
    GPreferenceManager::setInstance(nullptr);
    manager->releaseRef();
    device->activatePorts();
}

TEST_F(TransportSettingsTest, WindSpeedPageAppliesStoresAndLoads)
{
    auto* page = new TWindspeedPreference(device);
    // A new page follows the zoom, and its fixed speed is disabled because it has no effect in
    // that mode.
    EXPECT_EQ(page->getAdjustToZoom().getValue(), 1);
    EXPECT_EQ(page->getSpeed().getValue(), 4);
    EXPECT_FALSE(page->getSpeed().isEnabled());

    // The two modes exclude each other: choosing the fixed one switches the other off and enables
    // the speed.
    page->getFixed().setValueAndUpdate(1);
    EXPECT_EQ(page->getAdjustToZoom().getValue(), 0);
    EXPECT_TRUE(page->getSpeed().isEnabled());
    page->getSpeed().setValue(12);
    page->getFactor().setValue(7);
    // The page's values reach the device here: mode, speed and fast wind factor together.
    page->apply();
    EXPECT_EQ(device->getWindMode(), TransportDevice::kWindFixed);
    EXPECT_DOUBLE_EQ(device->getWindSpeed(), 12.0);
    EXPECT_DOUBLE_EQ(device->getFastWindFactor(), 7.0);

    UView* view = page->createView(URect{0, 0, 300, 200});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(page->isBuilt());
    EXPECT_EQ(view->countSubViews(), 4);
    // The test owns the created view separately from the page and releases it first.
    view->releaseRef();
    page->save();
    auto* stored = static_cast<FAttributes*>(
        FDefaultPool::instance()->getObject("WindSpeedOptions", "Attributes", "FAttributes"));
    ASSERT_NE(stored, nullptr);
    // Mode 0 stands for the fixed speed, matching the mode just applied to the device.
    EXPECT_EQ(stored->getInt64Value("Mode"), 0);
    EXPECT_DOUBLE_EQ(stored->getFloatValue("FixSpeed"), 12.0);
    EXPECT_DOUBLE_EQ(stored->getFloatValue("FastWindFactor"), 7.0);

    // Reverting goes to the starting values, not to what was applied: the factor returns to 4
    // although the device was given 7.
    page->revert();
    EXPECT_EQ(page->getAdjustToZoom().getValue(), 1);
    EXPECT_EQ(page->getFactor().getValue(), 4);
    // The device is moved off the fixed mode first, so the last check proves that load() passes
    // the stored settings on to the device as well as to the page.
    device->setWindMode(TransportDevice::kWindAdjustToZoom);
    page->load();
    EXPECT_EQ(page->getFixed().getValue(), 1);
    EXPECT_EQ(page->getSpeed().getValue(), 12);
    EXPECT_EQ(device->getWindMode(), TransportDevice::kWindFixed);
    page->releaseRef();
}

} // namespace
