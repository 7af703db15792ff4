#pragma once
// What the transport device asks of parts of the program that come later: the
// transport panel window, the metronome setup, the retrospective recording and
// the global automatic-quantize switch. Each is a hook that its owner installs
// at start-up; until then the device finds nothing to open, the retrospective
// recording has nothing to record and the quantize switch is a plain switch.
// GUI thread only.

#include "base/object/ftypes.h"

class CmObject;
class GAction;
class UValue;

struct TransportServices
{
    // The transport panel window.
    struct Panel
    {
        bool (*exists)() = nullptr;
        // Creates and opens the panel when it is absent; false when it cannot.
        bool (*open)() = nullptr;
        void (*close)() = nullptr;
        // Hands an action to the panel; false when it is absent or refuses.
        bool (*handAction)(GAction* action) = nullptr;
        // The panel's window, not held; null when it is absent.
        CmObject* (*window)() = nullptr;
    };

    // The retrospective recording: records the retained input and answers
    // whether it did; whether the retained input holds data.
    struct Retrospective
    {
        bool (*record)() = nullptr;
        bool (*hasData)() = nullptr;
    };

    static Panel& panel();
    // Opens the metronome setup; answers whether it opened.
    static bool (*&metronomeSetup())();
    static Retrospective& retrospective();

    // The hooks above, each answering "none" while not installed.
    static bool panelExists();
    static bool openPanel();
    static void closePanel();
    static bool handToPanel(GAction* action);
    static CmObject* panelWindow();
    static bool openMetronomeSetup();
    static bool recordRetrospective();
    static bool hasRetrospectiveData();

    // The global automatic-quantize switch ("autoQuantize").
    static UValue& autoQuantize();
};
