// The generic remote's own actions: bank switching by command entries and by
// name (a layer wins over a bank of the same name), the cursor keys reaching
// the keyboard as a press and a release, what is left to others, and the
// remote being a command target only while its bindings exist.
#include "remotetesting.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/iinputhooks.h"
#include "remote/pquickcontrolremote.h"
#include "remote/puniremote.h"
#include "remote/puniremotecontrol.h"
#include "remote/puniremotecontrolmap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace RemoteTesting;
using Command = PUniRemoteBankCommandEntry;
using Value = PUniRemoteBankValueEntry;

namespace
{

// Every key the keyboard sees, as (down, virtual key, character).
class ActionKeyHook : public IKeyboardHook
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool onKeyDown(const UKeyCode& key) override
    {
        keys.push_back("down " + std::to_string(key.virtualKey) + " " + std::to_string(key.character) + " " +
                       std::to_string(key.modifiers));
        return true;
    }
    bool onKeyUp(const UKeyCode& key) override
    {
        keys.push_back("up " + std::to_string(key.virtualKey) + " " + std::to_string(key.character) + " " +
                       std::to_string(key.modifiers));
        return true;
    }
    std::vector<std::string> keys;
};

// The answer of `notify` for "Interpret" or "CanInterpret" of the action.
int32 offer(CmObject& remote, const char* question, const char* category, const char* name)
{
    FMessage message(question);
    message.setObject(GAction::kActionKey, new GAction(category, name), 1);
    return GCommandManager::ask(&remote, message);
}

// What the command manager's chain answers to "Interpret" of the action.
int32 interpretThroughManager(const char* category, const char* name)
{
    auto* action = new GAction(category, name);
    const int32 answer = GCommandManager::instance().interpret(action);
    action->releaseRef();
    return answer;
}

} // namespace

class RemoteActionsTest : public RemoteStudioTest
{
protected:
    void TearDown() override
    {
        if (remote) studio->removeDevice(remote);
        remote = nullptr;
        RemoteStudioTest::TearDown();
    }

    // One push button (controller 1) and a bank per list of row-0 entries,
    // named "Bank 1" ... unless `names` says otherwise; active, bank 0.
    void makeRemote(const std::vector<std::vector<PUniDescription*>>& banks, const std::vector<std::string>& names = {})
    {
        name = uniqueName("Actions Remote");
        remote = new PUniRemote(name.c_str());
        auto* map = new PUniRemoteControlMap("Buttons");
        map->addNewEntry("Button", 0xB0, 0, 1, 127, PUniRemoteControlEntry::kReceive);
        remote->setControlMap(map);
        for (std::size_t b = 0; b < banks.size(); ++b)
        {
            const std::string bankName = b < names.size() ? names[b] : "Bank " + std::to_string(b + 1);
            auto* bank = new PUniRemoteBank(map, bankName.c_str());
            bank->addDevice("Qeb Mixer");
            for (PUniDescription* entry : banks[b])
                if (!bank->addEntry(0, entry)) entry->releaseRef();
            remote->addBank(bank);
        }
        ASSERT_TRUE(studio->addDevice(remote, 0));
        remote->activatePorts();
        ASSERT_TRUE(remote->connectInput(surfaceSource()));
        remote->reset();
    }

    void press()
    {
        surfaceSends({0xB0, 1, 127});
        idlePass();
        surfaceSends({0xB0, 1, 0});
        idlePass();
    }

    int32 activeIndex() { return remote->findBankByName(remote->getActiveBank()->getName().text8()); }

    std::string storedDefaultBank()
    {
        CmObject* object = PStudio::getPreferenceObject(name.c_str(), "defaultBank", "CmString");
        if (!object) return "<none>";
        Veltraxon::String copy(*static_cast<CmString*>(object));
        copy.toMultiByte();
        return copy.text8() ? copy.text8() : "";
    }

    SteppedClock clock;
    PUniRemote* remote = nullptr;
    std::string name;
};

TEST_F(RemoteActionsTest, CommandEntriesSwitchBanksAndAStoredNameIsTheNewDefault)
{
    auto increment = [] { return new Command("Remote", "Bank Increment", Command::kPushButton, -1); };
    makeRemote({{increment()}, {increment()}, {increment()}, {new Command("Remote", "Bank Increment", 1, -1)}});
    remote->selectBank(3);
    ASSERT_EQ(activeIndex(), 3);
    press();
    EXPECT_EQ(activeIndex(), 0);
    press();
    EXPECT_EQ(activeIndex(), 1);

    // A bank's name as the action selects it and stores it.
    studio->removeDevice(remote);
    makeRemote({{new Command("Remote", "Third", 1, -1)}, {}, {}}, {"First", "Second", "Third"});
    ASSERT_EQ(activeIndex(), 0);
    press();
    EXPECT_EQ(activeIndex(), 2);
    EXPECT_EQ(storedDefaultBank(), "Third");
}

