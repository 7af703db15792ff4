#pragma once
// The mixer window: the channels of one mixer device as a horizontal row of
// channel strips, one for each channel its filter lets through, ordered by
// the channels' mixer order. The window is a dependent of the device and of
// every channel it shows: a change of the device rebuilds the row (strips of
// channels still shown are moved, not made anew), and a channel that goes
// takes its strip along and the others are numbered again. The track mixer
// window builds on it.

#include "gui/views/ubaseview.h"

#include <vector>

class PChannelStrip;
class PMixerChannel;
class PMixerChannelFilter;
class PMixerDevice;
class URowColumn;
class UScrollView;
class UValue;

class PMixerWindow : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(PMixerWindow, UBaseView)

    static constexpr int32 kStripKind = 1000;

    // No strip is made here: the device's first notice or `rebuildStrips`
    // makes them. The device is not held.
    PMixerWindow(const Veltraxon::Rect& frame, int32 windowStyle, PMixerDevice* device, bool withScrollView);
    PMixerWindow(const PMixerWindow&) = delete;
    PMixerWindow& operator=(const PMixerWindow&) = delete;
    ~PMixerWindow() override;
    CmObject* clone() const override { return nullptr; }

    // ----- Own virtual operations, in slot order -----
    // The channel's strip view of kind 1000; null when it makes none.
    virtual UView* createStrip(PMixerChannel* channel);
    // As wide as the row needs (at most the desktop's width); height kept.
    virtual void fitToStrips();
    // Every strip of the row hears its position, from 0.
    virtual void numberStrips();

    // Not owned; null shows every channel.
    void setChannelFilter(PMixerChannelFilter* filter) { channelFilter = filter; }
    PMixerChannelFilter* getChannelFilter() const { return channelFilter; }

    // Null for none, a refused channel or one that makes no strip; else the
    // strip, placed before the first shown channel of a greater order.
    UView* addStrip(PMixerChannel* channel);
    // False when the row is empty or no strip shows the channel.
    bool removeStrip(PMixerChannel* channel);
    // Keeps the strips of accepted channels in the device's order, drops the
    // others and adds strips for accepted channels not shown yet.
    void rebuildStrips();
    // The strip under a point of the window (local coordinates).
    PChannelStrip* findStripAt(const Veltraxon::Point& where);
    PMixerChannel* findChannelAt(const Veltraxon::Point& where);
    // The strip of a channel in the row, null when none.
    PChannelStrip* findRowStrip(PMixerChannel* channel) const;

    // The two values the mixer device hands out as "viewInputs" and
    // "viewOutputs"; each access makes the window their owner again.
    UValue* getInputsValue();
    UValue* getOutputsValue();

    PMixerDevice* getDevice() const { return device; }
    UScrollView* getScrollView() const { return scrollView; }
    URowColumn* getStripRow() const { return stripRow; }
    UView* getOuterView() const;
    const std::vector<PMixerChannel*>& getShownChannels() const { return shown; }
    bool isShown(const PMixerChannel* channel) const;

    // "Link Channels" and "Unlink Channels" of the category "Mixer" (1,
    // carried out for "Interpret" only); any other action answers 0.
    bool notify(FMessage& message) override;
    // The device: rebuild. A shown channel that goes: its strip goes.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

protected:
    // The device's channel list, as mixer channels, in its order.
    std::vector<PMixerChannel*> deviceChannels() const;
    // Lets go of the device (it went).
    void forgetDevice();

private:
    bool accepts(PMixerChannel* channel) const;
    void forgetShown(PMixerChannel* channel);
    void refreshRow();

    PMixerDevice* device = nullptr;
    UScrollView* scrollView = nullptr;
    URowColumn* stripRow = nullptr;
    PMixerChannelFilter* channelFilter = nullptr;
    UValue* inputs = nullptr;
    UValue* outputs = nullptr;
    std::vector<PMixerChannel*> shown;
};
