#pragma once
// The velocity editing the velocity manipulator drives on a note viewer: the
// manipulator changes velocities through it while it drags, records one
// command per note and lets the viewer redraw and sound the notes.
//
// GUI thread only.

#include "base/object/ftypes.h"

class MCommand;
class MContext;
class MEvent;

class IVelocityManipulation
{
public:
    // A note's velocity; 0 for other events.
    virtual int32 getVelocity(MEvent* event) = 0;
    // Sets a note's velocity; other events are left alone.
    virtual void setVelocity(MEvent* event, int32 value) = 0;
    // The undoable velocity change of a note holding its present velocity,
    // which the manipulator completes (one reference); null for other events.
    virtual MCommand* createVelocityCommand(MEvent* event, MContext* context) = 0;
    // Plays the note as held feedback while velocities are dragged.
    virtual void previewNote(MEvent* event, MContext* context) = 0;
    // Redraws the notes and the velocity lanes after a change.
    virtual void velocitiesChanged() = 0;

protected:
    ~IVelocityManipulation() = default;
};
