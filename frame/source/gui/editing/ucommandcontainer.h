#pragma once
// A command container binds named commands (category and name, as the
// command manager knows them) to values of a panel: a key command can then
// operate a control without a command object of its own, and a control's
// tool tip can show the key that triggers it.
//
// A value that carries its own GCommand is run by that command, never by the
// container: its association is marked (flag bit 0) and only found.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class UControl;
class UValue;

class ICommandContainer
{
public:
    virtual ~ICommandContainer() = default;
    virtual CmObject* getObject() = 0;
    virtual UValue* addCommandValue(UValue* value, const char8* category, const char8* name, uint32 flags) = 0;
    virtual UValue* findCommandValue(const char8* category, const char8* name, uint32& flags) = 0;
    virtual bool getCommandNames(UValue* value, Veltraxon::String& category, Veltraxon::String& name) = 0;
    virtual bool interpretCommand(const char8* category, const char8* name) = 0;
};

// One command and the value it operates (held).
class CCommandValueAssociation : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(CCommandValueAssociation, CmObject)

    // Flag bit 0: the names came from the value's own command.
    static constexpr uint32 kOwnCommand = 0x1;

    CCommandValueAssociation(UValue* value, const char8* category, const char8* name, uint32 flags);
    CCommandValueAssociation(const CCommandValueAssociation& other);
    CCommandValueAssociation& operator=(const CCommandValueAssociation&) = delete;
    ~CCommandValueAssociation() override;
    CmObject* clone() const override { return new CCommandValueAssociation(*this); }

    const Veltraxon::String& getCategory() const { return category; }
    const Veltraxon::String& getName() const { return name; }
    UValue* getValue() const { return value; }
    uint32 getFlags() const { return flags; }

private:
    Veltraxon::String category;
    Veltraxon::String name;
    UValue* value = nullptr;
    uint32 flags = 0;
};

class UCommandContainer : public CmObject, public ICommandContainer
{
    CM_DECLARE_CLASS_IDENTITY(UCommandContainer, CmObject)

    UCommandContainer();
    UCommandContainer(const UCommandContainer&) = delete;
    UCommandContainer& operator=(const UCommandContainer&) = delete;
    CmObject* clone() const override { return nullptr; }

    CmObject* getObject() override { return this; }
    // Appends an association; answers the value.
    UValue* addCommandValue(UValue* value, const char8* category, const char8* name, uint32 flags) override;
    // The first association of exactly these names (letter case counts),
    // with its flags; null and 0 when none.
    UValue* findCommandValue(const char8* category, const char8* name, uint32& flags) override;
    // The names of the first association of that very value.
    bool getCommandNames(UValue* value, Veltraxon::String& category, Veltraxon::String& name) override;
    // Steps the value (past its maximum to its minimum), with its update;
    // false when none is bound or the value has a command of its own.
    bool interpretCommand(const char8* category, const char8* name) override;

    // The control's title, four spaces and its command's key text ("!" for
    // a command without a key); false when its value runs no known command.
    bool getToolTipText(UControl* control, Veltraxon::String& text);

    int32 countAssociations() const { return associations.count(); }

private:
    CCommandValueAssociation* findAssociation(const char8* category, const char8* name) const;
    CmArray associations; // owning
};
