#pragma once
// MIDI loops in the media library: the manager that keeps the "MIDI Loops"
// folder in the user content folder, the save flow behind the MIDI
// functions' "Export MIDI Loop", and the medium factory, path filter and UI
// handler through which the browser lists, converts and inserts loop files.
// The start-up records register them and install the save flow as the loop
// file's exporter.

#include "audio/media/pmediaregistry.h"
#include "base/convert/uobjectfilter.h"
#include "base/object/cmobject.h"
#include "model/tracks/mtrackevent.h"

#include <string>

class FNPath;
class MContext;
class MMidiPartEvent;

class PMidiLoopManager : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PMidiLoopManager, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr const char16* kLoopFolderName = u"MIDI Loops";

    // Made on first call; its making makes the loop folder in the user
    // content folder when the user has one. The terminator
    // "PMidiLoopManager" destroys it.
    static PMidiLoopManager& instance();
    static void destroy();

    PMidiLoopManager();
    PMidiLoopManager(const PMidiLoopManager&) = delete;
    PMidiLoopManager& operator=(const PMidiLoopManager&) = delete;

    // "MIDI Loops" in the user content folder, made when missing; one
    // reference for the caller, null without a user content folder or when
    // the folder cannot be made. With `orDefault` the default content folder
    // stands in while the user has chosen none.
    static FNPath* getLoopFolder(bool orDefault = true);
    // The content folder loops are saved to while the user has chosen none
    // (the program's content folder in the user's data folder, as for track
    // presets); its loop folder is made by the first save. Empty: none.
    static void setDefaultContentFolder(const std::string& folder);
};

// Asks where to save the part as a loop file ("Save Midi Loop", starting in
// the loop folder) and writes it there. `loopFile`, when it is a
// PMidiLoopFile, is the file to write; else a new one is made. False without
// part or context, when the user cancels, and when nothing was written.
bool saveMidiLoop(MMidiPartEvent* part, MContext* context, CmObject* loopFile);

// Makes the medium of a loop file path: a loop file read as one.
class PMidiLoopFileFactory : public WzMedia::IMediumFactory, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiLoopFileFactory, CmObject)

    PMidiLoopFileFactory() = default;
    PMidiLoopFileFactory(const PMidiLoopFileFactory&) : IMediumFactory(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A native path of the loop file type whose metadata reads; else null.
    WzMedia::IMedium* createMedium(Veltraxon::FUnknown* object) override;
};

// A loop file path ("FNPath", the class the converter matches exactly) as a
// "PMidiLoopFile".
class PathToMidiLoopFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PathToMidiLoopFilter, UObjectFilter)

    PathToMidiLoopFilter() : UObjectFilter("FNPath", "PMidiLoopFile") {}
    bool canConvert(CmObject* object) override;
    CmObject* convert(CmObject* object) override;
};

// The browser's commands on loop files: the "Insert into Project" menu, and
// the insert commands (with "Open" inserting on a new track at the left
// locator) handed to the pool's insertion.
class PMidiLoopUIHandler : public WzMedia::IMediaUIHandler, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiLoopUIHandler, CmObject)

    PMidiLoopUIHandler() = default;
    PMidiLoopUIHandler(const PMidiLoopUIHandler&) : IMediaUIHandler(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A medium whose "MediaType" is "MidiLoop".
    bool canHandle(Veltraxon::FUnknown* medium) override;
    // "Insert into Project" with "At Cursor" and "At Left Locator", disabled
    // while no project is open.
    void appendContextMenu(Veltraxon::FUnknown* medium, UMenu* menu) override;
    // 0 when handled (with `checkOnly`: possible), 1 when not.
    tresult handleCommand(WzMedia::PMediaSelection* selection, const char* category, const char* name,
                          bool checkOnly) override;
};

// A loop file brings its own track: the instrument track of its template,
// which the track list adds before it places the loop's part there.
class PMidiLoopTrackConstructor : public MTrackEventConstructor
{
public:
    MTrackEvent* create(CmObject* object, MRoot* root) override;
    bool accepts(CmObject* object, MRoot* root) override;
};

// The start-up's records in their order: the loop file type and the
// exporter, the factory with its path filters, the UI handler, the manager's
// terminator, the track constructor. Safe to call again.
namespace MidiLoopFiles
{
void installFileType();
void installFactory();
void installUIHandler();
void installTrackConstructor();
} // namespace MidiLoopFiles
