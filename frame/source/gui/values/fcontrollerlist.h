#pragma once
// FControllerList, a controller made of named sub-controllers: every message
// it receives goes to them in order until one handles it alone, and a
// sub-controller is found by name, with the dotted-name flag also through a
// path of names ("outer.inner") into nested lists. The list answers no values
// of its own.

#include "gui/values/fcontroller.h"

#include <string>
#include <vector>

class FControllerEntry : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FControllerEntry, CmObject)

    // Holds one reference to the controller.
    FControllerEntry(const char8* name, IController* controller);
    FControllerEntry(const FControllerEntry& other);
    FControllerEntry& operator=(const FControllerEntry&) = delete;
    ~FControllerEntry() override;

    const std::string& getName() const { return name; }
    IController* getController() const { return controller; }

private:
    std::string name;
    IController* controller;
};

class FControllerList : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(FControllerList, FController)

    FControllerList() = default;
    // Entries of its own for the same controllers, and both flags.
    FControllerList(const FControllerList& other);
    FControllerList& operator=(const FControllerList&) = delete;
    ~FControllerList() override;

    // Takes one reference to the controller; answers it.
    IController* addController(const char8* name, IController* controller);
    // The first entry with that very controller goes (released).
    void removeController(IController* controller);
    IController* getControllerAt(int32 index) const;
    int32 countControllers() const { return static_cast<int32>(entries.size()); }

    // The sub-controllers in order: the first answer 1 ends the walk; any 2
    // makes the answer 2; a message that comes back while it is being passed
    // on gets 0.
    int32 dispatchMessage(FMessage& message) override;
    UValue* findValue(const char8* /*path*/) override { return nullptr; }
    // By name, exactly; with the dotted-name flag a path of names first.
    virtual IController* findSubController(const char8* name);

    void setDottedNames(bool state) { dottedNames = state; }
    bool hasDottedNames() const { return dottedNames; }

    // The message entry of any controller: 0, 1 or 2 as above; controllers
    // that only answer `handleMessage` count as handled or not.
    static int32 dispatchTo(IController* controller, FMessage& message);

private:
    std::vector<FControllerEntry*> entries;
    bool dottedNames = false;
    bool dispatching = false;
};
