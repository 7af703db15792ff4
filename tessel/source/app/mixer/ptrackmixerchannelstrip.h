#pragma once
// The channel strip of a track mixer window: a column of sections the channel
// builds by id (its I/O section, one of its extended sections, its fader
// section) with the skin's channel menu strip between them. Which sections
// show follows the window's view type (0 "Normal", 1 "Expanded", 2 "Expanded
// + Show I/O", 3 "Show I/O") and the strip's own settings: the extended view,
// the width (narrow or wide) and "Can Hide", which are kept per channel in the
// track mixer's attribute set so that every strip of the channel finds them.
//
// Changes rebuild the strip through a queued "Update View" (each change drops
// what is queued first), so several changes in one pass rebuild it once; the
// window's drawing stays locked until the window's "EndScreenUpdate".

#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/values/umenuvalue.h"
#include "model/devices/channels/pchannelstrip.h"

class PTrackMixerAttributesSet;

// The window's view type: its text is the view type's name.
class UExtendedValue : public UIntValue
{
    CM_DECLARE_CLASS_IDENTITY(UExtendedValue, UIntValue)

    static constexpr int32 kNormal = 0;
    static constexpr int32 kExpanded = 1;
    static constexpr int32 kExpandedWithIO = 2;
    static constexpr int32 kShowIO = 3;

    UExtendedValue(int32 minimum, int32 maximum) : UIntValue(minimum, maximum) {}
    UExtendedValue(const UExtendedValue& other) = default;
    CmObject* clone() const override { return new UExtendedValue(*this); }
    // Leaves the text as it is for a value without a name.
    void toString(Veltraxon::String& out) const override;
    // Whether extended sections show (view types 1 and 2).
    static bool showsExtended(int32 viewType) { return viewType == kExpanded || viewType == kExpandedWithIO; }
    static bool showsIO(int32 viewType) { return viewType == kExpandedWithIO || viewType == kShowIO; }
};

// The strip's menu: the channel's extended views by index, then "Can Hide".
class PTrackMixerChannelMenu : public UMenuValue
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerChannelMenu, UMenuValue)

    // Takes over the menu; holds the values (the width value may be null).
    PTrackMixerChannelMenu(UMenu* menu, UValue* width, UValue* extendedView, UValue* hide);
    PTrackMixerChannelMenu(const PTrackMixerChannelMenu&) = delete;
    PTrackMixerChannelMenu& operator=(const PTrackMixerChannelMenu&) = delete;
    ~PTrackMixerChannelMenu() override;
    CmObject* clone() const override { return nullptr; }

    // Its own number 55 matches no item, so every choice is a change.
    static constexpr int32 kRestingValue = 55;

    void rebuildMenu() override;
    void prepareMenu() override { rebuildMenu(); }
    // Chooses the extended view of that name.
    void fromString(const char16* text) override;

private:
    UValue* width;
    UValue* extendedView;
    UValue* hide;
};

// The control strip's menu: the extended views for every strip, then the
// kinds of channels shown.
class PTrackMixerViewTypeMenu : public UMenuValue
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerViewTypeMenu, UMenuValue)

    static constexpr int32 kFirstViewTag = 1102;
    static constexpr int32 kFirstFilterTag = 1200;

    PTrackMixerViewTypeMenu(UMenu* menu, UValue* viewType, UValue* extendedViewType, UValue* displayFilter);
    PTrackMixerViewTypeMenu(const PTrackMixerViewTypeMenu&) = delete;
    PTrackMixerViewTypeMenu& operator=(const PTrackMixerViewTypeMenu&) = delete;
    ~PTrackMixerViewTypeMenu() override;
    CmObject* clone() const override { return nullptr; }

    void rebuildMenu() override;
    void prepareMenu() override { rebuildMenu(); }

private:
    UValue* viewType;
    UValue* extendedViewType;
    UValue* displayFilter;
};

