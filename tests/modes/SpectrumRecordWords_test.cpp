// The spectrum family's record and detection words: read only from results that announced
// them, so a result whose level window leads is never taken for a recording or a replay.
#include <bit>
#include <memory>
#include <vector>

#include "core/RecordReplaySource.h"
#include "modes/ModeFactories.h"
#include "tests/modes/SpanaSupport.h"

namespace {

struct FamilyMode {
    const char* what;
    uint8_t variant;
    uint8_t modeId;
    bool readsRecordWords; // the analyser's own result words (modes with a block of their own do not)
};

TestBase* CreateMode(const FamilyMode& m, MainWindowKeys* window, DspCommandPacket* packet)
{
    if (m.variant == InstrumentVariant::kHxt)
        return CreateHxtTest(m.modeId, window, packet, nullptr);
    return CreateVkaTest(m.modeId, window, packet, m.variant, nullptr);
}

} // namespace

TEST_F(SpanaTest, RecordWordsAreReadOnlyWhenTheResultAnnouncedThem)
{
    const FamilyMode modes[] = {
        {"analyser", InstrumentVariant::kVka, 0, true},
        {"wide span", InstrumentVariant::kVka, 1, true},
        {"time-domain spectrum", InstrumentVariant::kVka, 5, true},
        {"network analyser's analyser", InstrumentVariant::kPeb, 0, true},
        {"ultrasonic spectrum", InstrumentVariant::kHxt, 0, true},
        {"adjacent channel power", InstrumentVariant::kVka, 6, false},
        {"direction finding", InstrumentVariant::kVka, 14, false},
        {"continuous density", InstrumentVariant::kVka, 2, false},
        {"spectrogram", InstrumentVariant::kVka, 4, false},
    };
    // A replay at trace 7 of 50, then the same instrument's result without extra words:
    // its top level of -23.7 dB has "replaying" in its low bits and 12696985 above them.
    const std::vector<uint32_t> announced = {2u | 7u << 8, 50u, std::bit_cast<uint32_t>(-20.0f),
                                             std::bit_cast<uint32_t>(-120.0f), 0u, 0u};
    const std::vector<uint32_t> levelsFirst = {std::bit_cast<uint32_t>(-23.7f), std::bit_cast<uint32_t>(-123.7f), 0u,
                                               0u};
    for (const FamilyMode& m : modes) {
        SCOPED_TRACE(m.what);
        mode.reset();
        std::unique_ptr<TestBase> created(CreateMode(m, &window, &packet));
        ASSERT_NE(created, nullptr);
        const auto* source = dynamic_cast<const RecordReplaySource*>(created.get());
        ASSERT_NE(source, nullptr);

        created->SetExtraWords(2);
        created->CheckResult(announced);
        EXPECT_EQ(source->RecordState(), m.readsRecordWords ? 2u : 0u);
        EXPECT_EQ(source->RecordIndex(), m.readsRecordWords ? 7u : 0u);
        EXPECT_EQ(source->RecordTraceCount(), m.readsRecordWords ? 50u : 0u);

        for (uint8_t fewer : {uint8_t(0), uint8_t(1)}) {
            created->SetExtraWords(fewer);
            created->CheckResult(levelsFirst);
            EXPECT_EQ(source->RecordState(), 0u) << int(fewer) << " extra words";
            EXPECT_EQ(source->RecordIndex(), 0u) << int(fewer) << " extra words";
            EXPECT_EQ(source->RecordTraceCount(), 0u) << int(fewer) << " extra words";
        }
    }
}
