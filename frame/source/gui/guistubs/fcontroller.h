#pragma once
// FController, the base of the controllers behind dialogs and panels,
// standing in until the application framework exists. A subclass supplies the
// value lookup (`findValue`) and the view creation (`createView`, asked by
// name for each description element); messages go to `notify`.

#include "base/guistubs/icontroller.h"
#include "base/object/cmobject.h"

class FController : public CmObject, public IController
{
    CM_DECLARE_CLASS_NO_RECORD(FController, CmObject)

    FController() = default;
    FController(const FController& other) : CmObject(other), IController() {}
    // Its "ctrl:" values of the GUI values registry are forgotten.
    ~FController() override;

    // Answers IController with this object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IController
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override { return findValue(path); }
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* /*name*/) override { return nullptr; }
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    // The message entry: 0 not handled, 1 handled (nobody else sees it), 2
    // handled and others may see it too. The base asks `notify`.
    virtual int32 dispatchMessage(FMessage& message);
    // The value a path names; none in the base.
    virtual UValue* findValue(const char8* /*path*/) { return nullptr; }
    // A view for the named element; none in the base.
    virtual UView* createView(const char8* /*name*/, FViewNode* /*node*/) { return nullptr; }
};
