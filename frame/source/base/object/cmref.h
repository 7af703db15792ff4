#pragma once

#include <type_traits>

// Holds one reference to an object for a scope and gives it back at the end,
// so that every early return of an operation releases what it took.

template <class T>
class CmRef
{
public:
    explicit CmRef(T* object = nullptr) : object(object) {}
    CmRef(const CmRef&) = delete;
    CmRef& operator=(const CmRef&) = delete;
    ~CmRef()
    {
        if (object) object->releaseRef();
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // Gives back the reference held and holds `other` in its place.
    void reset(T* other = nullptr)
    {
        if (object) object->releaseRef();
        object = other;
    }
    // Hands the reference over to the caller.
    T* take()
    {
        T* result = object;
        object = nullptr;
        return result;
    }

private:
    T* object;
};

// Makes `slot` hold a reference of its own to `object` and gives back the one it
// held; taking the new reference first keeps a repeat of the same object safe.
template <class T>
void cmHoldInstead(T*& slot, std::type_identity_t<T>* object)
{
    if (object == slot) return;
    if (object) object->retain();
    T* old = slot;
    slot = object;
    if (old) old->releaseRef();
}
