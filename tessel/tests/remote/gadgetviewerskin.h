/*
 * Cuts three named templates out of the skin file as text, wraps them in a small skin document and
 * lets UIWizard parse it; the destructor takes the same templates out again.
 */
#pragma once
// The gadget viewer's templates as the program's skin has them, held in the
// application wizard's description for the scope's life.

#include "gui/skin/uiwizard.h"
#include "testsupport/skintemplate.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace RemoteTesting
{

class ViewerSkin
{
public:
    ViewerSkin()
    {
        std::ifstream file(QUIVRA_PROGRAM_SKIN);
        std::stringstream text;
        text << file.rdbuf();
        const std::string skin = text.str();
        std::string templates;
        for (const char* name :
             {"RemoteItemGadgetViewer", "RemoteItemGadgetMessageContent", "RemoteItemGadgetQuestionContent"})
        {
            // Removal comes before the search, so a template the wizard already holds under this
            // name is gone even if the skin file lacks it.
            QuivraTesting::SkinTemplate::remove(name);
            const size_t start = skin.find(std::string("<template name=\"") + name + "\"");
            const size_t end = skin.find("</template>", start);
            if (start == std::string::npos || end == std::string::npos) continue;
            // The 11 is the length of the closing tag, which find leaves at its first character;
            // without it the cut would lose that tag.
            templates += skin.substr(start, end + 11 - start);
            found.push_back(name);
        }
        UIWizard::instance()->parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
    }
    ~ViewerSkin()
    {
        for (const std::string& name : found)
            QuivraTesting::SkinTemplate::remove(name.c_str());
    }
    ViewerSkin(const ViewerSkin&) = delete;
    ViewerSkin& operator=(const ViewerSkin&) = delete;
    size_t count() const { return found.size(); }

private:
    std::vector<std::string> found;
};

} // namespace RemoteTesting
