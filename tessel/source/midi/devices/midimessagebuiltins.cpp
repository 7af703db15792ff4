/*
 * Builds a fixed set of named MIDI message creators once and hands them out by index or by
 * untranslated key. buildBuiltInCreators first adds the plain channel messages, then one creator
 * for each of the 128 controllers, then pairs that find their halves among those controllers by
 * key, so this order has to stay. The Value objects the creators refer to are made on first
 * request and kept in file-level slots, apart from the set. releaseBuiltInCreators gives back the
 * creators but leaves the values and translated texts, so a later build reuses them. Outside a
 * build and its release the lookups yield null or zero.
 */
#include "midi/devices/midimessagebuiltins.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Midi::Message
{

namespace
{

// One permanent object per value: holders take and give back references, and
// the value outlives them all.
template <typename Make>
Value* builtInKeep(Value*& slot, Make make)
{
    // Only the first call runs make; the slot is never reset, not even by releaseBuiltInCreators.
    if (!slot)
        slot = make();
    return slot;
}

struct BuiltInEntry
{
    NamedCreator* creator;
    // Untranslated, so lookups give the same result in every language; the translated text goes
    // into the creator instead.
    std::string key;
};

struct BuiltInSet
{
    bool built = false;
    std::vector<BuiltInEntry> creators;
    // This and controlChange carry a reference of their own, besides the one held through the
    // named creator.
    SimpleCreator* programChange = nullptr;
    SimpleCreator* controlChange = nullptr;
    // Pairs that serve only as parts of larger pairs and so have no entry in creators.
    std::vector<CombinedCreator*> held;
};

// Never destroyed: a run that ends without its terminators keeps the set reachable.
BuiltInSet& builtInSet()
{
    static auto* set = new BuiltInSet;
    return *set;
}

// Pairs read as value and mask. 0xE0 with 0xF0 fixes the upper four bits of the status byte and
// leaves the lower four to the channel; 0x00 with 0x80 asks for a data byte with its top bit
// clear.
const TemplateByte kBuiltInPitchBend[] = {{0xE0, 0xF0}, {0x00, 0x80}, {0x00, 0x80}};
const TemplateByte kBuiltInChannelPressure[] = {{0xD0, 0xF0}, {0x00, 0x80}};
const TemplateByte kBuiltInProgramChange[] = {{0xC0, 0xF0}, {0x00, 0x80}};
const TemplateByte kBuiltInControlChange[] = {{0xB0, 0xF0}, {0x00, 0x80}, {0x00, 0x80}};
const TemplateByte kBuiltInPolyPressure[] = {{0xA0, 0xF0}, {0x00, 0x80}, {0x00, 0x80}};

struct BuiltInControllerName
{
    int32 number;
    const char* key;
};

// Must stay sorted by number without duplicates: the build loop walks it with a single cursor, and
// an entry out of order would never match and would block all entries after it. Numbers left out,
// such as 3 and 9, get a numbered name.
const BuiltInControllerName kBuiltInControllerNames[] = {
    {0, "CC: BankSelect MSB"},       {1, "CC: Modulation"},           {2, "CC: Breath"},
    {4, "CC: Foot"},                 {5, "CC: Portamento Time"},      {6, "CC: DataEntry MSB"},
    {7, "CC: Main Volume"},          {8, "CC: Balance"},              {10, "CC: Pan"},
    {11, "CC: Expression"},          {16, "CC: Gen Purp 1"},          {17, "CC: Gen Purp 2"},
    {18, "CC: Gen Purp 3"},          {19, "CC: Gen Purp 4"},          {32, "CC: BankSelect LSB"},
    {33, "CC: Modulation LSB"},      {34, "CC: Breath LSB"},          {36, "CC: Foot LSB"},
    {37, "CC: Porta LSB"},           {38, "CC: DataEntry LSB"},       {39, "CC: Main Volume LSB"},
    {40, "CC: Balance LSB"},         {42, "CC: Pan LSB"},             {43, "CC: Expr LSB"},
    {64, "CC: Hold 1"},              {65, "CC: Portamento"},          {66, "CC: Sostenuto"},
    {67, "CC: Soft Pedal"},          {68, "CC: Legato FS"},           {69, "CC: Hold 2"},
    {71, "CC: Harmonic Content"},    {72, "CC: Release Time"},        {73, "CC: Attack Time"},
    {74, "CC: Brightness"},          {80, "CC: Gen Purp 5"},          {81, "CC: Gen Purp 6"},
    {82, "CC: Gen Purp 7"},          {83, "CC: Gen Purp 8"},          {84, "CC: Portamento Control"},
    {91, "CC: FX1 Reverb Send"},     {92, "CC: FX2 Send"},            {93, "CC: FX3 Chorus Send"},
    {94, "CC: FX4 Variation Send"},  {95, "CC: FX5 Send"},            {96, "CC: Data Increment"},
    {97, "CC: Data Decrement"},      {98, "CC: NRPN LSB"},            {99, "CC: NRPN MSB"},
    {100, "CC: RPN LSB"},            {101, "CC: RPN MSB"},            {120, "CCMode: All Sound Off"},
    {121, "CCMode: Reset All Controllers"}, {123, "CCMode: All Notes Off"}, {124, "CCMode: OMNI Off"},
    {125, "CCMode: OMNI On"},        {126, "CCMode: MONO"},           {127, "CCMode: POLY"},
};

// The texts of the set, translated on first use.
const UTranslatedString* builtInName(const char* key)
{
    struct Named
    {
        std::string key;
        // Allocated on its own, so the pointers handed out stay valid when the vector grows and
        // moves its elements.
        UTranslatedString* text;
    };
    // Kept for the whole run, like the texts it hands out.
    static auto* names = new std::vector<Named>;
    for (const Named& named : *names)
        if (named.key == key)
            return named.text;
    // The key text must stay where it is for the whole run.
    char* kept = new char[std::strlen(key) + 1];
    // The caller's pointer can't be kept: the controller loop passes the buffer of a std::string
    // that is gone after each pass.
    std::strcpy(kept, key);
    names->push_back({key, new UTranslatedString(kept)});
    return names->back().text;
}

FString builtInText(const char* key)
{
    return FString(builtInName(key)->getText());
}

// The array arrives as a bare pointer, so size must equal its number of pairs. The caller owns the
// reference that comes with the new creator.
SimpleCreator* builtInSimple(const TemplateByte* pairs, uint32 size, std::initializer_list<Value*> values)
{
    auto* creator = new SimpleCreator(pairs, size);
    for (Value* value : values)
        creator->addValue(value, -1);
    return creator;
}

// Takes over the caller's reference without adding one; releaseBuiltInCreators gives it back.
void builtInAdd(NamedCreator* creator, const char* key)
{
    builtInSet().creators.push_back({creator, key});
}

// A named creator of `filter` (the set keeps the named one, the caller's
// reference to the filter is dropped).
void builtInNamed(Creator* filter, const char* key, int32 tag = -1)
{
    // The key serves twice, as the text to translate and as the lookup key. The named creator has
    // to exist before the filter is released, or the filter's last reference could go first.
    builtInAdd(new NamedCreator(filter, builtInText(key), tag), key);
    filter->release();
}

// Leaves the references to first and second with the caller, which is why borrowed creators and
// the same creator twice can be passed.
CombinedCreator* builtInPair(uint32 type, Creator* first, Creator* second, std::initializer_list<Value*> values)
{
    auto* pair = new CombinedCreator(type, first, second);
    for (Value* value : values)
        pair->addValue(value, -1);
    return pair;
}

// Wraps the void release in a function that returns bool, the same form as buildBuiltInCreators.
bool builtInRelease()
{
    releaseBuiltInCreators();
    return true;
}

FInitializer builtInCreatorsInitializer(buildBuiltInCreators, "Midi::Message::SimpleCreator");
FTerminator builtInCreatorsTerminator(builtInRelease, "Midi::Message::SimpleCreator");

// Null through constant initialization, before any dynamic initializer runs, so a getter called
// early in startup still finds an empty slot.
Value* builtInChannelSlot = nullptr;
Value* builtInKeySlot = nullptr;
Value* builtInControllerNumberSlot = nullptr;
Value* builtInControllerValue7Slot = nullptr;
Value* builtInPolyPressureSlot = nullptr;
Value* builtInProgramSlot = nullptr;
Value* builtInMonoPressureSlot = nullptr;
Value* builtInPitchBendSlot = nullptr;
Value* builtInControllerValue14Slot = nullptr;
Value* builtInPart2Value14Slot = nullptr;
Value* builtInPart2Value7Slot = nullptr;
Value* builtInNrpnSlot = nullptr;
Value* builtInRpnSlot = nullptr;
Value* builtInMsbSlot = nullptr;
Value* builtInLsbSlot = nullptr;

} // namespace

namespace BuiltIn
{
Value* channel()
{
    return builtInKeep(builtInChannelSlot, [] {
        Value* value = new SimpleValue(4, 4, 0, kChannelTag, 0);
        // Sits inside the lambda so that the channel value is registered once, when it is created.
        setBuiltInChannelValue(value);
        return value;
    });
}
Value* key()
{
    return builtInKeep(builtInKeySlot, [] { return new SimpleValue(7, 7, 0, kKeyNrTag, 1); });
}
Value* controllerNumber()
{
    return builtInKeep(builtInControllerNumberSlot, [] { return new SimpleValue(7, 7, 0, kControlNrTag, 1); });
}
Value* controllerValue7()
{
    return builtInKeep(builtInControllerValue7Slot,
                       [] { return new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2); });
}
Value* polyPressure()
{
    return builtInKeep(builtInPolyPressureSlot,
                       [] { return new SimpleValue(7, 7, kDataValueType, kPolyPressureTag, 2); });
}
Value* program()
{
    return builtInKeep(builtInProgramSlot, [] { return new SimpleValue(7, 7, kDataValueType, kProgramNrTag, 1); });
}
Value* monoPressure()
{
    return builtInKeep(builtInMonoPressureSlot,
                       [] { return new SimpleValue(7, 7, kDataValueType, kMonoPressureTag, 1); });
}
Value* pitchBend()
{
    // 14 bits in portions of 7, taken from data bytes 1 and 2, which gives 16384 steps.
    return builtInKeep(builtInPitchBendSlot,
                       [] { return new SimpleValue(14, 7, kDataValueType, kPitchBendTag, 1, 2); });
}
Value* controllerValue14()
{
    return builtInKeep(builtInControllerValue14Slot, [] {
        // The same 7-bit value object stands for both halves, since each half is an ordinary
        // control change with its value in the same place.
        return new CombinedValue(controllerValue7(), controllerValue7(), kDataValueType, kControlValue14Tag);
    });
}
Value* part2Value14()
{
    // Wraps the same object as nrpnNumber and rpnNumber; the 0 here against their 1, along with
    // the tag, tells the data half of a pair from the number half.
    return builtInKeep(builtInPart2Value14Slot,
                       [] { return new AliasValue(controllerValue14(), 0, kDataValueType, -1); });
}
Value* part2Value7()
{
    return builtInKeep(builtInPart2Value7Slot,
                       [] { return new AliasValue(controllerValue7(), 0, kDataValueType, -1); });
}
Value* nrpnNumber()
{
    return builtInKeep(builtInNrpnSlot, [] { return new AliasValue(controllerValue14(), 1, 0, kNrpnNrTag); });
}
Value* rpnNumber()
{
    return builtInKeep(builtInRpnSlot, [] { return new AliasValue(controllerValue14(), 1, 0, kRpnNrTag); });
}
Value* msbControllerNumber()
{
    // Shares its target with lsbControllerNumber and differs from it only in the index, 1 against
    // 0, and the tag.
    return builtInKeep(builtInMsbSlot, [] { return new AliasValue(controllerNumber(), 1, 0, kMsbControlNrTag); });
}
Value* lsbControllerNumber()
{
    return builtInKeep(builtInLsbSlot, [] { return new AliasValue(controllerNumber(), 0, 0, kLsbControlNrTag); });
}
} // namespace BuiltIn

