#pragma once
// What the project root asks of the transport: whether it records and where it
// stands (for lengthening the project while recording), recomputing the
// locators after a tempo or signature change, and handing the project length
// to the transport device. The transport answers through the global transport
// where it already can; the rest goes through this seam until the transport
// device sits above the model and installs itself.
//
// Switching the active project stops a running transport, holds its commands
// back until the devices are resumed and starts it again; the operations for
// that default to the global transport (nothing without one), where holding
// the commands holds the tick that carries them out.

class MRoot;

class MRootTransport
{
public:
    virtual ~MRootTransport() = default;

    virtual bool isRecording() = 0;
    // Seconds.
    virtual double getPosition() = 0;
    virtual void refreshLocators() = 0;
    virtual void setProjectLength(double seconds) = 0;

    // Whether the transport plays or is about to (play requested).
    virtual bool isRunning();
    virtual void start();
    virtual void stop();
    // Queued commands wait from lockCommands to unlockCommands.
    virtual void lockCommands();
    virtual void unlockCommands();
    virtual void waitForCommands();
    // Locates the transport device anew to its current position after an
    // activation; no device sits below the model.
    virtual void relocate() {}
    // The root became the active project, or stops being it: the transport
    // device navigates its markers meanwhile.
    virtual void projectActivated(MRoot* /*root*/) {}
    virtual void projectDeactivated(MRoot* /*root*/) {}

    // The installed seam, else the one on the global transport.
    static MRootTransport& get();
    // Null puts the global transport's seam back; not owned.
    static void install(MRootTransport* transport);
};
