/*
 * Holds the logical editor's keyword tables, its current preset and named variables, and the menus
 * and commands that run stored presets. At startup the tables are translated once and published
 * through an atomic pointer, which the getters and lookup read. Presets are numbered breadth first
 * through a category's tree of lists; menu items carry that number as their tag, and notify turns
 * it back into a list and a local index. A chosen preset goes to an open editor if one takes it,
 * otherwise applyStoredPreset makes it current for the length of one command. Once stored presets
 * are loaded, refreshAll rebuilds commands and menus.
 */
#include "midi/logical/logicalsettings.h"

#include "base/object/fseam.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "midi/logical/lescript.h"
#include "midi/logical/logicalpreset.h"

#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A record before its display key is translated: the key, or null for a
// text that is the keyword itself, or the plain text itself.
struct LogicalKeywordSource
{
    const char8* keyword;
    int32 code;
    const char16* key;
    // True for a text that is shown as it stands, without asking the translator.
    bool plain = false;
};

// Some codes occur twice so that two spellings are known, and find returns the first match. 200 is
// therefore spelled "=" rather than "is", and 201 "!=" rather than "not"; moving entries changes
// what lookup answers.
constexpr LogicalKeywordSource kLogicalComparisonSource[] = {
    {">", 202, u"Bigger"},
    {">=", 203, u"Bigger or Equal"},
    {"<", 204, u"Less"},
    {"<=", 205, u"Less or Equal"},
    {"=", 200, u"Equal"},
    {"!=", 201, u"Unequal"},
    {"insideBarrange", 206, u"Inside Bar Range"},
    {"outsideBarrange", 208, u"Outside Bar Range"},
    {"inside", 207, u"Inside Range"},
    {"outside", 209, u"Outside Range"},
    {"is", 200, u"Equal"},
    {"not", 201, u"Unequal"},
    {"state", 0, u"State"},
    {"flagSet", 211, u"Property is set"},
    {"flagNotSet", 212, u"Property is not set"},
    {"contains", 210, u"Contains"},
    {"noteEqual", 213, u"Note is equal to"},
    {"allTypes", 214, u"All Types"},
    {"each", 215, u"Every other Event"},
    {"<Cursor", 216, u"Before Cursor"},
    {">=Cursor", 217, u"Beyond Cursor"},
    {"insideCycle", 218, u"Inside Cycle"},
    {"insideLoop", 219, u"Inside Track Loop"},
    {"matchesCycle", 220, u"Exactly Matching Cycle"},
};

// A null key shows the keyword itself, which logicalTranslate supports only for "?", "(" and ")".
// These six records are also appended to the condition targets.
constexpr LogicalKeywordSource kLogicalLogicSource[] = {
    {"?", 100, nullptr}, {"OR", 104, u"Or"}, {"AND", 103, u"And"},
    {"NOT", 105, u"Not"}, {"(", 101, nullptr}, {")", 102, nullptr},
};

constexpr LogicalKeywordSource kLogicalTargetSource[] = {
    {"Position", 4000, u"Position"},
    {"Value1", 4002, u"Value 1"},
    {"Value2", 4003, u"Value 2"},
    {"Channel", 4005, u"Channel"},
    {"Length", 4001, u"Length"},
    {"Flag", 4008, u"Property"},
    {"Type", 4006, u"Type"},
    {"Value3", 4004, u"Value 3"},
    {"History", 4009, u"Last Event"},
    {"MediaType", 4010, u"Media Type"},
    {"ContainerType", 4011, u"Container Type"},
    {"Name", 4007, u"Name"},
    {"Generic", 4012, u"Track Operation"},
    {"TrimAutomation", 4013, u"Trim"},
    {"SetColor", 4014, u"Set Color"},
    {"None", 4016, u"No Condition set"},
};

