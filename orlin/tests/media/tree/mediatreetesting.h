#pragma once
// Location trees for the tree controller's tests: folders over real folders
// of a temporary tree, each resolving its own path, and nodes without any
// folder (as the documents and project nodes are).

#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include "base/containers/cmcontainer.h"
#include "base/files/fnpath.h"
#include "gui/menus/umenu.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace MediaTreeTesting
{

// A folder node over one folder: its path is its only path, it resolves
// that path and asks its children for paths below it.
class TestFolder : public WzMedia::ContainerNode
{
    CM_DECLARE_CLASS_IDENTITY(TestFolder, WzMedia::ContainerNode)
    CmObject* clone() const override { return nullptr; }

public:
    TestFolder(const char16* folderName, const std::string& native)
    {
        name.assign(folderName);
        if (!native.empty()) folder = new FNPath(FNPath::fromNative(native, FPath::kFolder));
    }
    TestFolder(const TestFolder&) = delete;
    ~TestFolder() override
    {
        if (folder) folder->releaseRef();
    }

    FPath* getPath() const override { return folder; }
    using WzMedia::ContainerNode::collectPaths;
    void collectPaths(CmContainer& container) override
    {
        if (folder)
            container.add(new FNPath(*folder));
        else
            WzMedia::ContainerNode::collectPaths(container);
    }
    bool canRename() const override { return true; }
    bool setName(const char16* text, bool translate) override
    {
        ++renames;
        if (refuseRename) return false;
        return WzMedia::ContainerNode::setName(text, translate);
    }
    WzMedia::Node* findNode(FPath* wanted, bool includeHidden, bool flag) override
    {
        if (folder && wanted && folder->isEqual(wanted)) return this;
        return WzMedia::ContainerNode::findNode(wanted, includeHidden, flag);
    }
    bool refresh() override
    {
        ++refreshes;
        return refreshAnswer;
    }
    void appendContextMenu(UMenu* menu) override
    {
        if (menu && withMenuItem) menu->addCommandItem(u"Reveal", 1, nullptr);
    }
    bool canAcceptDrop(CmObject* object) override { return object != nullptr && acceptsDrops; }
    bool acceptDrop(CmObject* object) override
    {
        dropped.push_back(object);
        return true;
    }

    // Deletes itself when asked to and `deletes` is set; keeps the others.
    void deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept) override
    {
        for (int32 i = 0; i < selection.count(); ++i)
        {
            CmObject* item = selection.at(i);
            if (item == this && deletes)
                deleted.add(item);
            else
                kept.add(item);
        }
    }

    TestFolder* add(TestFolder* child)
    {
        addChild(child);
        return child;
    }

    FNPath* folder = nullptr;
    int renames = 0;
    bool refuseRename = false;
    int refreshes = 0;
    bool refreshAnswer = false;
    bool withMenuItem = false;
    bool acceptsDrops = false;
    bool deletes = false;
    std::vector<CmObject*> dropped;
};

// A node that holds other nodes and no folder of its own.
class TestGroup : public WzMedia::ContainerNode
{
    CM_DECLARE_CLASS_IDENTITY(TestGroup, WzMedia::ContainerNode)
    CmObject* clone() const override { return nullptr; }

public:
    explicit TestGroup(const char16* groupName) { name.assign(groupName); }
};

// Records what the controller announces, in order.
class Announcements : public CmObject
{
public:
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    using CmObject::update;
    std::vector<int32> codes;
};

// The tree below a temporary folder:
//   Library            (T/Library)
//     Drums            (T/Library/Drums)
//       Kicks          (T/Library/Drums/Kicks; beside it T/Library/Drums/Toms,
//                      which has no node, so that Drums is never all Kicks)
//     keys             (T/Library/keys)
//   Samples            (T/Samples)
//   Projects           (no folder)
//     Song             (no folder)
struct LibraryTree
{
    explicit LibraryTree(const std::string& top)
    {
        for (const char* sub : {"Library/Drums/Kicks", "Library/Drums/Toms", "Library/keys", "Samples"})
            std::filesystem::create_directories(std::filesystem::path(top) / sub);
        root = new WzMedia::RootNode;
        library = new TestFolder(u"Library", top + "/Library");
        root->addChild(library);
        drums = library->add(new TestFolder(u"Drums", top + "/Library/Drums"));
        kicks = drums->add(new TestFolder(u"Kicks", top + "/Library/Drums/Kicks"));
        keys = library->add(new TestFolder(u"keys", top + "/Library/keys"));
        samples = new TestFolder(u"Samples", top + "/Samples");
        root->addChild(samples);
        projects = new TestGroup(u"Projects");
        root->addChild(projects);
        song = new TestGroup(u"Song");
        projects->addChild(song);
    }
    ~LibraryTree() { root->releaseRef(); }
    LibraryTree(const LibraryTree&) = delete;
    LibraryTree& operator=(const LibraryTree&) = delete;

    WzMedia::RootNode* root = nullptr;
    TestFolder* library = nullptr;
    TestFolder* drums = nullptr;
    TestFolder* kicks = nullptr;
    TestFolder* keys = nullptr;
    TestFolder* samples = nullptr;
    TestGroup* projects = nullptr;
    TestGroup* song = nullptr;
};

} // namespace MediaTreeTesting
