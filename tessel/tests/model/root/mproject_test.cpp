// The project list's listeners and closing question, and the small services
// of the project root: identity filters, the identifier table check, track
// sort keys, and the stand-ins a root holds (auto-fade settings, tempo
// and signature tracks, time signatures made through the host classes).

#include "base/archive/fattributes.h"
#include "base/containers/cmtorderedarray.h"
#include "base/notify/fhostclasses.h"
#include "model/audio/mautofadesetting.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/root/mproject.h"
#include "model/root/mrootfilters.h"
#include "model/tempo/mtempotrackevent.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// Writes its id into a shared log whenever it is asked about closing and gives the answer fixed at
// construction, so a test can read who was asked and in which order. The log is held by reference
// and must outlive the listener.
class ProjectListener : public Veltraxon::IProjectNotification
{
public:
    ProjectListener(std::vector<int>& log, int id, tresult answer) : log(log), id(id), answer(answer) {}

    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return -1;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void projectActivated(Veltraxon::IProject2*) override {}
    void projectDeactivated(Veltraxon::IProject2*) override {}
    void projectAdded(Veltraxon::IProject2*) override {}
    void projectRemoved(Veltraxon::IProject2*) override {}
    tresult canCloseProject(Veltraxon::IProject2*) override
    {
        log.push_back(id);
        return answer;
    }

private:
    std::vector<int>& log;
    int id;
    tresult answer;
};

class SortedTrackData : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(SortedTrackData, MTrack)

    SortedTrackData() = default;
    SortedTrackData(const SortedTrackData& other) = default;
    // Gives back the one reference the test's new PMixerChannel came with. The pointer stays null
    // for a track without a mixer channel, and getChannel then answers null.
    ~SortedTrackData() override
    {
        if (channel) channel->releaseRef();
    }
    CmObject* getChannel() const override { return channel; }

    PMixerChannel* channel = nullptr;
};

class SortedTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(SortedTrack, TestTrack)

    explicit SortedTrack(MTrack* trackData) : own(trackData) {}
    SortedTrack(const SortedTrack& other) = default;
    MTrack* getTrack() const override { return own; }

    // Borrowed: this class does not release it, so the test releases the track data itself, next
    // to the track that points to it.
    MTrack* own;
};

} // namespace

TEST(MProjectTest, ClosingStopsAtTheFirstVetoAndDuplicatesAreAskedTwice)
{
    MProject projects;
    std::vector<int> log;
    ProjectListener agrees(log, 1, Veltraxon::kResultOk);
    ProjectListener vetoes(log, 2, Veltraxon::kResultFalse);
    ProjectListener never(log, 3, Veltraxon::kResultOk);

    ASSERT_EQ(projects.addNotification(&agrees), Veltraxon::kResultOk);
    ASSERT_EQ(projects.addNotification(&agrees), Veltraxon::kResultOk);
    EXPECT_TRUE(projects.canCloseProject(nullptr));
    // The list does not filter duplicates, so one listener added twice is asked twice, and one
    // removal further down leaves its second entry in place.
    EXPECT_EQ(log, (std::vector<int>{1, 1}));

    projects.addNotification(&vetoes);
    projects.addNotification(&never);
    log.clear();
    EXPECT_FALSE(projects.canCloseProject(nullptr));
    // Listeners are asked in the order they were added, and the question ends at the first one
    // that does not agree: id 3 is never reached.
    EXPECT_EQ(log, (std::vector<int>{1, 1, 2}));

    // One removal takes out one entry; a listener not in the list is refused.
    EXPECT_EQ(projects.removeNotification(&agrees), Veltraxon::kResultOk);
    EXPECT_EQ(projects.countListeners(), 3);
    EXPECT_EQ(projects.removeNotification(&vetoes), Veltraxon::kResultOk);
    EXPECT_EQ(projects.removeNotification(&vetoes), Veltraxon::kResultFalse);
    log.clear();
    EXPECT_TRUE(projects.canCloseProject(nullptr));
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
}

