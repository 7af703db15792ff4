/*
 * Connects MIDI effects to their editors and lets window layouts save and reopen them. startUp()
 * installs a table of functions in the effect base and creates the factory; shutDown() takes both
 * back. A request through openView() yields a bare view or an editor window, and new windows pass
 * through one helper that titles them, puts them on the desktop and sets the effect as their
 * model. That model is how effectOf() recognises a window later, both when a layout is stored and
 * when ownership is asked. Reopening goes the other way, from the stored path to a node and then
 * to its editor.
 */
#include "editors/midieffects/pmidieffecteditorfactory.h"

#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/trees/fnode.h"
#include "base/values/uvalue.h"
#include "editors/midieffects/multikeyboardtribanoview.h"
#include "editors/midieffects/parpeggiatordialog.h"
#include "editors/midieffects/pipstypeeffectwindow.h"
#include "gui/controls/ubarscale.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/phrase/pips.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/studio/pstudio.h"

using namespace Veltraxon;

namespace
{

FInitializer gMidiEffectEditorsStart(&PMidiEffectEditorFactory::startUp, "PMidiEffectEditorFactory");
FTerminator gMidiEffectEditorsEnd(&PMidiEffectEditorFactory::shutDown, "PMidiEffectEditorFactory");

// The single factory, owned here by one reference from startUp() to shutDown().
PMidiEffectEditorFactory* gMidiEffectEditors = nullptr;

IController* midiEffectController(PMidiEffectBase& effect)
{
    return static_cast<IController*>(&effect);
}

FNode* midiEffectStudioRoot()
{
    PStudio* studio = PStudio::instance();
    PDeviceTree* tree = studio ? studio->getDeviceTree() : nullptr;
    return tree ? tree->getRoot() : nullptr;
}

// Gates both storing and reopening; without a window manager the answer is false.
bool midiEffectLayoutActive()
{
    UWindowManager* manager = UWindowManager::peekInstance();
    return manager && manager->isWorkspaceOperation();
}

UWindow* midiEffectOpenWindow(PMidiEffectBase& effect)
{
    return UDesktop::findWindowForModel("UWindow", &effect);
}

// Titles the editor and puts it into a window of the kind stored for the
// effect's class, on the desktop; the window takes over the caller's
// reference to the view.
UWindow* midiEffectWindowize(UBaseView* view, PMidiEffectBase& effect, const char16* title,
                             const char16* name = nullptr)
{
    view->setSettingsName(String(effect.className()).text16());
    String text;
    PMidiEffectEditorFactory::makeTitle(title, name ? name : effect.getTitleString().text16(), text);
    view->setTitle(text.text16());
    // The window is fetched before the view's reference is released, since a view that found no
    // window may not survive the release. A null result therefore means that the view is gone from
    // the caller's hands too.
    UWindow* window = UBaseView::windowize(view, UBaseView::kStoredKind) ? view->getWindow() : nullptr;
    view->release();
    // How the desktop finds the effect's window again.
    if (window) window->setModel(&effect);
    return window;
}

UWindow* midiEffectStandardWindow(PMidiEffectBase& effect, const char16* title, const char8* windowTemplate,
                                  const char8* viewTemplate)
{
    // The window template takes precedence and the view template is the fallback; with neither, no
    // window is made.
    const char8* name = windowTemplate ? windowTemplate : viewTemplate;
    UView* made = name ? UGuiDescription::createView(name, midiEffectController(effect)) : nullptr;
    if (!made) return nullptr;
    UBaseView* view = nullptr;
    if (made->isA("UBaseView"))
        view = static_cast<UBaseView*>(made);
    else
    {
        // A template whose root is a plain view gets a base view of its size.
        const URect& frame = made->getFrameRect();
        view = new UBaseView(Rect(0, 0, frame.getWidth(), frame.getHeight()));
        view->addView(made);
    }
    // Style and controller are set on the base view before it is put into a window, whether the
    // template supplied that view or it was wrapped here.
    view->setWindowStyle(PMidiEffectEditorFactory::kEditorStyle);
    view->setController(midiEffectController(effect));
    return midiEffectWindowize(view, effect, title);
}

UWindow* midiEffectPhraseWindow(PIps& effect, const char16* title, const char8* windowTemplate)
{
    // The window follows the effect without holding it: it clears its model
    // when the effect goes.
    return midiEffectWindowize(new PIpsTypeEffectWindow(&effect, windowTemplate), effect, title);
}

UView* midiEffectMeter(PMidiEffectBase& /*effect*/, FViewNode* node, UIntValue& meter)
{
    return node ? new UBarScale(node->getRect(), 1, nullptr, &meter, nullptr) : nullptr;
}

CmObject* midiEffectFindWindow(PMidiEffectBase& effect)
{
    return midiEffectOpenWindow(effect);
}

void midiEffectCloseWindow(CmObject* object)
{
    if (!object || !object->isA("UWindow")) return;
    auto* window = static_cast<UWindow*>(object);
    // The effect is going: a window that would not close is closed anyway,
    // since it holds the effect.
    if (!window->close()) window->dispose();
}

UView* midiEffectCustomView(PMidiEffectBase& effect, FViewNode* node)
{
    // Both the effect's class and the node's name must match; the class test also makes the cast
    // below valid. Null means that there is no custom view for the node.
    if (!node || !effect.isA("ChordProcessor") || node->getName() != "KeyboardVelocityView") return nullptr;
    return new MultiKeyboardTribanoView(node->getRect(), static_cast<ChordProcessor*>(&effect));
}

// The entries are matched to the seam's fields by position, so their order must follow the
// declaration of ViewSeam.
const PMidiEffectBase::ViewSeam gMidiEffectViews = {
    &PMidiEffectEditorFactory::openView,
    &midiEffectMeter,
    &midiEffectFindWindow,
    &midiEffectCloseWindow,
    &midiEffectCustomView,
};

} // namespace

