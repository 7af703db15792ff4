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
