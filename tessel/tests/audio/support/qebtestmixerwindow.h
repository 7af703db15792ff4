#pragma once
// An open window of a class the mixer looks for (by class name, as the
// desktop finds windows), showing `shown`; keeps the names of the messages
// it is sent.

#include "gui/views/uwindow.h"

#include "base/messages/fmessage.h"

#include <cstring>
#include <string>
#include <vector>

class QebTestMixerWindow : public UWindow
{
public:
    QebTestMixerWindow(const char* windowClass, CmObject* shown)
        : UWindow(Veltraxon::Rect(0, 0, 200, 100), u"Mixer Window"), windowClass(windowClass)
    {
        setModel(shown);
    }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, windowClass) == 0) || UWindow::isA(name);
    }
    bool notify(FMessage& message) override
    {
        messages.emplace_back(message.getName());
        return true;
    }

    const char* windowClass;
    std::vector<std::string> messages;
};
