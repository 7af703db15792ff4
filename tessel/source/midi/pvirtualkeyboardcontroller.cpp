/*
 * Turns computer keys and the panel's keyboards into notes for a virtual keyboard device. While
 * active, a keyboard hook calls `onKeyDown` and `onKeyUp`, which find a tag in the map of the view
 * in use and play a key or change velocity, octave or view. A panel keyboard changes its set of
 * key bits instead, and `syncFromKeys` sends the difference from `heldNotes`. Both paths end in
 * `notePressed` and `noteReleased`, which keep `heldNotes` to the notes started and not yet ended;
 * `shiftOctave` and `releaseAll` work from it.
 */
#include "midi/pvirtualkeyboardcontroller.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/uinputrouting.h"
#include "gui/description/fviewnode.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/windows/utimer.h"
#include "midi/pvirtualkeyboarddevice.h"
#include "midi/views/pbitmapkeyboardview.h"
#include "midi/views/pkeyboardview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

FInitializer gVirtualKeyboardStartUp(&PVirtualKeyboardController::registerDefaults, "PVirtualKeyboardController");

constexpr const char8* kDisplayQwertyKey = "Display Qwerty Keys";
constexpr const char8* kVelocityKey = "Velocity Level";
constexpr const char8* kQwertyOctaveKey = "Qwerty Octave";
constexpr const char8* kPianoOctaveKey = "Piano Octave";
// The framework's virtual key of Tab.
constexpr uint8 kTabKey = 2;
// The width of the tag range that means a key. It may exceed the real number of keys, because
// `playKey` checks the index against the view's own set.
constexpr int32 kKeyTagCount = 1000;

// The keys of the letter row with the digits above: a chromatic run from C.
constexpr UKeyPosition kUpperRows[] = {{2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {2, 4},  {1, 5}, {2, 5}, {1, 6},
                                       {2, 6}, {1, 7}, {2, 7}, {2, 8}, {1, 9}, {2, 9}, {1, 10}, {2, 10}, {2, 11}};
// The two lower rows, an octave below the upper ones in the piano view.
constexpr UKeyPosition kLowerRows[] = {{4, 1}, {3, 2}, {4, 2}, {3, 3}, {4, 3}, {4, 4}, {3, 5}, {4, 5}, {3, 6},
                                       {4, 6}, {3, 7}, {4, 7}, {4, 8}, {3, 9}, {4, 9}, {3, 10}, {4, 10}};

// The commands whose keys stay the program's while the keyboard plays.
constexpr const char8* kProgramCommands[] = {"StartStop", "To Left Locator", "Record",
                                             "Delete",    "Cycle",           "Show/Hide Virtual Keyboard"};

char16 lowerCase(char16 c)
{
    // Covers the ASCII and Latin-1 capitals: 0xC4 becomes 0xE4. 0xD7 is the multiplication sign,
    // which lies among the capitals but has no lower case.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16>(c + 0x20);
    return c;
}

} // namespace

// ----- PUniversalMap -----

namespace
{

template <class Key>
void setPair(std::vector<std::pair<Key, int32>>& table, const Key& key, int32 tag)
{
    // Each key is held once: setting it again replaces its tag, so the last setting wins.
    for (auto& entry : table)
        if (entry.first == key)
        {
            entry.second = tag;
            return;
        }
    table.emplace_back(key, tag);
}

template <class Key>
int32 findPair(const std::vector<std::pair<Key, int32>>& table, const Key& key)
{
    for (const auto& entry : table)
        if (entry.first == key) return entry.second;
    // 0 means no entry, so a tag of 0 could not be told from a missing key.
    return 0;
}

} // namespace

void PUniversalMap::setCharacter(char16 character, int32 tag)
{
    // Stored in lower case, as `find` looks it up, so that Shift or Caps Lock does not change the
    // note.
    if (character) setPair(characters, lowerCase(character), tag);
}

void PUniversalMap::setVirtualKey(uint8 key, int32 tag)
{
    if (key) setPair(virtualKeys, key, tag);
}

void PUniversalMap::setPosition(const UKeyPosition& position, int32 tag)
{
    setPair(positions, position, tag);
}

