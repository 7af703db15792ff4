#pragma once
// IViewStorage: the face through which a window's placement store asks a
// controller for the state of what it shows, under a key, and hands it back.

#include "base/object/funknown.h"

class FAttributes;

class IViewStorage : public Veltraxon::FUnknown
{
public:
    virtual bool storeViewState(const char8* key, FAttributes& attributes) = 0;
    virtual bool restoreViewState(const char8* key, FAttributes& attributes) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IViewStorage() = default;
};
