// The controller base, the container of named sub-controllers and the
// delegating controller.

#include "gui/application/udelegatingcontroller.h"
#include "gui/values/fcontroller.h"

#include "base/messages/fmessage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Counts its releases; answers messages with a fixed result.
class Counted : public FController
{
public:
    explicit Counted(int* released = nullptr) : released(released) {}
    ~Counted() override
    {
        // Counted in the destructor, so the number tells how many objects were destroyed, not how
        // many references were dropped.
        if (released) ++*released;
    }
    // The bool becomes a result code in handleMessage: true gives kResultOk and false something
    // else, which the tests below rely on.
    bool notify(FMessage& message) override { return message.isMessage("Known"); }
    int* released;
};

TEST(Controllers, TheInterfaceIdentifiersAreThePublishedOnes)
{
    // Compared as raw bytes over the full length of 16, so both the value and the byte order are
    // held fixed.
    const uint8 controller[16] = {0x61, 0xE8, 0xB7, 0xA2, 0xC0, 0x01, 0x4A, 0x7E,
                                  0x82, 0x74, 0x05, 0x8E, 0x93, 0x01, 0x71, 0xCD};
    const uint8 host[16] = {0xB0, 0x8C, 0x9B, 0x01, 0xB8, 0x08, 0x45, 0x9F,
                            0x89, 0x16, 0xF3, 0xC8, 0x44, 0xE3, 0x58, 0xB1};
    EXPECT_EQ(std::memcmp(IController::iid.toTUID(), controller, 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::IHostController::iid.toTUID(), host, 16), 0);
}

TEST(Controllers, AControllerAnswersBothFacesAndKnowsNoHostValueItLacks)
{
    auto* controller = new Counted;
    void* face = nullptr;
    ASSERT_EQ(controller->queryInterface(IController::iid.toTUID(), &face), Veltraxon::kResultOk);
    // The cast matters: an object with several bases has a different address for each face, and a
    // void pointer carries no type with which to correct a wrong one.
    EXPECT_EQ(face, static_cast<IController*>(controller));
    static_cast<IController*>(face)->release();
    ASSERT_EQ(controller->queryInterface(Veltraxon::IHostController::iid.toTUID(), &face),
              Veltraxon::kResultOk);
    auto* host = static_cast<Veltraxon::IHostController*>(face);
    EXPECT_EQ(host->getHostValue("nothing"), nullptr);
    // A null name is answered like an unknown one, so callers need not check it first.
    EXPECT_EQ(host->getHostValue(nullptr), nullptr);
    host->release();
    FMessage known("Known"), other("Other");
    EXPECT_EQ(controller->handleMessage(&known), Veltraxon::kResultOk);
    EXPECT_NE(controller->handleMessage(&other), Veltraxon::kResultOk);
    controller->releaseRef();
}

TEST(Controllers, SubControllersAreFoundByExactNameFirstFirst)
{
    int released = 0;
    {
        // The inner scope ends the container's life before the releases are counted.
        FSubControllerContainer container;
        // The container takes over the reference from new. Nothing here releases the controllers,
        // and all three are still destroyed along with it.
        auto* first = new Counted(&released);
        auto* second = new Counted(&released);
        auto* unnamed = new Counted(&released);
        container.addSubController(first, "mixer");
        container.addSubController(second, "mixer");
        container.addSubController(unnamed, "");
        struct Case
        {
            const char* name;
            IController* expected;
        };
        const Case cases[] = {
            {"mixer", first}, {"Mixer", nullptr}, {"mix", nullptr}, {"", nullptr}, {nullptr, nullptr}};
        // The empty name finds nothing even though a controller was added under it, and neither a
        // different case nor a mere beginning of a name matches.
        for (const Case& c : cases)
            EXPECT_EQ(container.findSubController(c.name), c.expected) << (c.name ? c.name : "null");
        EXPECT_EQ(container.countSubControllers(), 3);
    }
    EXPECT_EQ(released, 3) << "the unnamed one is released too";
}

// A delegating controller with reference counting of its own.
class Wrapper : public UDelegatingController
{
public:
    using UDelegatingController::UDelegatingController;
    uint32 addRef() override { return ++count; }
    // Only counts and never deletes, so a wrapper can live on the stack and a query that is not
    // paired with a release does no harm to it.
    uint32 release() override { return --count; }
    uint32 count = 1;
};

TEST(Controllers, WithoutADelegateTheWrapperAnswersAsAControllerThatKnowsNothing)
{
    Wrapper wrapper;
    auto* view = reinterpret_cast<UView*>(0x1000); // never dereferenced
    // Without a delegate the view comes back unchanged and not as null, so the caller goes on with
    // the view it passed in.
    EXPECT_EQ(wrapper.verifyView(view, nullptr), view);
    FMessage message("Known");
    EXPECT_NE(wrapper.handleMessage(&message), Veltraxon::kResultOk);
    EXPECT_EQ(wrapper.getValue("x"), nullptr);
    EXPECT_FALSE(wrapper.hasProperty("x"));
    EXPECT_EQ(wrapper.queryValue("x"), nullptr);
    EXPECT_EQ(wrapper.createSubView(nullptr), nullptr);
    // Starts as a non-null pointer, so that the check below proves that a failed query clears it.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(wrapper.queryInterface(Veltraxon::IHostController::iid.toTUID(), &face), -1);
    EXPECT_EQ(face, nullptr);
}

TEST(Controllers, TheWrapperAnswersForItselfAndForwardsTheRest)
{
    int released = 0;
    auto* delegate = new Counted(&released);
    {
        Wrapper wrapper(delegate);
        void* face = nullptr;
        // The wrapper answers this face itself even though the delegate has one too. A caller that
        // asks for the controller thus keeps talking to the wrapper and does not slip past it.
        ASSERT_EQ(wrapper.queryInterface(IController::iid.toTUID(), &face), Veltraxon::kResultOk);
        EXPECT_EQ(face, static_cast<IController*>(&wrapper));
        ASSERT_EQ(wrapper.queryInterface(Veltraxon::IHostController::iid.toTUID(), &face),
                  Veltraxon::kResultOk);
        EXPECT_EQ(face, static_cast<Veltraxon::IHostController*>(delegate));
        // The face belongs to the delegate, so the query took its reference there and it has to be
        // given back there. Without this the count of 2 below would be 3.
        static_cast<Veltraxon::IHostController*>(face)->release();
        FMessage known("Known");
        EXPECT_EQ(wrapper.handleMessage(&known), Veltraxon::kResultOk);
        // Setting the same delegate again keeps it (one reference held).
        wrapper.setDelegate(delegate);
        // One reference from new and one from the wrapper. Setting the same delegate again must
        // neither add a third nor drop the one that keeps it alive.
        EXPECT_EQ(delegate->getRefCount(), 2);
        // From here the wrapper holds the only reference, so the delegate has to live until the
        // end of the scope and no longer.
        delegate->releaseRef();
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1) << "the wrapper released its reference";
}

} // namespace
