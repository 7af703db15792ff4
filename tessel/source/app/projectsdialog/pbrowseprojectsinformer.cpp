/*
 * Presents one location folder as a tree of projects by listing folders and folding each subfolder
 * according to how many project files lie directly in it. The constructor ends in rebuild(), which
 * empties the root entry and fills it again, while getSubObjects() supplies what stands below a
 * folder as new paths. Selection changes end in a copy of the first selected path, so the choice
 * does not depend on the tree's entries; rebuild() forgets it.
 */
#include "app/projectsdialog/pbrowseprojectsinformer.h"

#include "app/project/pprojectmanagement.h"
#include "base/containers/cmcontainer.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeviewer.h"

#include <vector>

namespace
{

// The folder's entries as the file system lists them (copies).
std::vector<FNPath> browseProjectsListing(const FNPath& folder)
{
    std::vector<FNPath> found;
    FNFileSystem* files = FNFileSystem::instance();
    FNPath listed(folder);
    FFileIterator* entries = files ? files->newIterator(&listed, false) : nullptr;
    if (!entries) return found;
    // The entries are copied by value, so the result stays usable after the iterator is released.
    // A folder that cannot be listed gives an empty result, which callers treat like one without
    // projects.
    while (FPath* entry = entries->next())
        if (entry->isA("FNPath")) found.push_back(*static_cast<FNPath*>(entry));
    entries->releaseRef();
    return found;
}

// A skin bitmap, only when the skin describes it (the bitmap cache would
// otherwise answer a placeholder).
UBitmap* browseProjectsSkinBitmap(const char* name)
{
    UIDescription* description = UIWizard::instance() ? UIWizard::instance()->peekDescription() : nullptr;
    return description && description->findBitmapNode(name) ? UBitmap::getBitmap(name) : nullptr;
}

} // namespace

// The rows are neither renamed in place nor dragged: the dialog's commands
// act on the projects.
PBrowseProjectsInformer::PBrowseProjectsInformer(GTree* tree)
    : GTreeInformer(tree, GTreeViewerBase::kInformerNoRename | GTreeViewerBase::kInformerNoDrag)
{
    UFont font(kFontNumber, kFontSize, 0, 0, 1.0f);
    if (UScheme* scheme = UScheme::current()) font.setColor(scheme->getColor(kFontColor));
    setFont(font);
    setDefaultIcons(browseProjectsSkinBitmap(kClosedFolderIcon), browseProjectsSkinBitmap(kOpenFolderIcon));
    // No new root is passed, so the root object the tree came with stays and only its entries are
    // filled.
    rebuild();
}

PBrowseProjectsInformer::~PBrowseProjectsInformer()
{
    if (selected) selected->releaseRef();
}

const char16* PBrowseProjectsInformer::getTitle(CmObject* object)
{
    auto* path = dynamic_cast<FNPath*>(object);
    if (!path) return nullptr;
    Veltraxon::String base;
    if (!path->getBaseName(base, false)) base = Veltraxon::String(path->getName());
    base.toWideString();
    // The text is kept in the member because the returned pointer must outlive the local string.
    // The next call overwrites it.
    title = base.text16() ? base.text16() : u"";
    return title.c_str();
}

bool PBrowseProjectsInformer::isFolder(CmObject* object, GTreeEntry*)
{
    if (auto* path = dynamic_cast<FNPath*>(object)) return path->isFolder();
    return object && object->isA("FNFileSystem");
}

// Looks only at direct entries, not into subfolders. The limit is compared after counting, when
// `found` is at least 1, so a limit of 0 is never met and the whole folder is counted.
int32 PBrowseProjectsInformer::countProjectFiles(const FNPath& folder, int32 limit, FNPath* first)
{
    int32 found = 0;
    for (const FNPath& entry : browseProjectsListing(folder))
    {
        if (entry.isFolder() || !PProjectManagement::isProjectFile(entry)) continue;
        if (found == 0 && first) *first = entry;
        if (++found == limit) break;
    }
    return found;
}

bool PBrowseProjectsInformer::getSubObjects(CmObject* object, CmContainer& list, int32&)
{
    auto* folder = dynamic_cast<FNPath*>(object);
    if (!folder || !folder->isFolder()) return false;
    for (const FNPath& entry : browseProjectsListing(*folder))
    {
        if (!entry.isFolder())
        {
            if (PProjectManagement::isProjectFile(entry)) list.add(new FNPath(entry));
            continue;
        }
        FNPath only(FPath::kFile);
        // Two is enough to tell none, one and several apart. With A and B as project files the
        // count stops at 2 and the folder itself is listed; with A alone `only` holds A and is
        // listed in its place. A folder whose projects all lie deeper counts 0 and is left out.
        const int32 projects = countProjectFiles(entry, 2, &only);
        if (projects == 1)
            list.add(new FNPath(only));
        else if (projects > 1)
            list.add(new FNPath(entry));
    }
    return true;
}

void PBrowseProjectsInformer::selectionChanged(GTreeViewerBase* viewer)
{
    GTreeSelection* selection = viewer ? viewer->getTreeSelection() : nullptr;
    GTreeEntry* first = selection ? selection->firstEntry() : nullptr;
    setSelectedObject(first ? dynamic_cast<FNPath*>(first->getDataObject()) : nullptr);
}

void PBrowseProjectsInformer::setSelectedObject(const FNPath* path)
{
    if (selected) selected->releaseRef();
    selected = path ? new FNPath(*path) : nullptr;
}

void PBrowseProjectsInformer::rebuild(CmObject* newRoot)
{
    GTree* tree = getTree();
    if (!tree) return;
    // The viewers drop their focus, selection and edits below the root
    // before its entries go.
    if (GTreeEntry* root = tree->getRootEntry())
    {
        root->setFlags(GTreeEntry::kBeingRebuilt, true);
        for (int32 i = 0; i < countViewers(); ++i)
        {
            GTreeViewerBase* viewer = getViewer(i);
            viewer->update(root, 0);
            if (GTreeSelection* selection = viewer->getTreeSelection()) selection->removeAll();
        }
        root->setFlags(GTreeEntry::kBeingRebuilt, false);
    }
    // Cleared after the viewers have emptied their selections, so no path from the old listing
    // remains chosen.
    setSelectedObject(nullptr);
    if (newRoot)
        tree->resetRoot(newRoot);
    else if (GTreeEntry* root = tree->getRootEntry())
    {
        // The flags go together with the entries; otherwise the root would still be marked as
        // filled while holding nothing.
        root->removeAllSubEntries();
        root->setFlags(GTreeEntry::kFilled | GTreeEntry::kOpen, false);
    }
    if (GTreeEntry* root = tree->getRootEntry())
    {
        tree->fillEntry(root);
        tree->setOpen(root, true);
    }
    for (int32 i = 0; i < countViewers(); ++i)
        getViewer(i)->update(tree, 1);
}