// Order matters here too: code 312 is spelled "is" because that record stands before "=", and 302
// is spelled "setColor" because "SetColor" comes last.
constexpr LogicalKeywordSource kLogicalActionSource[] = {
    {"add", 304, u"add"},
    {"subtract", 306, u"Subtract"},
    {"div", 308, u"Divide by"},
    {"mult", 307, u"Multiply by"},
    {"is", 312, u"Set to fixed value"},
    {"=", 312, u"Set to fixed value"},
    {"shrink", 300, u"Shrink"},
    {"rename", 301, u"Rename to"},
    {"setColor", 302, u"Set Color"},
    {"move", 303, u"Move to"},
    {"addProperty", 305, u"Add Property"},
    {"%", 309, u"Round by"},
    {"randomize", 310, u"Set Random Values between"},
    {"relRandomize", 311, u"Set relative Random Values between"},
    {"krebs", 313, u"Mirror"},
    {"scale", 314, u"Transpose to Scale"},
    {"swap1", 315, u"Use Value 1"},
    {"swap2", 316, u"Use Value 2"},
    {"dynamicChange", 317, u"Linear Change in Loop Range"},
    {"relDynamicChange", 318, u"Relative Change in Loop Range"},
    {"repeat", 319, u"Repeat"},
    {"invert", 320, u"Invert"},
    {"trackOp", 321, u"do"},
    {"setFlag", 323, u"Set Property"},
    {"clearFlag", 324, u"Remove Property"},
    {"addLength", 325, u"Add Length"},
    {"replaceName", 326, u"Replace"},
    {"appendName", 327, u"Append"},
    {"prependName", 328, u"Prepend"},
    {"generateName", 329, u"Generate Name"},
    {"replaceSubString", 330, u"Replace Search String"},
    {"Folder", 331, u"Folder"},
    {"Record", 332, u"Record"},
    {"Monitor", 333, u"Monitor"},
    {"Solo", 334, u"Solo"},
    {"Mute", 335, u"Mute"},
    {"Lock", 336, u"Lock"},
    {"ReadEnable", 337, u"Read Enable"},
    {"WriteEnable", 338, u"Write Enable"},
    {"EqBypass", 339, u"Eq Bypass"},
    {"InsertsBypass", 340, u"Inserts Bypass"},
    {"SendsBypass", 341, u"Sends Bypass"},
    {"LanesActive", 342, u"Lanes Active"},
    {"ConnectOut", 343, u"Connect Output", true},
    {"ConnectIn", 344, u"Connect Input", true},
    {"SendMidi", 345, u"Send Patch"},
    {"ResetMidi", 346, u"Reset MIDI"},
    {"SetColor", 302, u"Set Color"},
};

constexpr LogicalKeywordSource kLogicalFlagSource[] = {
    {"muted", 0, u"Event is muted"},
    {"selected", 1, u"Event is selected"},
    {"locked", 2, u"Event is locked"},
    {"hidden", 3, u"Event is hidden"},
};

// logicalFill stops quietly at the shorter of source and table, so a wrong count would drop
// records or leave empty ones. These checks turn that into a build error whenever a record is
// added without its count.
static_assert(std::size(kLogicalComparisonSource) == LogicalSettings::kComparisonCount);
static_assert(std::size(kLogicalLogicSource) == LogicalSettings::kLogicCount);
static_assert(std::size(kLogicalTargetSource) + std::size(kLogicalLogicSource) ==
              LogicalSettings::kConditionTargetCount);
static_assert(std::size(kLogicalActionSource) == LogicalSettings::kActionRecords);
static_assert(std::size(kLogicalFlagSource) == LogicalSettings::kFlagRecords);

struct LogicalTables
{
    std::array<LogicalKeyword, LogicalSettings::kComparisonCount> comparisons;
    std::array<LogicalKeyword, LogicalSettings::kLogicCount> logic;
    std::array<LogicalKeyword, LogicalSettings::kConditionTargetCount> targets;
    std::array<LogicalKeyword, LogicalSettings::kActionRecords> actions;
    std::array<LogicalKeyword, LogicalSettings::kFlagRecords> flags;
};