TEST(MProjectTest, AnswersItsInterfaceWithoutCountingAndNoProjectsAtFirst)
{
    MProject projects;
    void* face = nullptr;
    ASSERT_EQ(projects.queryInterface(Veltraxon::IProjectInformation::iid, &face), Veltraxon::kResultOk);
    auto* information = static_cast<Veltraxon::IProjectInformation*>(face);
    // The count stays at 1 whatever is called, so releasing the interface cannot delete the list,
    // which here lives on the stack.
    EXPECT_EQ(information->addRef(), 1u);
    EXPECT_EQ(information->release(), 1u);
    EXPECT_EQ(information->getProjectCount(), 0);
    EXPECT_EQ(information->getProject(0), nullptr);
    EXPECT_EQ(information->getActiveProject(), nullptr);
    EXPECT_EQ(information->addNotification(nullptr), Veltraxon::kInvalidArgument);
}

TEST(RootServicesTest, IdentifierTableKeepsOnlyVisitedEventsInOrder)
{
    TimedEvent a, b, c, outside;
    CmAssociationArray<int32, MEvent*> table(0, 10);
    table.add(1, &a);
    table.add(2, &b);
    table.add(3, &c);

    MVerifyUIDFilter filter(table);
    // accepts answers false for every event and just notes the visit, so the filter works by
    // walking past events, not by picking them. b is never visited and loses its entry in prune;
    // outside is visited but gains none, since it was not in the table. The order of keys stays 1,
    // 3 although c came before a.
    for (MEvent* visited : {static_cast<MEvent*>(&c), static_cast<MEvent*>(&outside), static_cast<MEvent*>(&a)})
        EXPECT_FALSE(filter.accepts(visited));
    filter.prune(table);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.at(0)->key, 1);
    EXPECT_EQ(table.at(0)->value, &a);
    EXPECT_EQ(table.at(1)->key, 3);
    EXPECT_EQ(table.at(1)->value, &c);

    MEventIdentityFilter identity(&b);
    EXPECT_TRUE(identity.accepts(&b));
    EXPECT_FALSE(identity.accepts(&a));
    EXPECT_FALSE(identity.accepts(nullptr));
}

TEST(RootServicesTest, TracksWithEqualSortKeysKeepTheirInsertionOrder)
{
    struct Case
    {
        int32 channelOrder; // -1: no mixer channel, the track's own number counts
        int32 ownOrder;
    };
    // The numbers are picked so that a wrong key shows. Sorted by the tracks' own numbers 0, 2, 9,
    // 5, 0 the order would be 0, 4, 1, 3, 2 instead of the expected 1, 2, 4, 0, 3.
    const Case cases[] = {{5, 0}, {-1, 2}, {2, 9}, {-1, 5}, {2, 0}};
    std::vector<SortedTrack*> tracks;
    CmTOrderedArray<MTrackSorter> sorted(0, 10);
    for (const Case& entry : cases)
    {
        auto* data = new SortedTrackData;
        data->setOrderNumber(entry.ownOrder);
        if (entry.channelOrder >= 0)
        {
            data->channel = new PMixerChannel;
            data->channel->setOrder(entry.channelOrder);
        }
        tracks.push_back(new SortedTrack(data));
        ASSERT_TRUE(sorted.add(MTrackSorter(tracks.back())));
    }
    // Keys 5, 2, 2, 5, 2: the equal keys come out in the order they went in.
    const std::vector<int> expected{1, 2, 4, 0, 3};
    ASSERT_EQ(sorted.count(), 5);
    for (int32 i = 0; i < sorted.count(); ++i)
        EXPECT_EQ(sorted.at(i)->getTrack(), tracks[static_cast<size_t>(expected[static_cast<size_t>(i)])]) << i;
    // The search compares keys, not tracks: track 2 sits at index 1, but the first entry with the
    // same key 2 belongs to track 1, at index 0.
    EXPECT_EQ(sorted.findIndex(MTrackSorter(tracks[2])), 0);

    for (SortedTrack* track : tracks)
    {
        track->own->releaseRef();
        track->releaseRef();
    }
}

TEST(RootServicesTest, MixerChannelAnswersItsIndexValue)
{
    PMixerChannel channel;
    UValue* index = channel.findValueByPath("mixerIndex");
    ASSERT_NE(index, nullptr);
    // The value found by its path is the channel's own, not a copy, so setting it changes what
    // getMixerIndex returns.
    index->setValue(7);
    EXPECT_EQ(channel.getMixerIndex(), 7);
    EXPECT_EQ(channel.findValueByPath("nothing"), nullptr);
}

