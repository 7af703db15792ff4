#pragma once
// What the loop preview tests share: a project (its MIDI track written by
// python3-mido and imported) with an instrument track holding a part of 3360
// ticks, notes 60 at 0 and 64 at 960, saved as two loops whose tracks differ
// in their patch (5 and 33); the project is the active one, and a mixer of
// its own is the program's while it lives.

#include "audio/mixer/qebmixerdevice.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "model/root/mproject.h"
#include "tessel/tests/midi/functions/importedprojecttesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PreviewTesting
{

class LoopProject
{
public:
    LoopProject()
    {
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        MInstrumentTrack::startUp();
        keptMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        keptRoot = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(project.project.root);

        instrument = MInstrumentTrackEvent::create(project.project.root);
        EXPECT_NE(instrument, nullptr);
        if (!instrument) return;
        MidiPartTesting::insert(project.project.root->getChildNode(), instrument);
        std::vector<MMidiPartEvent*> imported = project.parts(project.tracks()[0]);
        EXPECT_FALSE(imported.empty());
        if (imported.empty()) return;
        auto* part = static_cast<MMidiPartEvent*>(static_cast<MEvent*>(imported[0])->duplicate(0));
        part->setStart(0);
        part->setLength(3360);
        MidiPartTesting::insert(instrument->getChildNode(), part);
        MContext* lane = MContext::createContext(instrument->getChildNode());
        EXPECT_NE(lane, nullptr);
        if (!lane) return;
        instrument->getInstrumentTrack()->setPatch(5);
        keys = save("keys.midiloop", part, lane);
        instrument->getInstrumentTrack()->setPatch(33);
        bass = save("bass.midiloop", part, lane);
        lane->releaseRef();
    }
    ~LoopProject()
    {
        for (CmObject* loop : {static_cast<CmObject*>(keys), static_cast<CmObject*>(bass)})
            if (loop) loop->releaseRef();
        MProject::instance()->setActiveRoot(keptRoot);
        QEBMixerDevice::setInstance(keptMixer);
        FDependencies::instance()->flushDeferred(mixer);
        mixer->releaseRef();
        if (files) files->releaseRef();
    }
    LoopProject(const LoopProject&) = delete;
    LoopProject& operator=(const LoopProject&) = delete;

    bool ready() const { return keys && bass; }
    MRoot* root() const { return project.project.root; }

    ImportedTesting::ImportedProject project{{"n:0:240:60:100:0,n:960:240:64:90:0"}};
    FNFileSystem* files = nullptr;
    QEBMixerDevice* keptMixer = nullptr;
    QEBMixerDevice* mixer = nullptr;
    MRoot* keptRoot = nullptr;
    MInstrumentTrackEvent* instrument = nullptr;
    PMidiLoopFile* keys = nullptr;
    PMidiLoopFile* bass = nullptr;

private:
    // The loop read back from its file, as the library hands it over.
    PMidiLoopFile* save(const char* name, MMidiPartEvent* part, MContext* lane)
    {
        const std::string native = project.folder.at(name);
        auto* writer = new PMidiLoopFile(PMidiLoopFile::kNew, new FNPath(FNPath::fromNative(native, FPath::kFile)));
        const bool written = writer->write(part, lane);
        writer->releaseRef();
        EXPECT_TRUE(written) << name;
        if (!written) return nullptr;
        return new PMidiLoopFile(PMidiLoopFile::kExisting, new FNPath(FNPath::fromNative(native, FPath::kFile)));
    }
};

} // namespace PreviewTesting