// Written only inside buildTables' call_once. Readers go through the published pointer, which
// stays null until all five tables are full, so they cannot see a half-filled one.
LogicalTables gLogicalTables;
std::once_flag gLogicalTablesOnce;
std::atomic<const LogicalTables*> gLogicalTablesPublished{nullptr};

// The tables keep the returned pointer, so the literal texts below are static and must not become
// locals. A missing or empty translation falls back to the key, which is readable English.
const char16* logicalTranslate(const LogicalKeywordSource& source)
{
    if (source.plain) return source.key;
    if (!source.key)
    {
        // The keyword itself: "?", "(" and ")" are single ASCII characters.
        static const char16 kLogicalQuestion[] = u"?";
        static const char16 kLogicalOpen[] = u"(";
        static const char16 kLogicalClose[] = u")";
        if (std::strcmp(source.keyword, "(") == 0) return kLogicalOpen;
        if (std::strcmp(source.keyword, ")") == 0) return kLogicalClose;
        return kLogicalQuestion;
    }
    const char16* text = UTranslator::global()->translate(source.key);
    return text && *text ? text : source.key;
}

// Writes the source into the table from index `from` on. For the condition targets the 16 target
// records take 0 to 15, and a second call with from = 16 puts the six logic records at 16 to 21.
template <size_t N, size_t M>
void logicalFill(std::array<LogicalKeyword, N>& table, const LogicalKeywordSource (&source)[M], size_t from = 0)
{
    for (size_t i = 0; i < M && from + i < N; ++i)
        table[from + i] = LogicalKeyword{source[i].keyword, source[i].code, logicalTranslate(source[i])};
}

const UTranslatedString gLogicalNotSet(u"Not set");

// Made at program load, in this order, and gone at exit in reverse order.
FFileType gLogicalLogFileType(u"Brixol5 Logical Preset", u"kcLG", u"log", u"log", u"", nullptr);
FFileType gLogicalPresetFileType(u"Logical Preset", u"kcLG", u"lpr", u"lpr", u"", nullptr);
LogicalSettings gLogicalSettings(u"Logical Edit");

// The initialiser does the registering while the program loads. It has to stay below the two file
// types, as objects of one source file are constructed in the order they are defined.
bool gLogicalFileTypesRegistered = []
{
    FFileType::registerFileType(&gLogicalLogFileType);
    FFileType::registerFileType(&gLogicalPresetFileType);
    return true;
}();

// Declared ahead because the startup hooks take its address; the definition needs
// gLogicalPresetMenu, which comes later.
bool logicalApplyStoredByName(const char16* name, CmObject* /*editUnit*/);

// Stored presets apply from the start; the editor window adds its own entries
// to these when it is built in.
LogicalSettings::EditorHooks gLogicalStartupHooks{nullptr, &logicalApplyStoredByName, nullptr};

// The built-in hooks go in only when none are set, so an editor that installed its own earlier
// keeps them.
void logicalSettingsStartup()
{
    LogicalSettings::buildTables();
    if (!LogicalSettings::getEditorHooks()) LogicalSettings::setEditorHooks(&gLogicalStartupHooks);
    // The stored presets' commands and menus follow the lists once loaded.
    FPresetPool::addLoadedHook(&LogPresetMenu::refreshAll);
}

FInitializer gLogicalSettingsStartup(&logicalSettingsStartup, "LogicalSettings");

void logicalSettingsEnd();
FTerminator gLogicalSettingsEnd(&logicalSettingsEnd, "LogicalSettings");

// The first text names the command category the presets are registered under, the second the
// category of the preset pool they are taken from.
LogPresetMenu gLogicalPresetMenu(u"Process Logical Preset", u"Logical Edit");
LogPresetMenu gLogicalProjectPresetMenu(u"Process Project Logical Editor", u"Project Logical Editor");

} // namespace

LogicalSettings::LogicalSettings(const char16* name) : name(name ? name : u"") {}

LogicalSettings* LogicalSettings::instance()
{
    return &gLogicalSettings;
}

