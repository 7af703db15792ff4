#include "base/files/ffileselectorhost.h"

#include "base/object/fseam.h"

#include <atomic>

namespace
{
std::atomic<FFileSelectorHost::Presenter> fileSelectorPresenter{nullptr};
}

int32 FFileSelectorHost::run(const Request& request, Answer& answer)
{
    answer.paths.removeAll();
    answer.typeIndex = request.typeIndex;
    if (Presenter presenter = fileSelectorPresenter.load()) presenter(request, answer);
    return answer.paths.count();
}

QUIVRA_SEAM(fFileSelectorHostSetPresenterSeam, "FFileSelectorHost::setPresenter", "frame_gui");

FFileSelectorHost::Presenter FFileSelectorHost::setPresenter(Presenter presenter)
{
    fFileSelectorHostSetPresenterSeam.setInstalled(presenter != nullptr);
    return fileSelectorPresenter.exchange(presenter);
}

FFileSelectorHost::Presenter FFileSelectorHost::getPresenter()
{
    return fileSelectorPresenter.load();
}
