#include "model/project/pcolorcontroller.h"

#include "gui/colorsets/ucolorset.h"
#include "model/root/mroot.h"

namespace
{

// Entry options 1 and 2: never stored, never copied.
constexpr int32 kColorSetEntry = 3;

} // namespace

PColorController& PColorController::instance()
{
    static PColorController controller;
    return controller;
}

UColorSet* PColorController::getColorSet(MRoot* root)
{
    if (!root) return nullptr;
    if (CmObject* kept = root->getObject(kColorSetId, "UColorSet")) return static_cast<UColorSet*>(kept);
    auto* set = new UColorSet(u"Event Colors");
    if (!root->setObject(kColorSetId, set, 1, kColorSetEntry))
    {
        set->releaseRef();
        return nullptr;
    }
    return set;
}

void PColorController::forgetRoot(MRoot* root)
{
    if (root) root->FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>::removeAttribute(kColorSetId);
}
