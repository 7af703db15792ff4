// The preview controller factories: every run of a container makes fresh
// controllers of every registered factory, in order and as often as it was
// registered, and the helpers read a controller's switches through its
// container.

#include "audio/media/ppreviewcontrollerbase.h"
#include "media/previews/ppreviewcontainer.h"
#include "base/notify/uhostlist.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// Constructed minus destroyed CountedPreview objects. A return to zero after a release shows that
// no reference was left over.
int gRegistryLive = 0;
// Types in order of construction. Destruction removes nothing, so the names pile up over several
// runs until SetUp clears them.
std::vector<std::string> gRegistryMade;

class CountedPreview : public PPreviewControllerBase
{
public:
    explicit CountedPreview(const char* type) : type(type)
    {
        ++gRegistryLive;
        gRegistryMade.push_back(type);
    }
    ~CountedPreview() override { --gRegistryLive; }
    const char8* mediaType() override { return type; }

private:
    // Borrowed, not copied: the text must outlive the controller, which the string literals used
    // here do.
    const char* type;
};

IPreviewController* makeRegistryAudio()
{
    return new CountedPreview("Audio");
}
IPreviewController* makeRegistryLoop()
{
    return new CountedPreview("MidiLoop");
}
// Stands for a factory that declines: it keeps its place in the list but yields no controller.
IPreviewController* makeRegistryNothing()
{
    return nullptr;
}

class PreviewRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy, so the removals below don't disturb the loop, and TearDown can put the same
        // factories back. The list is shared by the whole process, so other tests would otherwise
        // lose their factories.
        kept = PreviewControllerFactories::list();
        for (auto factory : kept)
            PreviewControllerFactories::remove(factory);
        gRegistryMade.clear();
        gRegistryLive = 0;
    }
    void TearDown() override
    {
        // Walks a copy because remove changes the list itself.
        for (auto factory : std::vector<PreviewControllerFactories::Factory>(PreviewControllerFactories::list()))
            PreviewControllerFactories::remove(factory);
        // Added back in the saved order, since that order decides the order of the controllers.
        for (auto factory : kept)
            PreviewControllerFactories::add(factory);
    }
    std::vector<PreviewControllerFactories::Factory> kept;
};

TEST_F(PreviewRegistryTest, EachRunMakesFreshControllersOfEveryRegistrationInOrderAndTheListHoldsTheOnlyReference)
{
    Veltraxon::IList* empty = UHostList::make();
    PreviewControllerFactories::createControllers(*empty);
    EXPECT_EQ(empty->getCount(), 0) << "no factory adds nothing";
    empty->release();

    PreviewControllerFactories::add(&makeRegistryLoop);
    PreviewControllerFactories::add(nullptr);
    PreviewControllerFactories::add(&makeRegistryNothing);
    PreviewControllerFactories::add(&makeRegistryAudio);
    PreviewControllerFactories::add(&makeRegistryLoop);
    // Five calls leave four entries: loop, nothing, audio, loop.
    ASSERT_EQ(PreviewControllerFactories::list().size(), 4u) << "null is no factory; a repeat is listed again";

    Veltraxon::IList* first = UHostList::make();
    PreviewControllerFactories::createControllers(*first);
    // Checked before the second run, which would append three more names.
    EXPECT_EQ(gRegistryMade, (std::vector<std::string>{"MidiLoop", "Audio", "MidiLoop"}));
    ASSERT_EQ(first->getCount(), 3) << "a factory that makes nothing adds nothing";
    Veltraxon::IList* second = UHostList::make();
    PreviewControllerFactories::createControllers(*second);
    ASSERT_EQ(second->getCount(), 3);
    // Both lists still hold their controllers here, so no address can have been reused and
    // different pointers mean different objects.
    for (int32 i = 0; i < 3; ++i)
        EXPECT_NE(first->getAt(i), second->getAt(i)) << "every run makes its own controllers";
    EXPECT_EQ(gRegistryLive, 6);
    first->release();
    second->release();
    EXPECT_EQ(gRegistryLive, 0) << "the factories' references were given back";

    // A container made now holds both loop previews; the first of the type
    // is the one it chooses.
    auto* pane = new PPreviewContainer;
    // The container ran the registered factories while it was constructed, so they had to be added
    // first.
    ASSERT_EQ(pane->countControllers(), 3);
    EXPECT_STREQ(pane->getControllerAt(0)->mediaType(), "MidiLoop");
    EXPECT_STREQ(pane->getControllerAt(2)->mediaType(), "MidiLoop");
    // Indexes 0 and 2 have the same type; the lookup returns the lower one.
    EXPECT_EQ(pane->findController("MidiLoop"), pane->getControllerAt(0));
    pane->releaseRef();
    EXPECT_EQ(gRegistryLive, 0);
}

TEST_F(PreviewRegistryTest, TheSwitchHelpersReadTheControllersContainerAndAreFalseWithoutOne)
{
    PreviewControllerFactories::add(&makeRegistryAudio);
    // Made directly and not by a container, so its helpers have no values to read.
    auto* loose = new CountedPreview("Audio");
    EXPECT_FALSE(loose->isPreviewActive());
    EXPECT_FALSE(loose->isAutoplay());
    EXPECT_FALSE(loose->isContextMode());
    loose->setPreviewActive(true);
    EXPECT_FALSE(loose->isPreviewActive()) << "no value to set";
    loose->releaseRef();

    auto* pane = new PPreviewContainer;
    // The helpers belong to the base class, not the interface, hence the cast. The pointer is
    // borrowed from the pane.
    auto* held = dynamic_cast<PPreviewControllerBase*>(pane->getControllerAt(0));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->isPreviewActive());
    EXPECT_TRUE(held->isAutoplay());
    EXPECT_TRUE(held->isContextMode());

    // Each helper follows its own switch, not its neighbour's.
    UValueContainer* values = pane->getValues();
    // Only one switch goes off at a time while "activate" stays on, so a helper reading the wrong
    // value would give the wrong answer.
    values->findValue("autoplay")->setValue(0);
    EXPECT_TRUE(held->isPreviewActive());
    EXPECT_FALSE(held->isAutoplay());
    values->findValue("contextMode")->setValue(0);
    EXPECT_FALSE(held->isContextMode());
    EXPECT_TRUE(held->isPreviewActive());

    held->setPreviewActive(false);
    // Reads the container's value directly, which proves that the setter writes there and not to a
    // flag of its own.
    EXPECT_EQ(values->findValue("activate")->getValue(), 0);
    held->setPreviewActive(true);
    EXPECT_TRUE(held->isPreviewActive());
    // Last, because both held and values are reached through the pane.
    pane->releaseRef();
}

} // namespace
