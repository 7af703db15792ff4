// Seeds of the compiled GUI cache harness: descriptions written by the cache
// writer, behind the byte that asks for the whole file (0) or the header (1).
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uicompiledfile.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"

namespace
{

// Parses a skin text into a description, optionally gives its bitmap node real pixels, writes the
// result through the compiled file writer and puts the reader's byte in front. The wizard supplies
// the description, so it has to stay alive until writing is done. The seeds vary the text, the
// pixels and the first byte independently.
Seeds::Bytes compiledSeedOf(const char* text, bool withPixels, uint8_t first)
{
    // This changes the global translator and is not restored; it is set before parsing so that
    // each seed is made under the same code.
    UTranslator::global()->setCurrentCode("us");
    UIWizard wizard;
    wizard.parseText(text);
    UIDescription* description = wizard.getDescription();
    // Without a node named "bmKnob", as in the bare "<skin/>", the pixels are skipped.
    if (withPixels)
        if (auto* node = description->findBitmapNode("bmKnob"))
        {
            auto* pixels = new UDIBitmap(UPoint(3, 2), 32);
            node->setBitmap(pixels);
            // Drops only the local reference; the node's bitmap is still needed when the
            // description is written below.
            pixels->release();
        }
    FMemoryStream stream;
    UICompiledFile file(stream);
    file.writeDescription(description);
    Seeds::Bytes bytes = Seeds::contentOf(stream);
    bytes.insert(bytes.begin(), first);
    return bytes;
}

// The bitmap name must stay "bmKnob", the name looked up when pixels are attached.
constexpr const char* kCompiledSeedSkin =
    "<skin><header><include file='parts.xml'/><translations file='strings.xml'/></header>"
    "<resources><bitmap name='bmKnob' path='knob.png' alpha='#80'/></resources>"
    "<scheme><color name='cText' rgb='#102030'/></scheme>"
    "<templates><template name='Editor' size='0,0,200,100' title='Editor'>"
    "<view name='inner' size='0,0,20,20'/><text name='gain' size='0,30,50,20'/>"
    "<sizehandle size='0,0,8,8'/><hoverpad name='pad' size='10,10,20,20'/></template>"
    "<template name='Other' size='0,0,10,10'/></templates></skin>";

} // namespace

QUIVRA_SEEDS(compiledcache)
{
    return {
        {"skin", compiledSeedOf(kCompiledSeedSkin, true, 0)},
        {"skin-header", compiledSeedOf(kCompiledSeedSkin, true, 1)},
        {"no-pixels", compiledSeedOf(kCompiledSeedSkin, false, 0)},
        {"empty", compiledSeedOf("<skin/>", false, 0)},
    };
}
