#pragma once
// Small holders of plug-in interface pointers, so that code around events
// never forgets a reference: FInterfaceHolder keeps one interface with a
// reference of its own; FInterfaceCast asks an object for an interface by
// identifier and keeps the answer (null when refused).

#include "base/object/funknown.h"

template <class T>
class FInterfaceHolder
{
public:
    FInterfaceHolder() = default;
    // Adds a reference to the interface given.
    explicit FInterfaceHolder(T* value) { assign(value); }
    FInterfaceHolder(const FInterfaceHolder& other) { assign(other.pointer); }
    FInterfaceHolder& operator=(const FInterfaceHolder& other)
    {
        assign(other.pointer);
        return *this;
    }
    FInterfaceHolder& operator=(T* value)
    {
        assign(value);
        return *this;
    }
    ~FInterfaceHolder() { assign(nullptr); }

    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

protected:
    // Takes over a reference the caller already holds.
    void adopt(T* value)
    {
        if (pointer) pointer->release();
        pointer = value;
    }

private:
    void assign(T* value)
    {
        // The new reference first: the old and the new may be the same.
        if (value) value->addRef();
        if (pointer) pointer->release();
        pointer = value;
    }

    T* pointer = nullptr;
};

template <class T>
class FInterfaceCast : public FInterfaceHolder<T>
{
public:
    explicit FInterfaceCast(Veltraxon::FUnknown* object)
    {
        void* answer = nullptr;
        if (object && object->queryInterface(T::iid, &answer) == Veltraxon::kResultOk && answer)
            this->adopt(static_cast<T*>(answer));
    }
};
