/*
 * Exercises UPresetListValue, which gives the presets of an FPresetList and its sub-lists one
 * running index, through choosing, storing, renaming, removing and menus. The fixture replaces the
 * alert presenter and the text prompt runner, so a test first fills the shared Script with names
 * and button answers, then calls the value, then checks the list, the chosen index and what was
 * asked. ValueStorage, RecordingHook and NameCallback play the value's partners and record or
 * count the calls they get. PresetSetting carries a single number, which shows whether an object
 * was stored, applied or cloned. Alerts and prompts find the script through gScript, which is set
 * from SetUp to TearDown.
 */
#include "gui/presets/upresetlistvalue.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/strings/fstring.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpointer.h"
#include "gui/presets/fpresetpool.h"
#include "gui/prompt/ucommondialog.h"
#include "testsupport/translationtesting.h"

#include "presettesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <deque>
#include <string>
#include <vector>

using Veltraxon::String;

namespace
{

// A preset object with one number; equal when the numbers are.
class PresetSetting : public CmObject
{
public:
    explicit PresetSetting(int32 number = 0) : number(number) {}
    PresetSetting(const PresetSetting& other) : CmObject(other), number(other.number) {}
    CmObject* clone() const override { return new PresetSetting(*this); }
    const char* className() const override { return "PresetTestSetting"; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PresetTestSetting") == 0) || CmObject::isA(name);
    }
    bool isEqual(const CmObject* other) const override
    {
        // The type check has to come before the cast, because a list can hold other objects too,
        // such as the FAttributes added in the attributes mode case. A null object is never equal.
        return other && other->isA("PresetTestSetting") &&
               static_cast<const PresetSetting*>(other)->number == number;
    }
    bool storeAttributes(FAttributes& attributes) override
    {
        // restoreAttributes reads the same key. Attributes mode relies on the pair: 78 written
        // here comes back as "Number" in the stored list, and a stored 77 ends up in the target.
        attributes.setInt("Number", number);
        return true;
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        number = static_cast<int32>(attributes.getInt64Value("Number"));
        return true;
    }
    int32 number;
};

// One performAction request, kept so that a test can check which action was meant and which object
// it was to work on.
struct Call
{
    int32 index;
    CmObject* target;
};

// A hook of three actions that records what it is asked.
class RecordingHook : public CmObject, public Veltraxon::IPresetValueHook
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IPresetValueHook::iid))
        {
            // The caller receives a counted reference and has to release it. The cast on the next
            // line matters because the class has two bases, and the interface pointer need not
            // equal the object's address.
            addRef();
            *obj = static_cast<Veltraxon::IPresetValueHook*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases take part in reference counting; forwarding to CmObject keeps one count whichever
    // base pointer is used.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 getActionCount() override { return 3; }
    const char16* getActionTitle(int32 index) override
    {
        static const char16* const titles[] = {u"First", u"Second", u"Third"};
        // An index outside 0 to 2 gives null, so the separator, which reports action -1, has no
        // title here.
        return index >= 0 && index < 3 ? titles[index] : nullptr;
    }
    bool performAction(int32 index, CmObject* target, Veltraxon::IPresetStorage*) override
    {
        // The index is stored unchecked, so that the -1 sent for the separator entry can be seen
        // as well.
        calls.push_back({index, target});
        return true;
    }
    std::vector<Call> calls;
};

// A storage whose objects are Settings of the context's number (or of a
// running number without context); applying copies the number back.
class ValueStorage : public Veltraxon::IPresetStorage
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    // The storage is a member of the fixture and is not counted: these fixed answers never delete
    // it, so it must outlive the values that point to it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    CmObject* createPresetObject(CmObject* context) override
    {
        // Counted before the refusal, so a refused request also raises the number. Without a
        // PresetSetting as context the result is 1000 plus this count, 1001 for the first request,
        // which keeps it apart from the small numbers that fill() hands out.
        ++made;
        if (refuse) return nullptr;
        if (context && context->isA("PresetTestSetting"))
            return new PresetSetting(static_cast<PresetSetting*>(context)->number);
        // With name first and no context, the value passes the name itself as a CmString. Keeping
        // the text lets a test prove that the name was known before the object was made.
        if (context && context->isA("CmString")) namedFrom = static_cast<CmString*>(context)->text16();
        return new PresetSetting(1000 + made);
    }
    bool applyPresetObject(CmObject* context, CmObject* preset) override
    {
        // Counted even when there is no context to copy to, so tests with a null context can still
        // tell how often a preset was applied.
        ++applied;
        if (context && preset && preset->isA("PresetTestSetting"))
            static_cast<PresetSetting*>(context)->number = static_cast<PresetSetting*>(preset)->number;
        return true;
    }
    int32 made = 0;
    int32 applied = 0;
    bool refuse = false;
    std::u16string namedFrom;
};

