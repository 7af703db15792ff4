/*
 * Counts the document's reference to its file path through copying, replacement and destruction,
 * and answers the title as its name.
 */
#include "model/project/parrangement.h"

#include "base/files/fpath.h"

PArrangement::PArrangement(const PArrangement& other)
    : CmObject(other), path(other.path), title(other.title), audioSetup(other.audioSetup)
{
    if (path) path->retain();
}

PArrangement::~PArrangement()
{
    if (path) path->releaseRef();
}

void PArrangement::setPath(FPath* newPath)
{
    if (newPath == path) return;
    // The new path is retained before the old one is released.
    if (newPath) newPath->retain();
    if (path) path->releaseRef();
    path = newPath;
}

bool PArrangement::getName(FString& out) const
{
    if (title.isEmpty()) return false;
    out = title;
    return true;
}
