#pragma once
// The audio track's row in the event area and the edit-unit factory that
// makes it. The row draws its events sorted, through a PAudioEventImage;
// the factory adds the automation overlay of its base and gives the row's
// header (PAudioTrackControls) from the skin's "AudioTrackControls". The start-up registers the
// factory in "EditUnit Factory" under "MAudioTrackEvent".

#include "editors/automation/automationoverlaytrackfactory.h"
#include "editors/tracklist/ptrackview.h"
#include "model/events/mevent.h"

class PAudioTrackView : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(PAudioTrackView, PTrackView)

    static constexpr uint32 kAudioViewFlags = 0x40000;
    // Attribute keys the audio views share with the events they show and,
    // for this row, with the track list that holds the track.
    static constexpr uint32 kControllerId = fourCharId("Ctrl");
    static constexpr uint32 kColorIndexId = fourCharId("Farb");
    static constexpr uint32 kColorId = fourCharId("Colr");
    static constexpr uint32 kLaneId = fourCharId("Lane");
    static constexpr uint32 kFixedHeightId = fourCharId("FixH");
    static constexpr uint32 kTrackListId = fourCharId("TLID");
    static constexpr uint32 kTrackHiddenId = fourCharId("THid");

    PAudioTrackView(MTrackEvent* track, MContext* parent);

    // Whether the view's tool is the draw tool and an audio event lies under
    // the point (view coordinates).
    bool acceptsDrawTool(const Veltraxon::Point& where);
};

class AudioTrackEditUnitFactory : public AutomationOverlayTrackFactory
{
    CM_DECLARE_CLASS_NO_RECORD(AudioTrackEditUnitFactory, AutomationOverlayTrackFactory)

    static constexpr const char* kTemplateName = "AudioTrackControls";
    static constexpr const char* kTrackClass = "MAudioTrackEvent";

    explicit AudioTrackEditUnitFactory(MTrackEvent* track) : AutomationOverlayTrackFactory(track) {}
    AudioTrackEditUnitFactory(const AudioTrackEditUnitFactory& other) = default;

    MTimeView* createTrackView(MTrackEvent* track, MContext* parent) override;
    // The audio track's header row (PAudioTrackControls) around the
    // template, bound to the track's controller; null without the template.
    UView* createControls() override;

    // The registry's create function: a factory for an audio track, else
    // null.
    static CmObject* create(Veltraxon::FUnknown* object, class FComponentDescription* description);
    // The start-up registration; idempotent.
    static bool registerComponents();
};