int32 PUniversalMap::find(const UKeyCode& key) const
{
    // Letters and digits may come as their virtual key alone.
    char16 character = key.character;
    // Above the offset, a virtual key carries its character: `kLetterOffset` plus 'A' gives 'A',
    // which is then looked up as 'a'. A character that came with the key takes precedence.
    if (key.virtualKey > UKeyCode::kLetterOffset && !character)
        character = static_cast<char16>(key.virtualKey - UKeyCode::kLetterOffset);
    else if (key.virtualKey && key.virtualKey <= UKeyCode::kLetterOffset)
        if (const int32 tag = findPair(virtualKeys, key.virtualKey)) return tag;
    // A virtual key without an entry of its own also gets here and is tried by its character.
    return character ? findPair(characters, lowerCase(character)) : 0;
}

// ----- PVirtualKeyboardController -----

void PVirtualKeyboardController::registerDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    int32 value = 0;
    // Only missing settings are written, so what the user stored before is kept.
    for (auto [key, fallback] : {std::pair{kDisplayQwertyKey, 1}, {kVelocityKey, 80}, {kQwertyOctaveKey, 5},
                                 {kPianoOctaveKey, 5}})
        if (!pool->getInt(kDefaultsGroup, key, value)) pool->setInt(kDefaultsGroup, key, fallback);
}

PVirtualKeyboardController::PVirtualKeyboardController(PVirtualKeyboardDevice* owner) : device(owner)
{
    // Either way the controller ends up with one reference, which the destructor gives back.
    if (device)
        device->retain();
    else
        device = new PVirtualKeyboardDevice;
    values = new UValueContainer;
    values->addBoolValue(this, kActivateTag, "activate");
    values->addIntDefValue(0, 1, 1, this, kDisplayQwertyTag, "displayQwertyKeys");
    values->addBoolValue(this, kFlipViewTag, "flipviewtype");
    for (int32 i = 0; i < kQwertyKeys; ++i)
    {
        char8 name[16];
        std::snprintf(name, sizeof name, "qwertykey%02d", static_cast<int>(i));
        values->addStringValue(this, kFirstKeyTag + i, name);
    }
    values->addIntDefValue(10, 127, 80, this, kVelocityTag, "velocityLevel");
    values->addIntDefValue(2, 6, 5, this, kPianoOctaveTag, "pianoOctave");
    values->addIntDefValue(1, 7, 5, this, kQwertyOctaveTag, "qwertyOctave");
    values->addBoolValue(this, kOctaveUpTag, "octave+");
    values->addBoolValue(this, kOctaveDownTag, "octave-");
    // The computer keys play without a panel; the panel's keyboards show
    // these sets.
    qwertyKeys = new CmBitSet(kQwertyKeys);
    pianoKeys = new CmBitSet(kPianoKeys);
    // Both calls look values up by tag, so they must follow the additions above. The settings come
    // last and replace the defaults given there.
    buildKeyMaps();
    loadSettings();
}

PVirtualKeyboardController::~PVirtualKeyboardController()
{
    // The hook goes first, so that no key event arrives while the members are being released.
    if (hooked) UInputRouting::removeKeyboardHook(this);
    hooked = false;
    // Reads the values, so it has to run before they are released.
    saveSettings();
    pianoKeys->releaseRef();
    qwertyKeys->releaseRef();
    // The values hold this controller's address: they go before it does.
    for (int32 i = 0; i < values->countValues(); ++i)
        values->getValueAt(i)->setController(nullptr, values->getValueAt(i)->getTag(), false);
    values->releaseRef();
    device->releaseRef();
}

tresult PVirtualKeyboardController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return FController::queryInterface(iid, obj);
}

