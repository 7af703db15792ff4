#pragma once
// The file finder: its candidates come from a walk over the disk (below the
// name filter's search folder, or every volume), and its results are copies
// of the paths found, shown as name, folder and size.

#include "gui/files/ufinder.h"

class FNFolderWalker;

class UFileFinder : public UFinder
{
    CM_DECLARE_CLASS_IDENTITY(UFileFinder, UFinder)

    // Every kind of volume, and the local ones that cannot be ejected.
    static constexpr int32 kAllVolumes = 126;
    static constexpr int32 kLocalVolumes = 2;

    // The finder takes over the filter's reference (null: no filter).
    explicit UFileFinder(CmObjectFilter* filter);
    // A name filter looking for `name`.
    explicit UFileFinder(const char16* name);
    ~UFileFinder() override;

    void start(CmObjectFilter* filter) override;
    void finish() override;
    CmObject* next() override;
    // Appends a copy of the path; the walker keeps its entry.
    bool addResult(CmObject* object) override;
    UMatrixDef* createMatrixDef() override;
    UColumnList* createColumns() override;

    // The volumes a walk starts from: the root folders of the volumes of the
    // kinds in the mask, added to the container (which takes them over).
    // Tests install a list of their own; null puts back the file system's.
    using VolumeLister = void (*)(CmContainer* result, int32 kindMask);
    static VolumeLister setVolumeLister(VolumeLister lister);

private:
    FNFolderWalker* walker = nullptr;
};

// Name, folder and size of each result, 3 pixels in from both sides of the
// cell; the size right-aligned.
class UFileFinderDef : public UFinderDef
{
    CM_DECLARE_CLASS_IDENTITY(UFileFinderDef, UFinderDef)

    explicit UFileFinderDef(UFinder* finder) : UFinderDef(finder) {}

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;
    // The text of a cell as drawn; false where nothing is drawn.
    bool getCellText(int32 column, int32 row, Veltraxon::String& out);
    // The name, for type-ahead.
    bool getRowText(int32 row, Veltraxon::String& out) override { return getCellText(0, row, out); }
};
