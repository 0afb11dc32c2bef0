#include "modes/ModeFactories.h"

#include <array>

#include "app/ModeCatalog.h"
#include "app/ModeFactory.h"
#include "core/InstrumentVariant.h"
#include "modes/cellular/BSCAN_Test.h"
#include "modes/cellular/ChScan_Test.h"
#include "modes/cellular/MCHPWR_test.h"
#include "modes/cellular/G5NR_Test.h"
#include "modes/cellular/GSMEDGE_Test.h"
#include "modes/cellular/NBIOT_Test.h"
#include "modes/cellular/LTE4G_Test.h"
#include "modes/spectrum/ACP_Test.h"
#include "modes/spectrum/DPX_block.h"
#include "modes/spectrum/DPX_cont.h"
#include "modes/spectrum/MADF_test.h"
#include "modes/spectrum/PEB_VNA_spana.h"
#include "modes/spectrum/PHNS_test.h"
#include "modes/spectrum/SPANA_Test.h"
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

namespace {
using Creator = TestBase* (*)(MainWindowKeys*, DspCommandPacket*, uint8_t variant, std::FILE* debugLog);

struct ModeRow {
    int menuTextId;
    int titleId;
    Creator create; // null while the mode is not part of this program
};

// The RF analyser's modes by ModeId (the network-analyser variant switches with the same
// table). An unknown ModeId falls back to the spectrum analyser.
constexpr std::array<ModeRow, 16> kVkaModes{{
    {2450, 2450, CreateSpanaTest}, // real-time spectrum analyser
    {2454, 2454, CreateWspanaTest}, // wide-span analyser
    {2458, 2458, CreateDpxCont},   // continuous DPX
    {2462, 2462, CreateDpxBlock},  // block DPX
    {2466, 2466, CreateSpectrogram}, // spectrogram
    {2470, 2470, CreateTdsaTest},  // time-domain power and spectrum
    {2474, 2474, CreateAcpTest},   // adjacent channel power
    {2478, 2478, CreatePhnsTest},  // phase noise
    {2482, 2482, CreateLte4gTest}, // LTE
    {2486, 2486, CreateG5nrTest},  // 5G NR
    {2490, 2490, CreateNbiotTest}, // NB-IoT
    {2494, 2450, CreateGsmEdgeTest}, // GSM/EDGE, shown under the analyser's title
    {2498, 2498, CreateChScanTest}, // channel scanner
    {2502, 2502, CreateBscanTest}, // LTE blind scanner
    {2506, 2506, CreateMadfTest},  // direction finding
    {2510, 2510, CreateMchpwrTest}, // multi-channel power and recording
}};

// The ultrasonic variant's modes by ModeId, which is also the menu item. An unknown
// ModeId falls back to mode 0.
constexpr std::array<ModeRow, 8> kHxtModes{{
    {2450, 2450, CreateUsSpana}, // ultrasonic spectrum analyser
    {2514, 2514, CreateEcsndTest}, // pulse-echo test
    {2518, 2518, CreateUsImd3Test}, // nonlinear intermodulation
    {2526, 2526, CreateGrespTest}, // frequency and time-domain response
    {2534, 2534, CreatePhd2Test}, // pulsed test and second harmonic
    {2530, 2530, CreateHrespTest}, // deconvolution
    {2522, 2522, CreateGainRespTest}, // capacitor and impedance
    {2538, 2538, CreateTdScope}, // time-domain scope
}};

const ModeRow& RowOf(uint8_t variant, uint8_t modeId)
{
    if (variant == InstrumentVariant::kHxt)
        return modeId < kHxtModes.size() ? kHxtModes[modeId] : kHxtModes[0];
    return modeId < kVkaModes.size() ? kVkaModes[modeId] : kVkaModes[0];
}

TestBase* Create(uint8_t variant, uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet,
                 std::FILE* debugLog)
{
    const ModeRow& row = RowOf(variant, modeId);
    // The network-analyser instrument's analyser reads its markers on a time scale.
    if (variant == InstrumentVariant::kPeb && &row == &kVkaModes[0])
        return CreatePebVnaSpana(window, packet, variant, debugLog);
    return row.create ? row.create(window, packet, variant, debugLog) : nullptr;
}
} // namespace

TestBase* CreateVkaTest(uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet, uint8_t variant,
                        std::FILE* debugLog)
{
    return Create(variant == InstrumentVariant::kHxt ? uint8_t(InstrumentVariant::kVka) : variant, modeId, window, packet,
                  debugLog);
}

TestBase* CreateHxtTest(uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet, std::FILE* debugLog)
{
    return Create(InstrumentVariant::kHxt, modeId, window, packet, debugLog);
}

void InstallModeFactories()
{
    SetModeFactory([](uint8_t variant, uint8_t modeId, MainWindowKeys* window, DspCommandPacket* packet,
                      std::FILE* debugLog) -> TestBase* {
        if (variant == InstrumentVariant::kHxt)
            return CreateHxtTest(modeId, window, packet, debugLog);
        return CreateVkaTest(modeId, window, packet, variant, debugLog);
    });
    SetModeCatalog([](uint8_t variant, uint8_t modeId) {
        const bool known = variant == InstrumentVariant::kHxt ? modeId < kHxtModes.size() : modeId < kVkaModes.size();
        const ModeRow& row = RowOf(variant, modeId);
        ModeCatalogEntry entry;
        entry.menuTextId = known ? row.menuTextId : 0;
        entry.titleId = row.titleId;
        entry.available = row.create != nullptr;
        return entry;
    });
}
