#pragma once
// MAudioPlaybackIterator holds the flattened playback segments of one audio
// track, built once on the GUI thread, and walks them for whoever plays the
// track through Veltraxon::IPlaybackIterator.

#include "base/object/cmobject.h"
#include "model/devices/events/peventqueue.h"

class MEvent;

namespace Veltraxon
{

class IPlaybackObject;

class IPlaybackIterator : public FUnknown
{
public:
    // The current object, and the cursor moves on; null at the end. No
    // reference added.
    virtual IPlaybackObject* next() = 0;
    virtual bool isDone() = 0;
    virtual void rewind() = 0;
    // The first object whose end is at or after `seconds`, or null; the
    // cursor stays.
    virtual IPlaybackObject* seek(double seconds) = 0;

    static const FUID iid;

protected:
    ~IPlaybackIterator() = default;
};

} // namespace Veltraxon

class MAudioPlaybackIterator : public CmObject, public Veltraxon::IPlaybackIterator
{
    CM_DECLARE_CLASS_IDENTITY(MAudioPlaybackIterator, CmObject)

    MAudioPlaybackIterator();
    MAudioPlaybackIterator(const MAudioPlaybackIterator&) = delete;
    MAudioPlaybackIterator& operator=(const MAudioPlaybackIterator&) = delete;
    ~MAudioPlaybackIterator() override;

    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    Veltraxon::IPlaybackObject* next() override;
    bool isDone() override;
    void rewind() override;
    Veltraxon::IPlaybackObject* seek(double seconds) override;

    // A new iterator over the flattened track (an audio track's event; one
    // reference), or null when the track's play context is not found.
    static MAudioPlaybackIterator* createForTrack(MEvent* track);

    PEventQueue& getSegments() { return segments; }

private:
    PEventQueue segments;
    PEvent* cursor = nullptr;
};
