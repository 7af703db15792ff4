/*
 * Turns drawing calls into a list of names, numbers and text, kept in call order, and answers
 * questions by scanning that list, which is the only state.
 */
#include "platform/graphics/recordingcontext.h"

namespace Platform
{

int RecordingContext::count(const std::string& name) const
{
    int n = 0;
    for (const Call& call : calls)
        if (call.name == name) ++n;
    return n;
}

// The pointer leads into calls, so recording another call or clearing the list can leave it
// dangling.
const RecordingContext::Call* RecordingContext::last(const std::string& name) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

std::string RecordingContext::names() const
{
    std::string out;
    for (const Call& call : calls)
    {
        if (!out.empty()) out += ' ';
        out += call.name;
    }
    return out;
}

void RecordingContext::setLineDash(double phase, const double* lengths, int count)
{
    // The phase always comes first: phase 0 with lengths 4 and 2 is stored as 0, 4, 2. A null
    // array or count 0 leaves the phase alone.
    std::vector<double> arguments{phase};
    for (int i = 0; lengths && i < count; ++i)
        arguments.push_back(lengths[i]);
    record("setLineDash", std::move(arguments));
}

void RecordingContext::strokeLineSegments(const double* coordinates, int pointCount)
{
    std::vector<double> arguments;
    // Two numbers per point, so 4 points (two segments) store 8 arguments.
    for (int i = 0; coordinates && i < 2 * pointCount; ++i)
        arguments.push_back(coordinates[i]);
    record("strokeLineSegments", std::move(arguments));
}

void RecordingContext::paint(const CanvasPainter& painter)
{
    // The painter is only asked to describe itself; its own paint is not run, as there is no
    // native canvas here.
    record("paint", {}, painter.describe());
}

void RecordingContext::record(const char* name, std::vector<double> arguments, std::string text)
{
    calls.push_back({name, std::move(arguments), std::move(text)});
}

void RecordingContext::drawImage(const Surface&, const PixelRect& source, double x, double y, double width,
                                 double height, double alpha)
{
    // Arguments 0 to 3 are the source, 4 to 7 the destination, 8 the alpha.
    record("drawImage", {double(source.x), double(source.y), double(source.width), double(source.height), x,
                         y, width, height, alpha});
}

} // namespace Platform
