#pragma once
// The plug-in faces of the MIDI events of a part. Slot order is fixed:
// functions are only ever appended in a new interface.
//
// The setters take the context the event is seen in (an IProjectContext) and
// the edit transaction (an IProjectEdit) as plain interface pointers; with a
// collecting transaction the change becomes an undoable command of it.
// Results: 0 done, 2 a missing or wrong argument (nothing changed).

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMidiEvent : public FUnknown
{
public:
    // The status nibble of the kind without channel (0xF0 for system exclusive).
    virtual int32 getStatus() = 0;
    virtual int32 getChannel() = 0;
    virtual tresult setChannel(FUnknown* context, int32 channel, FUnknown* edit) = 0;
    virtual int32 getData1() = 0;
    virtual tresult setData1(FUnknown* context, int32 value, FUnknown* edit) = 0;
    virtual int32 getData2() = 0;
    virtual tresult setData2(FUnknown* context, int32 value, FUnknown* edit) = 0;
    virtual int32 getData3() = 0;
    virtual tresult setData3(FUnknown* context, int32 value, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~IMidiEvent() = default;
};

// The bytes of a system exclusive event, from its F0 up to and including its F7.
class IMidiSysex : public FUnknown
{
public:
    virtual int32 getSize() = 0;
    // `count` bytes of `bytes`; a count below 1 is refused with 2, since the
    // host cannot know how far the caller's buffer reaches.
    virtual tresult setData(const uint8* bytes, int32 count) = 0;
    virtual tresult appendByte(uint8 byte) = 0;
    virtual tresult appendBytes(const uint8* bytes, int32 count) = 0;
    // 0 outside the bytes.
    virtual uint8 getByte(int32 index) = 0;

    static const FUID iid;

protected:
    ~IMidiSysex() = default;
};

} // namespace Veltraxon
