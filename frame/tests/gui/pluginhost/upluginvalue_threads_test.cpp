// A plug-in parameter that changes on the plug-in's own thread: the bound
// value's dependents hear it only in the GUI thread's deferred delivery.
#include "gui/pluginhost/uplugincontroller.h"

#include "base/notify/fdependencies.h"
#include "gui/pluginhost/upluginvalue.h"

#include "pluginhost/plugintesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Veltraxon;
using namespace PluginTesting;

namespace
{

// Counts on the GUI thread only; the plug-in's thread never touches it.
class PluginThreadCounter : public CmObject
{
public:
    // Changes are counted by code, but the thread is checked for any update, so a notice of
    // another kind on the wrong thread would show as well.
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++notices;
        if (std::this_thread::get_id() != gui) ++offThread;
    }
    using CmObject::update;
    std::thread::id gui = std::this_thread::get_id();
    int notices = 0;
    int offThread = 0;
};

} // namespace

// The plug-in's thread announces changes by two routes, and it has ended before the test thread
// empties the queues. Joining first means that the counter needs no lock.
TEST(PluginValueThreads, ChangesFromThePlugInsThreadArriveInTheIdlePass)
{
    // This creates the dependency object on the test's thread before the second thread exists.
    FDependencies::instance();
    FullParameter linked;
    PlainParameter registered;
    PlugControllerObject plug;
    plug.parameters["linked"] = &linked;
    plug.parameters["registered"] = &registered;
    auto* controller = new UPluginController(plug.face(), nullptr);
    UValue* a = controller->getValue("linked");
    UValue* b = controller->getValue("registered");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PluginThreadCounter counter;
    a->addDependent(&counter);
    b->addDependent(&counter);
    IPlugController* link = linked.controller;
    ASSERT_NE(link, nullptr);

    std::thread plugInThread(
        [&]
        {
            // Two hundred rounds over two parameters make 400 announcements, of which as few as
            // two may remain after merging.
            for (int i = 0; i < 200; ++i)
            {
                link->valueChanged(nullptr, 0);
                FPlugDependencies::instance()->deferChanged(&registered, UValue::kChanged);
            }
        });
    plugInThread.join();
    EXPECT_EQ(counter.notices, 0) << "nothing reaches the control off the idle pass";
    // The plug-in queue goes first, so that whatever it passes to the host's queue is delivered by
    // the next line.
    FPlugDependencies::instance()->flushDeferred();
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_GE(counter.notices, 2) << "each value tells its dependents (repeats may be merged)";
    EXPECT_EQ(counter.offThread, 0);
    a->removeDependent(&counter);
    b->removeDependent(&counter);
    controller->release();
}
