#pragma once
// PMidiSlotView: one insert or send slot of a MIDI channel, as a slots view
// shows it: the slot's number and the name of the effect it holds. It reads
// the slot each time it draws, so a redraw after "Update Slot" shows what
// the slot holds now. A click on a used slot's name opens the effect's
// editor (the effect views' seam), titled with the channel's name; a click
// on an empty slot, or on a used slot's number, pops up the effect list
// (PEffectListValue), and the effect chosen there goes into the slot as one
// undoable step.
//
// The view does not hold the channel: the slots view around it does (see
// PMidiChannel::createSlotsView), and it lets go of the slot views before
// the channel.

#include "gui/views/uview.h"

class PMidiChannel;
class PMidiEffectBase;

class PMidiSlotView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PMidiSlotView, UView)

    static constexpr int32 kWidth = 120;
    static constexpr int32 kHeight = 18;
    static constexpr int32 kNumberWidth = 16;

    // Kind 0 an insert, 1 a send.
    PMidiSlotView(PMidiChannel* channel, int32 kind, int32 index);
    PMidiSlotView(const PMidiSlotView& other) = default;
    CmObject* clone() const override { return new PMidiSlotView(*this); }

    int32 getKind() const { return kind; }
    int32 getIndex() const { return index; }
    // The effect in the slot now (no reference); null when empty.
    PMidiEffectBase* getEffect() const;

    bool draw(const Veltraxon::Rect& update) override;
    // A used slot's name opens its effect's editor; the number, or any
    // spot of an empty slot, the effect list.
    bool onMouseDown(const Veltraxon::Point& where) override;

private:
    // Pops up the effect list below the view, the slot's effect marked, and
    // puts a new choice in.
    void chooseEffect();

    PMidiChannel* channel;
    int32 kind;
    int32 index;
};