// Supplies preset names in place of the user. Instances live on a test's stack, so the reference
// counting does nothing and the callback must outlive its use by the value.
class NameCallback : public Veltraxon::IPresetNameCallback
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool getPresetName(CmObject*, String& name) override
    {
        ++asked;
        // A null answer plays a callback that gives no name; the question has been counted by
        // then.
        if (!answer) return false;
        name.assign(answer);
        return true;
    }
    const char16* answer = nullptr;
    int32 asked = 0;
};

// Plays the user: names typed into text prompts, buttons chosen in alerts.
struct Script
{
    std::deque<std::u16string> names; // an empty deque cancels the prompt
    std::deque<int32> buttons;        // 0 the first button
    std::vector<std::u16string> prompts;
    std::vector<std::u16string> alerts;
};
// The alert presenter is a plain function and the prompt runner captures nothing, so neither can
// hold the fixture. Both reach the running test's script through this pointer, which does not own
// it.
Script* gScript = nullptr;

// Records the alert's text and answers with the next scripted button. A scripted 0 becomes 1, the
// first button; with nothing scripted the answer is 2, the same as a scripted 1, so an unexpected
// alert is answered with the second button.
int32 scriptedAlert(const UAlert::Request& request)
{
    gScript->alerts.emplace_back(request.text ? request.text : u"");
    // The script counts buttons from 0; the alert answers 1 for the first.
    if (gScript->buttons.empty()) return 2;
    const int32 answer = gScript->buttons.front();
    gScript->buttons.pop_front();
    return answer + 1;
}

// Gives each test an empty list, a fresh script and a storage. The two dialog replacements are
// global, so the earlier ones are kept here and put back in TearDown, or they would carry over
// into other tests.
class PresetValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gScript = &script;
        previousAlert = UAlert::setPresenter(&scriptedAlert);
        previousRunner = UCommonDialog::setTextRunner(
            [](const char16*, const char16* prompt, const char16* initial, String& out)
            {
                // Prompt and initial text are joined with a bar so that one comparison covers
                // both: "Name|Mine" offers Mine, "Name|" offers nothing. Recorded before the
                // cancel check, so cancelled prompts are listed too.
                gScript->prompts.emplace_back(std::u16string(prompt ? prompt : u"") + u"|" +
                                              (initial ? initial : u""));
                // Returning false is how the runner reports a cancelled prompt; out is left
                // untouched.
                if (gScript->names.empty()) return false;
                out.assign(gScript->names.front().c_str());
                gScript->names.pop_front();
                return true;
            });
        list = new FPresetList(u"Test");
    }
    void TearDown() override
    {
        list->releaseRef();
        UAlert::setPresenter(previousAlert);
        UCommonDialog::setTextRunner(previousRunner);
        gScript = nullptr;
    }

    // Adds presets named by the texts; a leading '*' marks a factory preset.
    static void fill(FPresetList* into, std::initializer_list<const char16*> names, int32 firstNumber = 0)
    {
        // Numbers rise by one per name, factory presets included. With {"one", "two"} and a first
        // number of 10 the presets hold 10 and 11, so numberAt() can tell them apart.
        int32 number = firstNumber;
        for (const char16* name : names)
        {
            const bool factory = name[0] == u'*';
            into->addPreset(new PresetSetting(number++), factory ? name + 1 : name, !factory, -1);
        }
    }
    static std::vector<std::u16string> namesOf(FPresetList* of)
    {
        std::vector<std::u16string> names;
        for (int32 i = 0; i < of->count(); ++i)
            names.emplace_back(of->getName(i) ? of->getName(i) : u"");
        return names;
    }
    // Returns -1 when there is no object at the index or it is not a PresetSetting. No test gives
    // a setting that number, so -1 cannot be mistaken for a stored one.
    static int32 numberAt(FPresetList* of, int32 index)
    {
        CmObject* object = of->getObject(index);
        return object && object->isA("PresetTestSetting") ? static_cast<PresetSetting*>(object)->number : -1;
    }
    static std::u16string text(const UValue& value)
    {
        String out;
        value.toString(out);
        return out.text16() ? out.text16() : u"";
    }

    Script script;
    UAlert::Presenter previousAlert = nullptr;
    UCommonDialog::TextRunner previousRunner;
    FPresetList* list = nullptr;
    ValueStorage storage;
};

} // namespace

