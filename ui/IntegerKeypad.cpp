/*
 * Sends each whole-number request to the runner installed through SetIntegerKeypadRunner, or to
 * the numeric keypad dialog when none is installed. The runner sits in one function-local static
 * that starts empty.
 */
#include "ui/IntegerKeypad.h"

#include "platform/gui/GuiTypes.h"
#include "ui/NumKeyPad_Dlg.h"

namespace {

IntegerKeypadRunner& Runner()
{
    static IntegerKeypadRunner runner;
    return runner;
}

} // namespace

void SetIntegerKeypadRunner(IntegerKeypadRunner runner) { Runner() = std::move(runner); }

int RunNumericKeypad(const IntegerKeypadRequest& request, int64_t* value)
{
    // Any kind other than unsigned asks for a signed number, including codes other than 0 and 1.
    const int kind = request.kind == NumKeyPadKind::UnsignedInteger ? NumKeyPadKind::UnsignedInteger
                                                                      : NumKeyPadKind::SignedInteger;
    NumKeyPad_Dlg keypad(kind, request.title, 0, 0, request.parent, double(request.minimum), double(request.maximum),
                         double(request.start));
    const int answer = keypad.DoModal();
    // On any other answer *value keeps what the caller put in it.
    if (answer == IDOK)
        *value = kind == NumKeyPadKind::SignedInteger ? int64_t(keypad.m_signedValue) : int64_t(keypad.m_value);
    return answer;
}

int RunIntegerKeypad(const IntegerKeypadRequest& request, int64_t* value)
{
    if (!value)
        return IDCANCEL;
    const IntegerKeypadRunner runner = Runner(); // the runner may be replaced while it runs
    return runner ? runner(request, value) : RunNumericKeypad(request, value);
}