PMidiEffectEditorFactory::PMidiEffectEditorFactory(RootLookup lookup) : root(lookup) {}

PMidiEffectEditorFactory::PMidiEffectEditorFactory(const PMidiEffectEditorFactory& other)
    : UWindowFactory(other), root(other.root)
{
}

PMidiEffectBase* PMidiEffectEditorFactory::effectOf(UWindow* window)
{
    if (!window) return nullptr;
    // The model is asked first; the controller serves windows whose model is missing or is not a
    // MIDI effect.
    if (CmObject* model = window->getModel(); model && model->isA("PMidiEffectBase"))
        return static_cast<PMidiEffectBase*>(model);
    if (CmObject* controller = window->getController(); controller && controller->isA("PMidiEffectBase"))
        return static_cast<PMidiEffectBase*>(controller);
    return nullptr;
}

bool PMidiEffectEditorFactory::ownsWindow(UWindow* window)
{
    return effectOf(window) != nullptr;
}

bool PMidiEffectEditorFactory::ownsWindowForContext(UWindow* window, CmObject* context)
{
    PMidiEffectBase* effect = effectOf(window);
    // A null context accepts any MIDI effect's window; otherwise it must be the very same effect
    // object.
    return effect && (!context || context == effect);
}

bool PMidiEffectEditorFactory::storeWindow(UWindow* window, FAttributes* state, CmObject* context)
{
    if (!state || !midiEffectLayoutActive()) return false;
    PMidiEffectBase* effect = effectOf(window);
    if (!effect) return false;
    String path;
    effect->getPath(path);
    path.toWideString();
    // The path identifies the effect when the layout is applied again, and openWindow() reads it
    // under the same key. These attributes are written before the base class stores its own, so
    // they may be present even when the result is false.
    state->setWideString("PlugId", path.text16());
    state->setWideString("Title", window->getTitle().text16());
    return UWindowFactory::storeWindow(window, state, context);
}

