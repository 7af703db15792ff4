/*
 * Drives the solo manager through holders that record what they are told, wired as a small mixer:
 * channels into a group, the group into an output. The fixture tests change solo and mute through
 * the manager, then compare three views of the result: the flags on the handlers, the manager's
 * own counter and displays, and the sound state each holder last heard. The manager is one shared
 * instance, so whatever a test leaves behind reaches the next one, and the fixture's destructor
 * undoes it. The last two tests run without the fixture and clean up for themselves.
 */
#include "model/devices/channels/psolomanager.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "gui/commands/gcommandmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A holder that hears what the manager tells it and answers its argument.
class SoloMgrHolder : public PSoloHandler
{
public:
    explicit SoloMgrHolder(const char* label) : name(label) {}
    // Keeps the last answer as sound and counts the calls, so a test can tell a handler that was
    // told the same state again from one that was not told at all.
    bool muteStateChanged(bool mute) override
    {
        ++muteCalls;
        sounding = !mute;
        return mute;
    }
    bool soloStateChanged(bool solo) override
    {
        shownSolo = solo;
        return solo;
    }
    std::string name;
    // Has to start as true: a holder that was never told anything is unmuted, and
    // expectHoldersAgree() compares the two.
    bool sounding = true;
    bool shownSolo = false;
    int32 muteCalls = 0;
};

// A track that forwards its solo to its instrument channel, as a MIDI track
// does with "SoloOn": from inside the manager's propagation, and never while
// the manager is busy.
class SoloMgrForwarder : public SoloMgrHolder
{
public:
    // The target is borrowed, not owned, and has to outlive this track's callbacks.
    SoloMgrForwarder(const char* label, PSoloHandler* target) : SoloMgrHolder(label), instrument(target) {}
    bool soloStateChanged(bool solo) override
    {
        SoloMgrHolder::soloStateChanged(solo);
        PSoloManager& manager = PSoloManager::instance();
        // A request skipped here is not tried again, so the instrument follows only if isBusy() is
        // false while this callback runs. The deferral test depends on that.
        if (!manager.isBusy()) manager.setSolo(instrument, solo, PSoloManager::kNormalMode);
        return solo;
    }
    PSoloHandler* instrument;
};

// Three audio channels, a group fed by the first two, an output fed by the
// group and the third, and an input that takes part in mute only.
class SoloMgrTest : public ::testing::Test
{
protected:
    SoloMgrTest()
    {
        // The group gets a1 and a2 twice over: as inputs, and as followers of its mute. The output
        // gets inputs only.
        group.addInput(&a1);
        group.addMuteFollower(&a1);
        group.addInput(&a2);
        group.addMuteFollower(&a2);
        out.addInput(&group);
        out.addInput(&a3);
        for (SoloMgrHolder* each : all())
            manager.addHandler(each);
        manager.addMuteOnlyHandler(&in);
    }
    // The order matters. Switching ends first, because removals during it leave the handlers'
    // flags alone. Solos go before unmuteAll(), which changes no mute while a solo runs. The
    // handlers leave last, while they still exist. This also runs after a failed ASSERT.
    ~SoloMgrTest() override
    {
        manager.setSwitchingProjects(false);
        manager.deactivateAllSolo();
        manager.unmuteAll();
        for (SoloMgrHolder* each : all())
            manager.removeHandler(each);
        manager.removeMuteOnlyHandler(&in);
        manager.setMode(PSoloManager::kNormalMode);
        PSoloManager::muteGroupSources() = false;
    }
    // The order here fixes the order of names in the expected strings. The mute-only input is left
    // out, so tests check it directly.
    std::vector<SoloMgrHolder*> all() { return {&a1, &a2, &a3, &group, &out}; }
    // The names of the soloed and of the muted holders, in fixture order.
    std::string soloed()
    {
        // Each name is followed by a space, so two hits read "a3 out " and none reads "".
        std::string names;
        for (SoloMgrHolder* each : all())
            if (each->isSoloed()) names += each->name + " ";
        return names;
    }
    // Counts from the handlers' flags, independently of the manager's running counter, so that
    // comparing the two shows any drift.
    int32 countSoloed()
    {
        int32 count = 0;
        for (SoloMgrHolder* each : all())
            count += each->isSoloed() ? 1 : 0;
        return count;
    }
    std::string muted()
    {
        std::string names;
        for (SoloMgrHolder* each : all())
            if (each->isMuted()) names += each->name + " ";
        return names;
    }
    // The holders' sound must always be what the manager believes.
    void expectHoldersAgree()
    {
        for (SoloMgrHolder* each : all())
            EXPECT_EQ(each->sounding, !each->isMuted()) << each->name;
    }

