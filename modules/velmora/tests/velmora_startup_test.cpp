// The engine's start and tear-down with the module's object in the
// splitter's slot: the tear-down releases it, which releases the generic
// splitter it holds exactly once, and the next start fills the slot anew.
#include "velmoratesting.h"

#include "audio/dsp/modulefactory.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "base/messages/fmessenger.h"
#include "model/devices/studio/pstudio.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

using namespace VelmoraTesting;

TEST(VelmoraAtTheEngineStart, TheTearDownReleasesTheModulesObjectAndItsGenericOnceAndTheNextStartRefills)
{
    std::optional<QebTestEngineState> engine;
    engine.emplace(QebTestEngineState::kKeepUnits);
    ASSERT_NE(engine->root(), nullptr);
    QEBMixerDevice::setInstance(nullptr);
    QebMixerStartup::stop();
    QebMixerStartup::makeFactories();

    Library library;
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);

    for (int32 round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round ? "the second start" : "the first start");
        // A filled slot is kept by the start: the first round runs on the
        // module's object, the second on what the factory makes beside this
        // program (no module: the program's own splitter).
        if (round == 0)
        {
            ASSERT_EQ(ModuleSlots::exchange(ModuleSlots::kChannelSplitter, module), nullptr);
        }
        auto* studio = new PStudio;
        QebMixerStartup::start();
        ASSERT_NE(QEBMixerDevice::getInstance(), nullptr);
        EXPECT_EQ(&OptChannelSplitter::instance(), QebMixerStartup::getModule(QebMixerStartup::kChannelSplitter));
        EXPECT_EQ(OptChannelSplitter::instance().getOptimisation(), round == 0 ? 1 : 0);

        if (!engine->root()->isSuspended()) engine->root()->suspend();
        studio->removeAllDevices();
        studio->releaseRef();
        FMessenger::instance()->deliverMessages();
        QebMixerStartup::stop();
        EXPECT_EQ(QebMixerStartup::getModule(QebMixerStartup::kChannelSplitter), nullptr);
        EXPECT_EQ(generic.releases, 1) << "released with the module's object, and only then";
        QebMixerStartup::makeFactories();
    }
    engine.reset();
}

} // namespace
