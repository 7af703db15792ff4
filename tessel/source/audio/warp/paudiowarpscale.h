#pragma once
// PWarpTab and PAudioWarpScale: the warp scale of a clip. A tab pins a point
// of the source audio (`position`, samples at the project rate) to where it
// lies after warping (`warped`, in the clip's own domain: ticks for a musical
// clip, samples otherwise); between two tabs the audio is stretched evenly.
//
// `warp` and `unwarp` are the scale's mapping as the warp streams and the
// contexts use it: no tab is the identity; one tab maps everything onto it;
// two tabs are a line, also beyond them; with more, positions after the last
// tab hold its value and positions before the first answer 0.
//
// `mapPosition` and `unmapPosition` are the clip's own editing map in one
// domain, without contexts: linear between tabs and with the slope of the
// nearest pair beyond them (slope 1 with a single tab). The clip's musical
// edits and constraints work with that one.
//
// Tabs are objects: the warp commands hold them across undo and redo, so the
// scale keeps one reference per tab and hands the very same tab back in.
//
// Tab order is `PWarpTab::compare`, which is not a strict weak order (two
// tabs at one position with different warped values each compare as
// smaller): tabs are only ever inserted at the place the sorted array finds,
// never sorted by it.

#include "audio/warp/twarpscale.h"
#include "base/containers/cmarray.h"

class PWarpTab : public CmObject
{
    CM_DECLARE_CLASS(PWarpTab, CmObject)

    // The empty tab, as the class registry and binary reading make it.
    PWarpTab() : position(-1.0), warped(-1.0) {}
    PWarpTab(double position, double warped) : position(position), warped(warped) {}
    PWarpTab(const PWarpTab& other) = default;

    // 0 when both values are equal, 1 when this position is greater, else -1.
    int32 compare(const CmObject* other) const override;
    // `position` then `warped`, doubles.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // "Position" then "Warped"; missing keys leave the value.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    double position;
    double warped;
};

class PAudioWarpScale : public TWarpScale
{
    CM_DECLARE_CLASS(PAudioWarpScale, TWarpScale)

    // `owner` is the clip holding the scale (not counted) or null.
    explicit PAudioWarpScale(CmObject* owner = nullptr);
    // The same owner and clones of the tabs.
    PAudioWarpScale(const PAudioWarpScale& other);
    PAudioWarpScale& operator=(const PAudioWarpScale&) = delete;
    ~PAudioWarpScale() override;

    // Every tab, in order, under the object list "WarpTab".
    bool storeAttributes(FAttributes& list) override;
    // The tabs of "WarpTab" inserted in tab order; without the list nothing
    // changes.
    bool restoreAttributes(FAttributes& list) override;
    // A 32-bit count, then each tab.
    bool writeBinary(FArchive& archive) override;
    // False, no tab read, for a class version other than 0. Tabs are added
    // as they are read; the first failed read ends the reading.
    bool readBinary(FArchive& archive) override;
    // Equal tabs in the same order.
    bool isEqual(const CmObject* other) const override;

    double warp(double value, const TWarpContext* context) const override;
    double unwarp(double value, const TWarpContext* context) const override;

    // A new tab, kept in order of position; a tab at a position already held
    // takes the warped position instead. The index, or -1 for values that
    // are not finite.
    int32 addTab(double position, double warped);
    // Takes over the caller's reference; false (the reference released) for
    // a tab already held or one whose values are not finite; false for null.
    bool insertTab(PWarpTab* tab);
    // Takes the very tab out and releases the scale's reference.
    bool removeTab(PWarpTab* tab);
    bool removeTabAt(int32 index);
    int32 getTabCount() const { return tabs.count(); }
    // No reference added; null outside the range.
    PWarpTab* getTab(int32 index) const;
    int32 indexOfTab(const PWarpTab* tab) const;
    // The tab at exactly that position, or -1.
    int32 tabIndexAt(double position) const;
    // Index of the tab nearest to the source position (a tie goes to the
    // earlier); 0 with fewer than two tabs.
    int32 findNearestTab(double position) const;
    double warpedPositionOf(int32 index) const;
    // The editing map (see the file comment), and back.
    double mapPosition(double position) const;
    double unmapPosition(double warped) const;
    // Keeps the tabs in order of position after outside changes.
    void refresh();
    // The clip's rate changed: positions times the factor, and the warped
    // positions too when the clip's domain is linear.
    void scaleForRateChange(float factor);
    // The clip's tempo changed: warped positions of a musical clip times
    // new / old; nothing for a linear clip or a tempo that is not positive.
    void scaleForTempoChange(float oldTempo, float newTempo);
    // Source positions times the factor, warped positions unchanged.
    void scaleBy(double factor);
    // Warped positions follow a tempo change of the audio, whatever the domain.
    void retime(double oldTempo, double newTempo);

    // Samples at the project's rate (the owner's project, else the
    // transport's), worked out at every call.
    TTimeDomain getSampleDomain() const;
    // The owner's own domain; samples at 44100 without one.
    TTimeDomain getClipDomain() const;
    // Values relative to the context's start, between the clip or sample
    // domain and the context's domain.
    double clipToContext(double value, const TWarpContext& context) const;
    double contextToClip(double value, const TWarpContext& context) const;
    double samplesToContext(double value, const TWarpContext& context) const;
    double contextToSamples(double value, const TWarpContext& context) const;

    CmObject* getOwner() const { return owner; }
    // Not counted: the owner holds the scale.
    void setOwner(CmObject* newOwner) { owner = newOwner; }

private:
    PWarpTab* tabAt(int32 index) const { return static_cast<PWarpTab*>(tabs.at(index)); }
    // As insertTab, but behind every tab at the same position: the stored
    // forms keep tabs in order, so tabs at one position read back in the
    // order they were written (insertTab puts a tab in front of its equal).
    bool insertReadTab(PWarpTab* tab);

    CmObject* owner;
    CmArray tabs;
};
