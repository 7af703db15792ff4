#pragma once
// FCategoryTree: the media browser's tree of musical categories and
// instruments, as far as the clip and the track colours ask it: whether
// material of a category and instrument has no pitch to transpose (drums and
// percussion), so that its clip is locked against transposition, and the
// colour of a category. The "Media attributes" issues bring the real tree
// under this name, whose categories carry the colours of its file; this one
// knows only the colours it is given.

#include "base/object/ftypes.h"

#include <map>
#include <string>

class FCategoryTree
{
public:
    static FCategoryTree& instance();

    // True for unpitched material: a category that begins with "Drum" or
    // "Percussion" (chromatic percussion has a pitch).
    bool testInstrument(const std::string& category, const std::string& instrument) const;

    // The colour index of the category of that exact name; -1 for none.
    int32 getColorIndex(const std::string& category) const;
    void setColorIndex(const std::string& category, int32 index);

private:
    std::map<std::string, int32> colorIndices;
};
