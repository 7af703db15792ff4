// The instrument freeze exporter renders the slot's outputs as the channel
// freeze does, into files in the "Freeze" folder named after the
// instrument, its rack place and the output; soxi reads them, and each
// becomes the freeze player of its output in the slot. A refused freeze
// leaves no file and no player.
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/export/qebinstrumentfreezeexporter.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "files/formats/formattesting.h"
#include "gui/dialogs/ualert.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The list is a function-local static, so the presenter installed in SetUp reaches it without
// capturing the fixture. It outlives each test, which is why it has to be cleared before a test
// counts alerts.
std::vector<std::u16string>& instrumentFreezeAlerts()
{
    static std::vector<std::u16string> texts;
    return texts;
}

// The rack's third slot with the test instrument and two outputs, each on
// a channel with its unit, the engine resumed as a running program's.
class InstrumentFreezeExporterTest : public ::testing::Test
{
protected:
    // An ASSERT that fails here skips the test body, yet TearDown still runs. The pointers
    // therefore start as null and the suspension count as zero.
    void SetUp() override
    {
        // ownSystem is set only when no file system existed, so TearDown releases the one made
        // here and leaves a shared one alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        engine.emplace(QebTestEngineState::kKeepUnits);
        ASSERT_NE(engine->root(), nullptr);
        QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);
        registry = QebPluginRegistry::instance().saveState();
        // Each request is answered with 1 at once and its text is kept. A null text is stored as
        // an empty string, so the number of entries still equals the number of alerts.
        previousPresenter = UAlert::setPresenter(
            [](const FAlertRequest& request) -> int32
            {
                instrumentFreezeAlerts().emplace_back(request.text ? request.text : u"");
                return 1;
            });
        instrumentFreezeAlerts().clear();
        // The query ignores the path and reads freeBytes at the moment of the call, so a test can
        // change the free space between freezes. The lambda holds the fixture's address and must
        // be replaced before the fixture goes away.
        previousFreeSpace = QebFreezeExporter::setFreeSpaceQuery(
            [this](FPath*, uint64& free)
            {
                free = freeBytes;
                return true;
            });
        transport = new TGTransport;
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        device->build();
        // Slots are counted from zero: index 2 is the third place, which is the 3 in the expected
        // file names.
        target = device->getSynthSlot(2);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target->createPlugin(QebPluginRegistry::kTestInstrumentClass), nullptr);
        ASSERT_TRUE(target->activateOutputChannel(1));
        target->collectOutputChannels(channels);
        ASSERT_EQ(channels.size(), 2u);
        for (QEBSynthChannel* channel : channels)
            ASSERT_NE(channel->getProcessChannel(), nullptr);
        folder = new FNPath(FNPath::fromNative(temp.get().string(), FPath::kFolder));
        // The units join the order as a running engine's would.
        QebProcessRoot* root = engine->root();
        // Pending resumes are flushed before the count is read, so that the count covers just the
        // suspensions still in force. With a count of 2, the loop resumes twice and TearDown
        // suspends twice, which brings the root back to the balance it had.
        root->flushPendingResumes();
        suspensions = root->getSuspendCount();
        for (int32 i = 0; i < suspensions; ++i)
            root->resume();
        ASSERT_FALSE(root->isSuspended());
    }
    void TearDown() override
    {
        QebProcessRoot* root = engine->root();
        root->flushPendingResumes();
        for (int32 i = 0; i < suspensions; ++i)
            root->suspend();
        if (folder) folder->releaseRef();
        if (device)
        {
            // The rack is emptied while the device is still alive, and deferred notifications for
            // the device are flushed before its reference is dropped.
            if (ASlotFolder* rack = device->getInstrumentRack()) rack->reset();
            device->closeLoadProgress();
            FDependencies::instance()->flushDeferred(device);
            device->releaseRef();
        }
        if (transport) transport->releaseRef();
        QebFreezeExporter::setFreeSpaceQuery(previousFreeSpace);
        UAlert::setPresenter(previousPresenter);
        QebPluginRegistry::instance().restoreState(registry);
        // The engine goes after the device and transport that were built on top of it, and a file
        // system made by SetUp goes last.
        engine.reset();
        if (ownSystem) ownSystem->releaseRef();
    }

    std::string freezeFolder() const { return (temp.get() / "Freeze").string(); }
    // A folder that doesn't exist gives an empty list, the same as an empty folder. The names are
    // sorted because a directory iterator promises no order.
    std::vector<std::string> freezeFiles() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(freezeFolder()))
            for (const auto& entry : std::filesystem::directory_iterator(freezeFolder()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // "<plugin> 3 Freeze <output + 1>" and what follows it.
    std::string fileOf(int32 output, const std::string& rest = ".wav") const
    {
        Veltraxon::String plugin = target->pluginName();
        plugin.toMultiByte();
        // For a plugin named "X", fileOf(0) gives "X 3 Freeze 1.wav" and fileOf(1, " 1.wav") gives
        // "X 3 Freeze 2 1.wav".
        return std::string(plugin.text8() ? plugin.text8() : "") + " 3 Freeze " + std::to_string(output + 1) +
               rest;
    }
    // An output without a player, without a path or with a path of another class gives an empty
    // string, so a comparison with an expected name fails instead of dereferencing null.
    std::string playedBy(int32 output) const
    {
        QebOpFreezePlayer* player = target->getFreezePlayerOf(output);
        FPath* path = player ? player->getFilePath() : nullptr;
        std::string native;
        if (path && path->isA("FNPath")) static_cast<FNPath*>(path)->toNative(native);
        return native;
    }

    QuivraTesting::TempFolder temp;
    FNFileSystem* ownSystem = nullptr;
    std::optional<QebTestEngineState> engine;
    QebPluginRegistry::State registry;
    UAlert::Presenter previousPresenter = nullptr;
    QebFreezeExporter::FreeSpaceQuery previousFreeSpace;
    // The default is 2 to the 40th bytes, ample for the short freezes here. The cast comes before
    // the shift because a 32-bit int can't be shifted by 40.
    uint64 freeBytes = uint64(1) << 40;
    TGTransport* transport = nullptr;
    QEBMixerDevice* device = nullptr;
    ASynthSlot* target = nullptr;
    std::vector<QEBSynthChannel*> channels;
    FNPath* folder = nullptr;
    int32 suspensions = 0;
};

} // namespace