    PSoloManager& manager = PSoloManager::instance();
    SoloMgrHolder a1{"a1"};
    SoloMgrHolder a2{"a2"};
    SoloMgrHolder a3{"a3"};
    SoloMgrHolder group{"group"};
    SoloMgrHolder out{"out"};
    SoloMgrHolder in{"in"};
};

TEST_F(SoloMgrTest, TheFirstSoloSavesTheUserMutesAndItsEndRestoresExactlyThem)
{
    manager.setMute(&a2, true);
    ASSERT_EQ(muted(), "a2 ");
    EXPECT_TRUE(manager.isMuteActive());

    // Mode 0 means the mode currently set on the manager; a nonzero mode applies to this call
    // alone. The output joins the solo because a3 feeds it, otherwise a3 would not be heard.
    ASSERT_TRUE(manager.setSolo(&a3, true, 0));
    EXPECT_EQ(soloed(), "a3 out ");
    EXPECT_EQ(muted(), "a1 a2 group ");
    EXPECT_TRUE(manager.isSoloActive());
    // The display is an on/off light, not a count: it shows 1 although two handlers are soloed.
    EXPECT_EQ(manager.getSoloDisplay()->getValue(), 1);
    expectHoldersAgree();

    ASSERT_TRUE(manager.setSolo(&a3, false, 0));
    EXPECT_EQ(soloed(), "");
    EXPECT_EQ(muted(), "a2 ");
    EXPECT_TRUE(a2.isUserMuted());
    EXPECT_EQ(manager.getSoloCount(), 0);
    EXPECT_EQ(manager.getSoloDisplay()->getValue(), 0);
    expectHoldersAgree();
}

