#pragma once
// A controller interface held for the view builder: the plug-in's own
// controller (or a control surface's sub-controller) wrapped so that views
// built from a description talk to it as to any IController. The wrapper
// holds one reference to the controller for as long as it lives; without a
// controller every query answers none.

#include "base/guistubs/icontroller.h"
#include "base/object/cmobject.h"

class UPluginController : public CmObject, public IController
{
    CM_DECLARE_CLASS_IDENTITY(UPluginController, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Adds a reference to the controller (null allowed). `flags` is kept for
    // the editor host.
    explicit UPluginController(IController* controller, int32 flags = 0);
    UPluginController(const UPluginController&) = delete;
    UPluginController& operator=(const UPluginController&) = delete;
    ~UPluginController() override;

    IController* getController() const { return controller; }
    int32 getFlags() const { return flags; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* name) override;
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override {}

private:
    IController* controller;
    int32 flags;
};
