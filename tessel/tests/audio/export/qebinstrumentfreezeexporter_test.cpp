// The instrument freeze exporter's files: written under a temporary name,
// renamed into place when complete, read back by soxi, and handed to the
// slot as freeze players; an unfinished file never stays.
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/export/qebinstrumentfreezeexporter.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "files/formats/formattesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "testsupport/testsupport.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{

class InstrumentFreezeExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        engine.emplace();
        registry = QebPluginRegistry::instance().saveState();
        device = new QEBMixerDevice;
        device->build();
        target = device->getSynthSlot(2);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target->createPlugin(QebPluginRegistry::kTestInstrumentClass), nullptr);
        ASSERT_TRUE(target->activateOutputChannel(1));
        target->collectOutputChannels(channels);
        ASSERT_EQ(channels.size(), 2u);
        folder = new FNPath(FNPath::fromNative(temp.get().string(), FPath::kFolder));
    }
    void TearDown() override
    {
        folder->releaseRef();
        if (ASlotFolder* rack = device->getInstrumentRack()) rack->reset();
        device->closeLoadProgress();
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        QebPluginRegistry::instance().restoreState(registry);
        engine.reset();
        if (ownSystem) ownSystem->releaseRef();
    }

    std::vector<std::string> filesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.get()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QuivraTesting::TempFolder temp;
    FNFileSystem* ownSystem = nullptr;
    std::optional<QebTestEngineState> engine;
    QebPluginRegistry::State registry;
    QEBMixerDevice* device = nullptr;
    ASynthSlot* target = nullptr;
    std::vector<QEBSynthChannel*> channels;
    FNPath* folder = nullptr;
};

} // namespace

TEST_F(InstrumentFreezeExporterTest, ACompleteFileIsAWaveSoxiReadsAndBecomesTheOutputsFreezePlayer)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/soxi", "sox"));
    QebInstrumentFreezeExporter exporter(*target, folder, channels);
    ASSERT_TRUE(exporter.openFile(1, 2, 48000.0));
    // Meanwhile only the temporary name is there.
    const std::string path = exporter.filePath(1);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<float> left(1000), right(1000);
    for (int32 i = 0; i < 1000; ++i)
    {
        left[static_cast<size_t>(i)] = 0.001f * static_cast<float>(i % 100);
        right[static_cast<size_t>(i)] = -0.25f;
    }
    const float* blocks[] = {left.data(), right.data()};
    for (int32 n = 0; n < 3; ++n)
        ASSERT_TRUE(exporter.writeFrames(1, blocks, 1000));
    ASSERT_TRUE(exporter.writeFrames(1, blocks, 500));
    ASSERT_TRUE(exporter.completeFile(1));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{std::filesystem::path(path).filename().string()});

    const std::string root = temp.get().string();
    EXPECT_EQ(FormatTesting::run({"/usr/bin/soxi", "-t", path}, root).out, "wav\n");
    EXPECT_EQ(std::stoi(FormatTesting::run({"/usr/bin/soxi", "-c", path}, root).out), 2);
    EXPECT_EQ(std::stoll(FormatTesting::run({"/usr/bin/soxi", "-s", path}, root).out), 3500);
    EXPECT_EQ(std::stoi(FormatTesting::run({"/usr/bin/soxi", "-r", path}, root).out), 48000);
    EXPECT_EQ(FormatTesting::run({"/usr/bin/soxi", "-e", path}, root).out, "Floating Point PCM\n");

    // The slot's output 1 plays it.
    QebOpFreezePlayer* player = target->getFreezePlayerOf(1);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getFilePath(), nullptr);
    std::string native;
    ASSERT_TRUE(static_cast<FNPath*>(player->getFilePath())->toNative(native));
    EXPECT_EQ(native, path);
    EXPECT_EQ(target->getFreezePlayerOf(0), nullptr);
}

TEST_F(InstrumentFreezeExporterTest, AnUnfinishedOrRefusedFileLeavesNothingBehind)
{
    {
        QebInstrumentFreezeExporter exporter(*target, folder, channels);
        ASSERT_TRUE(exporter.openFile(0, 2, 44100.0));
        std::vector<float> block(64, 0.5f);
        const float* blocks[] = {block.data(), block.data()};
        ASSERT_TRUE(exporter.writeFrames(0, blocks, 64));
        // An output the exporter was not given, and bad arguments.
        EXPECT_FALSE(exporter.openFile(5, 2, 44100.0));
        EXPECT_FALSE(exporter.openFile(1, 0, 44100.0));
        EXPECT_FALSE(exporter.writeFrames(1, blocks, 64));
        EXPECT_FALSE(exporter.completeFile(1));
    }
    // The exporter went before completing output 0: no file stays.
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_EQ(target->countFreezePlayers(), 0);

    // Without channel units there is nothing to render from.
    QebInstrumentFreezeExporter exporter(*target, folder, channels);
    EXPECT_FALSE(exporter.render(0.0, 1.0, 2.0));
    EXPECT_FALSE(exporter.render(0.0, 0.0, 2.0));
    EXPECT_TRUE(filesInFolder().empty());
}