// The list's own presets come first, then those of its sub-lists. With three in the list and two
// in Sub the range ends at 4, and flat index 4 is local index 4 - 3 = 1 in Sub, shown as "Sub -
// e". The minimum, -1, means no preset and shows "-".
TEST_F(PresetValueTest, TheFlatIndexWalksTheSubListsBreadthFirst)
{
    fill(list, {u"a", u"b", u"c"});
    FPresetList* sub = list->addSubList(u"Sub");
    fill(sub, {u"d", u"e"});
    auto* value = new UPresetListValue(nullptr, list, &storage);
    EXPECT_EQ(value->getMax(), 4);
    EXPECT_EQ(value->getMin(), -1);
    value->setValue(4);
    EXPECT_EQ(value->getValue(), 4);
    EXPECT_EQ(text(*value), u"Sub - e");
    value->setValue(1);
    EXPECT_EQ(text(*value), u"b");
    value->setValue(-1);
    EXPECT_EQ(text(*value), u"-");
    value->releaseRef();

    // Deeper lists come after every list of the level above.
    FPresetList* second = list->addSubList(u"Second");
    fill(second, {u"f"});
    FPresetList* deep = sub->addSubList(u"Deep");
    fill(deep, {u"g"});
    // A flat index with the list and local index it should lead to; the last two count only when
    // it resolves.
    struct Case
    {
        int32 flat;
        bool resolves;
        FPresetList* in;
        int32 local;
    };
    // Order and sizes are list 3, Sub 2, Second 1, Deep 1. Index 6 passes the first three, 6 - 3 -
    // 2 - 1 = 0, and lands on the first preset of Deep, although Deep belongs to Sub and Second
    // was added before it. Index 7 is one past the end.
    const Case cases[] = {
        {0, true, list, 0},   {2, true, list, 2}, {3, true, sub, 0},      {4, true, sub, 1},
        {5, true, second, 0}, {6, true, deep, 0}, {7, false, nullptr, 0}, {-1, false, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flat);
        // resolveIndex changes both arguments, turning the flat index into a local one and the
        // root into the list that holds it, so each case needs fresh copies.
        int32 local = c.flat;
        FPresetList* in = list;
        ASSERT_EQ(UPresetListValue::resolveIndex(local, in), c.resolves);
        if (!c.resolves) continue;
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(local, c.local);
    }
    // A list without sub-lists takes any index as its own.
    FPresetList* flat = deep;
    // Deep holds a single preset, yet 9 is accepted: without sub-lists there is no range check, so
    // true does not promise that the preset exists.
    int32 beyond = 9;
    EXPECT_TRUE(UPresetListValue::resolveIndex(beyond, flat));
    EXPECT_EQ(flat, deep);
    FPresetList* none = nullptr;
    int32 zero = 0;
    EXPECT_FALSE(UPresetListValue::resolveIndex(zero, none));
}