TEST_F(RemoteActionsTest, ALayerWinsOverABankOfTheSameName)
{
    auto* layered = new Value(1025, 1, 0, 0, 0);
    makeRemote({{new Value(1025, 0, 0, 0, -1), layered}, {new Value(1025, 2, 0, 0, -1)}}, {"First", "L"});
    remote->getBank(0)->addLayer("L");
    ASSERT_EQ(remote->getBinding(0)->getValue(), &mixer->channel(0)->fader);
    EXPECT_EQ(offer(*remote, "Interpret", "Remote", "L"), 1);
    EXPECT_EQ(activeIndex(), 0);
    EXPECT_EQ(remote->getBinding(0)->getValue(), &mixer->channel(1)->fader);
    // Without the layer the bank is chosen.
    remote->selectBank(0);
    EXPECT_EQ(offer(*remote, "Interpret", "Remote", "Nothing Of That Name"), 0);
    remote->clearBank();
    EXPECT_EQ(offer(*remote, "Interpret", "Remote", "L"), 1);
    EXPECT_EQ(activeIndex(), 1);
}

TEST_F(RemoteActionsTest, OwnActionsAreAnsweredAndTheRestIsLeftToOthers)
{
    makeRemote({{}, {}});
    struct Case
    {
        const char* question;
        const char* category;
        const char* action;
        int32 answer;
        int32 bankAfter;
    };
    const std::vector<Case> cases = {
        {"Interpret", "Remote", "Bank Increment", 1, 1},
        {"Interpret", "Remote", "Bank Increment", 1, 0},
        {"Interpret", "Remote", "Bank Decrement", 1, 1},
        // Shifts change nothing while no bank allows one, and are still answered.
        {"Interpret", "Remote", "Channel Shift Right", 1, 1},
        {"Interpret", "Remote", "Channel Shift Left", 1, 1},
        {"Interpret", "Remote", "Channel Shift 8 Right", 1, 1},
        {"Interpret", "Remote", "Channel Shift 8 Left", 1, 1},
        {"Interpret", "Remote", "bank increment", 0, 1},
        {"Interpret", "Transport", "Start", 0, 1},
        // The question is not the generic remote's to answer.
        {"CanInterpret", "Remote", "Bank Increment", 0, 1},
        {"CanInterpret", "Cursor", "Up", 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.question) + " " + c.category + "/" + c.action);
        EXPECT_EQ(offer(*remote, c.question, c.category, c.action), c.answer);
        EXPECT_EQ(activeIndex(), c.bankAfter);
        EXPECT_EQ(remote->getChannelShift().getValue(), 0);
    }
}

TEST_F(RemoteActionsTest, CursorActionsReachTheKeyboardAsAPressAndARelease)
{
    makeRemote({{}});
    ActionKeyHook hook;
    UPlatformController::addKeyboardHook(&hook);
    const std::vector<std::pair<const char*, int>> keys = {
        {"Up", 12}, {"Down", 14}, {"Left", 11}, {"Right", 13}, {"Enter", 4}};
    for (const auto& [action, key] : keys)
    {
        SCOPED_TRACE(action);
        hook.keys.clear();
        // Through the command manager, which offers it to its command targets.
        EXPECT_EQ(interpretThroughManager("Cursor", action), 1);
        EXPECT_EQ(hook.keys, (std::vector<std::string>{"down " + std::to_string(key) + " 32 0",
                                                      "up " + std::to_string(key) + " 32 0"}));
    }
    hook.keys.clear();
    EXPECT_EQ(offer(*remote, "Interpret", "Cursor", "Sideways"), 1);
    EXPECT_TRUE(hook.keys.empty());
    UPlatformController::removeKeyboardHook(&hook);
}

TEST_F(RemoteActionsTest, TheRemoteIsACommandTargetOnlyWhileItsBindingsExist)
{
    name = uniqueName("Target Remote");
    remote = new PUniRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    GCommandManager& commands = GCommandManager::instance();
    EXPECT_FALSE(commands.isInterpreter(remote));
    remote->activatePorts();
    EXPECT_TRUE(commands.isInterpreter(remote));
    remote->suspend();
    EXPECT_FALSE(commands.isInterpreter(remote));
    EXPECT_EQ(interpretThroughManager("Remote", "Bank Increment"), 0);
    remote->resume();
    EXPECT_TRUE(commands.isInterpreter(remote));
    EXPECT_EQ(interpretThroughManager("Remote", "Bank Increment"), 1);
    remote->deactivatePorts();
    EXPECT_FALSE(commands.isInterpreter(remote));
}

TEST_F(RemoteActionsTest, TheQuickRemoteTakesItsOwnCategoryOnly)
{
    name = uniqueName("Quick Actions");
    auto* quick = new PQuickControlRemote;
    remote = quick;
    EXPECT_EQ(offer(*quick, "Interpret", "Remote", "Bank Increment"), 0);
    EXPECT_EQ(offer(*quick, "Interpret", "Quick Controls", "Bank Increment"), 1);
    EXPECT_EQ(offer(*quick, "Interpret", "Quick Controls", "Quick Controls"), 1);
    quick->releaseRef();
    remote = nullptr;
}