void PVirtualKeyboardController::buildKeyMaps()
{
    qwertyMap.setVirtualKey(UKeyCode::kUp, kVelocityUpTag);
    qwertyMap.setVirtualKey(UKeyCode::kDown, kVelocityDownTag);
    qwertyMap.setVirtualKey(UKeyCode::kRight, kOctaveUpTag);
    qwertyMap.setVirtualKey(UKeyCode::kLeft, kOctaveDownTag);
    qwertyMap.setVirtualKey(kTabKey, kFlipViewTag);
    // Escape and Return need entries of their own to be passed on: the key handlers answer true
    // for a key that has none.
    qwertyMap.setVirtualKey(UKeyCode::kEscape, kPassKeyTag);
    qwertyMap.setVirtualKey(UKeyCode::kReturn, kPassKeyTag);
    // Copied while it holds just the control keys. Both views share those, and each map then gets
    // its own note keys.
    pianoMap = qwertyMap;
    int32 index = 0;
    // The place in the table is the number of semitones above C: the first entry gets index 0, the
    // fifth index 4. Changing the order changes the notes.
    for (const UKeyPosition& position : kUpperRows)
        qwertyMap.setCharacter(position.getChar(), kFirstKeyTag + index++);
    index = 0;
    for (const UKeyPosition& position : kLowerRows)
        pianoMap.setCharacter(position.getChar(), kFirstKeyTag + index++);
    // The upper rows start an octave above the lower ones.
    index = 12;
    // The lower rows give the indexes 0 to 16 and these 12 to 29, so 12 to 16 can be played from
    // either.
    for (const UKeyPosition& position : kUpperRows)
        pianoMap.setCharacter(position.getChar(), kFirstKeyTag + index++);
    // The key number indexes `kUpperRows`, so the table must have at least `kQwertyKeys` entries.
    for (int32 i = 0; i < kQwertyKeys; ++i)
        if (UValue* label = values->findValueByTag(kFirstKeyTag + i))
            if (const char16* text = kUpperRows[i].getLabel()) label->fromString(text);
}

void PVirtualKeyboardController::loadSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    for (auto [key, tag] : {std::pair{kDisplayQwertyKey, kDisplayQwertyTag}, {kVelocityKey, kVelocityTag},
                            {kQwertyOctaveKey, kQwertyOctaveTag}, {kPianoOctaveKey, kPianoOctaveTag}})
    {
        int32 stored = 0;
        if (pool->getInt(kDefaultsGroup, key, stored))
            if (UValue* value = values->findValueByTag(tag)) value->setValue(stored);
    }
}

void PVirtualKeyboardController::saveSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    // The same pairs as in `loadSettings`; a new setting has to be added to both and given a
    // fallback in `registerDefaults`.
    for (auto [key, tag] : {std::pair{kDisplayQwertyKey, kDisplayQwertyTag}, {kVelocityKey, kVelocityTag},
                            {kQwertyOctaveKey, kQwertyOctaveTag}, {kPianoOctaveKey, kPianoOctaveTag}})
        pool->setInt(kDefaultsGroup, key, intValue(tag));
}

UValue* PVirtualKeyboardController::findValue(const char8* name)
{
    return values->findValue(name);
}

int32 PVirtualKeyboardController::intValue(int32 tag) const
{
    UValue* value = values->findValueByTag(tag);
    return value ? value->getValue() : 0;
}

bool PVirtualKeyboardController::isQwertyView() const
{
    return intValue(kDisplayQwertyTag) != 0;
}

bool PVirtualKeyboardController::isActive() const
{
    return intValue(kActivateTag) != 0;
}

void PVirtualKeyboardController::setActive(bool state)
{
    if (isActive() == state) return;
    values->findValueByTag(kActivateTag)->setValue(state ? 1 : 0);
    // The change may also arrive through `update`. Handling it twice does nothing more, as
    // `hooked` tells whether the hook is already in place.
    valueChanged(kActivateTag);
}

UView* PVirtualKeyboardController::createView(const char8* name, FViewNode* node)
{
    if (!node || node->getClassName() != "BitmapKeyboard") return FController::createView(name, node);
    const char* count = node->getAttribute("numkeys");
    const int32 keys = count ? std::atoi(count) : kQwertyKeys;
    // There is one set of key bits for each of these two sizes, so a keyboard of another size gets
    // no view.
    if (keys != kQwertyKeys && keys != kPianoKeys) return nullptr;
    // The view shares the controller's set, so keys played on the computer keyboard show on the
    // panel, and the panel's keys can be read in `update`.
    return PBitmapKeyboardView::createFromAttributes(node, keys == kQwertyKeys ? qwertyKeys : pianoKeys, this, -1);
}

