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

class PPlayRangeTrackController;

// The arranger track's controller as the lists' host; holds a reference to
// the controller for the host's life.
class PlayRangeControllerHost final : public IPlayRangeListHost
{
public:
    explicit PlayRangeControllerHost(PPlayRangeTrackController* controller);
    ~PlayRangeControllerHost();
    PlayRangeControllerHost(const PlayRangeControllerHost&) = delete;
    PlayRangeControllerHost& operator=(const PlayRangeControllerHost&) = delete;

    MPlayRangeTrackEvent* getPlayRangeTrack() const override;
    void switchPlayOrderOn() override;

    PPlayRangeTrackController* getController() const { return controller; }

private:
    PPlayRangeTrackController* controller;
};