// After five presets, entries 0 to 4, comes a separator at 5 and the hook's three actions at 6 to
// 8, hence the maximum of 8. An action's index is the entry minus 6.
TEST_F(PresetValueTest, HookEntriesFollowThePresetsAndRunTheirActionsWithoutChoosing)
{
    fill(list, {u"a", u"b", u"c", u"d", u"e"});
    PresetSetting context(7);
    auto* value = new UPresetListValue(&context, list, &storage);
    auto* hook = new RecordingHook;
    value->addHook(static_cast<Veltraxon::IPresetValueHook*>(hook));
    EXPECT_EQ(value->getMax(), 8);
    value->setValue(2);
    ASSERT_EQ(value->getValue(), 2);
    struct Case
    {
        int32 entry;
        int32 action;
        const char16* shown;
    };
    // The separator also reaches the hook, as action -1, and shows the text "~-~" in place of a
    // title.
    const Case cases[] = {{5, -1, u"~-~"}, {6, 0, u"First"}, {8, 2, u"Third"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        hook->calls.clear();
        value->setValue(c.entry);
        ASSERT_EQ(hook->calls.size(), 1u);
        EXPECT_EQ(hook->calls[0].index, c.action);
        EXPECT_EQ(hook->calls[0].target, &context);
        // An action entry runs but is not kept as the value: the preset chosen before, 2, stays
        // chosen.
        EXPECT_EQ(value->getValue(), 2);
        String shown;
        value->valueToString(c.entry, shown);
        EXPECT_EQ(shown, c.shown);
    }
    // Without a context the value itself is the target.
    auto* plain = new UPresetListValue(nullptr, list, &storage);
    plain->addHook(static_cast<Veltraxon::IPresetValueHook*>(hook));
    hook->calls.clear();
    plain->setValue(7);
    ASSERT_EQ(hook->calls.size(), 1u);
    EXPECT_EQ(hook->calls[0].target, plain);
    plain->releaseRef();
    hook->releaseRef();
    value->releaseRef();
}

// Each row scripts the names typed and the buttons pressed, then gives the expected result. For a
// modifiable name, button 0 overwrites; for a factory name, which cannot be overwritten, button 0
// leads back to the prompt. Button 1 gives up in both cases.
TEST_F(PresetValueTest, StoringUnderATakenNameOverwritesOnlyWhenTheUserAgrees)
{
    fill(list, {u"A", u"B", u"*Fixed"});
    PresetSetting context(42);
    struct Case
    {
        const char* what;
        std::deque<std::u16string> names;
        std::deque<int32> buttons;
        bool stored;
        std::vector<std::u16string> after;
        int32 numberAtA;
        int32 alerts;
    };
    const Case cases[] = {
        {"a new name is appended", {u"C"}, {}, true, {u"A", u"B", u"Fixed", u"C"}, 0, 0},
        {"overwrite in place", {u"A"}, {0}, true, {u"A", u"B", u"Fixed"}, 42, 1},
        {"cancel the overwrite", {u"A"}, {1}, false, {u"A", u"B", u"Fixed"}, 0, 1},
        {"a factory name, then another", {u"Fixed", u"D"}, {0}, true, {u"A", u"B", u"Fixed", u"D"}, 0, 1},
        {"a factory name, then cancel", {u"Fixed"}, {1}, false, {u"A", u"B", u"Fixed"}, 0, 1},
        {"an empty name asks again", {u"", u"E"}, {}, true, {u"A", u"B", u"Fixed", u"E"}, 0, 0},
        {"the prompt cancelled", {}, {}, false, {u"A", u"B", u"Fixed"}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case works on its own copy, as a stored or overwritten preset would otherwise
        // change the starting point of the next one.
        FPresetList* own = static_cast<FPresetList*>(list->clone());
        auto* value = new UPresetListValue(&context, own, &storage);
        // Assigning keeps the address of script, so gScript stays valid while the records of the
        // previous case are dropped.
        script = Script{};
        script.names = c.names;
        script.buttons = c.buttons;
        EXPECT_EQ(value->storePreset(nullptr), c.stored);
        EXPECT_EQ(namesOf(own), c.after);
        // A starts with number 0 and the context holds 42, so 42 at index 0 shows that the object
        // was replaced in place and not merely that the name survived.
        EXPECT_EQ(numberAt(own, 0), c.numberAtA);
        EXPECT_EQ(static_cast<int32>(script.alerts.size()), c.alerts);
        if (c.stored)
        {
            ASSERT_GE(value->getValue(), 0);
            // Storing also selects the stored preset, whether it was appended or overwritten, so
            // the value's own index has to lead to the context's number.
            EXPECT_EQ(numberAt(own, value->getValue()), 42);
        }
        else
            EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);
        value->releaseRef();
        own->releaseRef();
    }
}

// The German text shows that the question is translated first and the name filled in afterwards;
// looking up the finished sentence would find no translation.
TEST_F(PresetValueTest, TheQuestionsNameThePresetAndThePromptOffersTheCurrentModifiableName)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"There already is a preset named\n\"%s\"!\nDo you want to overwrite it?",
                    u"Es gibt schon ein Preset namens\n\"%s\"!\nUeberschreiben?");
    fill(list, {u"Mine", u"*Fixed"});
    PresetSetting context(1);
    auto* value = new UPresetListValue(&context, list, &storage);
    value->setValue(0);
    script.names = {u"Mine"};
    script.buttons = {1};
    EXPECT_FALSE(value->storePreset(u"Store it"));
    ASSERT_EQ(script.alerts.size(), 1u);
    EXPECT_EQ(script.alerts[0], u"Es gibt schon ein Preset namens\n\"Mine\"!\nUeberschreiben?");
    ASSERT_EQ(script.prompts.size(), 1u);
    EXPECT_EQ(script.prompts[0], u"Name|Mine");

    // A factory preset offers no name to start from.
    value->setValue(1);
    // The empty script cancels the prompt, so the store fails, but the prompt has already been
    // recorded with its empty initial text.
    script = Script{};
    EXPECT_FALSE(value->storePreset(nullptr));
    ASSERT_EQ(script.prompts.size(), 1u);
    EXPECT_EQ(script.prompts[0], u"Name|");
    value->releaseRef();
}

