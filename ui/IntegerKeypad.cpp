#include "ui/IntegerKeypad.h"

#include "platform/gui/GuiTypes.h"

namespace {

IntegerKeypadRunner& Runner()
{
    static IntegerKeypadRunner runner;
    return runner;
}

} // namespace

void SetIntegerKeypadRunner(IntegerKeypadRunner runner) { Runner() = std::move(runner); }

int RunIntegerKeypad(const IntegerKeypadRequest& request, int64_t* value)
{
    if (!Runner() || !value)
        return IDCANCEL;
    const IntegerKeypadRunner runner = Runner(); // the runner may be replaced while it runs
    return runner(request, value);
}
