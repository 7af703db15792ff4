#pragma once
// PConfigController, the controller of the settings page: the program's few
// global settings in one panel, bound by name from the skin's "config" page.
// One controller for the program (`getInstance`); the page's view comes and
// goes, the controller stays. Each value is read from the system when the
// controller is made (and when the system tells it of a change) and a
// changed value is written back at once.
//
// Values by tag: 100 "setProjectDir", 101 "projectDir", 102 "setContentDir",
// 103 "contentDir", 104 "startupOptions", 105 "ubraDriver", 106
// "setupUbraDriver", 107 "resetUbraDriver", 108 "ubraOutput", 109
// "samplesize", 110 "showTips", 111 "colortheme", 112 "colorthemefader", 113
// "colorthemesample", 114 "transposeRange", 115 "autoQuantize", and
// "rulerback" without a tag.
//
// The output pairs are those of the current driver device's ports that feed
// its hardware outputs (this tree keeps them in the device's output list).
// Picking a pair connects the first output bus's pins to it only when the
// driver has both ports; otherwise the bus is left as it is. The fader picks
// its colour from the skin bitmap "bmColorThemeGradient" at a point clamped
// into the bitmap; without the bitmap it picks nothing.
//
// "ConfigPage" keeps "Output Bus" and "Sample Size Choice" (written when the
// controller goes, applied when it is made), "colorthemefader" the fader.
//
// GUI thread only.

#include "gui/colorsets/ucolortheme.h"
#include "gui/description/uguidescription.h"
#include "gui/values/uvaluecontainer.h"

class FNPath;
class PAudioDevice;
class PDroskDevice;
class PProjectManagement;
class QebOpDroskBus;
class UColorValue;
class UDIBitmap;
class UStringListValue;

class PConfigController : public UValueContainer, public ISkinDependent, public IColorThemeDependent
{
    CM_DECLARE_CLASS_IDENTITY(PConfigController, UValueContainer)

public:
    enum Tag : int32
    {
        kSetProjectDirTag = 100,
        kProjectDirTag = 101,
        kSetContentDirTag = 102,
        kContentDirTag = 103,
        kStartupOptionsTag = 104,
        kDriverTag = 105,
        kSetupDriverTag = 106,
        kResetDriverTag = 107,
        kOutputTag = 108,
        kSampleSizeTag = 109,
        kShowTipsTag = 110,
        kColorThemeTag = 111,
        kColorThemeFaderTag = 112,
        kColorThemeSampleTag = 113,
        kTransposeRangeTag = 114,
        kAutoQuantizeTag = 115,
    };

    static constexpr const char8* kGroup = "ConfigPage";
    static constexpr const char8* kOutputBusKey = "Output Bus";
    static constexpr const char8* kSampleSizeKey = "Sample Size Choice";
    static constexpr const char8* kFaderGroup = "colorthemefader";
    static constexpr const char8* kFaderKey = "colorthemefader";
    static constexpr const char8* kGradientBitmap = "bmColorThemeGradient";
    static constexpr const char8* kThemeColorName = "themeColor";
    static constexpr const char8* kRulerBackName = "rulerback";
    // The scheme colours that follow the theme colour's hue; the first is
    // also the page's "rulerback" value.
    static constexpr const char8* kHuedColors[] = {"rulerback",
                                                   "cycleRange",
                                                   "cycleShade",
                                                   "eqFillNormal",
                                                   "AudioEditorBack",
                                                   "AudioEdEventBack",
                                                   "AudioEdWaveform",
                                                   "AudioEdZeroAxis",
                                                   "gridPositionDetail",
                                                   "flatKeyboardBackColor",
                                                   "flatKeyboardBlackColor",
                                                   "progressBar"};
    // The "samplesize" rows' bits.
    static constexpr int32 kSampleSizes[] = {16, 24};
    static constexpr int32 kFaderMaximum = 1000;

    // `projects` is the project management the folder values use; null takes
    // the application's (none outside the program: the folder stays empty).
    explicit PConfigController(PProjectManagement* projects = nullptr);
    PConfigController(const PConfigController&) = delete;
    PConfigController& operator=(const PConfigController&) = delete;
    // Stores "Output Bus" and "Sample Size Choice", then leaves everything
    // it registered with.
    ~PConfigController() override;
    CmObject* clone() const override { return nullptr; }

    // The program's one controller, made on first request.
    static PConfigController* getInstance();
    // Lets the program's controller go (at shut-down, before the settings
    // are written).
    static void releaseInstance();

    // Value edits (tag dispatch) and the audio device's sample-size notice.
    void update(CmObject* subject, int32 code) override;
    using UValueContainer::update;
    void paramChanged(UValue* value);
    // "Idle" refreshes the driver list; the rest to the base.
    bool notify(FMessage& message) override;
    // Fills one value from the system.
    void updatePageValue(UValue* value);
    // The output pairs of the current driver; only when the list is empty or
    // `force` is set, and never without a current driver.
    virtual void fillOutputList(bool force);

    // ISkinDependent: the gradient is copied again and the theme colour
    // applied again (once there is one).
    void skinChanged() override;
    // IColorThemeDependent: the ruler colour is read again.
    void themeChanged(UColorTheme* theme, UColorThemeItem* item) override;

    // The gradient copy; null when the skin has none.
    UDIBitmap* getGradient() const { return gradient; }
    // The gradient's colour at the fader's normalised position (x clamped
    // into the bitmap, y = 2 clamped too); false without pixels.
    bool pickGradientColor(float normalized, UColor& out) const;

private:
    void createValues();
    void updateDriverValue();
    void switchDriver(int32 index);
    void connectOutput(int32 index);
    void applySampleSize(int32 index);
    void applyThemeColor(const UColor& color);
    void chooseProjectsFolder();
    void chooseContentFolder();
    void applyStoredChoices();
    void storeChoices();
    PProjectManagement* projectManagement() const;

    PProjectManagement* projects;
    PAudioDevice* audioDevice = nullptr;
    UDIBitmap* gradient = nullptr;
    // A theme colour was shown or applied; until then a skin change applies none.
    bool hasThemeColor = false;
};