// The user agrees to overwrite A before the storage refuses to make an object. The old preset must
// survive with its number 0, so nothing may be removed before the new object exists.
TEST_F(PresetValueTest, AFailedStoreChangesNothing)
{
    fill(list, {u"A"});
    // The storage gives nothing: the overwritten preset stays.
    storage.refuse = true;
    PresetSetting context(5);
    auto* value = new UPresetListValue(&context, list, &storage);
    script.names = {u"A"};
    script.buttons = {0};
    EXPECT_FALSE(value->storePreset(nullptr));
    EXPECT_EQ(namesOf(list), std::vector<std::u16string>{u"A"});
    EXPECT_EQ(numberAt(list, 0), 0);
    value->releaseRef();

    // Name first without a context: the storage makes the object from the name.
    storage.refuse = false;
    auto* named = new UPresetListValue(nullptr, list, &storage);
    // Name first turns the order round: the prompt comes before the storage is asked, and the name
    // serves as the context that is missing here.
    named->setNameFirst(true);
    script = Script{};
    script.names = {u"From name"};
    EXPECT_TRUE(named->storePreset(nullptr));
    EXPECT_EQ(storage.namedFrom, u"From name");
    EXPECT_EQ(namesOf(list), (std::vector<std::u16string>{u"A", u"From name"}));
    named->releaseRef();
}

// With a callback neither prompt nor alert appears. A taken name and a missing name both end the
// store at once; three stores make exactly three questions, so a refused name is not asked for
// again.
TEST_F(PresetValueTest, ANameCallbackNamesWithoutAskingAndRefusesTakenNames)
{
    fill(list, {u"A"});
    PresetSetting context(3);
    NameCallback callback;
    auto* value = new UPresetListValue(&context, list, &storage);
    value->setNameCallback(&callback);
    callback.answer = u"Given";
    EXPECT_TRUE(value->storePreset(nullptr));
    callback.answer = u"A";
    EXPECT_FALSE(value->storePreset(nullptr));
    callback.answer = nullptr;
    EXPECT_FALSE(value->storePreset(nullptr));
    EXPECT_EQ(callback.asked, 3);
    EXPECT_TRUE(script.prompts.empty());
    EXPECT_TRUE(script.alerts.empty());
    EXPECT_EQ(namesOf(list), (std::vector<std::u16string>{u"A", u"Given"}));
    value->releaseRef();
}

// The preset's own name counts as free and renaming to it succeeds without an alert. Another
// preset's name raises the alert, where button 0 asks again and button 1 cancels. A factory preset
// or no choice fails without an alert.
TEST_F(PresetValueTest, RenamingAsksForAFreeNameOfAModifiablePreset)
{
    fill(list, {u"Mine", u"Other", u"*Fixed"});
    struct Case
    {
        const char* what;
        int32 selected;
        std::deque<std::u16string> names;
        std::deque<int32> buttons;
        bool renamed;
        std::vector<std::u16string> after;
        int32 alerts;
    };
    const Case cases[] = {
        {"the current name", 0, {u"Mine"}, {}, true, {u"Mine", u"Other", u"Fixed"}, 0},
        {"a free name", 0, {u"New"}, {}, true, {u"New", u"Other", u"Fixed"}, 0},
        {"a taken name, then a free one",
         0,
         {u"Other", u"Free"},
         {0},
         true,
         {u"Free", u"Other", u"Fixed"},
         1},
        {"a taken name, then cancel", 0, {u"Other"}, {1}, false, {u"Mine", u"Other", u"Fixed"}, 1},
        {"a factory preset", 2, {u"New"}, {}, false, {u"Mine", u"Other", u"Fixed"}, 0},
        {"nothing chosen", -1, {u"New"}, {}, false, {u"Mine", u"Other", u"Fixed"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FPresetList* own = static_cast<FPresetList*>(list->clone());
        auto* value = new UPresetListValue(nullptr, own, &storage);
        value->setValue(c.selected);
        script = Script{};
        script.names = c.names;
        script.buttons = c.buttons;
        EXPECT_EQ(value->renamePreset(), c.renamed);
        EXPECT_EQ(namesOf(own), c.after);
        EXPECT_EQ(static_cast<int32>(script.alerts.size()), c.alerts);
        value->releaseRef();
        own->releaseRef();
    }
}

// Typed text has no dialog to fall back on, so an unusable name is dropped silently. "Other" is
// taken and ignored, "Renamed" is free and replaces "Mine", and "Changed" meets the factory preset
// at index 2 and has no effect.
TEST_F(PresetValueTest, TextEntryRenamesOnlyToAFreeName)
{
    fill(list, {u"Mine", u"Other", u"*Fixed"});
    auto* value = new UPresetListValue(nullptr, list, &storage);
    value->setValue(0);
    value->fromString(u"Other");
    value->fromString(u"Renamed");
    value->setValue(2);
    value->fromString(u"Changed");
    EXPECT_EQ(namesOf(list), (std::vector<std::u16string>{u"Renamed", u"Other", u"Fixed"}));
    value->releaseRef();
}

TEST_F(PresetValueTest, RemovingClearsTheChoiceAndTakesOnlyModifiablePresets)
{
    fill(list, {u"Mine", u"*Fixed"});
    auto* value = new UPresetListValue(nullptr, list, &storage);
    EXPECT_FALSE(value->removePreset());
    value->setValue(1);
    EXPECT_FALSE(value->isPresetModifiable());
    // The result is true although the factory preset stays in the list: the call clears the choice
    // either way. Callers cannot read true as proof of a removal; false is what comes back when
    // nothing is chosen.
    EXPECT_TRUE(value->removePreset());
    EXPECT_EQ(namesOf(list), (std::vector<std::u16string>{u"Mine", u"Fixed"}));
    EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);
    value->setValue(0);
    EXPECT_TRUE(value->isPresetModifiable());
    EXPECT_TRUE(value->removePreset());
    EXPECT_EQ(namesOf(list), std::vector<std::u16string>{u"Fixed"});
    EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);
    value->releaseRef();
}

