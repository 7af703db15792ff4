#pragma once
// The plug-in faces of a MIDI part as it lies on a track. Slot order is fixed:
// functions are only ever appended in a new interface.
//
// The setters take the context the part is seen in and the edit transaction
// as plain interface pointers; with a collecting transaction the change
// becomes an undoable command of it. Results: 0 done, 2 a missing or wrong
// argument, 5 already initialised (nothing changed in either case).

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMidiPart : public FUnknown
{
public:
    // Semitones added to every note as the part plays.
    virtual int32 getTranspose() = 0;
    virtual tresult setTranspose(FUnknown* context, int32 value, FUnknown* edit) = 0;
    // Added to the velocity of every note-on as the part plays.
    virtual int32 getVelocity() = 0;
    virtual tresult setVelocity(FUnknown* context, int32 value, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~IMidiPart() = default;
};

class IMidiPart2 : public IMidiPart
{
public:
    // Gives a part made through the host classes its content, named `name`,
    // in the time domain of the reference event's content.
    virtual tresult initialize(const char16* name, FUnknown* reference) = 0;

    static const FUID iid;

protected:
    ~IMidiPart2() = default;
};

} // namespace Veltraxon
