#pragma once
// How a plug-in device makes the MIDI ports of its event buses. The ports
// are MIDI classes, and the MIDI layer sits above the engine, so the MIDI
// layer installs the makers when the program starts; without them a device
// makes no ports and its plug-in gets no events.

#include "audio/plugins/device/qebparameterflow.h"

#include <atomic>

class FNode;
class PPort;
class QebEditController;

// An event input port as the device handles it on the GUI thread, beside
// the collection on the processing thread.
class IQebEventInputPort : public IQebEventInput
{
public:
    virtual PPort* getPort() = 0;
    // The plug-in's controller assignments of event bus `bus`; false
    // without a controller.
    virtual bool bindController(QebEditController* controller, int32 bus) = 0;
    virtual void setEventRate(double rate) = 0;
    // Releases of the notes that sound, at the start of the next block.
    virtual void flushEvents() = 0;
    // Drops every pending event; false while a collection holds them.
    virtual bool resetEvents() = 0;
    // Releases what the processing thread left (idle pass).
    virtual void releaseEvents() = 0;
    virtual void setPortClosed(bool state) = 0;

protected:
    ~IQebEventInputPort() = default;
};

class IQebEventOutputPort : public IQebEventOutput
{
public:
    virtual PPort* getPort() = 0;

protected:
    ~IQebEventOutputPort() = default;
};

class QebEventPorts
{
public:
    // A new port (one reference) and its face for the device; null when
    // none can be made.
    using MakeInput = IQebEventInputPort* (*)(const char16* name, FNode* device, bool sideChain);
    using MakeOutput = IQebEventOutputPort* (*)(const char16* name, FNode* device);

    static void install(MakeInput input, MakeOutput output)
    {
        inputMaker.store(input, std::memory_order_release);
        outputMaker.store(output, std::memory_order_release);
    }
    static bool isInstalled() { return inputMaker.load(std::memory_order_acquire) != nullptr; }
    static IQebEventInputPort* makeInput(const char16* name, FNode* device, bool sideChain)
    {
        MakeInput make = inputMaker.load(std::memory_order_acquire);
        return make ? make(name, device, sideChain) : nullptr;
    }
    static IQebEventOutputPort* makeOutput(const char16* name, FNode* device)
    {
        MakeOutput make = outputMaker.load(std::memory_order_acquire);
        return make ? make(name, device) : nullptr;
    }

private:
    static inline std::atomic<MakeInput> inputMaker{nullptr};
    static inline std::atomic<MakeOutput> outputMaker{nullptr};
};
