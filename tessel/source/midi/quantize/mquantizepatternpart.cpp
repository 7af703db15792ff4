#include "midi/quantize/mquantizepatternpart.h"

#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mquantizepattern.h"
#include "model/root/mroot.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"

#include "base/strings/utranslator.h"

#include <cmath>

namespace
{

const UTranslatedString gPatternPartText(u"%s Tempo:%.2f Signature: %d \\ %d  %d bar(s)");

// The translated format when it asks for the same conversions, else the key.
const char16* patternPartFormat()
{
    static const char16 kKey[] = u"%s Tempo:%.2f Signature: %d \\ %d  %d bar(s)";
    const char16* text = gPatternPartText.getText();
    const char16* expected[] = {u"%s", u"%.2f", u"%d", u"%d", u"%d"};
    int32 found = 0;
    for (const char16* c = text; *c; ++c)
    {
        if (*c != u'%') continue;
        if (c[1] == u'%')
        {
            ++c;
            continue;
        }
        if (found >= 5) return kKey;
        const char16* want = expected[found++];
        for (int32 i = 0; want[i]; ++i)
            if (c[i] != want[i]) return kKey;
    }
    return found == 5 ? text : kKey;
}

bool patternPartBar(Veltraxon::ISignatureTrack* signature, double position, Veltraxon::BarBeatPosition& bar)
{
    return signature && signature->getBarInfo(std::floor(position), bar);
}

} // namespace

bool createFromPart(MQuantizePattern& pattern, MContext& context, MEvent* part)
{
    if (!part) return false;
    const double start = context.secondsToPpq(context.getEventStart(part));
    const double end = context.secondsToPpq(context.getEventEnd(part));
    const double span = end - start;

    MRoot* root = context.getRoot();
    Veltraxon::ISignatureTrack* signature = root ? root->getSignatureTrack() : nullptr;
    Veltraxon::BarBeatPosition bar;
    double barStart = start;
    if (patternPartBar(signature, start, bar) && bar.numerator >= 1 && bar.denominator >= 1)
    {
        barStart = static_cast<double>(bar.barStart);
        pattern.setNumerator(bar.numerator);
        pattern.setDenominator(bar.denominator);
    }
    else
        signature = nullptr;
    pattern.setPpqOffset(barStart);
    if (context.getDomain().isMusical()) pattern.setStartOffset(start - barStart);
    if (root && root->getTempoTrack()) pattern.setOriginalTempo(root->getTempoTrack()->getTempo(start));

    const int64 barLength = pattern.getBarLength();
    if (static_cast<double>(barLength) > span && span > 120.0 && start == barStart)
    {
        // A cycle of its own length, in 32nd notes, the signature reduced.
        const double length = std::floor(span / 60.0) * 60.0;
        int32 numerator = static_cast<int32>(length / 60.0);
        int32 denominator = 32;
        while (numerator != 0 && denominator > 2 && numerator % 2 == 0)
        {
            numerator /= 2;
            denominator /= 2;
        }
        pattern.setPatternLength(length);
        pattern.setNumerator(numerator);
        pattern.setDenominator(denominator);
        pattern.setNumBars(1);
    }
    else if (signature)
    {
        Veltraxon::BarBeatPosition last;
        double distance = 0.0;
        if (patternPartBar(signature, end + static_cast<double>(barLength) / 2.0, last))
            distance = static_cast<double>(last.barStart) - barStart;
        // At least the bar the part starts in.
        if (distance < static_cast<double>(barLength)) distance = static_cast<double>(barLength);
        const double beat = 1920.0 / pattern.getDenominator();
        pattern.setNumBars(static_cast<int32>(distance / static_cast<double>(barLength)));
        pattern.setPatternLength(std::floor(distance / beat) * beat);
    }

    Veltraxon::String text;
    const char16* name = part->getName();
    text.printf(patternPartFormat(), name ? name : u"", pattern.getOriginalTempo(), pattern.getNumerator(),
                pattern.getDenominator(), pattern.getNumBars());
    pattern.setText(text.text16());

    // The points inside one cycle from the part's start.
    MDataNode* node = part->getChildNode();
    if (!node) return true;
    MContext inner(context, part);
    const bool notes = part->isA("MMidiPartEvent");
    const double limit = start + pattern.getPatternLength();
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return true;
    while (MEvent* event = accessor->next())
    {
        if (notes ? !event->isA("MMidiNote") : !event->isA("MAudioEvent")) continue;
        const double at = inner.secondsToPpq(inner.getEventStart(event));
        if (!(at >= start - 1e-6 && at < limit - 1e-6)) continue;
        const double noteLength = inner.secondsToPpq(inner.getEventEnd(event)) - at;
        const double factor = notes ? static_cast<MMidiNote*>(event)->getData2() / 128.0 : 1.0;
        auto ticks = [](double value) { return std::round(value * 1e6) / 1e6; };
        pattern.addPoint(ticks(at - barStart), factor, ticks(noteLength));
    }
    accessor->release();
    return true;
}
