#pragma once
// A controller's pointer to a view that may go before the controller does.
// The holder takes over one reference with the view it is given, watches
// the view as its dependent and forgets it, unreleased, when the view
// reports its destruction (message 2); a holder still watching a view when
// it goes releases that reference. A copy watches the same view with a
// reference of its own.

#include "base/object/cmobject.h"

template <typename T>
class FViewPointer : public CmObject
{
public:
    explicit FViewPointer(T* view = nullptr) { set(view); }
    FViewPointer(const FViewPointer& other) : CmObject(other)
    {
        set(other.view);
        if (view) view->addRef();
    }
    FViewPointer& operator=(const FViewPointer&) = delete;
    ~FViewPointer() override
    {
        T* held = view;
        set(nullptr);
        if (held) held->releaseRef();
    }
    const char* className() const override { return "FViewPointer"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, "FViewPointer") == 0; }
    bool isA(const char* name) const override { return isTypeOf(name) || CmObject::isA(name); }
    CmObject* clone() const override { return new FViewPointer(*this); }

    // Watches `newView` instead; no reference is added or released.
    void set(T* newView)
    {
        if (newView == view) return;
        if (view) view->removeDependent(this);
        view = newView;
        if (view) view->addDependent(this);
    }
    T* get() const { return view; }
    operator T*() const { return view; }
    T* operator->() const { return view; }

    void update(CmObject* sender, int32 code) override
    {
        if (view && sender == static_cast<CmObject*>(view) && code == 2) set(nullptr);
    }

private:
    T* view = nullptr;
};