bool buildBuiltInCreators()
{
    BuiltInSet& set = builtInSet();
    // A repeated call succeeds without adding the entries a second time.
    if (set.built)
        return true;
    set.built = true;
    using namespace BuiltIn;

    builtInNamed(builtInSimple(kBuiltInPitchBend, 3, {channel(), pitchBend()}), "Pitch Bend");
    builtInNamed(builtInSimple(kBuiltInChannelPressure, 2, {channel(), monoPressure()}), "Channel Aftertouch");
    builtInNamed(builtInSimple(kBuiltInPolyPressure, 3, {channel(), key(), polyPressure()}),
                 "Polyphonic Aftertouch");
    set.programChange = builtInSimple(kBuiltInProgramChange, 2, {channel(), program()});
    // builtInNamed drops the creation reference, so the pointer kept in the set needs one of its
    // own.
    set.programChange->addRef();
    builtInNamed(set.programChange, "Program Change");
    set.controlChange = builtInSimple(kBuiltInControlChange, 3, {channel(), controllerNumber(), controllerValue7()});
    set.controlChange->addRef();
    builtInNamed(set.controlChange, "Control Change");

    size_t named = 0;
    for (int32 n = 0; n < 128; ++n)
    {
        std::string key;
        FString text;
        // The cursor moves only on a match. After 0, 1 and 2 it rests on the entry for 4, so n = 3
        // takes the other branch and n = 4 matches again.
        if (named < std::size(kBuiltInControllerNames) && kBuiltInControllerNames[named].number == n)
        {
            key = kBuiltInControllerNames[named++].key;
            text = builtInText(key.c_str());
        }
        else
        {
            // The key stays "CC: %d"; its translation is formatted with the number.
            char number[32];
            FString pattern = builtInText("CC: %d");
            // A translation is used as the format only when its one directive is %d.
            const char* format = pattern.text8();
            // "CC: %d" passes. "%s %d" fails because its first percent sign doesn't start %d,
            // "%d%%" because another percent sign follows, and "%5d" because it doesn't contain
            // %d. Those fall back to the untranslated pattern, as does a null text.
            const bool usable = format && std::strstr(format, "%d") && std::strchr(format, '%') == std::strstr(format, "%d") &&
                                !std::strchr(std::strstr(format, "%d") + 1, '%');
            const std::string safe = usable ? format : "CC: %d";
            // Text beyond 31 characters is cut off to leave room for the terminator.
            std::snprintf(number, sizeof number, safe.c_str(), static_cast<int>(n));
            // Controller 3 is therefore found as "CC: 3", whatever the translated pattern says.
            key = "CC: " + std::to_string(n);
            text = FString(number);
        }
        const int32 tag = n == 7 ? 1025 : n == 10 ? 1026 : -1;
        // Bypasses builtInNamed because all 128 entries share one filter, whose reference must not
        // be dropped on each pass. The value and n narrow that filter to a single controller.
        builtInAdd(new NamedCreator(set.controlChange, text, controllerNumber(), n, tag), key.c_str());
    }

    // Returns borrowed pointers, and null for a key that differs in any character, so keys used
    // below must match the controller table exactly.
    auto filterOf = [](const char* key) -> Creator* { return findBuiltInCreator(key); };
    CombinedCreator* cc14 = builtInPair(0, set.controlChange, set.controlChange,
                                        {msbControllerNumber(), lsbControllerNumber(), controllerValue14()});
    builtInNamed(cc14, "Control Change 14 Bit");
    builtInNamed(builtInPair(0, filterOf("CC: BankSelect MSB"), filterOf("CC: BankSelect LSB"), {controllerValue14()}),
                 "Bank Select 14 Bit");
    builtInNamed(builtInPair(0, filterOf("CC: BankSelect LSB"), filterOf("CC: BankSelect MSB"), {controllerValue14()}),
                 "Bank Select 14 Bit MSB-LSB Swapped");

    CombinedCreator* dataEntry =
        builtInPair(0, filterOf("CC: DataEntry MSB"), filterOf("CC: DataEntry LSB"), {controllerValue14()});
    CombinedCreator* nrpn = builtInPair(0, filterOf("CC: NRPN MSB"), filterOf("CC: NRPN LSB"), {controllerValue14()});
    CombinedCreator* rpn = builtInPair(0, filterOf("CC: RPN MSB"), filterOf("CC: RPN LSB"), {controllerValue14()});
    // builtInPair leaves the creation reference here, and each of these three goes into two of the
    // pairs below, so the set keeps them until release.
    set.held = {dataEntry, nrpn, rpn};

    // Nests two pairs: controllers 99 and 98 carry the parameter number, 6 and 38 the data. The
    // 7-bit form puts the single creator for controller 6 in place of the second pair.
    builtInNamed(builtInPair(1, nrpn, dataEntry, {nrpnNumber(), part2Value14()}), "NRPN + Data Entry 14 Bit");
    builtInNamed(builtInPair(1, nrpn, filterOf("CC: DataEntry MSB"), {nrpnNumber(), part2Value7()}),
                 "NRPN + Data Entry 7 Bit");
    builtInNamed(builtInPair(1, rpn, dataEntry, {rpnNumber(), part2Value14()}), "RPN + Data Entry 14 Bit");
    builtInNamed(builtInPair(1, rpn, filterOf("CC: DataEntry MSB"), {rpnNumber(), part2Value7()}),
                 "RPN + Data Entry 7 Bit");
    return true;
}

