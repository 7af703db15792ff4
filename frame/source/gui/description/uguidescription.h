#pragma once
// The GUI description of the current skin, standing in until the GUI
// description and skins exist: colour nodes by name that tests (and later
// the skin) fill, and the registry of skin dependents, every one of which
// hears skinChanged when the skin or the description is reloaded.

#include "gui/graphics/ucolor.h"

#include <string>
#include <vector>

namespace QuivraGui
{

// A named colour of the description.
class FColorNode : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FColorNode, CmObject)

    explicit FColorNode(const char* name) : name(name ? name : "") {}
    const std::string& getName() const { return name; }
    UColor& getColor() { return color; }
    const UColor& getColor() const { return color; }

private:
    std::string name;
    UColor color;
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

private:
    FColorNode* findColor(const char* name) const;
    std::vector<FColorNode*> colors;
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
    static void addSkinDependent(ISkinDependent* dependent);
    static void removeSkinDependent(ISkinDependent* dependent);
    static bool isSkinDependent(const ISkinDependent* dependent);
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

} // namespace QuivraGui
