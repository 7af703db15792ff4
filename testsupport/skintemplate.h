#pragma once
// A template that a test gives as description text, held in the application
// wizard's description for the scope's life: windows and dialogs then build
// it with the real view builder, as they build a skin's. Only for test
// programs that link the GUI.

#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"

#include <string>
#include <utility>

namespace QuivraTesting
{

class SkinTemplate
{
public:
    // `attributes` are the template's own besides the name (size, buttons,
    // title ...); `body` is its content.
    SkinTemplate(std::string name, const std::string& attributes, const std::string& body = "")
        : name(std::move(name))
    {
        // An earlier template of the name would win the merge.
        remove(this->name.c_str());
        const std::string text = "<skin><templates><template name='" + this->name + "' " + attributes + ">" +
                                 body + "</template></templates></skin>";
        UIWizard::instance()->parseText(text.c_str());
    }
    SkinTemplate(const SkinTemplate&) = delete;
    SkinTemplate& operator=(const SkinTemplate&) = delete;
    ~SkinTemplate() { remove(name.c_str()); }

    // Whether the application wizard has a template of that name.
    static bool exists(const char* name)
    {
        UIDescription* description = UIWizard::instance()->peekDescription();
        return description && description->findTemplate(name);
    }
    static void remove(const char* name)
    {
        UIDescription* description = UIWizard::instance()->peekDescription();
        while (FTagNode* node = description ? description->findTemplate(name) : nullptr)
        {
            if (!node->getParent() || !node->getParent()->removeChild(node)) return;
            delete node;
        }
    }

private:
    std::string name;
};

} // namespace QuivraTesting
