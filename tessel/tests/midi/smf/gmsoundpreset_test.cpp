// The General MIDI sound of imported instrument tracks: the first plug-in
// preset below the program's "QEB3 Presets" whose "MusicalGmSound" is the
// program + 1 is loaded into the track's instrument channel.

#include "midi/smf/gmsoundpreset.h"

#include "audio/channels/asynthslot.h"
#include "audio/media/pattributes.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "platform/files/standardfolders.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/testsupport.h"

#include "../../model/support/tempotesting.h"
#include "smftesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace
{
using SmfTesting::Bytes;

// A preset of the test plug-in whose component state is its gain.
std::string gmPresetBytes(const Veltraxon::FUID& classId, float gain)
{
    FMemoryStream stream;
    {
        Veltraxon::Qeb::PresetFile file(&stream);
        file.setClassID(classId);
        EXPECT_TRUE(file.writeFileHeader());
        Veltraxon::Qeb::PresetFile::Entry entry;
        EXPECT_TRUE(file.openChunk(entry, Veltraxon::Qeb::kComponentState));
        stream.write(&gain, 4, nullptr);
        EXPECT_TRUE(file.closeChunk(entry));
        EXPECT_TRUE(file.writeChunkDirectory());
    }
    int64 end = 0;
    stream.seek(0, 2, &end);
    std::string bytes(static_cast<size_t>(end), '\0');
    stream.seek(0, 0, nullptr);
    stream.read(bytes.data(), static_cast<int32>(end), nullptr);
    return bytes;
}

class GmSoundPresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preset helper's record among them.
        FInitializer::runAll();
        MInstrumentTrack::startUp();
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        synth.emplace("QvSynthTwo");
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, contents.path));
        presets = contents.at("QEB3 Presets");
        std::filesystem::create_directories(presets + "/Maker/Synth");
        savedFlags = PMidiSetup::instance()->getFileFilterSetup().importFlags;
    }
    void TearDown() override
    {
        PMidiSetup::instance()->getFileFilterSetup().importFlags = savedFlags;
        folders.restore();
        synth.reset();
        if (ownSystem) ownSystem->releaseRef();
    }

    // A preset file of the synth with the gain, tagged with the GM sound
    // when `sound` is not 0.
    std::string addPreset(const std::string& relative, float gain, int64 sound)
    {
        const std::string file = presets + "/" + relative;
        EXPECT_TRUE(QuivraTesting::writeFile(file, gmPresetBytes(synth->component(), gain)));
        if (sound != 0)
        {
            auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
            auto* medium = new QebPresetMedium(path);
            medium->getAttributes()->setAttribute(GmSoundPreset::kGmSoundKey, Variant(sound), 0);
            EXPECT_TRUE(medium->saveInfo());
            medium->releaseRef();
            path->releaseRef();
        }
        return file;
    }

    static float gainOf(MInstrumentTrack* track)
    {
        QebInstrumentChannel* channel = track ? track->getInstrumentChannel() : nullptr;
        AInstrumentSlot* slot = channel ? channel->getSynthSlot() : nullptr;
        auto* device = slot ? dynamic_cast<QebCtrlInternalEffect*>(slot->getPluginDevice()) : nullptr;
        UValue* gain = device ? device->getValueByTag(QebCtrlInternalEffect::kTagBase) : nullptr;
        return gain ? gain->getNormalized() : -1.0f;
    }

    QuivraTesting::TempFolder contents;
    QuivraTesting::ScopedStandardFolders folders;
    std::string presets;
    FNFileSystem* ownSystem = nullptr;
    std::optional<plugintesting::InstalledPlugin> synth;
    uint32 savedFlags = 0;
};

} // namespace

TEST_F(GmSoundPresetTest, TheFirstPresetInPathOrderWhoseSoundIsTheProgramPlusOneIsFound)
{
    const std::string first = addPreset("Maker/Synth/A Piano.qebpreset", 0.25f, 1);
    addPreset("Maker/Synth/B Piano.qebpreset", 0.75f, 1);
    const std::string strings = addPreset("Maker/Strings.qebpreset", 0.5f, 41);
    addPreset("Maker/Untagged.qebpreset", 0.5f, 0);
    // Another kind of file with the right name is no preset.
    ASSERT_TRUE(QuivraTesting::writeFile(presets + "/Maker/Notes.txt", "MusicalGmSound 6"));
    EXPECT_EQ(GmSoundPreset::findGmSound(0), first);
    EXPECT_EQ(GmSoundPreset::findGmSound(40), strings);
    EXPECT_EQ(GmSoundPreset::findGmSound(1), "") << "program 1 is sound 2, which nothing has";
    EXPECT_EQ(GmSoundPreset::findGmSound(-1), "");
    EXPECT_FALSE(GmSoundPreset::loadGmSoundPreset(nullptr, 0, true));

    // Without the folder nothing is found.
    std::filesystem::remove_all(presets);
    EXPECT_EQ(GmSoundPreset::findGmSound(0), "");
}

TEST_F(GmSoundPresetTest, AnImportedInstrumentTrackPlaysThePresetOfItsFirstProgram)
{
    addPreset("Maker/Synth/Strings.qebpreset", 0.75f, 41);
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    {
        ModelTesting::TempoProject project;
        PMidiSetup::instance()->getFileFilterSetup().importFlags = PMidiFileFilterSetup::kImportToInstrumentTracks;
        const Bytes strings = {0x00, 0xC0, 40, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
        const Bytes other = {0x00, 0xC1, 5, 0x00, 0x91, 60, 100, 0x60, 0x81, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
        const Bytes file = SmfTesting::smfFile(1, 96, {strings, other});
        FMemoryStream stream;
        stream.writeRaw(file.data(), int64(file.size()));
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root));
        ASSERT_EQ(project.root->getChildNode()->count(), 2);
        auto* first = dynamic_cast<MInstrumentTrackEvent*>(project.root->getChildNode()->eventAt(0));
        auto* second = dynamic_cast<MInstrumentTrackEvent*>(project.root->getChildNode()->eventAt(1));
        ASSERT_TRUE(first && second);
        MInstrumentTrack* track = first->getInstrumentTrack();
        ASSERT_NE(track->getInstrumentChannel(), nullptr);
        EXPECT_FLOAT_EQ(gainOf(track), 0.75f);
        EXPECT_FALSE(track->isActive()) << "left inactive, as the import found it";
        // Program 5 has no preset: the track keeps an empty instrument slot.
        EXPECT_EQ(gainOf(second->getInstrumentTrack()), -1.0f);
    }
    QEBMixerDevice::setInstance(before);
    FDependencies::instance()->flushDeferred(mixer);
    mixer->releaseRef();
}
