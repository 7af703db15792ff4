#pragma once
// A MIDI loop file: one MIDI part of an instrument track, the track's
// template and the loop's media attributes, so that the media library finds
// the loop and a project takes it in on a new instrument track.
//
// The file is an XML object archive with the root element "midiloop" and
// three attribute lists in this order: "midipart" (what the part stores of
// itself), "tracktemplate" (the instrument track as a template) and
// "metadata" (the media attributes; those flagged as file attributes stay
// out). Files are written to a temporary name beside the target, synced and
// renamed over it, so that a failed write keeps the old loop.
//
// The MIDI functions reach the loop writer through the exporter the media
// layer installs at start-up (it asks the user where to save); until it does,
// nothing is written.

#include "audio/files/audiofile.h"
#include "base/object/cmobject.h"

class FAttributes;
class FFileType;
class FPath;
class MContext;
class MEvent;
class MMidiPartEvent;
class PMidiFile;

namespace WzMedia
{
class PAttributes;
}

class PMidiLoopFile : public CmObject, public WzMedia::IMedium
{
public:
    const char* className() const override { return "PMidiLoopFile"; }
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    FClass* classInfo() const override { return &classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

    static constexpr const char8* kRootElement = "midiloop";
    static constexpr const char8* kPartKey = "midipart";
    static constexpr const char8* kTrackKey = "tracktemplate";
    static constexpr const char8* kMetadataKey = "metadata";
    static constexpr const char8* kMediaTypeValue = "MidiLoop";
    // The name the read part gets.
    static constexpr const char16* kReadPartName = u"Test";

    enum Mode : int32
    {
        kExisting = 0, // read, or its attributes rewritten
        kNew = 1,      // to be written
    };

    // Takes over the caller's reference of the path (which may be null).
    explicit PMidiLoopFile(int32 mode = kNew, FPath* path = nullptr);
    PMidiLoopFile(const PMidiLoopFile&) = delete;
    PMidiLoopFile& operator=(const PMidiLoopFile&) = delete;
    ~PMidiLoopFile() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "Midi Loop File" ('KMLp', "midiloop"), made and registered with the
    // known file types on first use.
    static FFileType& fileType();
    // The path has the loop file type and reads as an archive of root
    // "midiloop".
    static bool isMidiLoopFile(FPath* path);
    // The part's length in beats, rounded up: a beat is 1920 / denominator
    // ticks (480 for a denominator of 0 or one above 1920).
    static int64 musicalBeats(int64 ticks, int32 denominator);

    FPath* getPath() const { return path; }
    // Releases the old path and takes over the caller's reference.
    void setPath(FPath* newPath);
    int32 getMode() const { return mode; }

    // The media attributes: empty for a new file, read on first use for an
    // existing one. No reference added.
    WzMedia::PAttributes* getAttributes();
    // Reads "metadata" into a fresh attribute set ("MediaType" write
    // protected). False without path, for a new file, when the set exists
    // already, or when the file is no loop file.
    bool loadMetadata();
    // Rewrites "metadata" from the attribute set, keeping the part and the
    // template as they are; false, the file untouched, when either is missing.
    bool writeAttributes();
    // Writes the part (a copy, normalised) with its track's template and the
    // musical attributes at the part's start into a new file. False, writing
    // nothing, when the context's track is no instrument track.
    bool write(MMidiPartEvent* part, MContext* context);
    // The loop's part, named kReadPartName, with the root key and tempo the
    // attributes give; one reference for the caller, null for a new file or
    // one without a part.
    MMidiPartEvent* readPart();
    // The part's MIDI events as the MIDI file previewer plays them: the
    // notes, controllers, program changes, pressures and pitch bends inside
    // the part, from its offset, at 480 ticks to the quarter and the loop's
    // tempo (120 without one); system exclusive data stays out. One reference
    // for the caller and the part's length in ticks; null, with a length of
    // 0, when the loop has no part.
    PMidiFile* readMidiFile(int64& lengthTicks);
    // A new instrument track made from the template; one reference for the
    // caller, null when the template makes no instrument track.
    CmObject* readTrackTemplate();
    // Restores the template into the track; false when anything is missing.
    bool applyTrackTemplate(CmObject* track);

    // WzMedia::IMedium
    WzMedia::IAttributes* getInfo() override;
    bool saveInfo() override { return writeAttributes(); }
    // A loop file knows no option.
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    // The file may be written by the user; false without a path.
    bool canWrite() override;
    bool isAvailable() override;

    // ----- The MIDI functions' way to the writer -----
    using Exporter = bool (*)(MMidiPartEvent* part, MContext* context, CmObject* loopFile);
    // Answers the exporter installed before.
    static Exporter setExporter(Exporter exporter);
    // Whether a writer is installed (the menu offers the export only then).
    static bool hasExporter();
    // Writes the part as a loop file (into `loopFile` when one is given);
    // false on failure or without a writer.
    static bool exportPart(MMidiPartEvent* part, MContext* context, CmObject* loopFile);

private:
    // The three roots (one reference each, or null); false when the file
    // does not read as a loop file.
    bool readArchive(FAttributes** part, FAttributes** trackTemplate, FAttributes** metadata);
    bool writeArchive(FAttributes& part, FAttributes& trackTemplate);

    FPath* path = nullptr;
    int32 mode = kNew;
    WzMedia::PAttributes* attributes = nullptr;
};
