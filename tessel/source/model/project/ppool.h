#pragma once
// PPool, the project's media pool as the document model sees it: made for a
// root, told when the root changes, a non-zero id made on first use, whether
// it holds an item, which of its media follow the tempo, and its modified
// state. The media library replaces these small bodies with the real pool.

#include "base/object/cmobject.h"

#include <vector>

class CmContainer;
class MRoot;

namespace Veltraxon
{
// The pool's plug-in face; its operations come with the media library.
class IMediaPool2 : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IMediaPool2() = default;
};
} // namespace Veltraxon

class PPool : public CmObject, public Veltraxon::IMediaPool2
{
    CM_DECLARE_CLASS(PPool, CmObject)

    // The state bit of a pool changed since the last save.
    static constexpr uint32 kPoolModified = 0x100;

    explicit PPool(MRoot* root = nullptr) : root(root) {}
    // Shares the items; a new id is made for the copy on request.
    PPool(const PPool& other);
    PPool& operator=(const PPool&) = delete;
    ~PPool() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    void setRoot(MRoot* newRoot) { root = newRoot; }
    MRoot* getRoot() const { return root; }
    int64 getId();
    // Keeps the item with a reference; `musical` marks media whose timing
    // follows the tempo.
    void addItem(CmObject* item, bool musical);
    bool containsItem(const CmObject* item) const;
    // Adds the media that follow the tempo (no reference added); false when none.
    bool collectMusicalMedia(CmContainer& container) const;

    bool isModified() const { return (state & kPoolModified) != 0; }
    void setModified() { state |= kPoolModified; }
    void clearModified() { state &= ~kPoolModified; }

private:
    struct Item
    {
        CmObject* object;
        bool musical;
    };

    MRoot* root;
    int64 id = 0;
    uint32 state = 0;
    std::vector<Item> items;
};
