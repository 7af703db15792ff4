#pragma once
// The command manager as plug-ins see it: fire commands by name, declare
// commands of their own, plug in command handlers and list the catalogue of
// commands. Both action manager identifiers reach the same face; the slot
// order is published and must not change. Results: 0 ok (also "yes"), 1 false,
// 2 invalid argument, 4 internal error.

#include "base/object/funknown.h"

namespace Veltraxon
{

// A plug-in's command handler: 0 handled (or, with `checkOnly`, able to
// handle), 4 failed, anything else not handled.
class ICommandHandler : public FUnknown
{
public:
    virtual tresult handleCommand(const char8* category, const char8* name, bool checkOnly) = 0;

    static const FUID iid;

protected:
    ~ICommandHandler() = default;
};

// 0 when the plug-in's editor can interpret the command.
class IEditorCommandHandler : public FUnknown
{
public:
    virtual tresult canEditorHandle(const char8* category, const char8* name) = 0;

    static const FUID iid;

protected:
    ~IEditorCommandHandler() = default;
};

class IActionManager : public FUnknown
{
public:
    virtual tresult declareCommand(const char8* category, const char8* name) = 0;
    virtual tresult removeCommand(const char8* category, const char8* name) = 0;
    virtual tresult registerCommandHandler(ICommandHandler* handler) = 0;
    virtual tresult unregisterCommandHandler(ICommandHandler* handler) = 0;
    virtual tresult executeCommand(const char8* category, const char8* name) = 0;
    virtual tresult canExecuteCommand(const char8* category, const char8* name) = 0;

    static const FUID iid;

protected:
    ~IActionManager() = default;
};

class IActionManager2 : public IActionManager
{
public:
    virtual int32 getCategoryCount() = 0;
    // The out texts point into the manager; valid until the registry changes.
    virtual tresult getCategoryName(int32 index, const char8** name) = 0;
    virtual int32 findCategoryIndex(const char8* name) = 0;
    // Title texts of the 8-bit forms live in one buffer each that the next
    // call of the same operation overwrites.
    virtual tresult getCategoryTitle(int32 index, const char8** title) = 0;
    virtual int32 getCommandCount(int32 categoryIndex) = 0;
    virtual tresult getCommandName(int32 categoryIndex, int32 commandIndex, const char8** name) = 0;
    virtual tresult getCommandTitle(int32 categoryIndex, int32 commandIndex, const char8** title) = 0;
    virtual int32 findCommandIndex(int32 categoryIndex, const char8* name) = 0;
    virtual tresult getLastCommand(const char8** category, const char8** name) = 0;
    virtual tresult getCategoryTitleW(int32 index, const char16** title) = 0;
    virtual tresult getCommandTitleW(int32 categoryIndex, int32 commandIndex, const char16** title) = 0;

    static const FUID iid;

protected:
    ~IActionManager2() = default;
};

} // namespace Veltraxon
