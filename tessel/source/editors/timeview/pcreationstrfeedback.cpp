/*
 * Builds the text shown while an event is drawn: the pointer's pixel becomes a time in the scale's
 * domain, is snapped, and is then formatted twice, as a position and as the distance from the
 * stored start.
 */
#include "editors/timeview/pcreationstrfeedback.h"

#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "transport/values/ttimevalue.h"

#include <string>

namespace
{

const UTranslatedString creationFeedbackLengthText(u"Length");

} // namespace

bool PCreationStrFeedback::getFeedbackString(UView* view, const Veltraxon::Point& point,
                                             Veltraxon::String& text)
{
    if (!view || !view->isA("MTimeView")) return false;
    auto* timeView = static_cast<PTimeView*>(view);
    PTimeScale* scale = timeView->getTimeScale();
    if (!scale) return false;
    const TTimeDomain domain = scale->getDomain();
    TTime at(domain, 0.0);
    scale->pixelToTime(point.x, at);
    const TTime start = startTime.domain == domain ? startTime : TTime(domain, startTime);
    // Only the pointer's time is snapped, not the start: with a start at 2 s and a pointer snapped
    // to 5 s, the length is 3 s.
    timeView->snapTime(at, point.y, nullptr, 0);

    Veltraxon::String position;
    TTimeValue(at).toString(position);
    Veltraxon::String length;
    TDiffTimeValue(start, at).toString(length);
    position.toWideString();
    length.toWideString();
    const std::u16string out = std::u16string(position.text16()) + u" (" +
                               creationFeedbackLengthText.getText() + u": " + length.text16() + u")";
    text = Veltraxon::String(out.c_str());
    return true;
}