TEST_F(InstrumentFreezeExporterTest, EachOutputFreezesIntoAFileOfItsOwnThatTheSlotsOutputPlays)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/soxi", "sox"));
    // A file of the second output's name is there already: it stays, and
    // the new one takes a name beside it.
    std::filesystem::create_directories(freezeFolder());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // exporter looks for a name.
    std::ofstream(freezeFolder() + "/" + fileOf(1)) << "someone else's";

    QebInstrumentFreezeExporter exporter(*target, folder, channels);
    EXPECT_EQ(exporter.outputAt(0), 0);
    EXPECT_EQ(exporter.outputAt(1), 1);
    // An index past the two given channels yields -1, not an output.
    EXPECT_EQ(exporter.outputAt(2), -1);
    // The tail may last half a second: the files end there.
    ASSERT_TRUE(exporter.freeze(1.0, 0.5, 2.0, false))
        << (instrumentFreezeAlerts().empty()
                ? std::string("no alert")
                : std::string(instrumentFreezeAlerts()[0].begin(), instrumentFreezeAlerts()[0].end()));
    engine->root()->flushPendingResumes();

    std::vector<std::string> expected{fileOf(0), fileOf(1), fileOf(1, " 1.wav")};
    // Sorting matches the order of freezeFiles(): a space sorts before a dot, so the name ending
    // in " 1.wav" precedes the plain one.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(freezeFiles(), expected);
    EXPECT_EQ(playedBy(0), freezeFolder() + "/" + fileOf(0));
    EXPECT_EQ(playedBy(1), freezeFolder() + "/" + fileOf(1, " 1.wav"));
    // The slot plays them, not the channels.
    for (QEBSynthChannel* channel : channels)
        EXPECT_EQ(channel->getFreezePlayer(), nullptr);
    // The expected length follows the engine's rate: at 48000 Hz, 2.0 s makes 96000 frames,
    // although the frozen range itself starts at 1.0 s.
    const double rate = channels[0]->getProcessChannel()->getSampleRate();
    for (const std::string& native : {playedBy(0), playedBy(1)})
    {
        const std::string at = temp.get().string();
        EXPECT_EQ(FormatTesting::run({"/usr/bin/soxi", "-t", native}, at).out, "wav\n") << native;
        EXPECT_EQ(std::stoi(FormatTesting::run({"/usr/bin/soxi", "-c", native}, at).out), 2) << native;
        EXPECT_EQ(FormatTesting::run({"/usr/bin/soxi", "-e", native}, at).out, "Floating Point PCM\n");
        // From project time 0 to the end of the tail.
        EXPECT_EQ(std::stoll(FormatTesting::run({"/usr/bin/soxi", "-s", native}, at).out),
                  static_cast<int64>(2.0 * rate))
            << native;
    }
    std::ifstream kept(freezeFolder() + "/" + fileOf(1));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    EXPECT_TRUE(instrumentFreezeAlerts().empty());
}

TEST_F(InstrumentFreezeExporterTest, ARefusedFreezeLeavesNoFileAndNoPlayer)
{
    struct Case
    {
        const char* name;
        bool withChannels;
        double length;
        uint64 freeBytes;
        // Null means that the freeze must be refused without an alert.
        const char16* alert;
    };
    const double rate = channels[0]->getProcessChannel()->getSampleRate();
    // Two stereo files of 32-bit floats from project time 0 to 121.5 s.
    const auto needed = static_cast<uint64>(2 * (2 * static_cast<uint64>(121.5 * rate) * 4 + 1000));
    const Case cases[] = {
        {"an empty range", true, 0.0, uint64(1) << 40, nullptr},
        {"none of the slot's channels", false, 0.5, uint64(1) << 40, nullptr},
        {"a disk one byte short", true, 0.5, needed - 1, QebFreezeExporter::kDiskSpaceAlert},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        instrumentFreezeAlerts().clear();
        // This must be set before the freeze, since the free space query reads the member when it
        // is called.
        freeBytes = c.freeBytes;
        std::vector<QEBSynthChannel*> given;
        if (c.withChannels) given = channels;
        QebInstrumentFreezeExporter exporter(*target, folder, given);
        EXPECT_FALSE(exporter.freeze(1.0, c.length, -1.0, false));
        engine->root()->flushPendingResumes();
        // The cases share one folder and one slot, so anything left by one case would also show up
        // in the next.
        EXPECT_TRUE(freezeFiles().empty());
        EXPECT_EQ(target->countFreezePlayers(), 0);
        if (c.alert)
        {
            // The size is asserted, not just expected, because the next line indexes the first
            // entry.
            ASSERT_EQ(instrumentFreezeAlerts().size(), 1u);
            EXPECT_EQ(instrumentFreezeAlerts()[0], std::u16string(c.alert));
        }
        else
            EXPECT_TRUE(instrumentFreezeAlerts().empty());
    }
}
