// Interface holders keep exactly one reference of what they hold.

#include "model/interfaces/finterfaceholder.h"
#include "model/interfaces/iprojectedit.h"
#include "model/interfaces/iprojectobject.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;
using namespace Veltraxon;

TEST(FInterfaceHolder, AssigningReleasesTheOldAndReferencesTheNew)
{
    auto* first = new TimedEvent;
    auto* second = new TimedEvent;
    {
        // A new event starts with one reference, the creator's, so 2 here is creator plus holder.
        FInterfaceHolder<IProjectObject2> holder(first->getObjectPart());
        EXPECT_EQ(first->getRefCount(), 2);
        holder = second->getObjectPart();
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(second->getRefCount(), 2);
        // The same interface again keeps one reference.
        holder = second->getObjectPart();
        EXPECT_EQ(second->getRefCount(), 2);
        FInterfaceHolder<IProjectObject2> copy(holder);
        EXPECT_EQ(second->getRefCount(), 3);
        // Assigning an empty holder gives back what the copy held, so the count falls from 3 to 2
        // while the first holder keeps its own reference.
        copy = FInterfaceHolder<IProjectObject2>();
        EXPECT_FALSE(copy);
        EXPECT_EQ(second->getRefCount(), 2);
        EXPECT_EQ(holder.get(), second->getObjectPart());
    }
    // The holder's destructor ran at the closing brace, which leaves the creator's reference. The
    // two release calls below then drop the events.
    EXPECT_EQ(second->getRefCount(), 1);
    first->release();
    second->release();
}

TEST(FInterfaceHolder, ACastKeepsTheAnswerOrNothing)
{
    auto* event = new TimedEvent;
    {
        FInterfaceCast<IProjectObject> found(static_cast<CmObject*>(event));
        ASSERT_TRUE(found);
        EXPECT_EQ(found.get(), event->getObjectPart());
        EXPECT_EQ(event->getRefCount(), 2);
        // The event does not answer this interface, so the holder stays empty and takes no
        // reference. A reference leaked by the refused query would show up as a count above 1
        // after the block.
        FInterfaceCast<IProjectEdit> refused(static_cast<CmObject*>(event));
        EXPECT_FALSE(refused);
        FInterfaceCast<IProjectObject> none(nullptr);
        EXPECT_EQ(none.get(), nullptr);
    }
    EXPECT_EQ(event->getRefCount(), 1);
    event->release();
}
