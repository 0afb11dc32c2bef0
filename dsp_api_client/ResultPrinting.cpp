// The tabulated print of each result type.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp_api_client/ApiClient.h"
#include "dsp_api_client/ResultFile.h"

namespace api {
namespace {
constexpr int kMaxCells = 8;
// With at most 8 cells, the u32 MIB words start at 196 and end at 196 + 32 = 228.
constexpr size_t kCellRecordBytes = 228; // through the MIB words
constexpr size_t kPolarTableAt = 12;
// The table needs 12 + 256 = 268 bytes, which is checked before anything is printed or written.
constexpr size_t kPolarEntries = 256;

// The four bytes are reinterpreted as IEEE float bits through memcpy.
float ReadFloat(const uint8_t* p)
{
    uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
int16_t ReadI16(const uint8_t* p) { return int16_t(ReadU16(p)); }

// One quality line: the share of signal q (floored so that a zero quality stays finite).
void PrintQuality(uint16_t raw, bool evm)
{
    // A raw 32767 gives q of about 0.5, so SNR is about 0 dB and EVM about 100%. A raw 0 becomes
    // 1e-5, giving about -50 dB. A raw 65535 prints a fixed 90 dB.
    double q = std::clamp(raw / 65535.0, 1e-5, 1.0);
    if (evm)
        std::printf("EVM=%.1f%%\n", 100.0 * std::sqrt((1.0 - q) / q));
    else
        std::printf("SNR=%.1f dB\n", q >= 1.0 ? 90.0 : 10.0 * std::log10(q / (1.0 - q)));
}
} // namespace

// Per-cell u16 arrays start at 2, 18, 34 and 50 for the powers, at 66, 82, 98 and 114 for the
// qualities, and at 130, 146 and 162 for ID, delay and df. RSRQ bytes start at 186. The cell count
// in c[0] is printed as given but capped at 8 for the loop.
void PrintCellInfo(const uint8_t* c, size_t bytes, uint8_t type)
{
    if (bytes < kCellRecordBytes)
        return;
    const int n = std::min<int>(c[0], kMaxCells);
    // EVM is printed instead of SNR only when the optional byte 230 is present and equals 2.
    const bool evm = bytes > 230 && c[230] == 2;
    std::printf("cc=%d\n", int(c[0]));
    for (int k = 0; k < n; ++k) {
        const size_t i16 = 2 * size_t(k);
        const uint16_t id = ReadU16(c + 130 + i16);
        if (type == 9)
            std::printf("CID(BIX)=%d(%d)\n", id >> 3, id & 7);
        else
            std::printf("CID=%d\n", int(id));
        std::printf("PSS_pwr(dly)=%.1f(%d)\n", ReadI16(c + 2 + i16) * 0.01, int(ReadI16(c + 146 + i16)));
        PrintQuality(ReadU16(c + 66 + i16), evm);
        std::printf("SSS_pwr=%.1f\n", ReadI16(c + 18 + i16) * 0.01);
        PrintQuality(ReadU16(c + 82 + i16), evm);
        if (int8_t rsrq = int8_t(c[186 + size_t(k)]); rsrq != 127)
            std::printf("RSRQ=%d dB\n", int(rsrq));
        std::printf("RS_pwr=%.1f\n", ReadI16(c + 34 + i16) * 0.01);
        PrintQuality(ReadU16(c + 98 + i16), evm);
        std::printf("PBCH_pwr=%.1f\n", ReadI16(c + 50 + i16) * 0.01);
        PrintQuality(ReadU16(c + 114 + i16), evm);
        const int16_t df = ReadI16(c + 162 + i16);
        const uint32_t mib = ReadU32(c + 196 + 4 * size_t(k));
        // A df of 0x7FFF means no df, and type 10 prints df without an SFN.
        if (df == 0x7FFF) {
            std::printf("No df info\n");
        } else if (type == 10) {
            std::printf("df=%d\n", int(df));
        } else if (mib == 0xFFFFFFFFu) {
            std::printf("No MIB data\n");
        } else {
            // For type 9, 0x0A000050 gives (5 << 4) | 5 = 85. For other types, the SFN is bits 10
            // to 17 of the word, kept at their value positions 2 to 9.
            uint32_t sfn = type == 9 ? ((((mib >> 25) << 4) & 0x3FF) | ((mib >> 4) & 0xF)) : ((mib >> 8) & 0x3FC);
            std::printf("SFN(df)=%u(%d)\n", sfn, int(df));
        }
        if (mib == 0xFFFFFFFFu)
            std::printf("No MIB data\n");
        else
            std::printf("MIB=%x\n", mib);
    }
}

// Prints family 1 and family 2 results. Any other family prints nothing and returns true. Each
// case reads only after has() confirms the bytes are there. False comes only from a polar file
// that was not written whole.
bool PrintTabulatedResult(const uint8_t* r, const ResultInfo& info, uint8_t family)
{
    auto has = [&](size_t n) { return info.bytes >= n; };
    if (family == 1) {
        switch (info.type) {
        case 2:
            if (has(4)) {
                uint32_t w = ReadU32(r);
                // Bits 3 to 12 times 0.1 give the imd, so a raw 250 prints 25.0 dB. The bits from
                // 13 up are scaled by 1e-4.
                std::printf("imd: %f dB, gamma_beta=%f\n", ((w >> 3) & 0x3FF) * 0.1, (w >> 13) * 1e-4);
            }
            break;
        case 4:
            if (has(8))
                std::printf("beta0=%f, gamma0=%f\n", double(ReadFloat(r)), double(ReadFloat(r + 4)));
            break;
        case 5:
            if (has(8))
                std::printf("rho=%f, evm=%f\n", double(ReadFloat(r)), double(ReadFloat(r + 4)));
            break;
        case 6:
            // The capacitor figures: four u16 frequencies, then the capacitances.
            if (has(16))
                std::printf("Cp: %f, %f\n", double(ReadFloat(r + 8)), double(ReadFloat(r + 12)));
            break;
        case 7:
            if (has(4))
                std::printf("DSP delay offset=%d\n", int(ReadU32(r)));
            break;
        default: break;
        }
        return true;
    }
    if (family != 2)
        return true;
    std::printf("tid=%d\n", int(info.type));
    switch (info.type) {
    case 6:
        if (has(4))
            std::printf("nch: %u\n", ReadU32(r) & 0xF);
        break;
    case 8:
    case 9:
    case 10: PrintCellInfo(r, info.bytes, info.type); break;
    case 11:
        // Reading byte 256 needs 257 bytes.
        if (has(257))
            std::printf("last BSIC=%d\n", int(int8_t(r[256]))); // -1: none yet
        break;
    case 13:
        if (has(1))
            std::printf("cidcnt: %d\n", int(r[0]));
        break;
    case 14:
        if (has(kPolarTableAt + kPolarEntries)) {
            // The antenna index comes from bits 22 to 25 of echo word 4, not from the result
            // bytes.
            std::printf("Direction=%d deg; Current antenna index=%d\n", int(ReadI16(r + 8)),
                        int(Bits(info.echo[4], 22, 4)));
            // Told once the file stands whole under its name, never before.
            constexpr const char* kPolarFile = "MADF_polar_results.txt";
            std::string text;
            // Each of the 256 table bytes becomes one decimal line.
            for (size_t j = 0; j < kPolarEntries; ++j)
                text += std::to_string(unsigned(r[kPolarTableAt + j])) + "\n";
            if (!WriteResultFile(kPolarFile, text)) {
                std::printf("Save failed: %s could not be written\n", kPolarFile);
                return false;
            }
            std::printf("Polar plot results sent to file named %s\n", kPolarFile);
        }
        break;
    case 15:
        if (has(14))
            std::printf("tpwr: %d, res_ix=%d\n", int(ReadI16(r + 4)), int(ReadU16(r + 12)));
        break;
    default: break;
    }
    return true;
}

} // namespace api