// Can be called repeatedly and from several threads: the first call fills the tables and
// concurrent ones wait for it. The texts are translated at that moment and not looked up again.
void LogicalSettings::buildTables()
{
    std::call_once(gLogicalTablesOnce,
                   []
                   {
                       logicalFill(gLogicalTables.comparisons, kLogicalComparisonSource);
                       logicalFill(gLogicalTables.logic, kLogicalLogicSource);
                       logicalFill(gLogicalTables.targets, kLogicalTargetSource);
                       logicalFill(gLogicalTables.targets, kLogicalLogicSource, std::size(kLogicalTargetSource));
                       logicalFill(gLogicalTables.actions, kLogicalActionSource);
                       logicalFill(gLogicalTables.flags, kLogicalFlagSource);
                       // Has to be the last step. The release store pairs with the getters'
                       // acquire load, so whoever sees the pointer also sees the finished records.
                       gLogicalTablesPublished.store(&gLogicalTables, std::memory_order_release);
                   });
}

bool LogicalSettings::areTablesBuilt()
{
    return gLogicalTablesPublished.load(std::memory_order_acquire) != nullptr;
}

// Null until buildTables has run, as with the other table getters; find accepts a null table and
// answers null.
const LogicalKeyword* LogicalSettings::getComparisons()
{
    const LogicalTables* t = gLogicalTablesPublished.load(std::memory_order_acquire);
    return t ? t->comparisons.data() : nullptr;
}

const LogicalKeyword* LogicalSettings::getLogic()
{
    const LogicalTables* t = gLogicalTablesPublished.load(std::memory_order_acquire);
    return t ? t->logic.data() : nullptr;
}

// Holds the targets first and the logic records after them, kConditionTargetCount in all.
const LogicalKeyword* LogicalSettings::getConditionTargets()
{
    const LogicalTables* t = gLogicalTablesPublished.load(std::memory_order_acquire);
    return t ? t->targets.data() : nullptr;
}

const LogicalKeyword* LogicalSettings::getActions()
{
    const LogicalTables* t = gLogicalTablesPublished.load(std::memory_order_acquire);
    return t ? t->actions.data() : nullptr;
}

const LogicalKeyword* LogicalSettings::getFlags()
{
    const LogicalTables* t = gLogicalTablesPublished.load(std::memory_order_acquire);
    return t ? t->flags.data() : nullptr;
}

// A linear search in which the first record with the code wins, which decides between the double
// spellings in the source tables.
const LogicalKeyword* LogicalSettings::find(const LogicalKeyword* table, int32 count, int32 code)
{
    if (!table) return nullptr;
    for (int32 i = 0; i < count; ++i)
        if (table[i].code == code) return &table[i];
    return nullptr;
}

// Searches the tables in a fixed order and stops at the first hit, so the order matters for codes
// that occur in more than one: 0 is found as the comparison "state" before the flags are reached.
// With raw set, 103 gives "AND", otherwise its translated text. An unknown code, or tables not yet
// built, gives the "Not set" text even when raw is asked for.
void LogicalSettings::lookup(int32 code, bool raw, Veltraxon::String& text)
{
    const LogicalKeyword* found = find(getComparisons(), kComparisonCount, code);
    if (!found) found = find(getActions(), kActionCount, code);
    if (!found) found = find(getFlags(), kFlagCount, code);
    if (!found) found = find(getLogic(), kLogicCount, code);
    if (!found) found = find(getConditionTargets(), kConditionTargetCount, code);
    if (!found)
        text.assign(gLogicalNotSet.getText());
    else if (raw)
        text.assign(found->keyword);
    else
        text.assign(found->text);
}

const FFileType& LogicalSettings::getLogFileType()
{
    return gLogicalLogFileType;
}

const FFileType& LogicalSettings::getPresetFileType()
{
    return gLogicalPresetFileType;
}

