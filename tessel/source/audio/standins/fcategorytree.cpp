/*
 * Tells unpitched categories by the start of their name and looks up colours in a map filled
 * through setColorIndex.
 */
#include "audio/standins/fcategorytree.h"

FCategoryTree& FCategoryTree::instance()
{
    static FCategoryTree tree;
    return tree;
}

bool FCategoryTree::testInstrument(const std::string& category, const std::string& /*instrument*/) const
{
    return category.rfind("Drum", 0) == 0 || category.rfind("Percussion", 0) == 0;
}

int32 FCategoryTree::getColorIndex(const std::string& category) const
{
    const auto found = category.empty() ? colorIndices.end() : colorIndices.find(category);
    return found == colorIndices.end() ? -1 : found->second;
}

void FCategoryTree::setColorIndex(const std::string& category, int32 index)
{
    // A negative index removes the entry, so that the category reads as -1 again, like one never
    // set.
    if (index < 0)
        colorIndices.erase(category);
    else
        colorIndices[category] = index;
}