// The number shown is the flat index plus one, not the place in the sub-list: the unnamed preset
// in Sub has local index 0 but flat index 2, so it shows 3. Only the number part goes through the
// translation added here.
TEST_F(PresetValueTest, APresetWithoutNameShowsItsNumber)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Preset %d", u"Preset Nr. %d");
    fill(list, {u"a", u""});
    FPresetList* sub = list->addSubList(u"Sub");
    fill(sub, {u""});
    auto* value = new UPresetListValue(nullptr, list, &storage);
    value->setValue(1);
    EXPECT_EQ(text(*value), u"Preset Nr. 2");
    value->setValue(2);
    EXPECT_EQ(text(*value), u"Sub - Preset Nr. 3");
    value->releaseRef();
}

// Covers the three ways a chosen preset takes effect: the storage copies it into the context,
// object mode puts a clone in the target's place, and attributes mode restores the existing target
// from a stored attribute list.
TEST_F(PresetValueTest, ChoosingAppliesThroughTheStorageOrToTheTarget)
{
    fill(list, {u"one", u"two"}, 10);
    PresetSetting context(0);
    auto* stored = new UPresetListValue(&context, list, &storage);
    stored->setValue(1);
    EXPECT_EQ(context.number, 11);
    // Choosing the current preset again applies it again.
    context.number = 0;
    stored->setValue(1);
    EXPECT_EQ(context.number, 11);
    EXPECT_EQ(storage.applied, 2);
    stored->releaseRef();

    // Object mode: every pointer naming the target names a clone of the preset.
    auto* target = new PresetSetting(0);
    // A second pointer to the same target, independent of the value, shows that the exchange
    // reaches other holders too. The new object is neither the old target nor the list's own, so
    // later edits leave the preset alone.
    FPresetPointer other(target, nullptr);
    auto* objects = new UPresetListValue(target, list, UPresetListValue::kObjectMode);
    objects->setValue(0);
    ASSERT_NE(other.getObject(), target);
    ASSERT_NE(other.getObject(), list->getObject(0));
    EXPECT_EQ(static_cast<PresetSetting*>(other.getObject())->number, 10);
    EXPECT_EQ(objects->getTarget(), other.getObject());
    objects->releaseRef();
    target->releaseRef();

    // Attributes mode: the target is restored from the stored list.
    auto* attributes = new FAttributes;
    attributes->setInt("Number", 77);
    list->addPreset(attributes, u"attributes", true, -1);
    PresetSetting restored(0);
    auto* lists = new UPresetListValue(&restored, list, UPresetListValue::kAttributesMode);
    // The attribute list was added after two presets, so it is index 2; the preset stored further
    // down is appended as index 3.
    lists->setValue(2);
    EXPECT_EQ(restored.number, 77);
    // Storing keeps the target's attribute list.
    restored.number = 78;
    script.names = {u"kept"};
    ASSERT_TRUE(lists->storePreset(nullptr));
    CmObject* kept = list->getObject(3);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->isA("FAttributes"));
    EXPECT_EQ(static_cast<FAttributes*>(kept)->getInt64Value("Number"), 78);
    lists->releaseRef();
}

