#pragma once
// PAudioWarpScale: the warp scale of a clip, a list of tabs that map a
// position of the clip's audio (samples) onto a warped position, linear
// between tabs and with the slope of the nearest pair beyond them (slope 1
// with fewer than two tabs). A stand-in until time warping brings the real
// scale under this name.

#include "base/object/cmobject.h"

#include <vector>

class PWarpTab : public CmObject
{
    CM_DECLARE_CLASS(PWarpTab, CmObject)

    explicit PWarpTab(double position = 0.0, double warped = 0.0) : position(position), warped(warped) {}
    PWarpTab(const PWarpTab& other) = default;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    double position;
    double warped;
};

class PAudioWarpScale : public CmObject
{
    CM_DECLARE_CLASS(PAudioWarpScale, CmObject)

    explicit PAudioWarpScale(CmObject* owner = nullptr) : owner(owner) {}
    PAudioWarpScale(const PAudioWarpScale& other) = default;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    // At most as many tabs as the bytes left can hold.
    bool readBinary(FArchive& archive) override;
    bool isEqual(const CmObject* other) const override;

    // Kept in order of position; a tab at a position already held replaces it.
    int32 addTab(double position, double warped);
    bool removeTab(int32 index);
    int32 getTabCount() const { return static_cast<int32>(tabs.size()); }
    PWarpTab getTab(int32 index) const;
    // The tab at exactly that position, or -1.
    int32 tabIndexAt(double position) const;
    double warpedPositionOf(int32 index) const;
    double mapPosition(double position) const;
    // Keeps the tabs in order after outside changes.
    void refresh();
    void scaleBy(double factor);
    void retime(double oldTempo, double newTempo);

    CmObject* getOwner() const { return owner; }
    // Not counted: the owner holds the scale.
    void setOwner(CmObject* newOwner) { owner = newOwner; }

private:
    struct Tab
    {
        double position;
        double warped;
    };
    std::vector<Tab> tabs;
    CmObject* owner;
};
