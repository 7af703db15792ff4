// The crossfade editor as the program's skin lays it out: every control of
// its template and of its tool bar binds to one of the editor's values by
// name.

#include "editors/audio/pcrossfadeeditor.h"

#include "editors/controllers/mtimeeditcontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"
#include "tessel/tests/app/settings/configpagetesting.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace AudioCommandTesting;

namespace
{

// Collects the values bound to the controls of a view tree, which the test uses to check two
// templates of the program's skin: the editor's controls and its tool bar. Each template is built
// on its own controller, and every listed name is then looked up and its value sought in the set.
// Controls without a value are passed over, so the set never holds null. It compares addresses, so
// an equal value in another object does not count.
std::set<const UValue*> boundValues(UView* root)
{
    std::set<const UValue*> bound;
    std::function<void(UView*)> walk = [&](UView* view)
    {
        if (auto* control = dynamic_cast<UControl*>(view); control && control->getValue())
            bound.insert(control->getValue());
        for (UView* child : view->subViews())
            walk(child);
    };
    walk(root);
    return bound;
}

class CrossfadeEditorSkinTest : public AudioCommandFixture
{
};

} // namespace

TEST_F(CrossfadeEditorSkinTest, TheEditorsControlsAndToolBarBindToItsValues)
{
    auto* editContext = new MEditContext(root, node);
    MAudioEvent* left = event(0.0, 2.0);
    // Starts 0.2 before the left event ends at 2.0, matching the two fade lengths set below.
    MAudioEvent* right = event(1.8, 2.0, 1.0);
    left->setFadeOutLength(0.2);
    right->setFadeInLength(0.2);
    left->setCrossfadePartner(right);
    auto* editor = new MTimeEditController;
    auto* controller = new MCrossfadeEditUnitController(left, editContext);
    editor->addUnit(controller);

    UIWizard wizard;
    wizard.parseText(ConfigPageTesting::programSkinText().c_str());
    // Pairs each template with the controller it is built on: the outer edit controller for the
    // controls, the crossfade unit itself for the tool bar.
    const struct
    {
        const char8* name;
        IController* controller;
        std::vector<const char8*> values;
    } templates[] = {
        {"CrossfadeEditControlsSimple",
         static_cast<IController*>(editor),
         {"leftLength",         "rightLength",
          "leftSlider",         "rightSlider",
          "leftVolume",         "rightVolume",
          "leftOverlap",        "rightOverlap",
          "fadeOutPos",         "fadeInPos",
          "nudgeFadeOutLeft",   "nudgeFadeOutRight",
          "nudgeFadeInLeft",    "nudgeFadeInRight",
          "spliceOffset",       "symmetric",
          "curvesLinked",       "equalPower",
          "nudgeModeMoveAudio", "nudgeModeMoveFade",
          "previewFadeOut",     "previewCrossfade",
          "previewFadeIn",      "asDefault",
          "recallDefault",      "ok"}},
        {"CrossfadeEditToolBar",
         static_cast<IController*>(controller),
         {"zoomToFade", "autoZoomToFade", "prevFade", "nextFade", "usePreRoll", "preRoll", "usePostRoll",
          "postRoll"}},
    };
    for (const auto& t : templates)
    {
        UView* view = wizard.createView(t.name, t.controller);
        ASSERT_NE(view, nullptr) << t.name;
        const std::set<const UValue*> bound = boundValues(view);
        // Names are looked up in the crossfade unit for both templates, although the first was
        // built on the outer controller. The check therefore also shows that the outer one leads
        // the skin to the unit's own values. A name the unit answered with null would fail, as the
        // set holds no null.
        for (const char8* name : t.values)
            EXPECT_TRUE(bound.count(controller->findValue(name)))
                << t.name << ": " << name << " has no control";
        // Released in each round, while the controllers its controls are bound to are still alive.
        view->release();
    }
    editor->releaseRef();
    // Unlinks the two events before the fixture takes them down.
    left->setCrossfadePartner(nullptr);
    editContext->releaseRef();
}
