#pragma once
// AutoTrackEditUnitFactory, the edit-unit factory of automation lanes
// (MAutomationTrackEvent) in the track list: the lane's view, made once and
// kept, and its header row from the skin's "AutomationTrackControls". The
// start-up registers it in "EditUnit Factory" under the lane's class.

#include "model/project/editunitfactory.h"

class MTrackEvent;
class PAutoTrackView;

class AutoTrackEditUnitFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_NO_RECORD(AutoTrackEditUnitFactory, EditUnitFactory)

    static constexpr const char* kTemplateName = "AutomationTrackControls";
    static constexpr const char* kBackgroundColorName = "autoTrackBackground";
    // The header row's background without that skin colour (a dark green).
    static constexpr uint32 kDefaultBackground = 0x385B32;

    // The lane is not held.
    explicit AutoTrackEditUnitFactory(MTrackEvent* event = nullptr) : event(event) {}
    AutoTrackEditUnitFactory(const AutoTrackEditUnitFactory& other);
    AutoTrackEditUnitFactory& operator=(const AutoTrackEditUnitFactory&) = delete;
    ~AutoTrackEditUnitFactory() override;

    // Index 0 only: the lane's view, with a reference for the caller.
    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    // The view with a reference; null before createView.
    UView* getView() override;
    // The lane's header row; null without a controller or template.
    UView* createControls() override;

    MTrackEvent* getEvent() const { return event; }

    // The registration of the start-up; answers true.
    static bool registerComponents();
    // The registry's create function: a factory for a track event, else null.
    static CmObject* create(Veltraxon::FUnknown* object, class FComponentDescription* description);

private:
    MTrackEvent* event = nullptr;
    PAutoTrackView* view = nullptr;
};
