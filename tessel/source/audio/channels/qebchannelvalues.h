#pragma once
// The observable values of a mixer channel's strip: the fader (a position on
// the fader law, shown in percent or in dB), pan, input gain and the meters.
// Faders, knobs, text boxes, remotes, automation and mixer groups all work on
// these same objects. The values carry no locks: the channel reads their
// gains on the GUI thread and hands them to its processing unit.

#include "audio/mixer/pmixerdevice.h"
#include "base/values/ufloatvalue.h"

#include <vector>

// A fader level stored as its position, 0 to 32767 (25856 unity), shown as a
// percentage of the unity position: 0, 100 at unity, 120 at the top.
class QEBVolumeValue : public PMixerGroupdBValue
{
    CM_DECLARE_CLASS(QEBVolumeValue, PMixerGroupdBValue)

    static constexpr int32 kUnity = 25856;
    static constexpr int32 kTop = 32767;

    QEBVolumeValue();
    QEBVolumeValue(const QEBVolumeValue& other);

    float getGain() const;
    // `positionToGain` of maximum × x.
    float getGainAt(double normalized) const;
    // Positions above the top are clamped; sends the update.
    void setGain(double gain);
    // The same position, without the update message (dependents still hear
    // the change).
    void setGainQuietly(double gain);
    double normalizedToDb(double normalized) const;
    // Not clamped: +10 dB lies above 1.0.
    double dbToNormalized(double db) const;

    // Exactly 1 dB a step; silence stays at the bottom.
    void increment() override;
    void decrement() override;
    void toString(Veltraxon::String& out) const override;
    // The first integer of the text, in percent.
    void fromString(const char16* text) override;

    void storeGroupReference() override;
    void applyGroupDelta(double delta) override;
    double getGroupDelta() const override;

protected:
    // Sets the float and sends one update message.
    void setPositionAndUpdate(double position);
};

// A fader level shown in dB, whose top stands for `maxGain`.
class QEBVolumeValue2 : public QEBVolumeValue
{
    CM_DECLARE_CLASS(QEBVolumeValue2, QEBVolumeValue)

    QEBVolumeValue2() = default;
    QEBVolumeValue2(const QEBVolumeValue2& other) = default;

    float getMaxGain() const { return maxGain; }
    void setMaxGain(float gain) { maxGain = gain; }
    // Unity stays unity, the top gives maxGain.
    float getScaledGain() const;
    void setScaledGain(double gain);

    void toString(Veltraxon::String& out) const override;
    // The first number as dB; a text without one leaves the value alone.
    void fromString(const char16* text) override;

private:
    float maxGain = 2.0f;
};

// A pan position, 0 (left, front or top) to 32767, centre 16384; mode 3
// shows the two channel levels of the project's pan law in dB.
class QEBPanValue : public UFloatValue
{
    CM_DECLARE_CLASS(QEBPanValue, UFloatValue)

    static constexpr float kCentre = 16384.0f;
    enum Mode : int32
    {
        kLeftRight = 0,
        kFrontRear = 1,
        kTopBottom = 2,
        kBalance = 3,
    };

    QEBPanValue();
    QEBPanValue(const QEBPanValue& other) = default;

    int32 getPanMode() const { return panMode; }
    void setPanMode(int32 mode) { panMode = mode; }
    using UFloatValue::getDefaultFloat;
    float getDefaultFloat() const { return kCentre; }
    bool resetToDefault() override
    {
        setFloat(kCentre);
        return true;
    }

    // The two levels of the balance mode (linear) at the current position.
    void getLevels(double& left, double& right) const;

    void toString(Veltraxon::String& out) const override;
    void toShortString(Veltraxon::String& out) const;
    void fromString(const char16* text) override;

    // The centre gain of the pan law: the running mixer's, 0.5 without one.
    // Tests put theirs in place (null restores the mixer's).
    using PanLawSource = float (*)();
    static void setPanLawSource(PanLawSource source);
    static float centreGain();

private:
    int32 panMode = kBalance;
};

// Forwards to one value, or to a stereo and a front-rear pan together.
// The targets are not held; the owner sets them and outlives them.
class QEBPanVolumeValue : public UValue
{
    CM_DECLARE_CLASS(QEBPanVolumeValue, UValue)

