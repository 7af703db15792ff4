#pragma once
// The elements that show or set a value within a range: "scrollbar",
// "slider", "knob", "progressbar", "bitmapscale" and "scrolldisplay". Their
// records leave out some fields on purpose (the slider's bitmap and rotary
// multiplier, the progress bar's style, the scroll display's bitmap font):
// a node read from the compiled cache has their construction defaults.
//
// A knob element's "knobmode" is no field: reading it sets the program-wide
// knob mode that every knob control reads at mouse-down (UKnob::setKnobMode).

#include "gui/description/fviewnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

#include <string>

class FScrollBarNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FScrollBarNode, FViewNode, 56)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // 0 horizontal, 1 vertical.
    int32 getOrientation() const { return orientation; }
    const std::string& getBitmapsName() const { return bitmapsName; }

private:
    int32 orientation = 0;
    std::string bitmapsName;
};

class FSliderNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FSliderNode, FViewNode, 57)
public:
    // A bitmap slider without a background bitmap draws a strip.
    static constexpr int32 kNoBackground = 0x4000;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getSliderStyle() const { return sliderStyle; }
    int32 getRotaryMultiplier() const { return rotaryMultiplier; }
    const std::string& getBitmapName() const { return bitmapName; }
    const std::string& getHandleName() const { return handleName; }
    const std::string& getBackgroundName() const { return backgroundName; }
    const UPoint& getOffset() const { return offset; }
    const UColor& getStripColor() const { return stripColor; }

private:
    // Horizontal until an element says otherwise.
    int32 sliderStyle = 8;
    int32 rotaryMultiplier = 16;
    std::string bitmapName;
    std::string handleName;
    std::string backgroundName;
    UPoint offset;
    UColor stripColor;
};

class FKnobNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FKnobNode, FViewNode, 58)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getKnobStyle() const { return knobStyle; }
    const std::string& getHandleName() const { return handleName; }
    const std::string& getBackgroundName() const { return backgroundName; }
    const std::string& getBitmapName() const { return bitmapName; }
    const UPoint& getOffset() const { return offset; }

private:
    int32 knobStyle = 0;
    std::string handleName;
    std::string backgroundName;
    std::string bitmapName;
    UPoint offset;
};

class FBitmapScaleNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FBitmapScaleNode, FViewNode, 73)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // A scale needs both its bitmap and its background.
    bool isValid() const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getMaximumName() const { return maximumName; }
    int32 getScaleStyle() const { return scaleStyle; }
    const std::string& getBitmapName() const { return bitmapName; }
    const std::string& getBackgroundName() const { return backgroundName; }
    const UPoint& getOffset() const { return offset; }
    int32 getSegmentSize() const { return segmentSize; }

private:
    std::string maximumName;
    int32 scaleStyle = 0;
    std::string bitmapName;
    std::string backgroundName;
    UPoint offset;
    int32 segmentSize = 1;
};

class FProgressBarNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FProgressBarNode, FViewNode, 78)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;

    int32 getProgressStyle() const { return progressStyle; }

private:
    int32 progressStyle = 0;
};

class FScrollDisplayNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FScrollDisplayNode, FViewNode, 83)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getBitmapFontName() const { return bitmapFontName; }
    int32 getStep() const { return step; }
    int32 getDistance() const { return distance; }
    const std::string& getModeValueName() const { return modeValueName; }
    int32 getRate() const { return rate; }

private:
    std::string bitmapFontName;
    int32 step = 1;
    int32 distance = 0;
    std::string modeValueName;
    // Only a node made empty has this rate: reading an element without "rate" gives 0.
    int32 rate = 150;
};
