#pragma once
// A controller that forwards every call to another one (its delegate, held
// by one reference). Without a delegate it answers as a controller that knows
// nothing: no message handled, no values, the view it is given. A query for
// IController answers the wrapper itself; any other goes to the delegate.
// Reference counting is the deriving class's.

#include "base/controller/icontroller.h"

class UDelegatingController : public IController
{
public:
    explicit UDelegatingController(IController* delegate = nullptr);
    UDelegatingController(const UDelegatingController&) = delete;
    UDelegatingController& operator=(const UDelegatingController&) = delete;
    virtual ~UDelegatingController();

    // Takes a reference on the new delegate before it drops the old one.
    void setDelegate(IController* controller);
    IController* getDelegate() const { return delegate; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* name) override;
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override;

private:
    IController* delegate = nullptr;
};
