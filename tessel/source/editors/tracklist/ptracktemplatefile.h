#pragma once
// A track preset file: the settings of one or more tracks together with the
// media attributes the media library shows and filters on.
//
// The file is an XML object archive with the root element "trackpreset" and
// two root objects. "trackattributes" queues one attribute list per track
// under "trackdata" (each names the track's class under "metaclassid" first,
// then holds what the track stores of itself in the preset storage mode) and,
// for more than one track, "trackConfiguration" (the class names joined by
// "|"). "metadata" carries the media attributes under "Additional
// Attributes"; attributes flagged as file attributes ("FilePath") never reach
// the file.
//
// Files are written to a temporary name beside the target, synced and renamed
// over it, so that a failed write keeps the old preset. A preset may name any
// class; only track classes make tracks.

#include "audio/files/audiofile.h"
#include "audio/media/pmediaregistry.h"
#include "base/convert/uobjectfilter.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "model/tracks/itracktemplatehook.h"

class CmContainer;
class FAttributes;
class FFileType;
class FPath;
class FStream;
class MEvent;

namespace WzMedia
{
class PAttributes;
}

class PTrackTemplateFile : public CmObject, public WzMedia::IMedium, public ITrackTemplateFile
{
public:
    const char* className() const override { return "PTrackTemplateFile"; }
    bool isTypeOf(const char* name) const override;
    bool isA(const char* name) const override;
    FClass* classInfo() const override { return &classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

    static constexpr const char8* kRootElement = "trackpreset";
    static constexpr const char8* kTrackAttributes = "trackattributes";
    static constexpr const char8* kTrackData = "trackdata";
    static constexpr const char8* kTrackConfiguration = "trackConfiguration";
    static constexpr const char8* kClassKey = "metaclassid";
    static constexpr const char8* kMetadata = "metadata";
    static constexpr const char8* kAdditionalAttributes = "Additional Attributes";
    // The leaf name of the apply flow's backup: it keeps the tracks'
    // last-applied records and records none itself.
    static constexpr const char8* kBackupName = "__temp__";
    // The track's last-applied record ('TTPh') and the preset last picked for
    // it ('STTl'), as keyed attributes of the track event.
    static const uint32 kLastAppliedId;
    static const uint32 kLastPickedId;
    // The deferred change a track signals when its preset changed.
    static constexpr int32 kPresetChangedMessage = 456234;
    // What every store, create and restore of a track for a preset adds to
    // the archive mode word.
    static constexpr uint32 kPresetArchiveBits = 0x431;

    enum Mode : int32
    {
        kExisting = 0, // read, applied or rewritten
        kNew = 1,      // to be written
    };

    // Takes over the caller's reference of the path (which may be null).
    explicit PTrackTemplateFile(int32 mode = kNew, FPath* path = nullptr);
    PTrackTemplateFile(const PTrackTemplateFile&) = delete;
    PTrackTemplateFile& operator=(const PTrackTemplateFile&) = delete;
    ~PTrackTemplateFile() override;

    // The medium interface with the medium sub-object; the template file
    // interface with its own.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The file type "Track Preset File" ('KTrP', "trackpreset"), made and
    // registered with the known file types on first use.
    static FFileType& fileType();
    // True when the path has the preset file type and its content reads as a
    // preset archive (root "trackpreset").
    static bool isTrackPresetFile(FPath* path);

    FPath* getPath() const { return path; }
    // Releases the old path and takes over the caller's reference.
    void setPath(FPath* newPath);
    int32 getMode() const { return mode; }
    // The leaf name without extension, as new tracks are named ("" without
    // path).
    Veltraxon::String getDisplayName() const;

    // The media attribute set: empty for a new file, loaded on first use for
    // an existing one. No reference added.
    WzMedia::PAttributes* getMediaAttributes();
    // Reads the metadata (and what the kind's file handler derives from the
    // tracks) into a fresh attribute set. False without path, when the set
    // exists already, or when the file does not read.
    bool loadAttributes();

    // Writes the tracks (a new file with a path, a non-empty list). False,
    // with an existing file kept, when anything cannot be written.
    bool write(CmContainer& tracks);
    // Rewrites the metadata of an existing file from the current attribute
    // set, keeping "trackattributes". Safe as `write`.
    bool rewriteMetadata();
    // Whether the file fits the tracks (equal count, equal class of every
    // track that is not frozen) and, unless only checking, restores them.
    // Nothing changes when it does not fit.
    bool applyToTracks(CmContainer& tracks, bool checkOnly);
    // Creates the file's tracks (of every kind) and appends them to
    // the list: a list of ownership 2 shares the new reference, any other
    // takes it over. True once the file opened.
    bool createTracks(CmContainer& list);
    // The same from a stream the caller opened (and closes). False when the
    // stream does not read as a preset.
    bool createTracks(FStream& stream, CmContainer& list);
    // The first "trackdata" element, one reference for the caller; null.
    FAttributes* readFirstTrackData();

    // WzMedia::IMedium
    WzMedia::IAttributes* getInfo() override;
    bool saveInfo() override { return rewriteMetadata(); }
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    bool canWrite() override;
    // The file exists at its path.
    bool isAvailable() override;

    // ITrackTemplateFile
    // The preset's "MediaType" as the file handlers are found by it; no
    // reference added.
    FAttributes* getTemplateAttributes() override;
    bool apply(CmContainer* tracks, bool checkOnly) override;
    bool createTracks(CmContainer* tracks) override;

    // ----- One track in an attribute list -----
    // "metaclassid", then what the track stores in the preset storage mode,
    // its objects resolved. False for no track.
    static bool storeTrackForPreset(CmObject* track, FAttributes& attributes);
    // A new track of the class "metaclassid" names, restored in the preset
    // storage mode; null for a missing name or a class that is no track. One
    // reference for the caller.
    static CmObject* createTrackFromPreset(FAttributes& attributes);
    // False for no track.
    static bool restoreTrackFromPreset(FAttributes& attributes, CmObject* track);

    // ----- The kind of a track list -----
    // "Multi", "MIDI", "Audio", "Instrument" or "TrackTemplate".
    static const char8* kindName(CmContainer& tracks);
    // "TrackPreset|Multi", ... "TrackPreset"; null for another kind name.
    static const char8* mediaTypeOfKind(const char8* kind);
    static const char8* mediaTypeOf(CmContainer& tracks);
    // The class names of the tracks joined by "|".
    static Veltraxon::String joinClassNames(CmContainer& tracks);
    // A track the preset leaves alone: its devices are frozen.
    static bool isFrozenTrack(CmObject* track);
    // The audio track's channel count; 2 without channel.
    static int32 audioChannelCount(CmObject* audioTrack);

private:
    // The two roots (one reference each, or null); false when the file does
    // not read as a preset.
    bool readArchive(FAttributes*& trackAttributes, FAttributes*& metadata);
    bool writeArchive(FAttributes& trackAttributes);
    FAttributes* buildMetadata();
    bool isBackup() const;

    FPath* path = nullptr;
    int32 mode = kNew;
    WzMedia::PAttributes* attributes = nullptr;
    // The media type as the handler registry reads it, made on request.
    FAttributes* templateAttributes = nullptr;
};

// Makes the medium of a track preset path for the media library.
class PTrackTemplateFileFactory : public WzMedia::IMediumFactory
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // A loaded file's medium with one reference; null for another path or a
    // file that does not load.
    WzMedia::IMedium* createMedium(Veltraxon::FUnknown* object) override;
};

// Converts a track preset path ("FNPath") to a "PTrackTemplateFile".
class PathToTrackTemplateFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(PathToTrackTemplateFilter, UObjectFilter)

    PathToTrackTemplateFilter() : UObjectFilter("FNPath", "PTrackTemplateFile") {}
    bool canConvert(CmObject* object) override;
    CmObject* convert(CmObject* object) override;
};

// The start-up step: the file type, the medium factory, the path filter.
namespace TrackPresetFiles
{
void install();
}
