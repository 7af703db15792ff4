// The crossfade editor's curve panels as the program's skin lays them out:
// each side's curve editor shows that side's edited curve, and its kind and
// stock-shape buttons bind to that side's values.

#include "editors/audio/pcrossfadecurvecontroller.h"

#include "editors/audio/pcrossfadeeditor.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"
#include "model/curves/mcurveview.h"
#include "tessel/tests/app/settings/configpagetesting.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace AudioCommandTesting;

namespace
{

// Builds the editor's control template from the program's skin and walks the resulting view tree,
// collecting the values its controls bind to and the curves its curve editors show. Both sets hold
// addresses, so a match means the very same object and not an equal one. For each side, the
// panel's edited curve and every value in its tag range must then be found among them.
class CrossfadeCurvePanelSkinTest : public AudioCommandFixture
{
};

} // namespace

TEST_F(CrossfadeCurvePanelSkinTest, EachSidesPanelShowsItsCurveAndBindsItsButtons)
{
    auto* editContext = new MEditContext(root, node);
    MAudioEvent* left = event(0.0, 2.0);
    // The left event ends at 2.0 and the right one starts at 1.8, so they overlap by 0.2, the
    // length given to both fades.
    MAudioEvent* right = event(1.8, 2.0, 1.0);
    left->setFadeOutLength(0.2);
    right->setFadeInLength(0.2);
    left->setCrossfadePartner(right);
    auto* editor = new MTimeEditController;
    auto* controller = new MCrossfadeEditUnitController(left, editContext);
    editor->addUnit(controller);

    UIWizard wizard;
    wizard.parseText(ConfigPageTesting::programSkinText().c_str());
    UView* view = wizard.createView("CrossfadeEditControlsSimple", static_cast<IController*>(editor));
    ASSERT_NE(view, nullptr);
    std::set<const UValue*> bound;
    std::set<const MInterpolator*> shownCurves;
    // A std::function held by name lets the lambda call itself for the child views.
    std::function<void(UView*)> walk = [&](UView* at)
    {
        if (auto* control = dynamic_cast<UControl*>(at); control && control->getValue())
            bound.insert(control->getValue());
        // The class name is checked first, which is what makes the static cast valid.
        if (at->isA("MCurveEditor")) shownCurves.insert(static_cast<MCurveEditor*>(at)->getModel());
        for (UView* child : at->subViews())
            walk(child);
    };
    walk(view);
    for (const char8* side : {"fadeOutCurve", "fadeInCurve"})
    {
        MFadeCurveController* panel = controller->getCurveController(std::string(side) == "fadeOutCurve");
        // Depends on the view created above: building the template is what makes the controller
        // create its panels.
        ASSERT_NE(panel, nullptr) << side << " was asked for by the skin";
        EXPECT_TRUE(shownCurves.count(panel->getEditedCurve())) << side << ": its curve editor";
        for (int32 tag = MFadeCurveController::kSpline; tag <= MFadeCurveController::kLastPreset; ++tag)
            EXPECT_TRUE(bound.count(panel->getValue(tag))) << side << ": value " << tag << " has no control";
    }
    // The view goes before the editor, because its controls are bound to values that the
    // controllers provide.
    view->release();
    editor->releaseRef();
    left->setCrossfadePartner(nullptr);
    editContext->releaseRef();
}
