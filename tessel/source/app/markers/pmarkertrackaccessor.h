#pragma once
// PMarkerTrackAccessor offers the transport device the project's play-range
// (arranger) track as its marker track: the starts of the play ranges and the
// left and right locators are the markers. While the play-order engine plays
// this track, next and previous marker jump the engine instead. Numbered and
// cycle markers are not offered.
//
// The play-range track and the engine are reached through the two small
// interfaces below; over the arranger track itself the accessor answers them
// with adapters of its own (pplayrangemarkers.h).

#include "base/object/cmobject.h"
#include "transport/transport/imarkertrack.h"

#include <memory>

class MPlayRangeTrackEvent;
class PPlayOrderEngineMarkers;
class PPlayRangeMarkers;

// What the accessor reads of the play-range track; times are seconds.
class IMarkerPlayRanges
{
public:
    virtual int32 countPlayRanges() = 0;
    virtual double getPlayRangeStart(int32 index) = 0;
    // The active play-order list, every item counted as often as it repeats.
    virtual int32 countPlayOrderEntries() = 0;
    virtual double getPlayOrderEntryStart(int32 entry) = 0;

protected:
    ~IMarkerPlayRanges() = default;
};

// What the accessor uses of the play-order engine.
class IMarkerPlayOrderEngine
{
public:
    enum Mode : int32
    {
        kModeList = 1,
        kModeRanges = 2,
    };

    virtual IMarkerPlayRanges* getBoundTrack() = 0;
    virtual int32 getMode() = 0;
    virtual int32 getCurrentEntry() = 0;
    virtual void jumpToPlayRange(int32 index, bool jumpOption) = 0;
    virtual void jumpToEntry(int32 entry, bool jumpOption) = 0;

protected:
    ~IMarkerPlayOrderEngine() = default;
};

class PMarkerTrackAccessor : public CmObject, public Veltraxon::IMarkerTrack
{
    CM_DECLARE_CLASS(PMarkerTrackAccessor, CmObject)

    // The track is not owned: its controller keeps it while the accessor is
    // installed.
    explicit PMarkerTrackAccessor(IMarkerPlayRanges* track = nullptr);
    // Over the arranger track; the engine in force is its play-order engine.
    explicit PMarkerTrackAccessor(MPlayRangeTrackEvent* track);
    PMarkerTrackAccessor(const PMarkerTrackAccessor& other);
    PMarkerTrackAccessor& operator=(const PMarkerTrackAccessor&) = delete;
    ~PMarkerTrackAccessor() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IMarkerTrack -----
    int32 getMarkerCount() override;
    void addMarker(double /*seconds*/, int32 /*option*/) override {}
    int32 getMarkerPosition(int32 /*index*/, double& /*seconds*/) override { return 0; }
    int32 findMarker(int32 direction, double& seconds) override;
    int32 getCycleMarkerCount() override { return 0; }
    void setCycleMarker(int32 /*index*/, double /*left*/, double /*right*/) override {}
    int32 getCycleMarker(int32 /*index*/, double& /*start*/, double& /*end*/) override { return 0; }
    int32 hasPositionMarkers() override { return 0; }
    void showMarkerWindow() override {}

    IMarkerPlayRanges* getTrack() const { return track; }
    // The arranger track the accessor was made over, or null.
    MPlayRangeTrackEvent* getPlayRangeTrack() const;

protected:
    // The transport's locators in seconds; false without a transport.
    virtual bool getLocators(double& left, double& right) const;
    // The play-order engine installed in the transport's time transformer,
    // or null; the answer is valid until the next call.
    virtual IMarkerPlayOrderEngine* findEngine() const;

private:
    int32 findWithEngine(IMarkerPlayOrderEngine& engine, int32 direction, double& seconds);
    int32 findBetweenLocators(int32 direction, double left, double right, double& seconds);

    // Set when made over the arranger track; `track` then points to it.
    std::unique_ptr<PPlayRangeMarkers> ownRanges;
    IMarkerPlayRanges* track;
    mutable std::unique_ptr<PPlayOrderEngineMarkers> engineMarkers;
};