// Lends the settings' own reference without adding one. A caller that needs the preset beyond a
// possible change of the current one must retain it, as LogicalProjectRun::run does. With create
// false the answer may be null; with create true the preset made is a MIDI one.
logicalPreset* LogicalSettings::getCurrentPreset(bool create)
{
    if (!currentPreset && create) currentPreset = logicalPreset::makeDefault(false);
    return currentPreset;
}

void LogicalSettings::setDefaultPreset(bool projectMode)
{
    setCurrentPreset(logicalPreset::makeDefault(projectMode));
}

// Takes over the caller's reference instead of adding its own, and null clears the current preset.
// Without the early return, setting the same preset again would release the one still in use. The
// member is changed before the old preset is released, so code run by that release already finds
// the new one.
void LogicalSettings::setCurrentPreset(logicalPreset* preset)
{
    if (preset == currentPreset) return;
    logicalPreset* old = currentPreset;
    currentPreset = preset;
    if (old) old->releaseRef();
}

namespace
{
// Both atomics are initialised with constants, so they are valid before any constructor of the
// program runs, and the functions above that use them do not depend on construction order.
std::atomic<const LogicalSettings::EditorHooks*> gLogicalEditorHooks{nullptr};
std::atomic<bool> gLogicalMidiEventsAvailable{false};
} // namespace

QUIVRA_SEAM(logicalSettingsSetEditorHooksSeam, "LogicalSettings::setEditorHooks", "tessel_midi");

// Only the pointer is stored, so the hooks must outlive their installation; null takes them out.
void LogicalSettings::setEditorHooks(const EditorHooks* hooks)
{
    logicalSettingsSetEditorHooksSeam.setInstalled(hooks != nullptr);
    gLogicalEditorHooks.store(hooks, std::memory_order_release);
}

const LogicalSettings::EditorHooks* LogicalSettings::getEditorHooks()
{
    return gLogicalEditorHooks.load(std::memory_order_acquire);
}

// Switches the MIDI preset menu only; the project menu's state does not depend on MIDI events.
// Relaxed order is enough because no other data is published through the flag.
void LogicalSettings::setMidiEventsAvailable(bool available)
{
    gLogicalMidiEventsAvailable.store(available, std::memory_order_relaxed);
    // The stored presets of the MIDI editor can run when its entries can.
    gLogicalPresetMenu.setEnabled(available);
}

bool LogicalSettings::areMidiEventsAvailable()
{
    return gLogicalMidiEventsAvailable.load(std::memory_order_relaxed);
}

// Names stay unique: a known one gets the new value in place, another is appended. A null name is
// ignored.
void LogicalSettings::setVariable(const char16* variable, int32 value)
{
    if (!variable) return;
    for (NameIntPair& pair : variables)
        if (pair.name == variable)
        {
            pair.value = value;
            return;
        }
    // Makes room for ten more once the vector is full, so with 10 of 10 used the next name
    // reserves 20.
    if (variables.capacity() == variables.size()) variables.reserve(variables.size() + 10);
    variables.emplace_back(variable, value);
}

// When the name is unknown, value is left as the caller set it.
bool LogicalSettings::getVariable(const char16* variable, int32& value) const
{
    if (!variable) return false;
    for (const NameIntPair& pair : variables)
        if (pair.name == variable)
        {
            value = pair.value;
            return true;
        }
    return false;
}

LogPresetMenu::LogPresetMenu(const char16* name, const char16* category)
    : name(name ? name : u""), category(category ? category : u"")
{
}

// The two preset menus are statics: at exit the menu classes' own statics
// may be gone first, so a menu still held is left to the process (the
// program's shut-down lets it go earlier).
LogPresetMenu::~LogPresetMenu() = default;

// Compares the menu's command title, not its preset category, and returns a static object that the
// caller must not release.
LogPresetMenu* LogPresetMenu::find(const char16* name)
{
    if (!name) return nullptr;
    for (LogPresetMenu* menu : {&gLogicalPresetMenu, &gLogicalProjectPresetMenu})
        if (menu->getName() == name) return menu;
    return nullptr;
}

