#pragma once
// The auto-fade dialog's reviewed picture: what both the headless and the X
// server test set up, so that both draw the same dialog as the program
// shows it (its skin's faces, online help, a still clock).

#include "base/files/fnpath.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "model/audio/mautofadesetting.h"
#include "testsupport/testsupport.h"

namespace AutoFadeDialogPicture
{

inline constexpr const char* kName = "autofade-dialog";

// Fade-in and fade-out on, 20 ms, the built-in curves on every side.
inline MAutoFadeSetting* setting()
{
    auto* made = new MAutoFadeSetting;
    made->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut);
    made->setFadeLength(0.02);
    made->setFadeInCurve(createBuiltInFadeCurve(true));
    made->setFadeOutCurve(createBuiltInFadeCurve(false));
    made->setCrossFadeInCurve(createBuiltInFadeCurve(true));
    made->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
    return made;
}

// While it lives: the program's skin (beside the test program), a help
// opener when there is none (the dialog shows Help only with one), and the
// controller's clock at one moment (the default button pulses by it).
class Scene
{
public:
    Scene()
    {
        UIWizard* wizard = UIWizard::instance();
        before = wizard->peekDescription();
        if (before) before->retain();
        auto* folder =
            new FNPath(FNPath::fromNative(QuivraTesting::besideProgram("Resources"), FPath::kFolder));
        loaded = wizard->loadSkin(folder);
        folder->release();
        ownHelp = !UController::hasHelp();
        if (ownHelp) UController::setHelpOpener([](const char16*) { return true; });
        clock = UController::setClock([] { return int64(5000); });
    }
    ~Scene()
    {
        UController::setClock(clock);
        if (ownHelp) UController::setHelpOpener(nullptr);
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    bool isLoaded() const { return loaded; }

private:
    UIDescription* before = nullptr;
    bool loaded = false;
    bool ownHelp = false;
    UController::Clock clock = nullptr;
};

} // namespace AutoFadeDialogPicture
