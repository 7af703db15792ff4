#pragma once
// The zoom history of an editor and its entries. An entry (PZoomUndoCommand)
// captures the visible range and the vertical zoom of the active lane when
// it is made; applying it exchanges that state with the editor's current
// one, so applying it again returns the editor to where it was (undo and
// redo are the same exchange). The history keeps the newest entries up to
// its depth and releases the ones that fall out.
//
// PAutoScrollTransportListener resumes an editor's auto-scroll once the
// transport stops, but only a suspension the editor made itself. The stop
// may be told on the transport's own thread: the resumption is posted to
// the editor through the messenger, which drops it when the editor is gone.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "transport/time/ttime.h"
#include "transport/transport/itransport.h"

class PTimeEditController;
class UScale;

class PZoomCommand : public CmObject
{
public:
    virtual void apply() = 0;
    virtual void undo() = 0;
    virtual void redo() { apply(); }
};

class PZoomUndoCommand : public PZoomCommand
{
public:
    const char* className() const override { return "PZoomUndoCommand"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "PZoomUndoCommand") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || CmObject::isA(name); }
    CmObject* clone() const override { return new PZoomUndoCommand(*this); }

    // Captures the controller's state at once.
    explicit PZoomUndoCommand(PTimeEditController* controller);
    PZoomUndoCommand(const PZoomUndoCommand& other);
    PZoomUndoCommand& operator=(const PZoomUndoCommand&) = delete;
    ~PZoomUndoCommand() override;

    void apply() override;
    void undo() override { apply(); }

    const TTime& getLeft() const { return left; }
    const TTime& getRight() const { return right; }
    UScale* getVerticalZoom() const { return verticalZoom; }

private:
    PTimeEditController* controller = nullptr;
    TTime left;
    TTime right;
    UScale* verticalZoom = nullptr;
};

class PZoomHistory : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PZoomHistory, CmObject)

    static constexpr uint32 kNoLimit = 0xFFFFFFFFu;

    explicit PZoomHistory(uint32 maxDepth);
    PZoomHistory(const PZoomHistory& other);
    PZoomHistory& operator=(const PZoomHistory&) = delete;
    CmObject* clone() const override { return new PZoomHistory(*this); }

    // Takes a reference of its own; null is ignored.
    void add(PZoomCommand* entry);
    int32 count() const { return entries.count(); }
    // 0 is the oldest.
    PZoomCommand* entryAt(int32 index) const;
    uint32 getMaxDepth() const { return maxDepth; }

private:
    CmStack entries;
    uint32 maxDepth = 20;
};

class PAutoScrollTransportListener : public CmObject, public ITransport
{
    CM_DECLARE_CLASS_IDENTITY(PAutoScrollTransportListener, CmObject)

    // Registers with the global transport when there is one.
    explicit PAutoScrollTransportListener(PTimeEditController* controller);
    // The same controller, not registered.
    PAutoScrollTransportListener(const PAutoScrollTransportListener& other);
    PAutoScrollTransportListener& operator=(const PAutoScrollTransportListener&) = delete;
    ~PAutoScrollTransportListener() override;
    CmObject* clone() const override { return new PAutoScrollTransportListener(*this); }

    bool start() override { return false; }
    bool stop() override;
    bool locate(const TTime&) override { return false; }
    bool setLocators(const TTime&, const TTime&) override { return true; }

    PTimeEditController* getController() const { return controller; }
    // Leaves the transport (the controller goes first in its destructor).
    void unregister();
    bool isRegistered() const { return registered; }

private:
    PTimeEditController* controller = nullptr;
    CmObject* transport = nullptr;
    bool registered = false;
};
