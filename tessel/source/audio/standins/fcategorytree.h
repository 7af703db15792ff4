#pragma once
// FCategoryTree: the media browser's tree of musical categories and
// instruments, as far as the clip asks it: whether material of a category and
// instrument has no pitch to transpose (drums and percussion), so that its
// clip is locked against transposition. The "Media attributes" issues bring
// the real tree under this name.

#include <string>

class FCategoryTree
{
public:
    static FCategoryTree& instance();

    // True for unpitched material: a category that begins with "Drum" or
    // "Percussion" (chromatic percussion has a pitch).
    bool testInstrument(const std::string& category, const std::string& instrument) const;
};
