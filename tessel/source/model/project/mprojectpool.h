#pragma once
// MProjectPool, the project's media pool as the model sees it. The pool makes
// audio clips, files and accessors, so it lives in the audio layer; the root
// holds, stores and asks it only through this class. The audio layer installs
// the maker that every new project root uses; a root made while none is
// installed has no pool (the model's own tests install a small one).

#include "base/object/cmobject.h"

class CmContainer;
class MRoot;
class MTransferMatrix;

namespace Veltraxon
{
class IMediaPool2;
}

class MProjectPool : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(MProjectPool, CmObject)

    // A new pool for the root with one reference for the caller.
    using Maker = MProjectPool* (*)(MRoot* root);
    // Answers the maker it replaces.
    static Maker setMaker(Maker maker);
    static Maker getMaker();
    // A new pool from the installed maker, or null without one.
    static MProjectPool* make(MRoot* root);

    virtual void setRoot(MRoot* root) = 0;
    virtual MRoot* getRoot() const = 0;
    // Non-zero, made on first use.
    virtual int64 getId() = 0;
    virtual bool isModified() const = 0;
    virtual void setModified() = 0;
    virtual void clearModified() = 0;
    virtual bool containsItem(const CmObject* item) const = 0;
    // Adds the media that follow the tempo (no reference added); false when none.
    virtual bool collectMusicalMedia(CmContainer& container) const = 0;
    // Takes over the media a transfer matrix about to be pasted refers to;
    // false refuses the paste.
    virtual bool importTransfer(MTransferMatrix* matrix) = 0;
    // The pool's plug-in face; no reference added.
    virtual Veltraxon::IMediaPool2* getMediaPool() = 0;

protected:
    MProjectPool() = default;
    MProjectPool(const MProjectPool& other) : CmObject(other) {}
};
