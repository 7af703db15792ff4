// After the program's start-up a user can export MIDI files (the command is
// known to the command manager and its interpreter answers for the active
// project), and an imported instrument track plays the preset of its General
// MIDI sound.

#include "base/actions/gaction.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/nodes/mdatanode.h"
#include "base/object/finitializer.h"
#include "gui/commands/gcommandmanager.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include "audio/mixer/qebmixerdevice.h"
#include "base/files/fnfilesystem.h"
#include "base/notify/fdependencies.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "platform/files/standardfolders.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "tessel/tests/midi/smf/gmpresettesting.h"
#include "tessel/tests/midi/smf/smftesting.h"
#include "tessel/tests/model/support/tempotesting.h"

#include <gtest/gtest.h>

#include <filesystem>

// Exercises MIDI file export and import through the objects the start-up lists set up. The export
// test asks the command manager about one action before and after the active project gains a MIDI
// track. The import test builds a two-track file in memory, imports it as instrument tracks and
// compares the gain of each track's instrument with the one preset on disk. It borrows shared
// state, such as the mixer instance and the import flags, and returns it in reverse order.
TEST(MidiFileStartUp, TheExportCommandIsThereAndAsksForAMidiTrack)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    GCommandManager& commands = GCommandManager::instance();
    EXPECT_NE(commands.findCommand("File", "Export MIDI File"), nullptr);

    auto* root = new MRoot(static_cast<GDocument*>(nullptr));
    MProject* projects = MProject::instance();
    ASSERT_TRUE(projects->addRoot(root));
    ASSERT_TRUE(projects->activateRoot(root));
    GAction action("File", "Export MIDI File");
    // The project has no MIDI track yet: the export is not offered.
    EXPECT_FALSE(commands.canInterpret(&action));
    MMidiTrackEvent* track = MMidiTrackEvent::create(root);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(root->getChildNode()->insertEvent(track));
    EXPECT_TRUE(commands.canInterpret(&action));
    // The project leaves the list before the test drops its own reference to it.
    projects->removeRoot(root);
    root->releaseRef();
}

TEST(MidiFileStartUp, AnImportedInstrumentTrackPlaysThePresetOfItsFirstProgram)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    // Made only when none exists; the pointer otherwise stays null, so the end releases just what
    // this test created. The block below closes first, so its folders and plug-in go while the
    // file system is still there.
    FNFileSystem* ownSystem = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    {
        const plugintesting::InstalledPlugin synth("QvSynthTwo");
        QuivraTesting::TempFolder contents;
        QuivraTesting::ScopedStandardFolders folders;
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, contents.path));
        std::filesystem::create_directories(contents.at("QEB3 Presets/Maker"));
        // The 41 here and the data byte 40 in the first track's program change mean the same
        // sound: General MIDI numbers programs from 1, the message bytes from 0. The gain of 0.75
        // is the mark by which the loaded preset is recognised later.
        GmPresetTesting::writePreset(contents.at("QEB3 Presets/Maker/Strings.qebpreset"), synth.component(), 0.75f,
                                     41);
        QEBMixerDevice* before = QEBMixerDevice::getInstance();
        auto* mixer = before ? nullptr : new QEBMixerDevice;
        if (mixer) QEBMixerDevice::setInstance(mixer);
        PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
        const uint32 saved = setup.importFlags;
        // Assigned rather than added, so no other import flag is in force during the test.
        setup.importFlags = PMidiFileFilterSetup::kImportToInstrumentTracks;
        {
            ModelTesting::TempoProject project;
            // Each event follows its delta time: program 40 on the first channel, note 60 at
            // velocity 100, its note-off 0x60 = 96 ticks later, which is one quarter note at the
            // 96 passed to smfFile, then the end-of-track event.
            const SmfTesting::Bytes strings = {0x00, 0xC0, 40,   0x00, 0x90, 60,   100, 0x60,
                                               0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
            const SmfTesting::Bytes other = {0x00, 0xC1, 5,    0x00, 0x91, 60,   100, 0x60,
                                             0x81, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
            const SmfTesting::Bytes file = SmfTesting::smfFile(1, 96, {strings, other});
            FMemoryStream stream;
            stream.writeRaw(file.data(), int64(file.size()));
            // Writing leaves the position at the end of the data, so the import would find nothing
            // to read without this.
            stream.seek(0, 0);
            MMidiFilter filter;
            filter.setStream(&stream);
            ASSERT_TRUE(filter.importInto(project.root));
            ASSERT_EQ(project.root->getChildNode()->count(), 2);
            auto* first = dynamic_cast<MInstrumentTrackEvent*>(project.root->getChildNode()->eventAt(0));
            auto* second = dynamic_cast<MInstrumentTrackEvent*>(project.root->getChildNode()->eventAt(1));
            // A track imported as any other type makes its cast null, so both are checked before
            // use.
            ASSERT_TRUE(first && second);
            MInstrumentTrack* track = first->getInstrumentTrack();
            ASSERT_NE(track->getInstrumentChannel(), nullptr);
            EXPECT_FLOAT_EQ(GmPresetTesting::gainOf(track->getInstrumentChannel()), 0.75f);
            EXPECT_FALSE(track->isActive()) << "left inactive, as the import found it";
            // Program 5 has no preset: the track keeps an empty instrument slot.
            EXPECT_EQ(GmPresetTesting::gainOf(second->getInstrumentTrack()->getInstrumentChannel()), -1.0f);
        }
        setup.importFlags = saved;
        if (mixer)
        {
            // A mixer was made only if there was none, so "before" is null here and the instance
            // is cleared. Deferred notices for the mixer are flushed next, while it still exists,
            // and only then is it released.
            QEBMixerDevice::setInstance(before);
            FDependencies::instance()->flushDeferred(mixer);
            mixer->releaseRef();
        }
    }
    if (ownSystem) ownSystem->releaseRef();
}