TEST_F(SoloMgrTest, AGroupSoloSpreadsBothWaysAndReleasesWhatNoOtherSoloNeeds)
{
    struct Case
    {
        const char* name;
        bool laterSolo;
        const char* soloedAfterOff;
    } cases[] = {
        // Still the last solo: exactly what it brought in goes.
        {"last solo", false, ""},
        // a3 soloed later keeps the output it feeds; the group's own sources go.
        {"a later solo", true, "a3 out "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(manager.setSolo(&group, true, 1));
        // The solo runs upstream to the sources a1 and a2 and downstream to the output, which
        // leaves a3 as the one to mute.
        EXPECT_EQ(soloed(), "a1 a2 group out ");
        EXPECT_EQ(muted(), "a3 ");
        if (c.laterSolo) manager.setSolo(&a3, true, 1);
        ASSERT_TRUE(manager.setSolo(&group, false, 1));
        EXPECT_EQ(soloed(), c.soloedAfterOff);
        // The solos that were released must leave the counter too: it reads 0 in the first case
        // and 2, for a3 and out, in the second.
        EXPECT_EQ(manager.getSoloCount(), countSoloed());
        expectHoldersAgree();
        manager.deactivateAllSolo();
        EXPECT_EQ(muted(), "");
    }
}

TEST_F(SoloMgrTest, AUserMutedSourceStaysOutOfItsGroupsSoloUnlessCoupledWithTheOrigin)
{
    for (bool coupled : {false, true})
    {
        SCOPED_TRACE(coupled);
        // The user mute is set before the solo, so the propagation already finds it when it
        // reaches a1.
        manager.setMute(&a1, true);
        if (coupled) group.couple(&a1);
        manager.setSolo(&group, true, 1);
        EXPECT_EQ(a1.isSoloed(), coupled);
        EXPECT_EQ(a1.isMuted(), !coupled);
        EXPECT_TRUE(a2.isSoloed());
        expectHoldersAgree();
        manager.setSolo(&group, false, 1);
        if (coupled) group.decouple(&a1);
        // Holds in both rounds: a1 was never coupled, or decoupling the pair left it without a
        // group.
        EXPECT_EQ(a1.getCouplingGroup(), nullptr);
        // The user mute is back either way.
        EXPECT_EQ(muted(), "a1 ");
        manager.setMute(&a1, false);
    }
}

TEST_F(SoloMgrTest, ModifierKeysChooseExclusiveSoloOrSoloDefeat)
{
    // Modifier 4 wins over 2: 6 holds both and still gives mode 2, exclusive, while 2 alone gives
    // mode 3, solo defeat. Modifier 1 gives mode 1, the same as no key.
    const std::pair<int32, int32> keys[] = {{0, 1}, {4, 2}, {2, 3}, {6, 2}, {1, 1}};
    for (const auto& [modifiers, mode] : keys)
        EXPECT_EQ(PSoloManager::soloModeFromModifiers(modifiers), mode) << modifiers;

    // Exclusive: the other solos go first.
    manager.setSolo(&a1, true, 1);
    manager.setMode(PSoloManager::soloModeFromModifiers(4));
    manager.setSolo(&a3, true, 0);
    EXPECT_EQ(soloed(), "a3 out ");
    // Counts a3 and out. A solo left over from a1 would make it larger.
    EXPECT_EQ(manager.getSoloCount(), 2);

    // Solo defeat: a soloed handler loses its solo, shows it off and is
    // never muted by a solo.
    manager.setMode(PSoloManager::soloModeFromModifiers(2));
    // In defeat mode, true switches the defeat on and does not solo a3, which is why its running
    // solo ends here.
    manager.setSolo(&a3, true, 0);
    EXPECT_TRUE(a3.isSoloDefeated());
    EXPECT_FALSE(a3.isSoloed());
    EXPECT_FALSE(a3.shownSolo);
    // The manager is still in defeat mode, so the explicit 1 is needed to get an ordinary solo. It
    // mutes a2 but has to pass over a3.
    manager.setSolo(&a1, true, 1);
    EXPECT_FALSE(a3.isMuted());
    EXPECT_TRUE(a2.isMuted());
    expectHoldersAgree();

    // Defeat off under a running solo: muted like every unsoloed handler, the
    // count still the number of soloed handlers.
    manager.setSolo(&a3, false, PSoloManager::kDefeatMode);
    EXPECT_FALSE(a3.isSoloDefeated());
    EXPECT_TRUE(a3.isMuted());
    EXPECT_EQ(manager.getSoloCount(), countSoloed());
    expectHoldersAgree();
}

TEST_F(SoloMgrTest, MutingASoloedHandlerTakesItsSoloAwayAndLeavesItMuted)
{
    // Whether a second solo is running decides whose mute a1 ends up with: one caused by the solo,
    // which goes with it, or the user's own, which stays.
    struct Case
    {
        const char* name;
        bool second;
        bool soloAfter;
        bool userMuted;
    } cases[] = {
        {"muted by the remaining solo", true, true, false},
        {"the last solo: its own mute", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager.setSolo(&a1, true, 1);
        if (c.second) manager.setSolo(&a3, true, 1);
        manager.setMute(&a1, true);
        EXPECT_FALSE(a1.isSoloed());
        EXPECT_TRUE(a1.isMuted());
        EXPECT_EQ(a1.isUserMuted(), c.userMuted);
        EXPECT_EQ(manager.isSoloActive(), c.soloAfter);
        expectHoldersAgree();
        manager.deactivateAllSolo();
        // With a3 soloed, a1 was muted by that solo and sounds again now. Without it, the mute
        // belongs to the user and outlives the call.
        EXPECT_EQ(a1.isMuted(), c.userMuted);
        manager.unmuteAll();
        EXPECT_EQ(muted(), "");
    }
}

TEST_F(SoloMgrTest, UnmuteAllWaitsForTheSoloAndTheIndicatorsClearAll)
{
    manager.setMute(&a2, true);
    manager.setMute(&in, true);
    manager.setSolo(&a3, true, 1);
    // Has no effect under a running solo: the mutes made by the solo stay, and so do the user
    // mutes of a2 and the input.
    manager.unmuteAll();
    EXPECT_EQ(muted(), "a1 a2 group ");
    EXPECT_TRUE(in.isMuted());

    // A click on the solo indicator clears every solo.
    manager.getSoloDisplay()->setValue(0);
    EXPECT_EQ(soloed(), "");
    EXPECT_EQ(muted(), "a2 ");
    // One on the mute indicator every mute, mute-only handlers too.
    ASSERT_EQ(manager.getMuteDisplay()->getValue(), 1);
    manager.getMuteDisplay()->setValue(0);
    EXPECT_EQ(muted(), "");
    EXPECT_FALSE(in.isMuted());
    EXPECT_FALSE(manager.isMuteActive());
    expectHoldersAgree();
}

TEST_F(SoloMgrTest, TheEditCommandsAreAnsweredAndOnlyInterpretActs)
{
    struct Case
    {
        const char8* message;
        const char8* category;
        const char8* name;
        int32 answer;
        bool acts;
    } cases[] = {
        {"CanInterpret", "Edit", "Deactivate All Solo", 1, false},
        {"CanInterpret", "Edit", "Unmute All", 1, false},
        {"Interpret", "Edit", "Deactivate All Solo", 1, true},
        {"Interpret", "Edit", "Undo", 0, false},
        {"Interpret", "Mixer", "Deactivate All Solo", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.message) + " " + c.name);
        // Gives the command something to clear, so that a message that acts can be told from one
        // that merely answers.
        manager.setSolo(&a3, true, 1);
        FMessage message(c.message);
        message.setObject("Action", new GAction(c.category, c.name), 1);
        manager.notify(message);
        EXPECT_EQ(message.getInt("Answer"), c.answer);
        // A query answers 1 and leaves the solo running. A foreign name, or the right name under
        // another category, answers 0 and changes nothing.
        EXPECT_EQ(manager.isSoloActive(), !c.acts);
        manager.deactivateAllSolo();
    }
    FMessage bare("Interpret");
    manager.notify(bare);
    // Without an action the answer reads -1, distinct from the 0 for a command that is not the
    // manager's.
    EXPECT_EQ(bare.getInt("Answer"), -1);
}

TEST_F(SoloMgrTest, AReRegisteredTrackGetsItsSoloBackButNotWhileProjectsSwitch)
{
    manager.setSolo(&a3, true, 1);
    ASSERT_TRUE(manager.removeHandler(&a3));
    // The flag stays on the removed handler although the manager has dropped the solo and its
    // mutes. addHandler() reads it to start the solo again.
    EXPECT_TRUE(a3.isSoloed());
    EXPECT_FALSE(manager.isSoloActive());
    EXPECT_EQ(muted(), "");
    manager.addHandler(&a3);
    EXPECT_EQ(soloed(), "a3 out ");
    EXPECT_EQ(muted(), "a1 a2 group ");

    // While projects switch the flags stay as they are and nothing replays.
    manager.setSwitchingProjects(true);
    manager.removeHandler(&a3);
    manager.removeHandler(&a1);
    EXPECT_TRUE(a3.isSoloed());
    EXPECT_TRUE(a1.isMuted());
    // Taken after the removals, so any later difference could only come from addHandler().
    const int32 told = a1.muteCalls;
    manager.addHandler(&a1);
    manager.addHandler(&a3);
    EXPECT_EQ(a1.muteCalls, told);
    manager.setSwitchingProjects(false);
    // The studio's refresh afterwards tells everyone anew.
    const int32 before = out.muteCalls;
    ASSERT_TRUE(manager.resync());
    // Exactly one more call: the resync tells the output once, even though its state has not
    // changed.
    EXPECT_EQ(out.muteCalls, before + 1);
    // Still a3 and out: leaving and returning during the switch counted neither of them twice.
    EXPECT_EQ(manager.getSoloCount(), 2);
    expectHoldersAgree();
}

TEST_F(SoloMgrTest, ARequestFromInsideAPropagationIsDeferredAndWorkedOff)
{
    SoloMgrHolder instrument("instrument");
    SoloMgrForwarder track("track", &instrument);
    manager.addHandler(&instrument);
    manager.addHandler(&track);
    // The track is coupled with a1: soloing a1 reaches the track from inside
    // the propagation, which asks for the instrument's solo in turn.
    a1.couple(&track);
    manager.setSolo(&a1, true, 1);
    EXPECT_TRUE(track.isSoloed());
    EXPECT_TRUE(instrument.isSoloed());
    // As an unsoloed handler the instrument would be muted by a1's solo, so this shows that the
    // deferred request was finished before setSolo() returned.
    EXPECT_FALSE(instrument.isMuted());
    // countSoloed() sees just the fixture's holders. The two extra are the track and the
    // instrument.
    EXPECT_EQ(manager.getSoloCount(), countSoloed() + 2);

    manager.setSolo(&a1, false, 1);
    EXPECT_FALSE(track.isSoloed());
    EXPECT_FALSE(instrument.isSoloed());
    EXPECT_EQ(manager.getSoloCount(), 0);
    // Switching off what is off never counts below 0.
    manager.setSolo(&a2, false, 1);
    manager.deactivateAllSolo();
    EXPECT_EQ(manager.getSoloCount(), 0);
    // A mute-only handler cannot be soloed, and the request reports false.
    EXPECT_FALSE(manager.setSolo(&in, true, 1));
    // Undone by hand because the fixture's destructor does not know these two locals, while a1 and
    // the manager live on after them.
    a1.decouple(&track);
    manager.removeHandler(&instrument);
    manager.removeHandler(&track);
}

TEST_F(SoloMgrTest, MuteGroupSourcesTakesTheGroupsSourcesAlong)
{
    for (bool on : {false, true})
    {
        SCOPED_TRACE(on);
        // The accessor returns a reference to a setting shared by all tests. The fixture's
        // destructor turns it off again.
        PSoloManager::muteGroupSources() = on;
        manager.setMute(&group, true);
        EXPECT_EQ(muted(), on ? "a1 a2 group " : "group ");
        manager.unmuteAll();
    }
}

TEST(PSoloManagerFace, AnswersTheSoloModeInterfaceAndIsRegisteredWithTheHostClasses)
{
    PSoloManager& manager = PSoloManager::instance();
    void* face = nullptr;
    ASSERT_EQ(manager.queryInterface(Veltraxon::ISoloModeHandler::iid, &face), Veltraxon::kResultOk);
    auto* modes = static_cast<Veltraxon::ISoloModeHandler*>(face);
    modes->setMode(2);
    EXPECT_EQ(manager.getMode(), 2);
    // Puts the shared manager back into normal mode, since no fixture does it here.
    modes->setMode(1);
    modes->release();
    // Has to run before the lookup, which finds what the registrars have entered.
    FHostClasses::runRegistrars();
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::ISoloModeHandler::iid),
              static_cast<Veltraxon::FUnknown*>(static_cast<Veltraxon::ISoloModeHandler*>(&manager)));
    EXPECT_STREQ(manager.className(), "PSoloManager");
}

TEST(PSoloManagerFace, AHandlerThatGoesLeavesTheManagersLists)
{
    PSoloManager& manager = PSoloManager::instance();
    auto soloed = std::make_unique<SoloMgrHolder>("gone");
    SoloMgrHolder other("other");
    manager.addHandler(soloed.get());
    // Registered twice on purpose: its destruction must leave no second entry behind.
    manager.addHandler(soloed.get());
    manager.addHandler(&other);
    manager.setSolo(soloed.get(), true, 1);
    other.addMuteFollower(soloed.get());
    // Keeps the address for the lookup below. The test does not dereference it once the object is
    // gone.
    PSoloHandler* gone = soloed.get();
    soloed.reset();
    EXPECT_FALSE(manager.isRegistered(gone));
    EXPECT_TRUE(other.getMuteFollowers().empty());
    EXPECT_EQ(manager.getSoloCount(), 0);
    // The dead handler's solo may have muted the other one, which must be audible again after
    // this.
    manager.deactivateAllSolo();
    EXPECT_FALSE(other.isMuted());
    manager.removeHandler(&other);
}

} // namespace
