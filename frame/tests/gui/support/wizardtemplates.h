#pragma once
// Templates that a test gives as description text, held in the application
// wizard's description for the scope's life: windows and dialogs then build
// them with the real view builder, as they build a skin's.

#include <string>
#include <utility>

namespace GuiTesting
{

class WizardTemplate
{
public:
    // `body` is the template's content; `attributes` its own attributes
    // besides the name (size, flags, title ...).
    WizardTemplate(std::string name, const std::string& attributes, const std::string& body = "");
    WizardTemplate(const WizardTemplate&) = delete;
    WizardTemplate& operator=(const WizardTemplate&) = delete;
    // Removes the template of that name again.
    ~WizardTemplate();

    // Whether the application wizard has a template of that name.
    static bool exists(const char* name);

private:
    std::string name;
};

} // namespace GuiTesting
