#pragma once
// Definition views: the skin puts a "RemoteDefinition" view around a region
// of the GUI whose controls may be put under a remote. The view names the
// region (its part of the view path, "Mixer/Channel[3]/EQ"), gives it a level
// (its part of the user path, which picks the remote's bank), declares the
// remotable values of its controller and decides which of its controls count
// as remotable and as what kind of control.
//
// UViewLite draws only the children inserted into it, in insertion order, and
// no background of its own.

#include "gui/views/uview.h"

#include <string>
#include <vector>

class FViewNode;
class IController;
class PRemoteValueProperty;
class UControl;

class UViewLite : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UViewLite, UView)
    CmObject* clone() const override { return nullptr; }

    explicit UViewLite(const Veltraxon::Rect& frame, const char16* title = nullptr);
    UViewLite(const UViewLite&) = delete;
    UViewLite& operator=(const UViewLite&) = delete;

    bool insertView(int32 index, UView* view) override;
    bool removeView(UView* view) override;
    bool draw(const Veltraxon::Rect& update) override;

    const std::vector<UView*>& getLiteChildren() const { return liteChildren; }

private:
    std::vector<UView*> liteChildren; // the base holds the references
};

class PRemoteDefinitionView : public UViewLite
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteDefinitionView, UViewLite)

    // Option bits.
    static constexpr uint32 kSpecificPath = 0x01;
    static constexpr uint32 kIndexedPath = 0x02;
    static constexpr uint32 kIndexedChildren = 0x04;
    static constexpr uint32 kIgnoreMissing = 0x08;
    static constexpr uint32 kHasLevel = 0x10;
    static constexpr uint32 kRenumberNested = 0x20;
    static constexpr uint32 kAllowNoDrawItems = 0x40;

    static constexpr const char8* kViewClassName = "RemoteDefinition";
    static constexpr const char8* kUpdateMessage = "UpdateRemoteItems";

    // From the view element and the controller the description builds it for.
    PRemoteDefinitionView(FViewNode* node, IController* controller);
    ~PRemoteDefinitionView() override;

    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    // The creator of "RemoteDefinition" views, as the view builder calls it.
    static UView* create(FViewNode* node, IController* controller);
    static void registerViewClass();

    // The control type word of a remotable control, none for any other.
    static const char8* getControlType(UControl* control);
    // The definition view whose titles from `top` down are the path's segments.
    static PRemoteDefinitionView* findDefinition(PRemoteDefinitionView* top, const char8* path);
    // The nearest definition view around the view (itself excluded).
    static PRemoteDefinitionView* enclosingDefinition(UView* view);
    PRemoteDefinitionView* parentDefinition() const { return enclosingDefinition(const_cast<PRemoteDefinitionView*>(this)); }

    int32 countProperties(bool deep) const;
    // Renumbers the nested views that came with "indexed-path" (and, deep,
    // theirs) and recomputes their view paths.
    void renumber(bool deep);
    // The controls below the view, depth first from the view itself, whose
    // class is one of the specific classes.
    void collectSpecificControls(std::vector<UControl*>& out);
    // `base[n]`, the base being the title before a "[" that is not its first character.
    static std::string indexedTitle(const std::string& title, int64 n);

    IController* getController() const { return controller; }
    const std::vector<PRemoteValueProperty*>& getProperties() const { return properties; }
    const std::vector<std::string>& getSpecificClasses() const { return specificClasses; }
    const std::vector<PRemoteDefinitionView*>& getNested() const { return nested; }
    const std::string& getViewPath() const { return viewPath; }
    const std::string& getUserPath() const { return userPath; }
    const std::string& getLevel() const { return level; }
    // The title as 8-bit text.
    std::string getTitle8() const;
    uint32 getOptions() const { return options; }

    // The program-wide counter of "indexed-path" views (tests reset nothing).
    static int64 peekIndexCounter();

private:
    void setTitle8(const std::string& text);
    void recomputeViewPaths(PRemoteDefinitionView* parentView);
    void removeNested(PRemoteDefinitionView* view);

    IController* controller = nullptr;
    std::vector<PRemoteValueProperty*> properties;
    std::vector<std::string> specificClasses;
    std::string viewPath;
    std::vector<PRemoteDefinitionView*> nested; // retained
    std::string level;
    std::string userPath;
    uint32 options = 0;
    // The parent it was attached to, which `removed` leaves.
    PRemoteDefinitionView* attachedParent = nullptr;
};
