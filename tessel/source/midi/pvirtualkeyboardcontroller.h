#pragma once
// PVirtualKeyboardController, the virtual keyboard panel's controller: it
// plays notes from the computer keyboard while active (it sees every key
// before the focused view, and leaves the transport's keys to the program)
// and from the on-screen keyboards with the mouse, through its device. Two
// views: the qwerty view of 13 keys played by the letter row with the digits
// above as black keys, and the piano view of 37 keys played by the two lower
// rows and, an octave higher, the two upper ones. The key a typed character
// stands for follows the keyboard layout in use when the controller is made.
//
// Settings live in the defaults group "Virtual Keyboard". GUI thread only.

#include "base/containers/cmbitset.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/iinputhooks.h"
#include "gui/values/fcontroller.h"

#include <utility>
#include <vector>

class PVirtualKeyboardDevice;
class UValue;
class UValueContainer;

// Typed keys to tags: by character (lower case), by the framework's virtual
// key and by key position, each searched from the front; setting a present
// key replaces its tag.
class PUniversalMap
{
public:
    void setCharacter(char16 character, int32 tag);
    void setVirtualKey(uint8 key, int32 tag);
    void setPosition(const UKeyPosition& position, int32 tag);
    // The virtual key first, then the character; 0 when neither is mapped.
    int32 find(const UKeyCode& key) const;

private:
    std::vector<std::pair<char16, int32>> characters;
    std::vector<std::pair<uint8, int32>> virtualKeys;
    std::vector<std::pair<UKeyPosition, int32>> positions;
};

class PVirtualKeyboardController : public FController, public IKeyboardHook
{
    CM_DECLARE_CLASS_IDENTITY(PVirtualKeyboardController, FController)

    static constexpr const char8* kDefaultsGroup = "Virtual Keyboard";
    // Value tags.
    static constexpr int32 kActivateTag = 14388;
    static constexpr int32 kFirstKeyTag = 14389;
    static constexpr int32 kDisplayQwertyTag = 15390;
    static constexpr int32 kFlipViewTag = 15391;
    static constexpr int32 kVelocityTag = 15392;
    static constexpr int32 kVelocityUpTag = 15393;
    static constexpr int32 kVelocityDownTag = 15394;
    static constexpr int32 kQwertyOctaveTag = 15395;
    static constexpr int32 kPianoOctaveTag = 15396;
    static constexpr int32 kOctaveUpTag = 15397;
    static constexpr int32 kOctaveDownTag = 15398;
    static constexpr int32 kPassKeyTag = 15399;
    static constexpr int32 kQwertyKeys = 13;
    static constexpr int32 kPianoKeys = 37;

    // Without a device it makes one of its own.
    explicit PVirtualKeyboardController(PVirtualKeyboardDevice* device = nullptr);
    PVirtualKeyboardController(const PVirtualKeyboardController&) = delete;
    PVirtualKeyboardController& operator=(const PVirtualKeyboardController&) = delete;
    ~PVirtualKeyboardController() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "activate", "displayQwertyKeys", "flipviewtype", "qwertykey00".. "12",
    // "velocityLevel", "qwertyOctave", "pianoOctave", "octave+", "octave-".
    UValue* findValue(const char8* name) override;
    // "BitmapKeyboard" with "numkeys" 13 (or none) or 37, over the
    // controller's key-state set of that size; no other count.
    UView* createView(const char8* name, FViewNode* node) override;
    // The values' edits and the keyboard views' mouse play.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Timer" of a keyboard's range timer shifts the octave.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    void setActive(bool state);
    bool isActive() const;

    // ----- IKeyboardHook -----
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;

    void playKey(bool on, int32 index);
    void shiftOctave(int32 tag);
    void releaseAll();
    const CmBitSet& getHeldNotes() const { return heldNotes; }
    CmBitSet* getQwertyKeys() const { return qwertyKeys; }
    CmBitSet* getPianoKeys() const { return pianoKeys; }
    PVirtualKeyboardDevice* getDevice() const { return device; }

    // The start-up function "PVirtualKeyboardController": the group's keys,
    // only where they are absent.
    static void registerDefaults();

private:
    void buildKeyMaps();
    void loadSettings();
    void saveSettings();
    void valueChanged(int32 tag);
    void notePressed(int32 note);
    void noteReleased(int32 note);
    void syncFromKeys(CmBitSet* keys);
    int32 lookup(const UKeyCode& key) const;
    bool isQwertyView() const;
    int32 intValue(int32 tag) const;

    PVirtualKeyboardDevice* device = nullptr;
    CmBitSet heldNotes{128};
    CmBitSet* pianoKeys = nullptr;
    CmBitSet* qwertyKeys = nullptr;
    UValueContainer* values = nullptr;
    PUniversalMap qwertyMap;
    PUniversalMap pianoMap;
    bool hooked = false;
};
