#include "modes/spectrum/SPANA_Test.h"
#include "modes/spectrum/SpanSelection.h"

namespace {
// The analyser offers all four extra choices and every span of the table.
constexpr int kExtraChoices = 4;
constexpr int kDisabledSmallSpans = 0;
} // namespace

int SPANA_Test::OnSoftKey9(std::string&)
{
    return SelectSpan(*packet_, mainWindow_, kExtraChoices, kDisabledSmallSpans);
}
