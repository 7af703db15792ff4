#include "model/project/pcolorcontroller.h"

#include "gui/colorsets/ucolorset.h"

PColorController& PColorController::instance()
{
    static PColorController controller;
    return controller;
}

PColorController::~PColorController()
{
    for (auto& [root, set] : sets) set->releaseRef();
}

UColorSet* PColorController::getColorSet(MRoot* root)
{
    if (!root) return nullptr;
    UColorSet*& set = sets[root];
    if (!set) set = new UColorSet(u"Event Colors");
    return set;
}

void PColorController::forgetRoot(MRoot* root)
{
    auto found = sets.find(root);
    if (found == sets.end()) return;
    found->second->releaseRef();
    sets.erase(found);
}