    QEBPanVolumeValue() = default;
    QEBPanVolumeValue(const QEBPanVolumeValue& other) = default;

    void setPrimary(UValue* value) { primary = value; }
    void setSecondary(UValue* value) { secondary = value; }
    UValue* getPrimary() const { return primary; }
    UValue* getSecondary() const { return secondary; }

    void setValue(int32 number) override;
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    void increment() override;
    void decrement() override;
    void setValueAndUpdate(int32 number);
    void enableNotify(bool state) override;
    // The gesture belongs to the primary value: its editing flag, learn
    // observer and controller see it, this value's own flag stays clear.
    void beginEdit() override;
    void endEdit() override;
    bool isEditing() const override;
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

private:
    UValue* primary = nullptr;
    UValue* secondary = nullptr;
};

// The input gain (trim): positions 0 to 32767, ±48 dB around unity at 16384.
class QEBInputGainValue : public UFloatValue
{
    CM_DECLARE_CLASS(QEBInputGainValue, UFloatValue)

    static constexpr float kCentre = 16384.0f;

    QEBInputGainValue();
    QEBInputGainValue(const QEBInputGainValue& other) = default;

    using UFloatValue::getDefaultFloat;
    float getDefaultFloat() const { return kCentre; }
    bool resetToDefault() override
    {
        setFloat(kCentre);
        return true;
    }
    float getGain() const;
    void setGain(double gain);

    // 1 dB a step, 0.1 dB while Shift is held.
    void increment() override;
    void decrement() override;
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

private:
    void step(double db);
};

// One meter reading, a linear amplitude shown in dB.
class QebMeterFloatValue : public UFloatValue
{
    CM_DECLARE_CLASS(QebMeterFloatValue, UFloatValue)

    QebMeterFloatValue() : UFloatValue(0.0f, 1.0f) {}
    QebMeterFloatValue(const QebMeterFloatValue& other) = default;

    void toString(Veltraxon::String& out) const override;
};

namespace Veltraxon
{

class IMeterValue : public FUnknown
{
public:
    virtual int32 getChannelCount() = 0;
    // With a reference for the caller; null for a bad index.
    virtual UValue* getMeterValue(int32 channel) = 0;
    virtual UValue* getMeterMaxValue(int32 channel) = 0;

    static const FUID iid;

protected:
    ~IMeterValue() = default;
};

} // namespace Veltraxon

// The multichannel meter of a channel: per channel a level and its maximum
// reading. Its integer is the channel count.
class QebChannelMeterValue : public UValue, public Veltraxon::IMeterValue
{
    CM_DECLARE_CLASS_IDENTITY(QebChannelMeterValue, UValue)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kMeterTag = 4009;
    static constexpr int32 kMeterMaxTag = 4010;

    QebChannelMeterValue() = default;
    QebChannelMeterValue(const QebChannelMeterValue&) = delete;
    QebChannelMeterValue& operator=(const QebChannelMeterValue&) = delete;
    ~QebChannelMeterValue() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 getValue() const override { return static_cast<int32>(meters.size()); }

    // Grows or shrinks both lists; one change signal when anything moved.
    void setChannelCount(int32 count);
    // Each list takes a reference; an index at or past the end appends.
    void setChannelValues(int32 channel, QebMeterFloatValue* meter, QebMeterFloatValue* meterMax);

    int32 getChannelCount() override { return static_cast<int32>(meters.size()); }
    UValue* getMeterValue(int32 channel) override { return entry(meters, channel); }
    UValue* getMeterMaxValue(int32 channel) override { return entry(maxima, channel); }

private:
    static UValue* entry(const std::vector<QebMeterFloatValue*>& list, int32 channel);
    static bool resize(std::vector<QebMeterFloatValue*>& list, size_t count, int32 tag);
    static void place(std::vector<QebMeterFloatValue*>& list, int32 channel, QebMeterFloatValue* value);

    std::vector<QebMeterFloatValue*> meters;
    std::vector<QebMeterFloatValue*> maxima;
};
