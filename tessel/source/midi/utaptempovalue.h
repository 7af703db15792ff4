#pragma once
// Tap tempo: a tempo measured from beats the user taps on a MIDI keyboard or
// the computer keyboard. `UTapTempoValue` shows the tempo being tapped and
// owns the provider that hears the taps and computes it. While enabled the
// value shows the project tempo until the taps give one; a series that ends
// (a tap too early or too late, a transport start or stop, 4 s of silence
// after at least three taps) sets the value to 0, which tells the owner to
// take `getLastTempo` and switch tapping off.
//
// MIDI taps arrive on the MIDI input thread: they are posted to the provider
// as messages with their time, so the series and the value change only on
// the GUI thread, as key taps and the idle time-out do.

#include "base/values/ufloatvalue.h"
#include "gui/controller/iinputhooks.h"
#include "midi/imidieventreceiver.h"

class PMidiInput;
class UTapTempoValue;

class TapTempoProvider : public CmObject, public IMidiEventReceiver, public IKeyboardHook
{
public:
    enum Source : uint16
    {
        kMidi = 1,
        kKeys = 2,
    };
    // Steadier smoothing, and a tempo from the third tap on in 4/4.
    static constexpr int16 kSteadyMode = 100;
    // Seconds of a monotonic clock (the platform's by default).
    using TimeSource = double (*)();

    TapTempoProvider(UTapTempoValue* owner, uint16 sources, int16 mode, bool passKeys);
    TapTempoProvider(const TapTempoProvider&) = delete;
    TapTempoProvider& operator=(const TapTempoProvider&) = delete;
    ~TapTempoProvider() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    CmObject* clone() const override { return nullptr; }

    // Listens to "All MIDI Inputs" and the keys as its sources say, hears the
    // idle passes and starts a new series. Once until deactivated.
    void activate();
    void deactivate();
    bool isActive() const { return active; }

    // A tap at a time in seconds; GUI thread.
    void tap(double seconds);
    double getLastTempo() const { return lastTempo; }
    int32 getTapsNeeded() const { return tapsNeeded; }

    // Any thread: a note-on with a velocity is a tap; never consumed.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    // "Tap" (posted by the MIDI input) and "Idle".
    bool notify(FMessage& message) override;

    void setTimeSource(TimeSource source) { timeSource = source; }
    uint16 getSources() const { return sources; }
    int16 getMode() const { return mode; }
    bool getPassKeys() const { return passKeys; }
    PMidiInput* getInputPort() const { return inputPort; }

private:
    void reset();
    // The series ended: a new one starts and the value shows 0.
    void endSeries();
    double now() const;

    int32 count = 1;
    int32 trend = 0;
    double interval = 0.0;
    double mean = 0.0;
    double sum = 0.0;
    double firstInterval = 0.0;
    double lastTap = 0.0;
    bool resetPending = true;
    bool running = false;
    double lastTempo = 0.0;
    UTapTempoValue* value; // the owner, not counted
    int32 numerator = 4;
    int32 denominator = 4;
    int32 tapsNeeded = 4;
    PMidiInput* inputPort = nullptr;
    uint16 sources;
    int16 mode;
    bool passKeys;
    bool active = false;
    TimeSource timeSource = nullptr;
};

class UTapTempoValue : public UFloatValue
{
    CM_DECLARE_CLASS_IDENTITY(UTapTempoValue, UFloatValue)

    // 0 to 300 beats a minute, disabled until tapping is switched on.
    UTapTempoValue(uint16 sources, int16 mode, bool passKeys);
    UTapTempoValue(const UTapTempoValue& other) = delete;
    ~UTapTempoValue() override;
    CmObject* clone() const override { return nullptr; }

    // On: the value shows the project tempo at the transport's position and
    // the provider listens; off: it stops.
    void setEnabled(bool state) override;
    TapTempoProvider& getProvider() { return *provider; }
    double getLastTempo() const { return provider->getLastTempo(); }
    // The project tempo when tapping was last switched on; 0 while off.
    double getProjectTempo() const { return projectTempo; }

    // The project tempo at the transport's position (120 without a transport).
    static double currentProjectTempo();

private:
    TapTempoProvider* provider;
    double projectTempo = 0.0;
};