UWindow* PMidiEffectEditorFactory::openWindow(FAttributes* state, CmObject* /*context*/)
{
    if (!state || !midiEffectLayoutActive()) return nullptr;
    FNode* top = root ? root() : nullptr;
    String path;
    if (!top || !state->getString("PlugId", path)) return nullptr;
    path.toMultiByte();
    // The lookup takes 8-bit text, hence the conversion just above. The path may lead nowhere or
    // to a node of another class by now, and then no window is opened.
    FNode* node = top->findByPath(path.text8(), false);
    if (!node || !node->isA("PMidiEffectBase")) return nullptr;
    // Kind 1 asks for the editor window, which may be one that is already open.
    CmObject* made = static_cast<PMidiEffectBase*>(node)->openView(1, nullptr);
    if (!made || !made->isA("UWindow")) return nullptr;
    auto* window = static_cast<UWindow*>(made);
    String title;
    if (state->getString("Title", title) && !title.isEmpty())
    {
        title.toWideString();
        // A stored title replaces the one built on opening; a missing or empty one leaves it as it
        // is.
        window->setTitle(title.text16());
    }
    window->restoreAttributes(*state);
    return window;
}

void PMidiEffectEditorFactory::makeTitle(const char16* prefix, const char16* name, String& out)
{
    // Cleared first, so neither argument may point into out. For example, "Arpeggiator" and
    // "Sporvin 5" give "Arpeggiator - Sporvin 5", while a null or empty prefix gives "Sporvin 5"
    // alone.
    out.assign(u"");
    if (prefix && prefix[0])
    {
        out.assign(prefix);
        out.append(u" - ");
    }
    if (name) out.append(name);
    out.toWideString();
}

// Kind 0 returns the bare view built from the view template, without a window; kind 1 returns the
// editor window; any other kind gives null. The special classes are tested before the template
// editor, which takes every remaining effect.
CmObject* PMidiEffectEditorFactory::openView(PMidiEffectBase& effect, int32 kind, const char16* title,
                                             const char8* windowTemplate, const char8* viewTemplate)
{
    if (kind == 0)
        return viewTemplate ? UGuiDescription::createView(viewTemplate, midiEffectController(effect))
                            : nullptr;
    if (kind != 1) return nullptr;
    if (UWindow* open = midiEffectOpenWindow(effect))
    {
        open->bringToFront();
        return open;
    }
    if (effect.isA("PMidiArpeggiator"))
    {
        auto* dialog = new PArpeggiatorDialog(&effect);
        dialog->setController(midiEffectController(effect));
        // The dialog's own translated name stands in for the effect's title after the prefix.
        return midiEffectWindowize(dialog, effect, title, PArpeggiatorDialog::getName());
    }
    // Only the window template is passed on: this editor has no fallback to the view template.
    if (effect.isA("PIps")) return midiEffectPhraseWindow(static_cast<PIps&>(effect), title, windowTemplate);
    return midiEffectStandardWindow(effect, title, windowTemplate, viewTemplate);
}

void PMidiEffectEditorFactory::startUp()
{
    PMidiEffectBase::setViewSeam(&gMidiEffectViews);
    // The window manager holds its own reference; this one lasts the run.
    if (!gMidiEffectEditors) gMidiEffectEditors = new PMidiEffectEditorFactory(&midiEffectStudioRoot);
}

void PMidiEffectEditorFactory::shutDown()
{
    // The seam is cleared only while it still points to this table, so one installed by someone
    // else stays.
    if (PMidiEffectBase::getViewSeam() == &gMidiEffectViews) PMidiEffectBase::setViewSeam(nullptr);
    if (!gMidiEffectEditors) return;
    // The manager lets go of the factory before the reference held here is released. Clearing the
    // pointer afterwards makes a second call harmless and lets startUp() create a new factory.
    if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeFactory(gMidiEffectEditors);
    gMidiEffectEditors->releaseRef();
    gMidiEffectEditors = nullptr;
}