void PVirtualKeyboardController::update(CmObject* sender, int32 code)
{
    if (sender && sender->isA("PKeyboardView"))
    {
        CmBitSet* keys = static_cast<PKeyboardView*>(sender)->getKeyStates();
        // Keyboard views that work on other sets are ignored.
        if (keys && (keys == qwertyKeys || keys == pianoKeys)) syncFromKeys(keys);
        return;
    }
    // Membership is tested before the tag is used, since a value from elsewhere could carry the
    // same number.
    if (sender && sender->isA("UValue") && values->indexOfValue(static_cast<UValue*>(sender)) >= 0)
    {
        valueChanged(static_cast<UValue*>(sender)->getTag());
        return;
    }
    FController::update(sender, code);
}

void PVirtualKeyboardController::valueChanged(int32 tag)
{
    switch (tag)
    {
    case kActivateTag:
    {
        const bool on = isActive();
        // Once the hook is removed no key-up arrives, and a note still held would sound on.
        if (!on) releaseAll();
        if (on && !hooked)
            UInputRouting::addKeyboardHook(this);
        else if (!on && hooked)
            UInputRouting::removeKeyboardHook(this);
        hooked = on;
        break;
    }
    case kDisplayQwertyTag:
        // The views have different maps and octaves, so a key-up after the switch would not find
        // the note its key-down started.
        releaseAll();
        break;
    case kFlipViewTag:
        // The value works as a button: a 1 acts and is set back to 0, and the call for that 0 ends
        // at this test.
        if (intValue(kFlipViewTag) != 0)
        {
            values->findValueByTag(kFlipViewTag)->setValue(0);
            values->findValueByTag(kDisplayQwertyTag)->setValue(isQwertyView() ? 0 : 1);
            releaseAll();
        }
        break;
    case kOctaveUpTag:
    case kOctaveDownTag:
        if (intValue(tag) != 0)
        {
            shiftOctave(tag);
            values->findValueByTag(tag)->setValue(0);
        }
        break;
    default:
        break;
    }
}

bool PVirtualKeyboardController::notify(FMessage& message)
{
    if (message.isMessage("Timer"))
    {
        CmObject* object = message.getObject("Timer");
        if (!object || !object->isA("UTimer")) return true;
        // A timer with any other tag is taken as handled but moves nothing.
        const int32 tag = static_cast<UTimer*>(object)->getTag();
        if (tag == PKeyboardView::kRangeLower)
            shiftOctave(kOctaveDownTag);
        else if (tag == PKeyboardView::kRangeHigher)
            shiftOctave(kOctaveUpTag);
        return true;
    }
    return FController::notify(message);
}

int32 PVirtualKeyboardController::lookup(const UKeyCode& key) const
{
    return (isQwertyView() ? qwertyMap : pianoMap).find(key);
}

bool PVirtualKeyboardController::onKeyDown(const UKeyCode& key)
{
    // Program commands come before the map, so their keys keep working even where they would also
    // play a note. The key-up is not tested this way, but `playKey` ignores it because the key's
    // bit was never set.
    if (GKeyCommand* command = GCommandManager::instance().findKeyCommand(key))
        for (const char8* name : kProgramCommands)
            if (command->getName() == name) return false;
    const int32 tag = lookup(key);
    if (tag == kPassKeyTag) return false;
    if (tag >= kFirstKeyTag && tag < kFirstKeyTag + kKeyTagCount)
        playKey(true, tag - kFirstKeyTag);
    else if (tag == kVelocityUpTag || tag == kVelocityDownTag)
    {
        // The value keeps it in its range.
        UValue* velocity = values->findValueByTag(kVelocityTag);
        // Steps of 10 within 10 to 127: up from 120 gives 127, and down from there gives 117.
        velocity->setValue(velocity->getValue() + (tag == kVelocityUpTag ? 10 : -10));
    }
    else if (tag == kOctaveUpTag || tag == kOctaveDownTag)
        shiftOctave(tag);
    else if (tag == kFlipViewTag)
    {
        values->findValueByTag(kDisplayQwertyTag)->setValue(isQwertyView() ? 0 : 1);
        releaseAll();
    }
    // This includes keys without an entry, so while the keyboard plays they do not go on to the
    // program.
    return true;
}

