/*
 * Keeps the stretch menus and the settings container in step with a PStretchSetup, in both
 * directions. An edit arrives in update, which writes the setup, refills the container when the
 * algorithm was picked, and then tells the listener; syncFromSetup carries the setup's numbers
 * back into the values. The container comes in through verifyView, and fillContainer puts a
 * freshly built settings view into it. Before such views or the container are let go, their
 * pointer to the controller is cleared, because others may still hold them.
 */
#include "audio/warp/pstretchalgorithmcontroller.h"

#include "audio/warp/pstretchsetup.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uview.h"

#include <cstring>
#include <string>

namespace
{

// The settings views built for the controller name it as theirs; since the
// controller keeps their container, they must not hold it as well (the two
// would keep each other alive), and they forget it when it goes.
void stretchControllerUnhold(UView* view, IController* controller, bool forget)
{
    // Views that name another controller stay untouched. With `forget` false the same controller
    // is set again, which drops the hold but keeps the pointer.
    if (auto* base = dynamic_cast<UBaseView*>(view); base && base->getController() == controller)
        base->setController(forget ? nullptr : controller, false);
    for (int32 i = 0; i < view->countSubViews(); ++i)
        stretchControllerUnhold(view->getSubView(i), controller, forget);
}

} // namespace

PStretchAlgorithmController::PStretchAlgorithmController(PStretchSetup* setup, CmObject* listener)
    : setup(setup), listener(listener)
{
    if (setup) setup->retain();
    // Without a setup nothing counts as excluded. When realtime is excluded the algorithm value
    // still exists, over an empty menu, so a search by its tag finds it.
    const bool realtimeOffered = !setup || !setup->isExcluded(PStretchSetup::kRealtimeAlgorithm);
    auto* menu = new UMenu;
    if (realtimeOffered) menu->addCommandItem(u"Realtime", PStretchSetup::kRealtimeAlgorithm, nullptr);
    addValue(new UMenuValue(menu, true), this, kAlgorithmTag, "algorithm");
    // Decided once, here: a setup whose preset is negative now gets no preset value later either,
    // and syncFromSetup then skips that tag.
    if (realtimeOffered && setup && setup->preset >= 0)
        addValue(createStretchPresetMenuValue(), this, kPresetTag, "realtimePreset");
    syncFromSetup(false);
}

PStretchAlgorithmController::~PStretchAlgorithmController()
{
    // The values may outlive the controller in a view's hands.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i); value->getController() == this)
            value->setController(nullptr, value->getTag(), false);
    if (container)
    {
        stretchControllerUnhold(container, this, true);
        container->releaseRef();
    }
    if (setup) setup->releaseRef();
}

UView* PStretchAlgorithmController::verifyView(UView* view, FViewNode* node)
{
    if (!view || !node) return view;
    const std::string& name = node->getName();
    if (name == "algoSettings" || name == "algoSettings2")
    {
        if (view != container)
        {
            // The new view is retained before the old container is released, in case the old one
            // holds the last reference to it.
            view->retain();
            if (container)
            {
                stretchControllerUnhold(container, this, true);
                container->releaseRef();
            }
            container = view;
        }
        fillContainer();
    }
    return view;
}

bool PStretchAlgorithmController::hasProperty(const char8* name)
{
    if (name && std::strcmp(name, "useFormantMode") == 0) return setup && setup->formantMode >= 0;
    return false;
}

void PStretchAlgorithmController::syncFromSetup(bool notify)
{
    if (!setup) return;
    bool algorithmDiffered = false;
    // Compared before setValue, which would wipe out the difference. A call without `notify`
    // absorbs it too, so a later notifying call may find nothing to refill for.
    if (UValue* algorithm = findValueByTag(kAlgorithmTag);
        algorithm && algorithm->getValue() != setup->algorithm)
    {
        algorithm->setValue(setup->algorithm);
        algorithmDiffered = true;
    }
    if (UValue* mode = findValueByTag(kAlgorithmModeTag)) mode->setValue(setup->algorithmMode);
    if (UValue* formant = findValueByTag(kFormantModeTag)) formant->setValue(setup->formantMode);
    if (UValue* preset = findValueByTag(kPresetTag)) preset->setValue(setup->preset);
    if (!notify) return;
    if (algorithmDiffered) fillContainer();
    if (listener) listener->update(this, kChangedMessage);
}

void PStretchAlgorithmController::fillContainer()
{
    if (!container || !setup) return;
    stretchControllerUnhold(container, this, true);
    container->removeAllViews();
    // Tested only after emptying, so a setup with algorithm -1 or a negative preset leaves the
    // container empty.
    if (setup->algorithm != PStretchSetup::kRealtimeAlgorithm || setup->preset < 0) return;
    if (UView* settings = UGuiDescription::createView(kSettingsTemplate, this))
    {
        stretchControllerUnhold(settings, this, false);
        container->addView(settings);
    }
}

void PStretchAlgorithmController::update(CmObject* sender, int32 /*message*/)
{
    if (!sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    switch (tag)
    {
    case kAlgorithmTag:
        if (setup)
        {
            // The constant is written whatever the value holds, so a pick also lifts an algorithm
            // of -1.
            setup->algorithm = PStretchSetup::kRealtimeAlgorithm;
            fillContainer();
        }
        break;
    case kAlgorithmModeTag:
        if (setup) setup->algorithmMode = value->getValue();
        break;
    case kFormantModeTag:
        if (setup) setup->formantMode = value->getValue();
        break;
    case kPresetTag:
        if (setup)
        {
            applyStretchPreset(*setup, value->getValue());
            // A refused "Advanced" takes the menu back to the preset before.
            value->setValue(setup->preset);
        }
        break;
    default:
        // Foreign tags leave before the listener is told.
        return;
    }
    // While a value is still being edited the setup already follows it, but the listener waits for
    // an update that comes after the editing.
    if (listener && !value->isEditing()) listener->update(this, kChangedMessage);
}