// Runs a stored preset through the ordinary menu command, which reads its preset from these
// settings. The answer is true once the data was a stream holding a readable preset; what the
// command itself did is not reported.
bool LogicalSettings::applyStoredPreset(CmObject* data)
{
    if (!data || !data->isA("FMemoryStream")) return false;
    auto* stored = new logicalPreset;
    if (!stored->loadPreset(*static_cast<FMemoryStream*>(data)))
    {
        stored->releaseRef();
        return false;
    }
    // The settings' reference to the current preset is set aside meanwhile.
    logicalPreset* kept = currentPreset;
    // Assigned directly because setCurrentPreset would release the preset set aside in kept. The
    // command may replace or clear the current preset, and setCurrentPreset then already releases
    // the stored one; what is released afterwards is therefore whatever is current by then, if
    // anything, and not `stored`.
    currentPreset = stored;
    // Domain value 1 marks a project preset and selects the project command; other values run the
    // MIDI one.
    const bool project = stored->getDomainValue()->getValue() == 1;
    GAction action(project ? "Edit" : "MIDI", project ? "Process Project Logical Editor" : "Logical Preset");
    GCommandManager::instance().interpret(&action);
    // Back to the preset the editor works on, whatever the command did.
    if (currentPreset) currentPreset->releaseRef();
    currentPreset = kept;
    return true;
}

// Counts a list and its sub-lists breadth first; a null list gives 0. findPresetAt and
// logicalListBases must visit the lists in this same order, or the numbers no longer mean the same
// presets.
int32 LogicalSettings::countPresets(FPresetList* list)
{
    int32 total = 0;
    std::deque<FPresetList*> waiting;
    if (list) waiting.push_back(list);
    while (!waiting.empty())
    {
        FPresetList* each = waiting.front();
        waiting.pop_front();
        total += each->count();
        for (int32 i = 0; i < each->subListCount(); ++i)
            if (FPresetList* sub = each->subListAt(i)) waiting.push_back(sub);
    }
    return total;
}

// Turns a number of the whole tree into a list and an index within it. With 3 presets in the root,
// 2 in its sub-list A and 4 in B, number 6 becomes 3 after the root and 1 after A, so the answer
// is B with indexInList 1. A negative or too large number gives null and -1.
FPresetList* LogicalSettings::findPresetAt(FPresetList* list, int32 index, int32& indexInList)
{
    indexInList = -1;
    if (index < 0) return nullptr;
    std::deque<FPresetList*> waiting;
    if (list) waiting.push_back(list);
    while (!waiting.empty())
    {
        FPresetList* each = waiting.front();
        waiting.pop_front();
        const int32 count = each->count();
        if (index < count)
        {
            indexInList = index;
            return each;
        }
        index -= count;
        for (int32 i = 0; i < each->subListCount(); ++i)
            if (FPresetList* sub = each->subListAt(i)) waiting.push_back(sub);
    }
    return nullptr;
}

namespace
{

// Runs or loads one entry; a folder list hands out an object of the
// caller's, the others lend theirs.
bool logicalApplyEntry(FPresetList& list, int32 index)
{
    CmObject* data = list.getObject(index);
    if (!data) return false;
    // An open editor gets the first chance to take the preset over; the preset is run only when
    // there is no such hook or it declines.
    const LogicalSettings::EditorHooks* hooks = LogicalSettings::getEditorHooks();
    bool done = hooks && hooks->loadIntoOpenEditor && hooks->loadIntoOpenEditor(data);
    if (!done) done = LogicalSettings::instance()->applyStoredPreset(data);
    // Only after both attempts, since each of them works on this object. Kind 2 is the folder
    // list, whose object belongs to this caller.
    if (list.kind() == 2) data->releaseRef();
    return done;
}

} // namespace

// The index is the tag of a menu item. A category without a list passes null on to findPresetAt,
// which then finds nothing.
bool LogPresetMenu::applyPresetAt(int32 index)
{
    int32 local = -1;
    FPresetList* list = LogicalSettings::findPresetAt(FPresetPool::instance().findExistingList(category), index, local);
    return list && logicalApplyEntry(*list, local);
}

