#pragma once
// What the arranger editor's lists need of the object that made them (the
// arranger track's controller): the track whose ranges and chains they show,
// and the play-order switch, which the controller owns so that its value and
// menus follow. The host outlives the lists it makes.

class MPlayRangeTrackEvent;

class IPlayRangeListHost
{
public:
    virtual MPlayRangeTrackEvent* getPlayRangeTrack() const = 0;
    // Play order on, as the "playorderactivate" value does; nothing when on.
    virtual void switchPlayOrderOn() = 0;

protected:
    ~IPlayRangeListHost() = default;
};
