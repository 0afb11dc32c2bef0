// The ModeId tables of both variants: menu texts, titles, the modes built in and the
// fall-back for ids beyond the tables.
#include <memory>

#include "app/ModeCatalog.h"
#include "modes/ModeFactories.h"
#include "modes/cellular/MCHPWR_test.h"
#include "modes/spectrum/ACP_Test.h"
#include "modes/spectrum/DPX_block.h"
#include "modes/spectrum/DPX_cont.h"
#include "modes/spectrum/MADF_test.h"
#include "modes/spectrum/PHNS_test.h"
#include "modes/spectrum/Spectrogram.h"
#include "modes/spectrum/TDSA_Test.h"
#include "modes/spectrum/WSPANA_Test.h"
#include "modes/ultrasonic/ECSND_Test.h"
#include "modes/ultrasonic/TD_Scope.h"
#include "modes/ultrasonic/Gain_Resp_test.h"
#include "modes/ultrasonic/GRESP_test.h"
#include "modes/ultrasonic/HRESP_test.h"
#include "modes/ultrasonic/PHD2_test.h"
#include "modes/ultrasonic/US_IMD3_test.h"
#include "modes/ultrasonic/US_spana.h"
#include "tests/modes/SpanaSupport.h"

namespace {

// LookUpMode is checked for variants 1, 2 and 3 against the tables InstallModeFactories puts in
// place.
TEST(ModeFactories, CatalogOfBothVariants)
{
    // Installed here, so this test reads the built-in tables.
    InstallModeFactories();
    struct Case {
        uint8_t variant, modeId;
        int menuTextId, titleId;
        bool available;
    } const cases[] = {
        {2, 0, 2450, 2450, true},   {2, 1, 2454, 2454, true},   {2, 7, 2478, 2478, true},   {2, 6, 2474, 2474, true},
        {2, 9, 2486, 2486, true},   {2, 8, 2482, 2482, true},   {2, 14, 2506, 2506, true},  {2, 5, 2470, 2470, true},
        {2, 11, 2494, 2450, true},  {2, 10, 2490, 2490, true},  {2, 15, 2510, 2510, true}, {2, 16, 0, 2450, true},
        {2, 12, 2498, 2498, true},  {2, 13, 2502, 2502, true},
        {3, 0, 2450, 2450, true},   {1, 0, 2450, 2450, true},  {1, 3, 2526, 2526, true},
        {1, 5, 2530, 2530, true},   {1, 2, 2518, 2518, true},  {1, 4, 2534, 2534, true},
        {1, 6, 2522, 2522, true},   {1, 7, 2538, 2538, true},  {1, 9, 0, 2450, true},
        {1, 1, 2514, 2514, true},
    };
    // For variant 2 the ids follow 2450 + 4 * id, so id 15 gives 2510. Ids past the table (16 for
    // variant 2, 9 for variant 1) have menu text 0, take title 2450 and are still marked
    // available. Variant 2's id 11 keeps its own menu text but uses title 2450.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.variant) << "/" << int(c.modeId));
        const ModeCatalogEntry e = LookUpMode(c.variant, c.modeId);
        EXPECT_EQ(e.menuTextId, c.menuTextId);
        EXPECT_EQ(e.titleId, c.titleId);
        EXPECT_EQ(e.available, c.available);
    }
}

// Uses the SpanaTest fixture for its window and packet.
TEST_F(SpanaTest, FactoriesCreateTheTableModes)
{
    // Ids 0, 16 and 255 all give the spectrum analyser; 16 and 255 lie past the table.
    for (uint8_t id : {uint8_t(0), uint8_t(16), uint8_t(255)}) {
        // The unique_ptr owns each created mode and deletes it at the end of its scope.
        std::unique_ptr<TestBase> created(CreateVkaTest(id, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<SPANA_Test*>(created.get()), nullptr) << int(id);
    }
    std::unique_ptr<TestBase> wide(CreateVkaTest(1, &window, &packet, InstrumentVariant::kVka, nullptr));
    EXPECT_NE(dynamic_cast<WSPANA_Test*>(wide.get()), nullptr);
    // Creating a mode sets the packet's ModeId; id 1 leaves ModeId 1.
    EXPECT_EQ(packet.ModeId(), 1);
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(7, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<PHNS_test*>(created.get()), nullptr);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(2, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<DPX_cont*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), DPX_cont::kModeId);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(4, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<Spectrogram*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), Spectrogram::kModeId);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(3, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<DPX_block*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), DPX_block::kModeId);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(6, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<ACP_Test*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), ACP_Test::kModeId);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(14, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<MADF_test*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), MADF_test::kModeId);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(5, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<TDSA_Test*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), TDSA_Test::kModeId);
    }
    {
        std::unique_ptr<TestBase> created(CreateVkaTest(15, &window, &packet, InstrumentVariant::kVka, nullptr));
        EXPECT_NE(dynamic_cast<MCHPWR_test*>(created.get()), nullptr);
        EXPECT_EQ(packet.ModeId(), MCHPWR_test::kModeId);
    }
    // Ultrasonic ids 0 to 8 through CreateHxtTest, which takes no variant argument.
    for (uint8_t id = 0; id < 9; ++id) {
        std::unique_ptr<TestBase> created(CreateHxtTest(id, &window, &packet, nullptr));
        EXPECT_EQ(dynamic_cast<ECSND_Test*>(created.get()) != nullptr, id == 1) << int(id);
        EXPECT_EQ(dynamic_cast<TD_Scope*>(created.get()) != nullptr, id == 7) << int(id);
        EXPECT_EQ(dynamic_cast<Gain_Resp_test*>(created.get()) != nullptr, id == 6) << int(id);
        // Id 5 is both a GRESP_test and an HRESP_test, so that object's type derives from both; id
        // 3 is a GRESP_test alone.
        EXPECT_EQ(dynamic_cast<GRESP_test*>(created.get()) != nullptr, id == 3 || id == 5) << int(id);
        EXPECT_EQ(dynamic_cast<HRESP_test*>(created.get()) != nullptr, id == 5) << int(id);
        EXPECT_EQ(dynamic_cast<PHD2_test*>(created.get()) != nullptr, id == 4) << int(id);
        // Id 8 lies past the table and matches none of these.
        EXPECT_EQ(dynamic_cast<US_IMD3_test*>(created.get()) != nullptr, id == 2) << int(id);
        // The spectrum analyser is mode 0 and every id past the table; every mode but the
        // pulse-echo test and the scope is of its family.
        EXPECT_EQ(dynamic_cast<US_spana*>(created.get()) != nullptr, id != 1 && id != 7) << int(id);
        // Every row of the table is built.
        EXPECT_NE(created, nullptr) << int(id);
    }
}
} // namespace