// Does nothing harmful when the set is empty or already released. Pointers obtained from the
// lookups are borrowed, so a holder that needs one beyond this call must have its own reference.
void releaseBuiltInCreators()
{
    BuiltInSet& set = builtInSet();
    if (set.programChange)
        set.programChange->release();
    if (set.controlChange)
        set.controlChange->release();
    set.programChange = nullptr;
    set.controlChange = nullptr;
    for (CombinedCreator* held : set.held)
        held->release();
    set.held.clear();
    std::vector<BuiltInEntry> gone;
    // Empties the set before the first entry is released, so a lookup made during a release finds
    // nothing rather than a half-released list.
    gone.swap(set.creators);
    for (BuiltInEntry& entry : gone)
        entry.creator->release();
    // Allows buildBuiltInCreators to fill the set again.
    set.built = false;
}

int32 countBuiltInCreators() { return static_cast<int32>(builtInSet().creators.size()); }

// The index follows build order: 0 to 4 are the plain messages, controller n is at 5 + n, so Main
// Volume is at 12, and the pairs start at 133.
NamedCreator* getBuiltInCreatorAt(int32 index)
{
    const BuiltInSet& set = builtInSet();
    // The negative check has to come before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= countBuiltInCreators())
        return nullptr;
    return set.creators[static_cast<size_t>(index)].creator;
}

// Compares whole keys, case included. A controller with a name in the table is found only by that
// name: "CC: Main Volume" works, "CC: 7" gives null.
NamedCreator* findBuiltInCreator(const char* key)
{
    if (!key)
        return nullptr;
    for (const BuiltInEntry& entry : builtInSet().creators)
        if (entry.key == key)
            return entry.creator;
    return nullptr;
}

// Hands out the set's own pointer without adding a reference.
SimpleCreator* getBuiltInProgramChangeCreator() { return builtInSet().programChange; }

} // namespace Midi::Message