bool PVirtualKeyboardController::onKeyUp(const UKeyCode& key)
{
    const int32 tag = lookup(key);
    if (tag == kPassKeyTag) return false;
    if (tag >= kFirstKeyTag && tag < kFirstKeyTag + kKeyTagCount) playKey(false, tag - kFirstKeyTag);
    return true;
}

void PVirtualKeyboardController::playKey(bool on, int32 index)
{
    const bool qwerty = isQwertyView();
    CmBitSet* keys = qwerty ? qwertyKeys : pianoKeys;
    if (!keys || index < 0 || index >= keys->size()) return;
    // Index 4 in octave 5 is note 64.
    const int32 note = index + 12 * intValue(qwerty ? kQwertyOctaveTag : kPianoOctaveTag);
    if (on)
    {
        // A held key repeats: it sounds once.
        if (keys->getBit(index)) return;
        notePressed(note);
        keys->setBit(index);
    }
    else
    {
        // Skips a key-up without a key-down, such as for a key held while `releaseAll` ran.
        if (!keys->getBit(index)) return;
        noteReleased(note);
        keys->clearBit(index);
    }
    // Announced after `heldNotes` and the bit agree. If the view passes the change on to `update`,
    // `syncFromKeys` finds no difference and sends nothing twice.
    keys->changed(1);
}

void PVirtualKeyboardController::notePressed(int32 note)
{
    // `noteReleased` has the same limits, so a note dropped here gets no note-off either.
    if (note < 0 || note > 127) return;
    heldNotes.setBit(note);
    device->sendNote(true, note, intValue(kVelocityTag));
}

void PVirtualKeyboardController::noteReleased(int32 note)
{
    if (note < 0 || note > 127) return;
    device->sendNote(false, note, 0);
    heldNotes.clearBit(note);
}

void PVirtualKeyboardController::syncFromKeys(CmBitSet* keys)
{
    // The octave follows the set that changed, not the view in use.
    const int32 octave = intValue(keys == qwertyKeys ? kQwertyOctaveTag : kPianoOctaveTag);
    for (int32 index = 0; index < keys->size(); ++index)
    {
        const int32 note = index + 12 * octave;
        if (note < 0 || note > 127) continue;
        // Comparing with the held notes sends just the changes, so a key already sounding is not
        // started again.
        const bool held = heldNotes.getBit(note);
        if (keys->getBit(index) && !held)
            notePressed(note);
        else if (!keys->getBit(index) && held)
            noteReleased(note);
    }
}

void PVirtualKeyboardController::shiftOctave(int32 tag)
{
    UValue* octave = values->findValueByTag(isQwertyView() ? kQwertyOctaveTag : kPianoOctaveTag);
    const int32 before = octave->getValue();
    octave->setValue(before + (tag == kOctaveUpTag ? 1 : -1));
    // Measured after setting, because the value stops at its range: in the piano view, one up from
    // 6 stays 6, the shift is 0 and the held notes are left alone.
    const int32 shift = 12 * (octave->getValue() - before);
    if (shift == 0) return;
    // The new notes are started after the loop. Started inside it, 60 moved up to 72 would be met
    // again at 72 and moved on to 84.
    std::vector<int32> moved;
    for (int32 note = 0; note < 128; ++note)
        if (heldNotes.getBit(note))
        {
            noteReleased(note);
            moved.push_back(note + shift);
        }
    // The key bits stay as they are: the same keys now stand for the new notes, so a later key-up,
    // worked out with the new octave, ends the right one.
    for (int32 note : moved)
        notePressed(note);
}

void PVirtualKeyboardController::releaseAll()
{
    // Works from `heldNotes` rather than the key bits, so notes are ended whatever view or octave
    // started them. The sets are cleared afterwards, when `syncFromKeys` has nothing left to send.
    for (int32 note = 0; note < 128; ++note)
        if (heldNotes.getBit(note)) noteReleased(note);
    for (CmBitSet* keys : {qwertyKeys, pianoKeys})
        // Clearing announces the change, which redraws the panel.
        if (keys && keys->countSet(keys->size()) > 0) keys->clearAll();
}
