// The folder summary's working objects: ranges that only ever widen, folder
// data events that store what they are given, and the object filter.

#include "model/folders/mfolderrange.h"

#include "foldertesting.h"
#include "model/contexts/mcandidatelists.h"
#include "model/folders/mfolderdatatrack.h"

#include <gtest/gtest.h>

#include <string>

using namespace FolderTesting;
using ModelTesting::TimedEvent;

TEST(MFolderRange, UnitingAndExtendingOnlyWidenAndMoveTheEventsOver)
{
    Project project;
    MTrackEvent* first = project.addTrack(nullptr);
    MTrackEvent* second = project.addTrack(nullptr);
    TimedEvent* a = Project::addPart(first, 2.0, 5.0);
    TimedEvent* b = Project::addPart(second, 1.0, 3.0);
    TimedEvent* c = Project::addPart(first, 6.0, 8.0);
    auto* top = new MEditContext(project.root);
    auto* firstContext = new MEditContext(*top, first);
    auto* secondContext = new MEditContext(*top, second);

    auto* range = new MFolderRange(2.0, 5.0, a, firstContext);
    auto* other = new MFolderRange(1.0, 3.0, b, secondContext);
    range->unite(*other);
    EXPECT_DOUBLE_EQ(range->getStart(), 1.0);
    EXPECT_DOUBLE_EQ(range->getEnd(), 5.0);
    ASSERT_NE(range->getEvents(), nullptr);
    EXPECT_EQ(range->getEvents()->countGroups(), 2);
    EXPECT_TRUE(range->getEvents()->containsEvent(b));
    EXPECT_EQ(other->getEvents()->countGroups(), 0);

    // No overlap is asked for: the caller decides.
    auto* apart = new MFolderRange(2.0, 5.0, a, firstContext);
    apart->extend(6.0, 8.0, c, firstContext);
    EXPECT_DOUBLE_EQ(apart->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(apart->getEnd(), 8.0);
    // Grouped by track: both events of the first track in one group.
    EXPECT_EQ(apart->getEvents()->countGroups(), 1);
    EXPECT_EQ(apart->getEvents()->eventCount(0), 2);

    // A clone shares the events and may outlive its source.
    auto* copy = static_cast<MFolderRange*>(apart->clone());
    EXPECT_EQ(copy->getEvents(), apart->getEvents());
    apart->releaseRef();
    EXPECT_TRUE(copy->getEvents()->containsEvent(c));
    copy->releaseRef();

    other->releaseRef();
    range->releaseRef();
    secondContext->releaseRef();
    firstContext->releaseRef();
    top->releaseRef();
}

TEST(MFolderRange, TheMapCacheHoldsItsObjectForItsCopiesToo)
{
    auto* held = new TimedEvent(1.0, 1.0);
    auto* cache = new MFolderMapChache(7, nullptr, held, held);
    held->releaseRef();
    auto* copy = static_cast<MFolderMapChache*>(cache->clone());
    cache->releaseRef();
    EXPECT_EQ(copy->getValue(), 7);
    EXPECT_EQ(copy->getObject(), held);
    EXPECT_DOUBLE_EQ(static_cast<TimedEvent*>(copy->getObject())->getStart(), 1.0);
    copy->releaseRef();
}

TEST(MFolderDataEvent, StoresItsTimesAsGivenAndIsNamedAfterItsFolder)
{
    auto* event = new MFolderDataEvent;
    event->setStart(4.0);
    event->setLength(2.0);
    EXPECT_DOUBLE_EQ(event->getStart(), 4.0);
    EXPECT_DOUBLE_EQ(event->getLength(), 2.0);
    event->setLength(-3.0);
    EXPECT_DOUBLE_EQ(event->getLength(), -3.0);
    // Without summary track: editable and named "Folder".
    EXPECT_TRUE(event->isEditable());
    EXPECT_EQ(std::u16string(event->getName()), std::u16string(u"Folder"));
    event->setName(u"Other");
    EXPECT_EQ(std::u16string(event->getName()), std::u16string(u"Folder"));
    EXPECT_TRUE(event->isFolderData());
    // Plug-ins cannot take values away from a summary range.
    event->setInt(MEvent::attributeKeyToId("Note"), 1);
    EXPECT_NE(event->getObjectPart()->removeAttribute("Note"), Veltraxon::kResultOk);
    EXPECT_NE(event->find(MEvent::attributeKeyToId("Note")), nullptr);
    event->releaseRef();
}

TEST(MObjFilter, MatchesTheObjectAndTheEventThatOwnsItAsNode)
{
    Project project;
    MTrackEvent* track = project.addTrack(nullptr);
    TimedEvent* part = Project::addPart(track, 0.0, 1.0);
    MObjFilter byNode(track->getChildNode());
    EXPECT_TRUE(byNode.accepts(track));
    EXPECT_FALSE(byNode.accepts(part));
    EXPECT_FALSE(byNode.accepts(nullptr));
    MObjFilter byEvent(part);
    EXPECT_TRUE(byEvent.accepts(part));
    EXPECT_FALSE(byEvent.accepts(track));
}
