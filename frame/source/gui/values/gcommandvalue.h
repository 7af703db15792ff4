#pragma once
// A value bound to a command: the command is its controller (borrowed, tag
// 0), so editing the value from a menu item or a button reaches the command
// through the controller's update.

#include "base/values/uvalue.h"

class GCommand;

class GCommandValue : public UValue
{
    CM_DECLARE_CLASS(GCommandValue, UValue)

    // Without a command, no controller.
    explicit GCommandValue(GCommand* command = nullptr);
    // The command of that category and name in the application's command
    // manager; none found, no controller.
    GCommandValue(const char8* category, const char8* name);
    GCommandValue(const GCommandValue& other) = default;

    // The controller when it is a command, else null.
    GCommand* getCommand() const;
};
