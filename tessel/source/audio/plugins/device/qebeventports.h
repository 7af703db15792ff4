#pragma once
// What a plug-in device needs of the MIDI ports of its event buses. The
// ports are MIDI classes, and the MIDI layer sits above the engine: the MIDI
// layer installs the device's port maker at start-up, and the device finds
// these faces on the ports it was given.

#include "audio/plugins/device/qebparameterflow.h"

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
