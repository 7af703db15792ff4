// The input transformer's window on the headless display, over a stand-in
// of its template: openWindow makes it once (a second call fronts the same
// window) titled after the module with the selected preset's lists, and a
// window the user closed is let go, so the next call makes a new one.

#include "midi/logical/inputtransformer.h"

#include "base/strings/utf8text.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/logical/views/plogicaleditlistviews.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

namespace LogicalInputTransformerWindowTests
{

class InputTransformerWindowTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        LogicalSettings::buildTables();
        UGuiDescription::registerTemplate(
            InputTransformer::kTemplate,
            {new FViewNode(FViewNode::kView, "FilterView", "", URect{10, 60, 760, 232}),
             new FViewNode(FViewNode::kView, "ActionView", "", URect{10, 236, 760, 370})});
    }
    void TearDown() override
    {
        UGuiDescription::removeTemplate(InputTransformer::kTemplate);
        ControlWindowTest::TearDown();
    }
};

TEST_F(InputTransformerWindowTest, OpensOnceAndAgainAfterTheUserClosedIt)
{
    auto* module = new InputTransformer;
    module->selectTransformer(1);
    UWindow* window = module->openWindow(u"MIDI 1");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(module->openWindow(u"MIDI 1"), window);
    EXPECT_EQ(window->getModel(), module);
    EXPECT_EQ(utf8Of(window->getTitle()), "MIDI 1 - Input Transformer: ");
    ASSERT_NE(module->getFilterView(), nullptr);
    EXPECT_TRUE(window->isAncestorOf(module->getFilterView()));
    EXPECT_TRUE(window->isAncestorOf(module->getActionView()));
    EXPECT_EQ(module->getFilterView()->getPreset(), module->getPreset(1));

    // Closed by the user: the next call opens a new window, without a name
    // only the module's title.
    window->retain();
    ASSERT_TRUE(window->close());
    ASSERT_TRUE(window->isDisposed());
    UWindow* again = module->openWindow(u"");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, window);
    EXPECT_EQ(utf8Of(again->getTitle()), "Input Transformer: ");
    EXPECT_TRUE(again->isAncestorOf(module->getFilterView()));
    window->releaseRef();
    // The module closes its window when it goes.
    module->releaseRef();
}

} // namespace LogicalInputTransformerWindowTests
