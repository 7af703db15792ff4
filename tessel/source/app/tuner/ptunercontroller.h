#pragma once
// PTunerController, the one controller behind the project window's tuner
// panel. The tuning is done by the plug-in in insert slot 1 of the mixer's
// first output channel: the panel's display values are proxies of that
// plug-in's parameters, and switching the tuner on routes the selected
// channel alone through it (the channel soloed, the inserts and EQs of the
// audio and instrument channels bypassed, the FX channels muted, output 1's
// other inserts and its EQ bypassed while slot 1 is on).
//
// Every setting the tuner changes is remembered with the value it had, and
// switching off puts those back, so a look at the tuner leaves the user's
// own bypasses and mutes as they were.
//
// There is one controller, made on first request; releasing it down to the
// program's own reference destroys it. GUI thread only.

#include "gui/values/fcontroller.h"

#include <vector>

class QEBChannel;
class QEBMixerDevice;
class UValue;
class UValueContainer;

class PTunerController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PTunerController, FController)

public:
    static constexpr int32 kEnableTag = 100;

    // The display values and the paths of output channel 1 they follow.
    struct Binding
    {
        const char8* name;
        const char8* path;
    };
    static constexpr Binding kBindings[] = {
        {"note", "inserts/slot1:param2"},   {"octave", "inserts/slot1:param4"},
        {"cent", "inserts/slot1:param3"},   {"locked", "inserts/slot1:param7"},
        {"intune", "inserts/slot1:param8"},
    };

    // The program's controller, made on first request (no reference added).
    static PTunerController* getInstance();
    // Null until the first request.
    static PTunerController* existing();
    // The terminator "PTunerController": the program's reference goes.
    static void releaseInstance();

    PTunerController();
    PTunerController(const PTunerController&) = delete;
    PTunerController& operator=(const PTunerController&) = delete;
    ~PTunerController() override;
    CmObject* clone() const override { return nullptr; }

    // Releasing the program's controller down to its own reference destroys
    // it and answers 0.
    int32 releaseRef() override;

    // On: needs a selected mixer channel, else "enableTuner" goes back to 0
    // and nothing changes. Off: puts back what switching on changed.
    void setTunerEnabled(bool on);
    bool isTunerOn() const { return switchedOn; }

    // "enableTuner", "note", "octave", "cent", "intune", "locked".
    UValue* findValue(const char8* name) override;
    // "mixerdevice": the mixer device's controller interface; else none.
    IController* findSubController(const char8* name);
    // An edit of "enableTuner" switches (on for 1 or more).
    void update(CmObject* sender, int32 code) override;

    // How many settings switching off would put back.
    int32 countRemembered() const { return static_cast<int32>(remembered.size()); }

private:
    // The settings the tuner changes on a channel.
    enum Setting : int32
    {
        kInsertsBypass,
        kEqBypass,
        kMute,
        kSlotBypass,
        kSlotOn,
    };
    struct Remembered
    {
        // One reference each, given back once the setting is put back.
        QEBChannel* channel;
        Setting setting;
        int32 previous;
        // Whether the tuner changed it: only those are put back.
        bool changed;
    };

    static UValue* settingValue(QEBChannel& channel, Setting setting);
    void bindDisplayValues(QEBMixerDevice& mixer);
    // What the setting is now, unless it is remembered already.
    Remembered* remember(QEBChannel& channel, Setting setting);
    // Sets the channel's setting, remembering what it was the first time.
    void apply(QEBChannel& channel, Setting setting, int32 number);
    // False when the setting is absent or had the number already.
    static bool put(QEBChannel& channel, Setting setting, int32 number);
    static void putBack(const Remembered& entry);
    void switchOn(QEBMixerDevice& mixer);
    void switchOff();

    UValueContainer* values = nullptr;
    UValue* enable = nullptr;
    std::vector<Remembered> remembered;
    bool switchedOn = false;
};
