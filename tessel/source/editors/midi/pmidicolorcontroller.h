#pragma once
// How the MIDI editors colour events: by velocity, pitch, channel, part or
// distance from the quantize grid, as the MIDI setup's program-wide event
// colour mode says, so every editor follows one choice. The colours come
// from the MIDI setup's colour sets (1 channel, 2 pitch, 3 velocity, 4 grid
// match); an entry outside a set gives palette colour 1.
//
// Not built yet: the "midiColor" mode menu with its "Setup..." entry, the
// colour set dialog ("Open ColorSelector"), the owner's redraw on a mode
// change, and the grid-match colouring (mode 4 answers palette colour 7, as
// without a tempo reference).
//
// GUI thread only. eventColor answers one shared colour: copy it before the
// next call.

#include "gui/values/fcontroller.h"

class MContext;
class MEvent;
class UColor;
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

    // The owner is not counted; holds a reference to the MIDI setup's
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

private:
    CmObject* owner = nullptr;
    UValue* modeValue = nullptr;
};
