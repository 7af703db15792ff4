#pragma once
// The plug-in choice: a menu value whose integer is the chosen class's
// registration number + 1 (0: no plug-in), and whose menu lists every
// registered plug-in class of one kind ("Audio Module Class"), filed into
// submenus by sub-category, sorted, long menus continued in "More
// Plug-ins..." submenus. Missing classes are framed and disabled, a
// single-instance class that is in use is marked " (Used)" and disabled.
//
// The menu is rebuilt from the registry whenever it is asked for, so the
// numbers stay those of the registry: the same number names the same class
// for the whole run, whatever else was registered since.
//
// The proxy exposes the same choice as a dense index over the menu's leaves
// (0 is "no plug-in" when the menu offers it), for controls and remote
// devices that step through the list. GUI thread only.

#include "gui/values/umenuvalue.h"

#include <vector>

class FComponentDescription;

class QebEffectTypeValue : public UMenuValue
{
    CM_DECLARE_CLASS_NO_RECORD(QebEffectTypeValue, UMenuValue)

    enum Kind : int32
    {
        kEffects = 0,
        kInstruments = 1,
        kSpatial = 2,
    };
    // Flag bits.
    static constexpr int32 kOfferNone = 0x1;    // the "none" item, the current item checked
    static constexpr int32 kSkipBridged = 0x2;  // no plug-ins that run in a bridge
    static constexpr int32 kSkipUnmarked = 0x4; // no external plug-ins without a generation mark
    static constexpr int32 kSplitLimit = 40;    // items a menu holds before it continues
    static constexpr const char8* kCategory = "Audio Module Class";

    explicit QebEffectTypeValue(int32 kind = kEffects, int32 flags = kOfferNone);
    // Kind, flags and number; the copy builds its own menu.
    QebEffectTypeValue(const QebEffectTypeValue& other);
    ~QebEffectTypeValue() override;

    int32 getEffectKind() const { return kind; }
    void setEffectKind(int32 newKind) { kind = newKind; }
    int32 getEffectFlags() const { return flags; }
    void setEffectFlags(int32 newFlags) { flags = newFlags; }

    // Empties the menu, builds it from the registry and signals a change.
    void rebuildMenu() override;
    // The option menu asks before it shows the menu.
    void prepareMenu() override { rebuildMenu(); }
    // Any number fits: the range follows the items without moving the value.
    void updateRange() override { menuChanged(); }
    // "No Effect" / "No QEB Instrument" for 0, the class name (framed when
    // missing) otherwise; nothing for a number that names no class.
    void toString(Veltraxon::String& out) const override;
    using UMenuValue::getText;
    void getText(Veltraxon::String& out) const override { toString(out); }

    // The class the current value names; a zero identifier and false for 0
    // or a number that names no class.
    bool getClassID(Veltraxon::FUID& classId) const;
    // The class a menu number names (registration number + 1); null for 0
    // and for numbers no class carries.
    static FComponentDescription* findClass(int32 menuNumber);
    // The menu number of a class: its registration number + 1.
    static int32 menuNumberOf(FComponentDescription& description);
    // The index-th item counting only items without a submenu, depth first;
    // null when there are fewer.
    static UCommandMenuItem* findLeafItem(const UMenu* menu, int32 index);

    // Where the classes come from: the registry's run of the category, in
    // registry order. Tests list their own descriptions; null goes back to
    // the registry.
    using ClassSource = void (*)(std::vector<FComponentDescription*>& classes);
    static void setClassSource(ClassSource source);
    static void listClasses(std::vector<FComponentDescription*>& classes);

    // Appends one text per place where the class is in use. The plug-in list
    // answers with its live-instance counts until the mixer's slots can be
    // searched; tests install their own, null goes back to the default.
    using UsageCollector = void (*)(FComponentDescription& description, std::vector<Veltraxon::String>& uses);
    static void setUsageCollector(UsageCollector collector);

    // The classes that never appear in the menus (utility plug-ins of our
    // own), filled by the start-up record "QebEffectTypeValue".
    static const std::vector<Veltraxon::FUID>& excludedClasses();
    static void installExcludedClasses();

private:
    void addClass(UMenu& root, FComponentDescription& description);

    int32 kind;
    int32 flags;
};

class QebEffectTypeProxyValue : public UIntValue
{
    CM_DECLARE_CLASS(QebEffectTypeProxyValue, UIntValue)

    // With a target: builds the map, takes the target's value as an index
    // and becomes its dependent. Without one: a plain integer value.
    explicit QebEffectTypeProxyValue(QebEffectTypeValue* target = nullptr);
    // The same target (another dependent of it) and the same map.
    QebEffectTypeProxyValue(const QebEffectTypeProxyValue& other);
    ~QebEffectTypeProxyValue() override;

    // Changed (1): the own value follows the target's; destroyed (2): the
    // target is dropped; anything else is passed on as a change.
    void update(CmObject* sender, int32 code) override;
    using UIntValue::update;
    // 0: the target to 0; 1..largest index: the target to the mapped number;
    // anything else: the target to 0.
    void setValue(int32 index) override;
    // The same through the target's edit; nothing without a target.
    void editValue(int32 index) override;
    // Hands the own value to the target as an edit.
    void signalEdit() override { sendValue(); }
    void sendValue();
    // While editing, the text of the index; otherwise the target's text.
    void toString(Veltraxon::String& out) const override;

    QebEffectTypeValue* getTarget() const { return target; }
    // The map's index of a menu number; 0 when absent.
    int32 indexOf(int32 menuNumber) const;
    int32 getLargestIndex() const { return largestIndex; }
    const std::vector<int32>& getMap() const { return map; }
    // Rebuilds the map from the target's menu (which is emptied again).
    void rebuildMap();

private:
    // The number an index stands for: map[index] for 1..largest, else 0.
    int32 numberOf(int32 index) const;
    // Sets the own stored value without the target (bounded to the map).
    void follow(int32 index);

    int32 largestIndex = -1;
    QebEffectTypeValue* target;
    std::vector<int32> map;
};
