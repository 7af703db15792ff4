/*
 * Runs the popup through one runner shared by all selectors; the runner moves the selection in the
 * view, and run reads the row back from there.
 */
#include "gui/guistubs/umatrixpopupselector.h"

#include "gui/views/umatrixview.h"

#include <utility>

namespace
{

UMatrixPopupSelector::Runner& popupRunner()
{
    static UMatrixPopupSelector::Runner runner;
    return runner;
}

} // namespace

void UMatrixPopupSelector::select(int32 row)
{
    if (view) view->setSelectedRow(row);
}

int32 UMatrixPopupSelector::run()
{
    // Works on a copy, so a runner that calls setRunner while it runs does not destroy itself.
    Runner runner = popupRunner();
    if (!runner || !view || !runner(*this)) return -1;
    return view->getSelectedRow();
}

UMatrixPopupSelector::Runner UMatrixPopupSelector::setRunner(Runner runner)
{
    return std::exchange(popupRunner(), std::move(runner));
}
