// The MIDI part's info line as the program's skin builds it: every field of
// "MidiPartInfoView" is bound to the value of that name of the MIDI part's
// info controller, the root key, quantize and swing fields included.

#include "../../midi/model/midiparttesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"
#include "midi/model/mmidipartevent.h"
#include "midi/trackservices/pmidipartcontroller.h"
#include "model/contexts/mcontext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace
{

// Counts the controls at any depth below the view that share this exact value object, compared by
// pointer, so an equal number in another value does not match. A null value returns 0 at once;
// otherwise controls with no value would compare equal to it and an unknown name could look bound.
int32 midiPartInfoControlsOf(UView* view, UValue* value)
{
    if (!value) return 0;
    CmArray controls;
    controls.ownership = 0;
    view->findViewsOfClass("UControl", controls, true);
    int32 found = 0;
    for (int32 i = 0; i < controls.count(); ++i)
        if (static_cast<UControl*>(controls.at(i))->getValue() == value) ++found;
    return found;
}

} // namespace

TEST(MidiPartInfoViewSkin, EveryFieldIsBoundToTheControllersValue)
{
    FInitializer::runAll();
    // The skin folder is the directory that holds the splash picture: a path of res/splash.png
    // gives res.
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    // This extra reference keeps the earlier description alive while the loaded skin takes its
    // place, until it is set again at the end.
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    {
        MidiPartTesting::FixedTempo tempo{120.0};
        MidiPartTesting::PartTree tree;
        tree.root->tempo = &tempo;
        auto* part = new MMidiPartEvent(u"Riff", TTimeDomain());
        part->setLength(4.0);
        MidiPartTesting::insert(tree.lane, part);
        std::vector<MEvent*> parts{part};
        MContext* context = MContext::createContext(tree.lane);
        ModelTesting::TestEditUnit unit(tree.root);
        unit.firstContext = context;
        auto* controller = new PMidiPartController;
        controller->setSelection(&parts, &unit);
        UView* view = controller->createView();
        ASSERT_NE(view, nullptr) << "the skin has the MIDI part's info line";
        // Exactly one match is required: 0 means the controller has no value of that name or no
        // control shows it, 2 that two controls share it.
        for (const char* name : {"name", "start", "end", "length", "muted", "locked", "rootkey", "quantize", "swing"})
            EXPECT_EQ(midiPartInfoControlsOf(view, controller->getValue(name)), 1) << name;
        view->releaseRef();
        controller->releaseRef();
        context->releaseRef();
        // The tree only borrowed the address of the local tempo, so it is cleared before both
        // leave scope.
        tree.root->tempo = nullptr;
    }
    wizard->setDescription(before);
    if (before) before->release();
}
