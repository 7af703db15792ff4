#pragma once
// The track preset loader until the track list's preset files exist: it
// reads a track preset file into new tracks, as the track list will. The
// file is an XML object archive with the root element "trackpreset" whose
// root object "trackattributes" queues one attribute list per track under
// "trackdata"; each list names the track's class under "metaclassid" and
// holds what the track stores of itself. A second root, "metadata", carries
// the preset's media attributes (its "MediaType" among them), which the
// media browser reads.
//
// Reading a preset creates each track by its class name and restores it from
// its list; a class the registry does not know makes no track. New tracks
// are named after the file and are never plain MIDI tracks. What the full
// loader adds (track configurators, the last-applied record, the category
// colour, the preset storage mode of the document model) waits for it.

#include "base/object/cmobject.h"

class CmContainer;
class FAttributes;
class FPath;
class FStream;

class PTrackTemplateFile : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PTrackTemplateFile, CmObject)

    static constexpr const char8* kRootElement = "trackpreset";
    static constexpr const char8* kTrackAttributes = "trackattributes";
    static constexpr const char8* kTrackData = "trackdata";
    static constexpr const char8* kClassKey = "metaclassid";
    static constexpr const char8* kMetadata = "metadata";

    // Mode 0: an existing file that is read. Takes over the caller's
    // reference of the path (which may be null).
    PTrackTemplateFile(int32 mode, FPath* path);
    PTrackTemplateFile(const PTrackTemplateFile&) = delete;
    PTrackTemplateFile& operator=(const PTrackTemplateFile&) = delete;
    ~PTrackTemplateFile() override;
    CmObject* clone() const override { return nullptr; }

    FPath* getPath() const { return path; }
    int32 getMode() const { return mode; }

    // Creates the file's tracks in file order and appends them to the list:
    // a list of ownership 2 shares the new reference, any other takes it
    // over. True once the file opened (mode 0 with a path).
    bool createTracks(CmContainer& list);
    // The same from a stream the caller opened (and closes); the tracks are
    // named after the file when there is a path. False when the stream does
    // not read as a preset.
    bool createTracks(FStream& stream, CmContainer& list);

    // A new object of the class "metaclassid" names, restored from the
    // list; null for a missing or unknown class name. One reference for the
    // caller.
    static CmObject* createTrackFromPreset(FAttributes& attributes);

private:
    FPath* path = nullptr;
    int32 mode = 0;
};
