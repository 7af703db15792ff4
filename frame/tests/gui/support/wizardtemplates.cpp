/*
 * Parses a one-template skin into the wizard's shared description and takes templates of that name
 * out again when the scope ends, including any that others added under it meanwhile.
 */
#include "wizardtemplates.h"

#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"

namespace GuiTesting
{

namespace
{

void removeTemplate(const char* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    while (FTagNode* node = description ? static_cast<FTagNode*>(description->findTemplate(name)) : nullptr)
    {
        FTagNode* parent = node->getParent();
        // Without this exit a node that cannot be detached would be found again forever.
        if (!parent || !parent->removeChild(node)) return;
        delete node;
    }
}

} // namespace

WizardTemplate::WizardTemplate(std::string name, const std::string& attributes, const std::string& body)
    : name(std::move(name))
{
    // An earlier template of the name would win the merge.
    removeTemplate(this->name.c_str());
    // The parameter was moved from, hence this->name. The strings go in unescaped, so a single
    // quote in the name would end the attribute.
    const std::string text = "<skin><templates><template name='" + this->name + "' " + attributes + ">" +
                             body + "</template></templates></skin>";
    UIWizard::instance()->parseText(text.c_str());
}

WizardTemplate::~WizardTemplate()
{
    removeTemplate(name.c_str());
}

bool WizardTemplate::exists(const char* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description && description->findTemplate(name);
}

} // namespace GuiTesting