// Goes through the numbers from 0 up, so of several presets with the same name the first in
// breadth-first order runs. Entries without a name are passed over.
bool LogPresetMenu::applyPresetByName(const char16* presetName)
{
    if (!presetName) return false;
    FPresetList* root = FPresetPool::instance().findExistingList(category);
    const int32 count = LogicalSettings::countPresets(root);
    for (int32 i = 0; i < count; ++i)
    {
        int32 local = -1;
        FPresetList* list = LogicalSettings::findPresetAt(root, i, local);
        const char16* entryName = list ? list->getName(local) : nullptr;
        if (entryName && FString(entryName) == presetName) return logicalApplyEntry(*list, local);
    }
    return false;
}

bool LogPresetMenu::notify(FMessage& message)
{
    if (message.isMessage("MenuCanSelect")) return enabled;
    if (message.isMessage("MenuSelect"))
    {
        // Starts at -1 so that a tag left unset selects nothing. The range is checked while the
        // value is still 64 bits wide, as narrowing first could turn a huge tag into a valid
        // index.
        int64 tag = -1;
        message.getInt("Tag", tag);
        if (tag >= 0 && tag <= INT32_MAX) applyPresetAt(static_cast<int32>(tag));
        // The message counts as handled even if no preset could be applied.
        return true;
    }
    return CmObject::notify(message);
}

namespace
{

// The menus go while the GUI is still there.
void logicalSettingsEnd()
{
    // Releases the held menu; the rebuild that setMenu starts then has nothing to fill.
    gLogicalPresetMenu.setMenu(nullptr);
    gLogicalProjectPresetMenu.setMenu(nullptr);
}

// The command the MIDI functions fire for a stored preset names it; the
// command works on the edit unit the MIDI menu finds, so the unit is not
// needed here.
bool logicalApplyStoredByName(const char16* name, CmObject* /*editUnit*/)
{
    // Looks among the MIDI presets only, not the project ones.
    return gLogicalPresetMenu.applyPresetByName(name);
}

} // namespace

// ---------------------------------------------------------------------------
// The menus and commands of the stored presets

namespace
{

// Each list of a preset tree with the index its first preset has in
// countPresets' order (the list, then its sub-lists breadth first).
std::vector<std::pair<FPresetList*, int32>> logicalListBases(FPresetList* root)
{
    // For a root with 3 presets and sub-lists of 2 and 4, the bases are 0, 3 and 5.
    std::vector<std::pair<FPresetList*, int32>> bases;
    std::deque<FPresetList*> waiting;
    if (root) waiting.push_back(root);
    int32 next = 0;
    while (!waiting.empty())
    {
        FPresetList* each = waiting.front();
        waiting.pop_front();
        bases.emplace_back(each, next);
        next += each->count();
        for (int32 i = 0; i < each->subListCount(); ++i)
            if (FPresetList* sub = each->subListAt(i)) waiting.push_back(sub);
    }
    return bases;
}

void logicalFillMenu(UMenu& menu, FPresetList& list, const std::vector<std::pair<FPresetList*, int32>>& bases,
                     CmObject* target, int32 depth)
{
    // The menu nests depth first while the numbers run breadth first, so the base is looked up by
    // the list's address instead of being counted along. If the first sub-list of that example had
    // a child, the child would be shown inside it but start at 9, after the second sub-list's last
    // number, 8.
    int32 base = 0;
    for (const auto& entry : bases)
        if (entry.first == &list) base = entry.second;
    for (int32 i = 0; i < list.count(); ++i)
    {
        const char16* title = list.getName(i);
        // The tag is the preset's number in the whole tree and comes back in MenuSelect; an
        // unnamed preset still gets an item, with an empty title.
        menu.addItem(new UCommandMenuItem(title ? title : u"", base + i, target));
    }
    // A tree deeper than this is a fault of its file; its depths stay out.
    if (depth >= 16) return;
    for (int32 i = 0; i < list.subListCount(); ++i)
    {
        FPresetList* sub = list.subListAt(i);
        if (!sub) continue;
        auto* subMenu = new UMenu(sub->getName().text16());
        logicalFillMenu(*subMenu, *sub, bases, target, depth + 1);
        menu.addItem(subMenu);
    }
}

// The names of every stored preset of the list and its sub-lists, as the
// command manager spells them.
std::vector<std::string> logicalPresetNames(FPresetList* root)
{
    // Must yield the same UTF-8 spelling that the commands are registered with, because
    // removeStalePresetCommands compares the two byte for byte.
    std::vector<std::string> names;
    for (const auto& entry : logicalListBases(root))
        for (int32 i = 0; i < entry.first->count(); ++i)
            if (const char16* title = entry.first->getName(i)) names.push_back(leScript::toUtf8(title));
    return names;
}

} // namespace

