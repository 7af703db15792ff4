#pragma once
// What the track-template machinery offers the track kinds: the handlers
// that index track preset files of one kind into the media database and the
// manager that lists them. The searchable keys a handler writes are declared
// to the media attributes (audio/media/attributedeclarations.h). The track
// list above installs the preset flows (setPresetFlows) that its dialogs run.

#include "base/object/ftypes.h"

#include <string>
#include <vector>

class CmContainer;
class CmObject;
class FAttributes;
class FPath;
class ITrackTemplateFile;
class MTrackEvent;
class UDragPack;

namespace WzMedia
{
class CompoundFilter;
class IAttributes;
} // namespace WzMedia

// Indexes the track preset files of one track kind.
class ITrackTemplateFileHandler
{
public:
    // The media type of such presets, "TrackPreset|<kind>".
    virtual const char* getMediaType() = 0;
    // Copies what the preset's stored attributes tell into the medium's
    // searchable attributes.
    virtual void extractAttributes(FPath* templateFile, FAttributes& templateAttributes,
                                   WzMedia::IAttributes& mediaAttributes) = 0;
    virtual ~ITrackTemplateFileHandler() = default;
};

class MTrackTemplatesManager
{
public:
    static MTrackTemplatesManager& instance();

    // Not owned; a handler is listed once.
    void addHandler(ITrackTemplateFileHandler* handler);
    void removeHandler(ITrackTemplateFileHandler* handler);
    int32 countHandlers() const { return static_cast<int32>(handlers.size()); }
    // The handler of a media type, or null.
    ITrackTemplateFileHandler* findHandler(const char* mediaType) const;
    // The handler of the template's "MediaType" (whole text, case counts);
    // null without attributes, media type or handler.
    ITrackTemplateFileHandler* findForMediaType(ITrackTemplateFile* templateFile) const;
    // For the handlers: the source's text under `sourceKey`, when it has
    // one, set on the target under `targetKey` with the attribute flags.
    static void copyFlag(const char* sourceKey, const char* targetKey, FAttributes& source,
                         WzMedia::IAttributes& target, uint32 flags);
    // Appends the group that finds instrument presets of plug-ins: all of
    // "MediaType" containing "QebPreset" and "PlugInCategory" containing
    // "Instrument". Nothing for a null compound.
    static void addInstrumentPresetGroup(WzMedia::CompoundFilter* filter);
    // What the shut-down leaves: no handlers.
    void clear() { handlers.clear(); }

    // The track presets of the header column. A track of a registered kind
    // takes presets unless it is frozen.
    bool isPresetCapable(MTrackEvent* track) const;
    bool takesPresets(MTrackEvent* track) const;
    // Dropped media: with target tracks the first medium applies to them;
    // without, every medium makes its tracks, all added in drop order as one
    // undo step (performAddTracks). A drop that yields no track adds nothing.
    bool acceptsDrag(UDragPack* drag, CmContainer& tracks) const;
    bool drop(UDragPack* drag, CmContainer& tracks);
    // The same over a plain list of media objects (not held).
    static bool acceptsMedia(CmContainer& media, CmContainer& tracks);
    static bool dropMedia(CmContainer& media, CmContainer& tracks);
    // Adds the tracks of the list (taken over) in order: each is performed as
    // its own "AddTrack"/"From Track Presets" action with a one-track list
    // under "Tracks", since the project window takes one given track at a
    // time; what they record is grouped into one undo step. The highest
    // answer of the command chain.
    static int32 performAddTracks(CmContainer* list);
    // The save and apply flows of the track list, installed at start-up;
    // without them nothing is saved or applied.
    struct PresetFlows
    {
        bool (*save)(CmContainer& tracks) = nullptr;
        bool (*apply)(CmContainer& tracks) = nullptr;
    };
    void setPresetFlows(const PresetFlows& installed) { flows = installed; }
    bool hasPresetFlows() const { return flows.save && flows.apply; }
    bool createPreset(CmContainer& tracks) { return flows.save && flows.save(tracks); }
    bool applyPreset(CmContainer& tracks) { return flows.apply && flows.apply(tracks); }

    // The track kinds whose presets are listed ("instrument", "audio"),
    // each once, in the order registered.
    void registerCategory(const std::string& name);
    const std::vector<std::string>& getCategories() const { return categories; }
    // ----- One track as a template in an attribute list -----
    // What every store, create and restore of a track for a template adds to
    // the archive mode word.
    static constexpr uint32 kTemplateArchiveBits = 0x431;
    static constexpr const char8* kClassNameKey = "metaclassid";
    // "metaclassid", then what the track stores in the template storage mode,
    // its objects resolved. False for no track.
    static bool extractTemplate(CmObject* track, FAttributes& list);
    // A new track of the class "metaclassid" names, restored in the template
    // storage mode; null for a missing name or a class that is no track. One
    // reference for the caller.
    static CmObject* createTrackFromTemplate(FAttributes& list);
    // False for no track.
    static bool applyTemplate(FAttributes& list, CmObject* track);
    // With kNameTracksAfterFiles on, the track takes the file's name without
    // folder and extension; false when it is not renamed.
    static bool nameTrackAfterFile(CmObject* track, FPath* path);

    // The track preset options, a word the track presets and the MIDI loop
    // files read; the program's first start-up step sets bit 0.
    static constexpr uint32 kNameTracksAfterFiles = 1u << 0;
    static void setPresetOptions(uint32 bits) { presetOptions = bits; }
    static uint32 getPresetOptions() { return presetOptions; }

    // The folder new track presets go to; empty until one is chosen.
    const std::string& getPresetsFolder() const { return presetsFolder; }
    void setPresetsFolder(const std::string& folder) { presetsFolder = folder; }

private:
    std::vector<ITrackTemplateFileHandler*> handlers;
    std::vector<std::string> categories;
    std::string presetsFolder;
    PresetFlows flows;
    static inline uint32 presetOptions = 0;
};
