#pragma once
// FNPathMapper finds files that moved. From one file's old and new location
// it works out the differing leading parts of the two folder paths (walking
// back from their ends until they differ, then on to the end of the names
// they differ in) and maps other paths of the old tree into the new one by
// swapping that leading part where it ends at a whole name. Where no mapping
// helps it looks for the file by name in a list of search folders, which it
// can also fill with the folders below one folder.

#include "base/containers/cmarray.h"
#include "base/strings/vstring.h"

class FNPath;

class FNPathMapper : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FNPathMapper, CmObject)

    FNPathMapper();
    // The new location's folder becomes the first search folder.
    FNPathMapper(const FNPath& oldLocation, const FNPath& newLocation);
    // The folder (a file's own folder) becomes the first search folder.
    explicit FNPathMapper(const FNPath& searchFolder);
    FNPathMapper(const FNPathMapper&) = delete;
    FNPathMapper& operator=(const FNPathMapper&) = delete;

    bool isValid() const { return valid; }
    const Veltraxon::String& getFromPrefix() const { return fromPrefix; }
    const Veltraxon::String& getToPrefix() const { return toPrefix; }
    const CmArray& getSearchFolders() const { return searchFolders; }

    // The path moved from the old tree into the new one (one reference for
    // the caller), or null when there is no mapping or the path lies outside:
    // a mapping of "/a/b" maps "/a/b" and "/a/b/c", never "/a/bc".
    FNPath* map(const FNPath& path) const;
    // An existing path for a file that moved (one reference), or null.
    // Without `ignoreParentName` a search folder after the first only counts
    // when the candidate's parent folder has the name of the path's.
    FNPath* find(const FNPath& path, bool ignoreParentName) const;
    // Takes over the caller's reference; a null folder is refused.
    bool addSearchFolder(FNPath* folder);
    // Adds the folders below `folder` (null: the first search folder),
    // breadth first, down to four levels; false when the folder is no
    // existing folder.
    bool collectSearchFolders(const FNPath* folder);

private:
    bool holdsSearchFolder(const FNPath& folder) const;

    bool valid = false;
    Veltraxon::String fromPrefix;
    Veltraxon::String toPrefix;
    CmArray searchFolders{0, 10};
};
