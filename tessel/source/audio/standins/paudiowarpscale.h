#pragma once
// PAudioWarpScale: the warp scale of a clip, a list of tabs that map a
// position of the clip's audio (samples) onto a warped, musical position
// (ticks), linear between tabs and with the slope of the nearest pair beyond
// them (slope 1 with fewer than two tabs). A stand-in until time warping
// brings the real scale under this name.
//
// Tabs are objects: the warp commands hold them across undo and redo, so the
// scale keeps one reference per tab and hands the very same tab back in.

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
    // Copies of the tabs.
    PAudioWarpScale(const PAudioWarpScale& other);
    PAudioWarpScale& operator=(const PAudioWarpScale&) = delete;
    ~PAudioWarpScale() override;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    // At most as many tabs as the bytes left can hold.
    bool readBinary(FArchive& archive) override;
    bool isEqual(const CmObject* other) const override;

    // A new tab, kept in order of position; a tab at a position already held
    // takes the warped position instead. The index, or -1 for values that
    // are not finite.
    int32 addTab(double position, double warped);
    // Takes over the caller's reference; false (the reference released) for
    // null or a tab already held.
    bool insertTab(PWarpTab* tab);
    // Takes the tab out and releases the scale's reference.
    bool removeTab(PWarpTab* tab);
    bool removeTabAt(int32 index);
    int32 getTabCount() const { return static_cast<int32>(tabs.size()); }
    // No reference added; null outside the range.
    PWarpTab* getTab(int32 index) const;
    int32 indexOfTab(const PWarpTab* tab) const;
    // The tab at exactly that position, or -1.
    int32 tabIndexAt(double position) const;
    double warpedPositionOf(int32 index) const;
    // Source position to warped position, and back.
    double mapPosition(double position) const;
    double unmapPosition(double warped) const;
    // Keeps the tabs in order after outside changes.
    void refresh();
    // Source positions times the factor (the audio's rate changed).
    void scaleBy(double factor);
    // Warped positions follow a tempo change of the audio.
    void retime(double oldTempo, double newTempo);

    CmObject* getOwner() const { return owner; }
    // Not counted: the owner holds the scale.
    void setOwner(CmObject* newOwner) { owner = newOwner; }

private:
    void clearTabs();

    std::vector<PWarpTab*> tabs;
    CmObject* owner;
};
