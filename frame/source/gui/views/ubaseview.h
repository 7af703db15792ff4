#pragma once
// The view a feature puts on screen as one unit (a mixer, a channel strip, an
// effect window, an editor pane). It lives inside another view (embedded) or
// is taken out into a window of its own (windowized), and it remembers per
// settings name, under "State", the kind of window it was last shown in, so
// that opening it with `kStoredKind` brings it back as the user left it.
//
// While the base view is its window's only child it stands for the window:
// geometry, title, help topic and stored attributes go to the window.
//
// Layers below the view layer (the mixer) put views into windows through the
// static `windowize`; a test may install a windowizer that takes the request
// instead.

#include "gui/graphics/upen.h"
#include "gui/views/uview.h"

class IController;
class UScheme;
class UWindow;

class UBaseView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UBaseView, UView)

    // Window kinds.
    static constexpr int32 kEmbedded = 0;
    static constexpr int32 kDocumentWindow = 1;
    static constexpr int32 kWindowOfItsOwn = 2; // a panel
    static constexpr int32 kPanel = 2;
    static constexpr int32 kPopupWindow = 3;
    static constexpr int32 kStoredKind = 4; // as an argument only
    static constexpr int32 kDialog = 5;

    // The context menu's entry that switches document window and panel.
    static constexpr int32 kAlwaysOnTopTag = 111000;

    UBaseView(const Veltraxon::Rect& frame, int32 windowStyle = 0, const char16* title = nullptr);
    UBaseView();
    // The same members; the copy holds the controller (with a reference).
    UBaseView(const UBaseView& other);
    ~UBaseView() override;
    CmObject* clone() const override { return new UBaseView(*this); }

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& message) override;
    bool show() override;
    bool hide() override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    void setTitle(const char16* text) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;
    virtual void closeWindow();
    virtual void setHelpTopic(const char16* text);

    // Puts the view into a window of `kind` (kStoredKind: the kind stored
    // under the settings name, placed by default unless a position was set)
    // or back out of its window (kEmbedded). Answers the window the view is
    // in afterwards; none when it ends without a window. Leaving a window
    // hands the window's reference to the view to the caller; a view inside
    // another view is taken out of it into its new window.
    UWindow* windowize(int32 kind, bool placeDefault = true, bool show = true);
    int32 getWindowizedKind() const { return windowizedKind; }
    // Writes `kind` as "State" unless one is stored and `overwrite` is false;
    // true when written.
    bool setDefaultKind(int32 kind, bool overwrite);
    // The kind "State" holds now (1 when nothing usable is stored).
    int32 getStoredKind();

    // The view layers below ask through here; true when the view now lives
    // in a window.
    using Windowizer = bool (*)(UView* view, int32 kind);
    static bool windowize(UView* view, int32 kind);
    // Installs a windowizer that takes every request (null: the base views
    // answer themselves again); answers the one before.
    static Windowizer setWindowizer(Windowizer windowizer);

    // The controller the view's messages go to, and its window's when the
    // view is windowized (the window holds it itself). Held with a reference
    // by default, so that whoever built the view for a controller may let go
    // of it. A controller that keeps the view it built passes `held` false,
    // so that the two do not keep each other alive for good; it clears itself
    // (null) before it goes when the view may outlive it, as an owner of
    // values does. A controller whose object is a view is refused (none is
    // kept).
    void setController(IController* controller, bool held = true);
    bool isControllerHeld() const { return controllerHeld; }
    IController* getController() const { return controller; }
    void setFocusOnClick() { behaviour |= kFocusOnClick; }
    bool takeControllerFocus();
    void setScheme(UScheme* newScheme) { scheme = newScheme; }
    UScheme* getScheme() const { return scheme; }
    void setBackgroundBrush(const UBrush& brush);
    const Veltraxon::String& getHelpTopic() const { return helpTopic; }
    const Veltraxon::String& getTemplateName() const { return templateName; }
    void setTemplateName(const char16* name) { templateName.assign(name ? name : u""); }
    int32 getWindowStyle() const { return windowStyle; }
    void setWindowStyle(int32 style) { windowStyle = style; }
    // The settings group's name: set by creators, else filled when needed.
    const Veltraxon::String& getSettingsName();
    void setSettingsName(const char16* name) { settingsName.assign(name ? name : u""); }
    bool wasOpenedFromStoredKind() const { return (options & kOpenedFromStore) != 0; }

    // Geometry: the window's while the view is its sole content, else the
    // view's own frame.
    void setPosition(const UPoint& where);
    void getPosition(UPoint& out);
    void setSize(const UPoint& size);
    void getSize(UPoint& out);
    void bringToFront();
    void setSizeLimits(const Veltraxon::Rect& limits);
    void setIdealSize(const Veltraxon::Rect& ideal);
    const URect& getSizeLimits() const { return sizeLimits; }
    bool isSoleContent();

private:
    static constexpr int32 kOpenedFromStore = 0x1;
    static constexpr int32 kPositionSet = 0x1;
    static constexpr int32 kBrushSet = 0x2;
    static constexpr int32 kFocusOnClick = 0x4;

    void fillSettingsName();
    void resetFocusController();
    // The controller's object, or null.
    CmObject* controllerObject() const;
    int32 forwardToController(FMessage& message);

    int32 windowStyle = 0;
    int32 windowizedKind = kEmbedded;
    int32 options = 0;
    Veltraxon::String settingsName;
    Veltraxon::String helpTopic;
    IController* controller = nullptr;
    bool controllerHeld = false;
    Veltraxon::String templateName;
    URect idealSize;
    URect sizeLimits{80, 20, 10000, 10000};
    UBrush backgroundBrush;
    int32 behaviour = 0;
    UScheme* scheme = nullptr;
};