TEST(RootStandInsTest, AutoFadeSettingsRoundTripAndClone)
{
    MAutoFadeSetting settings;
    settings.setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoCrossFade);
    settings.setFadeLength(0.25);

    FAttributes stored;
    ASSERT_TRUE(settings.storeAttributes(stored));
    MAutoFadeSetting restored;
    ASSERT_TRUE(restored.restoreAttributes(stored));
    EXPECT_TRUE(restored.isEqual(&settings));

    CmObject* copy = settings.clone();
    EXPECT_STREQ(copy->className(), "MAutoFadeSetting");
    EXPECT_TRUE(copy->isEqual(&settings));
    copy->releaseRef();

    MAutoFadeSetting* preferred = MAutoFadeSetting::fromPreferences();
    ASSERT_NE(preferred, nullptr);
    EXPECT_STREQ(preferred->className(), "MAutoFadeSetting");
    preferred->releaseRef();
}

TEST(RootStandInsTest, TempoAndSignatureTracksConvertAndKeepTheirValues)
{
    auto* tempo = new MTempoTrackEvent(120.f);
    // At 120 beats a minute a second holds two quarters of 480 ticks, so 960. After the change to
    // 60 at position 0 it holds one, so 480.
    EXPECT_DOUBLE_EQ(tempo->secondsToPpq(1.0), 960.0);
    EXPECT_DOUBLE_EQ(tempo->ppqToSeconds(480.0), 0.5);
    EXPECT_TRUE(tempo->setTempoAt(0.0, 60.f, 0));
    EXPECT_DOUBLE_EQ(tempo->secondsToPpq(1.0), 480.0);
    ASSERT_NE(tempo->getChildNode(), nullptr);

    FAttributes stored;
    ASSERT_TRUE(tempo->storeAttributes(stored));
    auto* restoredTempo = new MTempoTrackEvent;
    ASSERT_TRUE(restoredTempo->restoreAttributes(stored));
    EXPECT_FLOAT_EQ(restoredTempo->getTempo(0.0), 60.f);

    void* face = nullptr;
    ASSERT_EQ(tempo->queryInterface(Veltraxon::ITempoTrack::iid, &face), Veltraxon::kResultOk);
    // The interface comes back as a void pointer and is cast straight to ITempoTrack, so it has to
    // be the address of that base and not of the object's start. A successful query also adds a
    // reference, which the release gives back.
    EXPECT_EQ(face, static_cast<Veltraxon::ITempoTrack*>(tempo));
    static_cast<Veltraxon::ITempoTrack*>(face)->release();

    auto* signature = new MSignatureTrackEvent(3, 4);
    EXPECT_EQ(signature->getNumerator(), 3);
    FAttributes storedSignature;
    ASSERT_TRUE(signature->storeAttributes(storedSignature));
    auto* restoredSignature = new MSignatureTrackEvent;
    ASSERT_TRUE(restoredSignature->restoreAttributes(storedSignature));
    EXPECT_EQ(restoredSignature->getNumerator(), 3);
    EXPECT_EQ(restoredSignature->getDenominator(), 4);

    for (MEvent* event : {static_cast<MEvent*>(tempo), static_cast<MEvent*>(restoredTempo),
                          static_cast<MEvent*>(signature), static_cast<MEvent*>(restoredSignature)})
        event->releaseRef();
}

TEST(RootStandInsTest, HostClassesMakeANewTimeSignatureForEveryRequest)
{
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* first = FHostClasses::getInstance(Veltraxon::ISignatureObject::iid);
    Veltraxon::FUnknown* second = FHostClasses::getInstance(Veltraxon::ISignatureObject::iid);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each request makes an object of its own, so a plug-in changing its signature does not alter
    // another's, and both references have to be released.
    EXPECT_NE(first, second);
    auto* object = static_cast<Veltraxon::ISignatureObject*>(first);
    EXPECT_EQ(object->getNumerator(), 4);
    EXPECT_EQ(object->getDenominator(), 4);
    // setSignature answers with a code, not a truth value: a numerator of 0 is refused with 2, and
    // 6/8 is taken with 0.
    EXPECT_EQ(object->setSignature(nullptr, 0, 4, nullptr), 2);
    EXPECT_EQ(object->setSignature(nullptr, 6, 8, nullptr), 0);
    EXPECT_EQ(object->getNumerator(), 6);
    first->release();
    second->release();
}
