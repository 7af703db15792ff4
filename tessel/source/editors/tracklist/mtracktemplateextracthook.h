#pragma once
// One part of a track preset taken into an object: the select dialog lists
// the presets that carry it, each browsed preset's part is put into the
// object at once, and a cancel gives the object back the state it had before
// the dialog. Reached as the host class of ITrackTemplateExtractHook.

#include "audio/plugins/presets/mediadialogs.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/presets/upresetlistvalue.h"
#include "model/tracks/itracktemplatehook.h"

#include <string>

class FAttributes;

// The dialog's client: puts the part of each selected preset into the target.
class MTrackTemplateExtractClient : public WzMedia::ISelectMediaClient
{
public:
    // The target is not held; the saved state is held while the client lives.
    MTrackTemplateExtractClient(CmObject* target, FAttributes* savedState, const std::string& attributeKey);
    // Through a preset storage: each part goes to the storage for the target,
    // and a revert gives it the state it made before (held while the client
    // lives; neither storage nor target is held).
    MTrackTemplateExtractClient(CmObject* target, Veltraxon::IPresetStorage* host, CmObject* hostState,
                                const std::string& attributeKey);
    ~MTrackTemplateExtractClient();
    MTrackTemplateExtractClient(const MTrackTemplateExtractClient&) = delete;
    MTrackTemplateExtractClient& operator=(const MTrackTemplateExtractClient&) = delete;

    // A track preset: the list under the key in its first track, when it has
    // one; any other medium goes to the track preset hooks.
    // Native paths only; others are ignored.
    void apply(FPath* path) override;
    // After a selection was put in: the saved state back into the target; 1
    // when it went back.
    uint8 reset() override;
    bool hasApplied() const { return applied; }

    // The preset's part, one reference for the caller; null when it has none.
    static FAttributes* readPart(const std::string& path, const std::string& attributeKey);

private:
    CmObject* target;
    FAttributes* savedState = nullptr;
    Veltraxon::IPresetStorage* host = nullptr;
    CmObject* hostState = nullptr;
    std::string attributeKey;
    bool applied = false;
};

class MTrackTemplateExtractHook : public CmObject,
                                  public Veltraxon::ITrackTemplateExtractHook,
                                  public Veltraxon::IPresetValueHook
{
public:
    const char* className() const override { return "MTrackTemplateExtractHook"; }
    CmObject* clone() const override { return new MTrackTemplateExtractHook(*this); }

    MTrackTemplateExtractHook() = default;
    MTrackTemplateExtractHook(const MTrackTemplateExtractHook& other);
    MTrackTemplateExtractHook& operator=(const MTrackTemplateExtractHook&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void setAttributeKey(const char8* key) override { attributeKey = key ? key : ""; }
    void setFilterKey(const char8* key) override { filterKey = key ? key : ""; }
    void setTitle(const char16* text) override { title = text ? text : u""; }
    void setMediaType(const char16* type) override;
    // The object (a framework object) stores its state first; a cancel after
    // a preset was put in restores it.
    tresult extract(Veltraxon::FUnknown* object) override;

    // A preset menu's entry "From Track Preset...": the storage makes the
    // state to go back to (no dialog without one), takes each browsed part and,
    // on a cancel after one, the state from before.
    int32 getActionCount() override { return 1; }
    const char16* getActionTitle(int32 index) override;
    bool performAction(int32 index, CmObject* target, Veltraxon::IPresetStorage* storage) override;

    // The presets listed: those of the media type (with the filter key at 1
    // when set) and, for extract, instrument plug-in presets. One reference
    // for the caller.
    WzMedia::Filter* extractQuery(bool withInstrumentPresets = true) const;
    const std::string& getAttributeKey() const { return attributeKey; }
    const std::string& getFilterKey() const { return filterKey; }
    const std::u16string& getTitle() const { return title; }
    const std::string& getMediaType() const { return mediaType; }

private:
    // 0 chosen, 1 cancelled after a part went in, 2 cancelled before. Takes
    // over the query's reference.
    tresult runDialog(WzMedia::Filter* query, MTrackTemplateExtractClient& client);

    std::string attributeKey;
    std::string filterKey;
    std::u16string title;
    std::string mediaType = "TrackPreset";
};

namespace TrackPresetExtraction
{
// Start-up: the host class of the hook; each request makes a new hook.
void install();
} // namespace TrackPresetExtraction
