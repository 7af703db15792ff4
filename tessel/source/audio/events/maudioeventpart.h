#pragma once
// The IAudioEvent part of an audio event: a member of the event that answers
// the interface for it and counts on the event's reference count, so that the
// interface's names never clash with the event's own accessors.

#include "audio/events/iaudioevent.h"

class MAudioEvent;

class MAudioEventPart final : public Veltraxon::IAudioEvent
{
public:
    explicit MAudioEventPart(MAudioEvent& event) : event(event) {}
    MAudioEventPart(const MAudioEventPart&) = delete;
    MAudioEventPart& operator=(const MAudioEventPart&) = delete;

    MAudioEvent& getEvent() const { return event; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    Veltraxon::FUnknown* getClip() override;
    int32 setClip(Veltraxon::FUnknown* context, Veltraxon::FUnknown* clip,
                  Veltraxon::FUnknown* edit) override;
    const char16* getDescription() override;
    int32 setDescription(Veltraxon::FUnknown* context, const char16* text,
                         Veltraxon::FUnknown* edit) override;
    float getVolume() override;
    int32 setVolume(Veltraxon::FUnknown* context, float volume, Veltraxon::FUnknown* edit) override;
    double getFadeInLength(Veltraxon::FUnknown* context) override;
    int32 setFadeInLength(Veltraxon::FUnknown* context, double seconds, Veltraxon::FUnknown* edit) override;
    double getFadeOutLength(Veltraxon::FUnknown* context) override;
    int32 setFadeOutLength(Veltraxon::FUnknown* context, double seconds, Veltraxon::FUnknown* edit) override;
    Veltraxon::IAudioEvent* getNextPartner() override;
    Veltraxon::IAudioEvent* getPrevPartner() override;
    int32 setCrossfadePartner(Veltraxon::FUnknown* context, Veltraxon::IAudioEvent* partner,
                              Veltraxon::FUnknown* edit) override;

    // The event behind an IAudioEvent of ours, or null.
    static MAudioEvent* eventOf(Veltraxon::IAudioEvent* part);

private:
    MAudioEvent& event;
};
