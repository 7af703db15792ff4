#pragma once
// TWindspeedPreference, the "Wind Speed Options" page of the transport
// preferences: whether winding adjusts its speed to the zoom of the view or
// runs at a fixed speed factor, and the factor of fast winding. The page keeps
// its own copy until it is applied to the transport device, and its state in
// the defaults group "WindSpeedOptions" under "Attributes".

#include "gui/preferences/gpreferencevalue.h"
#include "base/values/uvalue.h"

class FAttributes;
class TransportDevice;

class TWindspeedPreference : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(TWindspeedPreference, GPreference)

    enum Tag : int32
    {
        kAdjustToZoom = 1,
        kFixed = 2,
        kSpeed = 3,
        kFactor = 4,
    };

    // Takes its state from the device (not held; it outlives the page).
    explicit TWindspeedPreference(TransportDevice* device);
    TWindspeedPreference(const TWindspeedPreference& other);
    ~TWindspeedPreference() override;

    void update(CmObject* sender, int32 code) override;
    void revert() override;
    void apply() override;
    UView* createView(const URect& frame) override;
    // The page's state into the defaults, and back followed by apply.
    void save() override;
    void load() override;
    // The page's view went away.
    void pageClosed() { built = false; }

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    UValue& getAdjustToZoom() { return adjustToZoom; }
    UValue& getFixed() { return fixed; }
    UIntValue& getSpeed() { return speed; }
    UIntValue& getFactor() { return factor; }
    bool isBuilt() const { return built; }

private:
    void select(bool fixedSpeed);
    void bind();

    TransportDevice* device;
    UValue adjustToZoom;
    UValue fixed;
    UIntValue speed{2, 50};
    UIntValue factor{2, 50};
    bool built = false;
    bool selecting = false;
};