void LogPresetMenu::setMenu(UMenu* newMenu)
{
    if (newMenu == menu) return;
    // The new menu is retained before the old one is released, so this object holds a reference to
    // whatever menu points to.
    if (newMenu) newMenu->retain();
    if (menu) menu->releaseRef();
    menu = newMenu;
    update(nullptr, 0);
}

// Rebuilds the menu from scratch, whatever the message was; tags would be wrong if items of an
// earlier preset tree stayed. Without a list for the category the menu ends up empty.
void LogPresetMenu::update(CmObject* sender, int32 message)
{
    if (menu)
    {
        menu->removeAll();
        if (FPresetList* root = FPresetPool::instance().findExistingList(category))
            logicalFillMenu(*menu, *root, logicalListBases(root), this, 0);
    }
    CmObject::update(sender, message);
}

int32 LogPresetMenu::registerPresetCommands()
{
    GCommandManager& manager = GCommandManager::instance();
    const std::string title = leScript::toUtf8(name.text16());
    // The lock is opened only while commands are added and then put back as it was found, so a
    // manager that was unlocked stays unlocked.
    const bool locked = manager.isLocked();
    manager.setLocked(false);
    int32 added = 0;
    // A name that has a command already is skipped, so repeated calls add nothing twice, and
    // presets sharing a name share one command.
    for (const std::string& preset : logicalPresetNames(FPresetPool::instance().findExistingList(category)))
        if (!manager.findCommand(title.c_str(), preset.c_str()) && manager.addCommand(title.c_str(), preset.c_str()))
            ++added;
    manager.setLocked(locked);
    return added;
}

// Removes each command of the category whose name no stored preset has any more. If the pool has
// no list for the category, the names are empty and all its commands go.
int32 LogPresetMenu::removeStalePresetCommands()
{
    GCommandManager& manager = GCommandManager::instance();
    const std::string title = leScript::toUtf8(name.text16());
    GCommandCategory* commands = manager.findCategory(title.c_str());
    if (!commands) return 0;
    const std::vector<std::string> names = logicalPresetNames(FPresetPool::instance().findExistingList(category));
    // Collected first and removed afterwards, because removing during the loop would disturb the
    // indices it counts by.
    std::vector<GCommand*> stale;
    for (int32 i = 0; i < commands->countCommands(); ++i)
    {
        GCommand* command = commands->getCommand(i);
        if (command && std::find(names.begin(), names.end(), std::string(command->getName().text8())) == names.end())
            stale.push_back(command);
    }
    for (GCommand* command : stale)
        commands->removeCommand(command);
    return static_cast<int32>(stale.size());
}

void LogPresetMenu::refreshAll()
{
    for (LogPresetMenu* each : {&gLogicalPresetMenu, &gLogicalProjectPresetMenu})
    {
        // Old names go before new ones are added, and the menu is then refilled so that its tags
        // match the tree as it is now.
        each->removeStalePresetCommands();
        each->registerPresetCommands();
        each->update(nullptr, 0);
    }
}
