#pragma once
// PColorController, the program-wide keeper of the colour palettes. The
// default palettes ("Event Colors", "Score Colors", "Symbol Colors", 16
// named colours each) live in the defaults pool group "PColorController" and
// are saved with the program's defaults; a project keeps its own event and
// score palettes in its root's attribute list ('EvCo', 'ScCo'), a copy of the
// default taken at the first request, so that one project's colour edits
// stay in that project. The fixed "Standard Colors" palette is what the
// colour setup dialog offers beside the edited one.
//
// One instance exists from start-up (initializer "PColorController") to exit
// (the terminator of the same name); instance() makes it on first use for
// code that runs without the start-up.

#include "base/object/cmobject.h"
#include "model/events/mevent.h"

class MRoot;
class PColorMenuController;
class UColorSet;
class UMenuValue;

class PColorController : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PColorController, CmObject)

    static constexpr uint32 kEventColorsId = fourCharId("EvCo");
    static constexpr uint32 kScoreColorsId = fourCharId("ScCo");
    static constexpr const char8* kPoolGroup = "PColorController";
    // The untranslated palette names, also their keys in the pool group.
    static constexpr const char16* kEventColors = u"Event Colors";
    static constexpr const char16* kScoreColors = u"Score Colors";
    static constexpr const char16* kSymbolColors = u"Symbol Colors";
    static constexpr const char16* kStandardColors = u"Standard Colors";
    static constexpr int32 kDefaultColorCount = 16;
    static constexpr int32 kStandardColorCount = 30;

    PColorController() = default;
    // References of its own to the menu controller and the standard palette.
    PColorController(const PColorController& other);
    PColorController& operator=(const PColorController&) = delete;
    ~PColorController() override;
    CmObject* clone() const override { return new PColorController(*this); }

    static PColorController& instance();
    // The start-up: the instance, and every default palette the pool lacks.
    static void startUp();
    static void shutDown();

    // The 0x00RRGGBB of default colour `index` (0..15); 0 outside.
    static uint32 defaultColor(int32 index);
    // A new palette of the 16 default colours named "Color 1" .. "Color 16"
    // (translated), of fixed size; the caller takes the reference.
    static UColorSet* makeDefaultPalette(const char16* name);
    // The pool's palette of that untranslated name, made and stored there
    // when missing; no reference added.
    static UColorSet* getDefaultPalette(const char16* name);

    // The project's event palette under 'EvCo', a copy of the default stored
    // there on first request; the default palette without a project. No
    // reference added.
    UColorSet* getEventColors(MRoot* document);
    // The same under 'ScCo' from "Score Colors"; null without a project.
    UColorSet* getScoreColors(MRoot* document);
    UColorSet* getSymbolColors();
    // 30 unnamed colours, fixed size, made on first request.
    UColorSet* getStandardColors();
    // The colour menu of the project's event palette; the one menu
    // controller is made on first request and follows the palette asked
    // for. Null without a palette.
    UMenuValue* getColorMenu(MRoot* document);
    PColorMenuController* getMenuController() const { return menuController; }

    // Drops the project's palettes (the project goes).
    void forgetRoot(MRoot* root);

private:
    UColorSet* getProjectPalette(MRoot* document, uint32 key, const char16* defaultName);

    PColorMenuController* menuController = nullptr;
    UColorSet* standardColors = nullptr;
};
