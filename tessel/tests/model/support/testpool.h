#pragma once
// The model tests' project pool: the real pool lives in the audio layer, which
// these tests do not link. It keeps what the root and the project ask of a
// pool (its root, an id kept with the project, items, the modified state)
// and is installed as the pool maker for the whole test program.

#include "model/project/mprojectpool.h"

#include <vector>

namespace ModelTesting
{

class TestPool : public MProjectPool
{
    CM_DECLARE_CLASS(TestPool, MProjectPool)

    explicit TestPool(MRoot* root = nullptr) : root(root) {}
    TestPool(const TestPool& other);
    TestPool& operator=(const TestPool&) = delete;
    ~TestPool() override;

    void setRoot(MRoot* newRoot) override { root = newRoot; }
    MRoot* getRoot() const override { return root; }
    int64 getId() override;
    bool isModified() const override { return modified; }
    void setModified() override { modified = true; }
    void clearModified() override { modified = false; }
    bool containsItem(const CmObject* item) const override;
    bool collectMusicalMedia(CmContainer& container) const override;
    bool importTransfer(MTransferMatrix* matrix) override { return matrix != nullptr; }
    Veltraxon::IMediaPool2* getMediaPool() override { return nullptr; }

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // Keeps the item with a reference.
    void addItem(CmObject* item, bool musical);

private:
    struct Item
    {
        CmObject* object;
        bool musical;
    };
    MRoot* root;
    int64 id = 0;
    bool modified = false;
    std::vector<Item> items;
};

} // namespace ModelTesting
