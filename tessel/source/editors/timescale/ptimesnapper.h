#pragma once
// PTimeSnapper, the small base of the editors' snapper: times snap to the
// step chosen in the time scale's snap value, pixels only while the editor's
// snap switch is on. The editors' snapper derives from it and adds its
// offsets.

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

class FAttributes;
class PTimeEditController;
class PTimeScale;

class PTimeSnapper : public CmObject
{
public:
    const char* className() const override { return "PTimeSnapper"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, "PTimeSnapper") == 0; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PTimeSnapper") == 0) || CmObject::isA(name);
    }

    // `owner` is the editor's controller, or an object (a time view) that
    // leads to it; not held.
    explicit PTimeSnapper(CmObject* owner) : owner(owner) {}
    PTimeSnapper(const PTimeSnapper& other) = default;

    // ----- Virtual operations, in slot order -----
    virtual bool snapTime(TTime& time, int32 flags, int32 direction);
    virtual bool snapPixel(int32& pixel, int32 flags);
    virtual bool skipsPixelSnap() { return false; }
    virtual bool isGlobalSwitchOn() { return false; }
    virtual void setOffset(TTime& offset) = 0;
    virtual void clearOffset() = 0;
    virtual CmObject* reservedQuery() { return nullptr; }

    CmObject* getOwner() const { return owner; }
    PTimeEditController* getController() const;
    PTimeScale* getTimeScale() const;

private:
    CmObject* owner = nullptr;
};

class UStringListValue;
class UValue;
class PTimeView;

// The editors' snapper: eight modes over the grid, the grid at the moved
// object's own offset, other events' edges and the project cursor (the
// last two within 20 pixel columns of the time as asked); "Shuffle" leaves
// snapping to the caller. It also owns the program-wide "Snap to Zero
// Crossing" switch, which the audio editing code reads.
class PSnapper : public PTimeSnapper
{
public:
    const char* className() const override { return "PSnapper"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, "PSnapper") == 0; }
    bool isA(const char* name) const override { return isTypeOf(name) || PTimeSnapper::isA(name); }
    CmObject* clone() const override { return new PSnapper(*this); }

    enum Mode : int32
    {
        kGrid = 0,
        kGridRelative = 1,
        kEvents = 2,
        kShuffle = 3,
        kMagneticCursor = 4,
        kGridCursor = 5,
        kEventsCursor = 6,
        kEventsGridCursor = 7,
    };
    static constexpr int32 kModeTag = 1000;
    // The distance, in pixel columns, within which edges and the cursor win.
    static constexpr int32 kCatchColumns = 20;

    // Without an owner no mode value is made.
    explicit PSnapper(CmObject* owner);
    // Shares the mode value.
    PSnapper(const PSnapper& other);
    PSnapper& operator=(const PSnapper&) = delete;
    ~PSnapper() override;

    bool snapTime(TTime& time, int32 flags, int32 direction) override;
    bool snapPixel(int32& pixel, int32 flags) override;
    bool skipsPixelSnap() override;
    bool isGlobalSwitchOn() override;
    void setOffset(TTime& time) override;
    void clearOffset() override;
    // Snapping is asked with the moved object as the flags' object.
    bool snapTimeFor(TTime& time, CmObject* moved, int32 direction);
    virtual UStringListValue* getModeValue() const { return modeValue; }

    int32 getMode() const;
    void setMode(int32 mode);
    const TTime& getOffset() const { return offset; }

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    void update(CmObject* sender, int32 code) override;
    // The nearest event edge of the view within 20 pixels (selected events
    // included); false when none is near enough.
    bool snapToNearbyEvent(TTime& time, PTimeView* view);

    // The zero-crossing switch, made by the start-up's "PSnapper" initializer.
    static UValue* getZeroCrossingValue();
    static void registerPreferences();
    static void releaseZeroCrossingValue();

private:
    PTimeView* findView() const;
    bool withinReach(double candidateSeconds, double originalSeconds) const;
    bool eventCandidate(double t, CmObject* moved, double& candidate) const;
    bool cursorCandidate(double t, CmObject* moved, double& candidate) const;
    void gridSnap(TTime& time, int32 direction) const;
    void applyRulerSnapFlag();

    UStringListValue* modeValue = nullptr;
    TTime offset{TTimeDomain::secondsDomain, 0.0};
};