// The choice follows the target: number 11 equals the preset "two" at index 1, while 99 equals
// none and clears the choice.
TEST_F(PresetValueTest, ATargetThatBecomesEqualToAPresetSelectsIt)
{
    fill(list, {u"one", u"two"}, 10);
    auto* target = new PresetSetting(0);
    auto* value = new UPresetListValue(target, list, UPresetListValue::kObjectMode);
    EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);
    target->number = 11;
    target->changed(UValue::kChanged);
    // Deferred notifications are delivered now, so that the change has reached the value before
    // its index is checked.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(value->getValue(), 1);
    target->number = 99;
    target->changed(UValue::kChanged);
    EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);
    // A target equal to a preset selects it from the start.
    auto* equal = new PresetSetting(10);
    auto* second = new UPresetListValue(equal, list, UPresetListValue::kObjectMode);
    EXPECT_EQ(second->getValue(), 0);
    second->releaseRef();
    equal->releaseRef();
    value->releaseRef();
    target->releaseRef();
}

// The original references to hook, target and source are given up step by step, so the copy works
// at the end only if it holds its own.
TEST_F(PresetValueTest, ACopyHoldsItsOwnReferences)
{
    fill(list, {u"one", u"two"});
    auto* target = new PresetSetting(1);
    auto* hook = new RecordingHook;
    auto* source = new UPresetListValue(target, list, UPresetListValue::kObjectMode);
    source->addHook(static_cast<Veltraxon::IPresetValueHook*>(hook));
    hook->releaseRef();
    source->setValue(1);
    auto* copy = static_cast<UPresetListValue*>(source->clone());
    target->releaseRef();
    source->releaseRef();
    EXPECT_EQ(copy->getValue(), 1);
    EXPECT_EQ(copy->getList(), list);
    // Two presets, a separator and three actions make entries 0 to 5, so the copy has taken over
    // the hook as well. Entry 3, set below, is the first action.
    EXPECT_EQ(copy->getMax(), 1 + 4);
    ASSERT_NE(copy->getTarget(), nullptr);
    EXPECT_EQ(static_cast<PresetSetting*>(copy->getTarget())->number, 1);
    hook->calls.clear();
    copy->setValue(3);
    EXPECT_EQ(hook->calls.size(), 1u);
    copy->releaseRef();
}

// Sub-lists come before the presets, so the menu reads Sub, a, b. A tag is the flat index and
// differs from the item's position: b stands at position 2 with tag 1, and c inside the submenu
// has tag 2.
TEST_F(PresetValueTest, MenusListSubListsAsSubmenusAndChooseThroughTheValue)
{
    fill(list, {u"a", u"b"});
    FPresetList* sub = list->addSubList(u"Sub");
    fill(sub, {u"c"});
    auto* value = new UPresetListValue(nullptr, list, &storage);
    value->setValue(2);
    UMenu* menu = value->createMenu();
    ASSERT_EQ(menu->getItemCount(), 3);
    EXPECT_TRUE(menu->hasFlag(0x400));
    UMenu* submenu = menu->getItem(0)->getSubMenu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(menu->getItem(0)->getTitle(), u"Sub");
    ASSERT_EQ(submenu->getItemCount(), 1);
    EXPECT_EQ(submenu->getItem(0)->getTag(), 2);
    EXPECT_TRUE(submenu->getItem(0)->isChecked());
    EXPECT_EQ(menu->getItem(1)->getTitle(), u"a");
    EXPECT_EQ(menu->getItem(2)->getTag(), 1);
    EXPECT_FALSE(menu->getItem(2)->isChecked());
    EXPECT_EQ(menu->getItem(2)->getTarget(), value);
    menu->releaseRef();

    // The last argument puts a separator ahead of the single preset, which makes two items.
    UMenu* separated = UPresetListValue::createMenu(sub, -1, nullptr, nullptr, true);
    ASSERT_EQ(separated->getItemCount(), 2);
    EXPECT_TRUE(separated->getItem(0)->isSeparator());
    separated->releaseRef();

    // Choosing from a list's menu answers the object of the preset picked.
    auto previous = UMenu::setPopupRunner([](UMenu&, const UPoint&) { return 2; });
    CmObject* picked = UPresetListValue::choosePreset(list, UPoint(10, 10));
    UMenu::setPopupRunner([](UMenu&, const UPoint&) { return -1; });
    EXPECT_EQ(UPresetListValue::choosePreset(list, UPoint(10, 10)), nullptr);
    UMenu::setPopupRunner(previous);
    EXPECT_EQ(picked, sub->getObject(0));

    // This is the message a menu choice sends; its tag is taken as the new value.
    auto* message = new FMessage("MenuSelect");
    message->setInt("Tag", 1);
    EXPECT_TRUE(value->notify(*message));
    message->releaseRef();
    EXPECT_EQ(value->getValue(), 1);
    // One application for setValue(2) and one for the message. choosePreset only returns an object
    // and applies nothing.
    EXPECT_EQ(storage.applied, 2);
    value->releaseRef();
}

