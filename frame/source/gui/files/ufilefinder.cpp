/*
 * Searches folders and volumes for files and shows the hits as rows of name, path and size. start
 * builds a walker over the filter's search folder or over the volumes, next hands out its entries
 * one by one, and finish deletes it. Hits are stored as copies, so they do not depend on the
 * walker. The cell code reads them under the finder's results lock, because the list can change
 * while it is being drawn.
 */
#include "gui/files/ufilefinder.h"

#include "base/files/fnfileiterator.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/utilities/fbytecount.h"
#include "gui/files/cmobjectfilter.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/ucolumnlist.h"

using Veltraxon::String;

namespace
{

const UTranslatedString fileFinderName(u"Name");
const UTranslatedString fileFinderPath(u"Path");
const UTranslatedString fileFinderSize(u"Size");

void fileFinderSystemVolumes(CmContainer* result, int32 kindMask)
{
    if (FNFileSystem* system = FNFileSystem::instance()) system->getVolumes(result, kindMask);
}

// One lister serves all finders; start reads it anew for each search, so a change does not affect
// a walk already begun.
UFileFinder::VolumeLister fileFinderVolumes = &fileFinderSystemVolumes;

// The column list's option value: the columns' widths are kept per set.
constexpr uint32 kFileFinderColumnOption = UColumnList::columnsMovable | UColumnList::columnsResizable;
constexpr int32 kFileFinderMinWidth = 10;

} // namespace

UFileFinder::UFileFinder(CmObjectFilter* filter)
{
    addFilter(filter);
}

UFileFinder::UFileFinder(const char16* name)
{
    addFilter(new CmFileNameFilter(name));
}

UFileFinder::~UFileFinder()
{
    delete walker;
    walker = nullptr;
}

QUIVRA_OPTIONAL_SEAM(uFileFinderSetVolumeListerSeam, "UFileFinder::setVolumeLister", "frame_gui");

// Null puts the system's lister back. The previous lister is returned so that the caller can
// restore it.
UFileFinder::VolumeLister UFileFinder::setVolumeLister(VolumeLister lister)
{
    uFileFinderSetVolumeListerSeam.setInstalled(lister != nullptr);
    VolumeLister before = fileFinderVolumes;
    fileFinderVolumes = lister ? lister : &fileFinderSystemVolumes;
    return before;
}

void UFileFinder::start(CmObjectFilter* filter)
{
    // A search started again without finish would otherwise leak the former walker.
    delete walker;
    // No volumes of its own: the roots are added below.
    walker = new FNFolderWalker(int32(0));
    FNPath* folder = filter && filter->isA("CmFileNameFilter")
                         ? static_cast<CmFileNameFilter*>(filter)->getSearchFolder()
                         : nullptr;
    if (folder)
    {
        // The walker takes over a reference with each root, so the filter's folder needs an extra
        // one to stay valid for the filter.
        folder->retain();
        walker->addRoot(folder);
    }
    else
    {
        const bool byName = filter && filter->isA("CmFileNameFilter");
        CmLinkedList volumes;
        volumes.ownership = 0;
        // A name search without a folder covers all volumes, a search with any other filter only
        // the local ones.
        fileFinderVolumes(&volumes, byName ? kAllVolumes : kLocalVolumes);
        // The list does not own its elements, so each reference taken from it must go somewhere:
        // to the walker as a root, or released when it is no FNPath.
        while (CmObject* root = volumes.removeFirst())
        {
            if (root->isA("FNPath"))
                walker->addRoot(static_cast<FNPath*>(root));
            else
                root->releaseRef();
        }
    }
    // The walk is reset only after the roots have been added.
    walker->reset();
}

void UFileFinder::finish()
{
    delete walker;
    walker = nullptr;
}

CmObject* UFileFinder::next()
{
    // Null ends the search, also when there is no walker, as before start or after finish.
    FPath* entry = walker ? walker->next() : nullptr;
    if (!entry) return nullptr;
    // The location shown changes with folders only; files leave it as it is.
    if (entry->isFolder())
    {
        String text;
        entry->getFullPath(text);
        text.toWideString();
        setSearchLocation(text.text16());
    }
    return entry;
}

bool UFileFinder::addResult(CmObject* object)
{
    if (!object) return false;
    // The entry comes from the walker, which finish deletes, so the results get a clone. An object
    // whose clone is null is not added.
    CmObject* copy = object->clone();
    return copy && UFinder::addResult(copy);
}

UMatrixDef* UFileFinder::createMatrixDef()
{
    return new UFileFinderDef(this);
}

UColumnList* UFileFinder::createColumns()
{
    // The order of the columns must agree with the cases in getCellText: 0 is the name, 1 the
    // path, 2 the size.
    auto* columns = new UColumnList(kFileFinderColumnOption);
    columns->addColumn(150, fileFinderName.getText(), kFileFinderMinWidth);
    columns->addColumn(300, fileFinderPath.getText(), kFileFinderMinWidth);
    columns->addColumn(100, fileFinderSize.getText(), kFileFinderMinWidth);
    return columns;
}

// ----- UFileFinderDef -----

bool UFileFinderDef::getCellText(int32 column, int32 row, String& out)
{
    UFinder* owner = getFinder();
    if (!owner || column < 0 || column > 2) return false;
    // The lock is held to the end of the function, since the path belongs to the results and is
    // read until its text has been copied out.
    FGuard guard(owner->getResultsLock());
    CmObject* result = resultOfRow(row);
    if (!result || !result->isA("FNPath")) return false;
    auto* path = static_cast<FNPath*>(result);
    switch (column)
    {
    case 0:
        out.assign(path->getName());
        break;
    case 1:
        path->getFolderPath(out);
        break;
    default:
    {
        FNFileSystem* system = FNFileSystem::instance();
        // The size is asked for each time the cell's text is needed, not stored with the result. A
        // missing file system or a negative answer shows as zero bytes.
        const int64 size = system ? system->getFileSize(path) : 0;
        formatByteCount(static_cast<double>(size < 0 ? 0 : size), out);
        break;
    }
    }
    out.toWideString();
    return true;
}

bool UFileFinderDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    String text;
    if (!getCellText(column, row, text)) return false;
    URect inner = rect;
    // Right-aligned text needs the true cell edges, so left and right come from the matrix instead
    // of the given rectangle; a cell from 450 to 550 draws its text between 453 and 547. Top and
    // bottom stay as given.
    if (column == 2)
        if (UMatrixView* matrix = getView())
        {
            const URect extent = matrix->getCellRect(2, row);
            inner.left = extent.left;
            inner.right = extent.right;
        }
    inner.left += 3;
    inner.right -= 3;
    port.drawString(text.text16(), inner, column == 2 ? UDrawDevice::kAlignRight : UDrawDevice::kAlignLeft,
                    0);
    return true;
}
