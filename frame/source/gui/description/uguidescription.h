#pragma once
// The GUI description of the current skin, standing in until the GUI
// description and skins exist: colour nodes by name that tests (and later
// the skin) fill, the registry of skin dependents, every one of which
// hears skinChanged when the skin or the description is reloaded, and views
// built from named templates. A template is a flat list of description
// elements registered under a name (tests and, later, the skin register
// them). Building it for a controller gives a container view the size of the
// elements' union holding, per element, the controller's special view, else a
// control of the element's class made by its registered creator, else a plain
// view with the element's rectangle, each passed through the controller's
// `verifyView` (a different view answered there replaces the one built,
// which is released).

#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"
#include "gui/guistubs/fviewnode.h"

#include <string>
#include <vector>

class IController;
class UBitmap;
class UCursor;
class UView;

// A node of the parsed description. The schemes read the children of a
// scheme node by kind (14 cursor, 22 colour, 23 size, 37 font) and name; a
// node owns its children.
class FTagNode : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FTagNode, CmObject)

    static constexpr int32 kCursorKind = 14;
    static constexpr int32 kColorKind = 22;
    static constexpr int32 kSizeKind = 23;
    static constexpr int32 kFontKind = 37;

    explicit FTagNode(const char* name = nullptr, int32 kind = 0) : name(name ? name : ""), kind(kind) {}
    FTagNode(const FTagNode&) = delete;
    FTagNode& operator=(const FTagNode&) = delete;
    ~FTagNode() override;
    CmObject* clone() const override { return nullptr; }

    int32 getKind() const { return kind; }
    const std::string& getName() const { return name; }
    FTagNode* getParent() const { return parent; }

    int32 countChildren() const { return int32(children.size()); }
    // Null outside 0..count - 1.
    FTagNode* getChild(int32 index) const;
    // Takes over the caller's reference and becomes the child's parent.
    void appendChild(FTagNode* child);
    // Removes (releases) every child of that kind; the number removed.
    int32 removeChildren(int32 childKind);
    // The first child of that kind and exact name, or null.
    FTagNode* findChild(int32 childKind, const char* childName) const;

private:
    std::string name;
    int32 kind;
    FTagNode* parent = nullptr;
    std::vector<FTagNode*> children;
};

// A named colour of the description (standard colour 0 when made).
class FColorNode : public FTagNode
{
    CM_DECLARE_CLASS_IDENTITY(FColorNode, FTagNode)

    explicit FColorNode(const char* name) : FTagNode(name, kColorKind) {}
    UColor& getColor() { return color; }
    const UColor& getColor() const { return color; }

private:
    UColor color;
};

// A named size.
class FSizeNode : public FTagNode
{
    CM_DECLARE_CLASS_IDENTITY(FSizeNode, FTagNode)

    explicit FSizeNode(const char* name) : FTagNode(name, kSizeKind) {}
    int32 getValue() const { return value; }
    void setValue(int32 newValue) { value = newValue; }

private:
    int32 value = 0;
};

// A named font: given by its own attributes, or by the name of another font
// node of the description that it refers to.
class FFontNode : public FTagNode
{
    CM_DECLARE_CLASS_IDENTITY(FFontNode, FTagNode)

    explicit FFontNode(const char* name) : FTagNode(name, kFontKind) {}
    void setFont(const UFont& newFont)
    {
        font = newFont;
        hasFont = true;
    }
    void setReference(const char* fontName) { reference = fontName ? fontName : ""; }
    // From the node's own attributes; false when it has none.
    bool createFont(UFont& out) const;
    // Through the font node it refers to (a sibling of that name, else one
    // of the description's fonts); false when there is none.
    bool createFontFromReference(UFont& out) const;

private:
    UFont font;
    bool hasFont = false;
    std::string reference;
};

// A named cursor with its resource (null when none; the node holds a reference).
class FCursorNode : public FTagNode
{
    CM_DECLARE_CLASS_IDENTITY(FCursorNode, FTagNode)

    FCursorNode(const char* name, UCursor* cursor);
    ~FCursorNode() override;
    UCursor* getCursor() const { return cursor; }

private:
    UCursor* cursor;
};

class UIDescription : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIDescription, CmObject)

    UIDescription() = default;
    UIDescription(const UIDescription&) = delete;
    CmObject* clone() const override { return nullptr; }
    ~UIDescription() override;

    // Copies the colour (index and channels) of the node of that name; false
    // when there is none.
    bool getColor(const char* name, UColor& out) const;
    // Sets the node's colour, adding a node when there is none.
    void setColor(const char* name, const UColor& color);
    // Removes the node; false when there was none.
    bool removeColor(const char* name);
    // The font node of that name among the description's fonts (added by
    // skins and tests); null when none. The description takes the node over.
    FFontNode* findFont(const char* name) const;
    void addFont(FFontNode* node);
    // The description's colours as a node's children, in order.
    const std::vector<FColorNode*>& getColors() const { return colors; }

private:
    FColorNode* findColor(const char* name) const;
    std::vector<FColorNode*> colors;
    std::vector<FFontNode*> fonts;
};

class ISkinDependent;

class UGuiDescription
{
public:
    // The description of the current skin, made on first use; it lives until exit.
    static UIDescription* getDescription();
    // The colour node of that name in the description (added when missing).
    static void setColor(const char* name, const UColor& color);

    // Tells every skin dependent that the skin changed (after a reload).
    static void notifySkinChanged();
    // A skin's scheme node: the application scheme returns to the theme's
    // look, takes the node's colours, sizes, fonts and cursors, and every
    // skin dependent hears of the change.
    static void applySkinScheme(FTagNode* schemeNode);
    static void addSkinDependent(ISkinDependent* dependent);
    static void removeSkinDependent(ISkinDependent* dependent);
    static bool isSkinDependent(const ISkinDependent* dependent);

    // The bitmap of that name in the description; none until skins exist.
    static UBitmap* getBitmap(const char8* /*name*/) { return nullptr; }
    // Takes over the elements (references) and replaces a template of that name.
    static void registerTemplate(const char8* name, std::vector<FViewNode*> elements);
    static void removeTemplate(const char8* name);
    static bool hasTemplate(const char8* name);
    // A new view tree for the template (the caller takes it over); null when
    // no template has that name.
    static UView* createView(const char8* name, IController* controller);
};

// Creators of controls named by class in descriptions ("PresetChoice"), as the
// subsystems that own the controls register them.
class UControlClass
{
public:
    // A new control for the element, bound to the controller (the caller takes
    // it over), or null.
    using Creator = UView* (*)(FViewNode* node, IController* controller);
    // Replaces a creator of the same class name; null removes it.
    static void registerCreator(const char8* className, Creator creator);
    // Null when no creator is registered for the class name.
    static UView* createControl(const char8* className, FViewNode* node, IController* controller);
};

// An object that follows the skin: registered for its whole life.
class ISkinDependent
{
public:
    ISkinDependent() { UGuiDescription::addSkinDependent(this); }
    ISkinDependent(const ISkinDependent&) : ISkinDependent() {}
    ISkinDependent& operator=(const ISkinDependent&) { return *this; }
    virtual ~ISkinDependent() { UGuiDescription::removeSkinDependent(this); }

    virtual void skinChanged() = 0;
    virtual void skinReset() {}
};
