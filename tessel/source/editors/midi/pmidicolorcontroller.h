#pragma once
// How the MIDI editors colour events: by velocity, pitch, channel, part or
// distance from the quantize grid, as the MIDI setup's program-wide event
// colour mode says, so every editor follows one choice. The colours come
// from the MIDI setup's colour sets (1 channel, 2 pitch, 3 velocity, 4 grid
// match); an entry outside a set gives palette colour 1.
//
// The tool bar binds to "midiColor", a menu of the modes with the current one
// checked and "Setup...", which edits the mode's colour set in the colour set
// dialog once the menu has closed. Every controller hears the one mode value,
// so a change made in one editor redraws the owner of each.
//
// GUI thread only. eventColor answers one shared colour: copy it before the
// next call.

#include "gui/values/fcontroller.h"

class MContext;
class MEvent;
class UColor;
class UMenu;
class UMenuValue;
class UValue;

class PMidiColorController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PMidiColorController, FController)

    enum Mode : int32
    {
        kVelocity = 0,
        kPitch = 1,
        kChannel = 2,
        kPart = 3,
        kGridMatch = 4
    };

    // Menu tags: "Setup..." and the first mode; the range the controller
    // answers "MenuSelect" for ends at kLastMenuTag.
    static constexpr int32 kSetupTag = 1003;
    static constexpr int32 kFirstModeTag = 1004;
    static constexpr int32 kLastMenuTag = 1202;
    static constexpr const char8* kDialogName = "MidiColorDialog";

    // The owner is not counted: a view is redrawn, with its window's drawing
    // held, when the mode changes. Holds a reference to the MIDI setup's
    // colour mode.
    explicit PMidiColorController(CmObject* owner = nullptr);
    PMidiColorController(const PMidiColorController&) = delete;
    PMidiColorController& operator=(const PMidiColorController&) = delete;
    ~PMidiColorController() override;
    CmObject* clone() const override { return nullptr; }

    // The mode value's value; -1 without one.
    int32 getMode() const;
    // `range` is the value range a velocity ramp spans (127 for notes).
    const UColor& eventColor(MEvent* event, MContext* context, int32 range);

    CmObject* getOwner() const { return owner; }

    // "midiColor": the mode menu's value, built on first request.
    UValue* findValue(const char8* name) override;
    // "MenuSelect" of the menu's entries, and the posted "Open ColorSelector".
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The MIDI setup's colour set a mode is edited in; -1 for "Part" or
    // without a mode.
    static int32 colorSetOfMode(int32 mode);

private:
    UMenuValue* buildMenuValue();
    // Check mark, menu title and "Setup..." follow the mode.
    void showMode(int32 mode);
    // 1 when the dialog ran, -1 when the mode has no colour set.
    int32 openColorSelector();
    UColor gridMatchColor(MEvent* event, MContext* context);

    CmObject* owner = nullptr;
    UValue* modeValue = nullptr;
    UMenuValue* menuValue = nullptr;
};
