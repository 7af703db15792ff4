#pragma once
// The values a channel EQ band is made of, so that every control, automation
// lane and remote sees the same range, text, entry and step: gain (-24 to
// +24 dB over 0..32766), quality (0.33 to 36 over 0..32767), frequency (20 Hz
// to 20 kHz, stored linearly or on a cube-root scale) and the filter type of
// a band position, with the table of filter types. Also the older form of an
// EQ preset.
//
// The frequency storage mode is one process-wide switch: linear at start,
// cube-root from the first EQ reset on, for the rest of the run.

#include "base/values/ufloatvalue.h"
#include "gui/values/umenuvalue.h"

class QEBGainValue : public UIntValue
{
    CM_DECLARE_CLASS(QEBGainValue, UIntValue)

    static constexpr int32 kMax = 32766;

    QEBGainValue() : UIntValue(0, kMax) {}
    QEBGainValue(const QEBGainValue& other) = default;

    using UIntValue::getDefault;
    int32 getDefault() const { return defaultValue; }
    bool setDefault(int32 value) override
    {
        defaultValue = value;
        return true;
    }
    bool resetToDefault() override
    {
        setValue(defaultValue);
        return true;
    }
    // n × 48 − 24.
    double getDb() const { return getNormalized() * 48.0 - 24.0; }

    // Tenths of a dB: "0.0" at 16383, "-24.0" at 0.
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    // About 0.1 dB a step.
    void increment() override;
    void decrement() override;

private:
    int32 defaultValue = 0;
};

class QEBQValue : public UIntValue
{
    CM_DECLARE_CLASS(QEBQValue, UIntValue)

    static constexpr int32 kMax = 32767;

    QEBQValue() : UIntValue(0, kMax) {}
    QEBQValue(const QEBQValue& other) = default;

    using UIntValue::getDefault;
    int32 getDefault() const { return defaultValue; }
    bool setDefault(int32 value) override
    {
        defaultValue = value;
        return true;
    }
    bool resetToDefault() override
    {
        setValue(defaultValue);
        return true;
    }
    // 0.33 + 35.67 × n.
    double getQFactor() const { return 0.33 + 35.67 * getNormalized(); }
    // The value's kind is not changed: the filter code is kept for the text.
    void setKind(int32 code) override { filterCode = code; }
    int32 getFilterCode() const { return filterCode; }

    // Shelf and pass types name themselves; others show 12 × n.
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    void increment() override;
    void decrement() override;

private:
    int32 defaultValue = 0;
    int32 filterCode = 0;
};

class QEBFreqValue : public UFloatDefValue
{
    CM_DECLARE_CLASS(QEBFreqValue, UFloatDefValue)

    QEBFreqValue();
    QEBFreqValue(const QEBFreqValue& other) = default;

    // The process-wide storage mode.
    static bool isCubeRootMode();
    static void setCubeRootMode(bool on);
    static double storedOf(double hz);
    static double hzOf(double stored);

    float getHz() const;
    void setHz(float hz);
    // setHz, then tells the owner (message 1).
    void setHzAndNotify(float hz);

    void toString(Veltraxon::String& out) const override;
    // With a limit of 8 or less the number alone.
    void toShortString(Veltraxon::String& out, int32 limit) const;
    // A trailing "+", "-", "*" or "/" works on the current frequency.
    void fromString(const char16* text) override;
    // 10^±0.0225 a step.
    void increment() override;
    void decrement() override;
};

// The filter type of a band position (0 low, 1 middle, 2 high): an index
// into the codes of its position. Only codes up to 5 are offered.
class QebEqTypeValue : public UMenuValue
{
    CM_DECLARE_CLASS(QebEqTypeValue, UMenuValue)

    enum Mode : int32
    {
        kLowBand = 0,
        kMiddleBand = 1,
        kHighBand = 2,
    };

    QebEqTypeValue();
    QebEqTypeValue(const QebEqTypeValue& other) = default;

    // Sets the range, kind and default index of the position.
    void setMode(int32 mode);
    int32 getMode() const { return mode; }
    int32 getFilterCode() const;
    static int32 filterCodeOf(int32 mode, int32 index);
    // The name of a code (translated at start-up); empty for none.
    static const char16* filterName(int32 code);
    // Old preset codes as menu indexes: 1 → 0, 2 and 3 → 1, others → 2.
    static int32 indexOfOldCode(int32 code);
    using UIntValue::getDefault;
    int32 getDefault() const { return defaultIndex; }
    bool resetToDefault() override
    {
        setValue(defaultIndex);
        return true;
    }

    int32 bound(int32 index) const override;
    void setValue(int32 index) override;
    int32 getMin() const override { return 0; }
    int32 getMax() const override { return maxIndex; }
    void increment() override;
    void decrement() override;
    void toString(Veltraxon::String& out) const override;
    void getText(Veltraxon::String& out) const override { toString(out); }
    // The attached menu gets one item per offered code (tag = index).
    void buildMenu() override;

private:
    int32 mode = kMiddleBand;
    int32 maxIndex = 1;
    int32 defaultIndex = 0;
};

// The older EQ preset: per band a menu index, the on state, gain in dB,
// frequency in Hz and Q in the engine's unit (Q factor / 36).
class QEBEqPreset : public CmObject
{
    CM_DECLARE_CLASS(QEBEqPreset, CmObject)

    QEBEqPreset() = default;
    QEBEqPreset(const QEBEqPreset& other) = default;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    int32 type[4] = {};
    int32 enable[4] = {};
    float gain[4] = {};
    float freq[4] = {};
    float q[4] = {};
};
