#pragma once
// What the media library offers for track presets and instrument plug-in
// presets: "Create Track" (and "Open") adds the tracks of the selected
// presets in order as one undo step (MTrackTemplatesManager::
// performAddTracks). Both need an open project.

#include "audio/media/pmediaregistry.h"

namespace WzMedia
{
class IAttributes;
}

class PTrackTemplateUIHandler : public WzMedia::IMediaUIHandler, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PTrackTemplateUIHandler, CmObject)

    PTrackTemplateUIHandler() = default;
    PTrackTemplateUIHandler(const PTrackTemplateUIHandler&) : WzMedia::IMediaUIHandler(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A "MediaType" beginning "TrackPreset" (exact case), or "QebPreset" with
    // a "PlugInCategory" beginning "Instrument".
    bool canHandle(Veltraxon::FUnknown* medium) override;
    static bool handlesAttributes(WzMedia::IAttributes* attributes);
    void appendContextMenu(Veltraxon::FUnknown* medium, UMenu* menu) override;
    // 0 done (or possible, when only checking), 1 not handled.
    tresult handleCommand(WzMedia::PMediaSelection* selection, const char* category, const char* name,
                          bool checkOnly) override;
};

namespace TrackPresetCreation
{
// Start-up: the media UI handler.
void install();
} // namespace TrackPresetCreation