class PTrackMixerChannelStrip : public PChannelStrip
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerChannelStrip, PChannelStrip)

    // Section ids the strip asks its channel for.
    static constexpr int32 kNarrowFader = 0x1000;
    static constexpr int32 kWideFader = 0x1001;
    static constexpr int32 kNarrowIO = 0x1002;
    static constexpr int32 kWideIO = 0x1003;
    static constexpr int32 kWideExtendedFirst = 0x1081;
    static constexpr int32 kNarrowExtendedFirst = 0x1180;
    static constexpr const char8* kMenuStripWide = "QEBChannelMenuStrip";
    static constexpr const char8* kMenuStripNarrow = "QEBChannelMenuStripSmall";
    // Value tags: the attribute codes.
    static constexpr int32 kViewTag = 0x76696577;
    static constexpr int32 kSizeTag = 0x73697A65;
    static constexpr int32 kHideTag = 0x68696465;
    static constexpr int32 kMenuTag = 0x76776D6E;
    static constexpr int32 kExtendedViewCount = 11;
    // The index of "Inserts" among the extended views.
    static constexpr int32 kInsertsView = 1;
    static constexpr const char8* kUpdateView = "Update View";
    static constexpr const char8* kCheckView = "Check View";

    // The channel is held; the set and the view type's owner (the window)
    // are not. `extendedViewName` (may be null) is the extended view of a
    // channel that has none stored.
    PTrackMixerChannelStrip(const Veltraxon::Rect& frame, const char16* name, PDeviceNode* channel,
                            PTrackMixerAttributesSet* attributes, UValue* viewType,
                            const char16* extendedViewName);
    PTrackMixerChannelStrip(const PTrackMixerChannelStrip&) = delete;
    PTrackMixerChannelStrip& operator=(const PTrackMixerChannelStrip&) = delete;
    ~PTrackMixerChannelStrip() override;
    CmObject* clone() const override { return nullptr; }

    // Holds the new channel and passes it to the nested channel strips; the
    // content is the strip's own build.
    void setChannel(PDeviceNode* node) override;

    // "viewType" the channel menu, "viewType2" the extended view, "viewWidth"
    // the width, "viewCanHide" the hide switch; else the channel's value.
    UValue* findValue(const char8* name);
    UValue* getValue(const char8* path) override;
    // "extended": whether the window shows extended sections.
    bool hasProperty(const char8* name) override;

    // Rebuilds the sections.
    void build();
    // The extended view of that name (translated): shown at once while the
    // window shows extended sections, else only remembered for the channel.
    bool showExtendedView(const char16* name);

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Update View", "Check View", "Wheel".
    bool notify(FMessage& message) override;

    UValue* getExtendedViewValue() const { return extendedView; }
    UValue* getWidthValue() const { return width; }
    UValue* getHideValue() const { return hide; }
    PTrackMixerChannelMenu* getChannelMenu() const { return channelMenu; }
    int32 getRememberedMaximum() const { return rememberedMaximum; }
    bool isNarrow() const { return width && width->getValue() == 0; }
    // The extended view names, translated, in index order.
    static const char16* extendedViewName(int32 index);
    // A MIDI channel's sections (its view maker answers them through this):
    // the fader and I/O sections, the inserts page, and an empty page of the
    // audio pages' height for every other extended view. None for other ids.
    static UView* makeMidiSection(IController* channel, int32 id);

private:
    void appendSection(UView* view, int32& top);
    UView* sectionOf(int32 id);
    void queueUpdateView();
    void dropQueued();
    void storeViewAndSize();

    PTrackMixerAttributesSet* attributes;
    int32 rememberedMaximum = 0;
    // The extended view while the window shows none (its maximum is -1).
    int32 hiddenView = 1;
    UStringListValue* extendedView = nullptr;
    UValue* viewType = nullptr;
    UValue* hide = nullptr;
    UValue* width = nullptr;
    PTrackMixerChannelMenu* channelMenu = nullptr;
    PDeviceNode* heldChannel = nullptr;
};
