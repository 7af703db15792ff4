#pragma once
// MTrackEventColorController, the colour of one track as the track views see
// it: "color" (the index into the project's colour set, -1 for none),
// "colorspec" (its 24-bit RGB) and "invcolor" (1 when text on the colour must
// be light). A colour the user chooses becomes one undoable command; a newly
// inserted track gets its colour by the automatic colour mode, and the
// automation tracks of a track follow the track's colour.
//
// The track makes its controller through the maker this file installs at
// start-up and lets it observe the project root while attached.

#include "gui/graphics/ucolor.h"
#include "gui/values/fcontroller.h"
#include "model/events/mevent.h"

class MCommand;
class MRoot;
class MTrackEvent;
class UColorSet;
class UIntValue;

class MTrackEventColorController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(MTrackEventColorController, CmObject)

    // The automatic colour of new tracks.
    enum AutoColorMode : int32
    {
        kUseDefaultColor = 0,
        kUsePreviousColor = 1,
        kUsePreviousColorPlusOne = 2,
        kUseLastAppliedColor = 3,
        kUseRandomColor = 4,
        // Colour from the media's musical category: the program's own mode,
        // which the preference does not offer; tracks made otherwise keep
        // the default colour.
        kUseCategoryColor = 5,
    };
    // The colour of a new track when the track above has none.
    static constexpr int32 kFallbackColorIndex = 9;
    // Below this luminance text on the colour is drawn light.
    static constexpr int32 kLightTextLuminance = 28050;
    // The tag of the automatic colour preference.
    static constexpr int32 kAutoColorModeTag = 1000;
    // The root's flag: 1 while track colours are shown.
    static constexpr uint32 kShowColorsId = fourCharId("sCOL");
    // A new track still to get its automatic colour.
    static constexpr uint32 kAutoColorId = fourCharId("AuCo");

    explicit MTrackEventColorController(MTrackEvent* track);
    MTrackEventColorController(const MTrackEventColorController& other);
    MTrackEventColorController& operator=(const MTrackEventColorController&) = delete;
    ~MTrackEventColorController() override;

    CmObject* clone() const override { return new MTrackEventColorController(*this); }

    void update(CmObject* sender, int32 code) override;
    // "showcolorschange": the values follow the root's 'sCOL'.
    bool notify(FMessage& message) override;
    // "color", "colorspec" and "invcolor", made on first request.
    UValue* findValue(const char8* name) override;
    // The header's colour popups, fields and texts by description name; none
    // for other names.
    UView* createView(const char8* name, FViewNode* node) override;

    const UColor& getDefaultColor() const { return defaultColor; }
    bool hasNoColour() const;
    void startObservingRoot();
    void stopObservingRoot();
    int32 getColorIndex() const;
    UColor getColor() const;
    int32 getPreviousTrackColorIndex() const;
    int32 getLastAppliedColorIndex() const;
    int32 getAutoColorIndex() const;
    void applyAutoColor();
    void syncColorValue();
    void syncColorSpec();
    int32 computeInverse();
    MTrackEventColorController* findParentController() const;

    MTrackEvent* getTrack() const { return track; }
    MTrackEventColorController* getParent() const { return parent; }
    UColorSet* getColorSet() const { return colorSet; }

    // Marks the tracks a command inserted that have no colour, so that their
    // controllers colour them by the automatic mode.
    static void autoColorInsertedTracks(MCommand* command);
    // A track made from media or a preset: no automatic mode offered colours
    // by category, so nothing changes.
    static void applyCategoryColour(MTrackEvent* track, FViewNode* attributes);
    static int32 getAutoColorMode();
    static void setAutoColorMode(int32 mode);
    // "Auto Track Color Mode" under "Editing" / "Project & Mixer".
    static void registerPreferences();
    // The start-up texts, in order, then the separator "|".
    static int32 countTexts();
    static const char16* getText(int32 index);
    static const char16* getSeparator();
    // The "currentcolor" value of the document window, for mode 3.
    using CurrentColorFinder = UValue* (*)(MRoot* root);
    static CurrentColorFinder setCurrentColorFinder(CurrentColorFinder finder);

private:
    bool coloursShown() const;
    int32 storedIndex() const;

    MTrackEvent* track = nullptr;
    MRoot* root = nullptr;
    UColorSet* colorSet = nullptr;
    UIntValue* color = nullptr;
    UIntValue* colorSpec = nullptr;
    UValue* inverse = nullptr;
    UColor defaultColor;
    MTrackEventColorController* parent = nullptr;
    bool observingRoot = false;
};