// The pool is shared by the whole process, so the list must not exist at the start and is removed
// at the end; otherwise a repeated run would find it filled.
TEST_F(PresetValueTest, StoresUnderTheCallbacksNameOrTheAskedOneAndSelectsTheNewEntry)
{
    FPresetPool& pool = FPresetPool::instance();
    EXPECT_EQ(pool.findExistingList("value test list"), nullptr);
    FPresetList* pooled = pool.findList("value test list", FPresetPool::kCreate);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pool.findExistingList("value test list"), pooled);
    pooled->addPreset(new CmObject, u"Fixed", false);
    EXPECT_FALSE(pooled->remove(0));
    FPresetList* sub = pooled->addSubList(u"Sub");
    EXPECT_EQ(pooled->getSubList(0), sub);
    EXPECT_TRUE(sub->hasName(u"Sub"));

    PresetSetting context(9);
    NameCallback callback;
    auto* value = new UPresetListValue(&context, pooled, &storage);
    // Without a name and without anybody to ask: nothing is stored.
    EXPECT_FALSE(value->storePreset(nullptr));
    callback.answer = u"Named";
    value->setNameCallback(&callback);
    EXPECT_TRUE(value->storePreset(nullptr));
    // Only the list's own presets are counted, Fixed and Named; Sub does not add to the number.
    EXPECT_EQ(pooled->count(), 2);
    EXPECT_EQ(std::u16string(pooled->getName(1)), u"Named");
    EXPECT_EQ(numberAt(pooled, 1), 9);
    EXPECT_TRUE(pooled->isRemovable(1));
    EXPECT_EQ(value->getValue(), 1);
    // The user names it when there is no callback.
    value->setNameCallback(nullptr);
    script.names = {u"Asked"};
    EXPECT_TRUE(value->storePreset(nullptr));
    EXPECT_EQ(std::u16string(pooled->getName(2)), u"Asked");
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_TRUE(pooled->remove(2));
    // The value is released before the pool drops the list it works on.
    value->releaseRef();
    EXPECT_TRUE(pool.removeList("value test list"));
    EXPECT_FALSE(pool.removeList("value test list"));
}

TEST_F(PresetValueTest, InAFolderListAPresetWhoseFileIsGoneIsInvalidAndStoringWritesAFile)
{
    QuivraTesting::TempFolder temp("presetvalue");
    const std::filesystem::path folder = temp.get() / "Folder";
    std::filesystem::create_directories(folder);
    auto* files = new FFilePresetList(PresetTesting::pathOf(folder, FPath::kFolder), nullptr);
    ASSERT_GE(files->addPreset(new CmString(u"kept"), u"Kept", true), 0);
    ASSERT_GE(files->addPreset(new CmString(u"lost"), u"Lost", true), 0);
    auto* target = new CmString(u"current");
    auto* value = new UPresetListValue(target, files, UPresetListValue::kObjectMode);
    // The file is deleted behind the list's back, so the entry at index 1 is still there and the
    // loss shows only when it is chosen. The value then alerts, chooses nothing and leaves the
    // target as it was.
    ASSERT_TRUE(std::filesystem::remove(folder / "Lost.xml"));
    value->setValue(1);
    ASSERT_EQ(script.alerts.size(), 1u);
    EXPECT_EQ(script.alerts[0], u"Preset is invalid!");
    EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);
    EXPECT_EQ(value->getTarget(), target);

    // A readable one replaces the target with what its file holds.
    value->setValue(0);
    EXPECT_EQ(value->getValue(), 0);
    ASSERT_NE(value->getTarget(), nullptr);
    EXPECT_EQ(PresetTesting::textOf(value->getTarget()), "kept");

    // Storing writes the target itself as a new preset file and selects it.
    script.names = {u"Added"};
    ASSERT_TRUE(value->storePreset(nullptr));
    // The preset's name becomes the file name, which is why "a/b", with its slash, is refused
    // below.
    EXPECT_TRUE(std::filesystem::exists(folder / "Added.xml"));
    ASSERT_GE(value->getValue(), 0);
    EXPECT_EQ(std::u16string(files->getName(value->getValue())), u"Added");
    // A name that is no file name is refused, and nothing is selected anew.
    script.names = {u"a/b"};
    const int32 before = value->getValue();
    EXPECT_FALSE(value->storePreset(nullptr));
    EXPECT_EQ(value->getValue(), before);
    value->releaseRef();
    // Releases the test's own reference; the value exchanged its target for another object when
    // the readable preset was chosen.
    target->releaseRef();
    files->releaseRef();
}
