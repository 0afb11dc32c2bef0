#include "core/DefaultSettingsImage.h"

#include <bit>

#include "core/InstrumentVariant.h"
#include "core/SpectrumSetupFields.h"
#include "platform/ByteOrder.h"

DefaultSettingsImage g_defaultSettings;
uint8_t g_settingsLoaded = 0;
uint16_t g_imdToneKhz = 2000;
uint16_t g_imdSpacingKhz = 100;

uint32_t DefaultSettingsImage::Word(size_t index) const { return ReadU32(bytes.data() + 4 * index); }
void DefaultSettingsImage::SetWord(size_t index, uint32_t value) { WriteU32(bytes.data() + 4 * index, value); }
uint16_t DefaultSettingsImage::U16(size_t offset) const { return ReadU16(bytes.data() + offset); }
void DefaultSettingsImage::SetU16(size_t offset, uint16_t value) { WriteU16(bytes.data() + offset, value); }

CommonSettingsBlock DefaultSettingsImage::Template() const
{
    return CommonSettingsBlock::FromBytes(bytes.data() + kTemplateOffset);
}

void DefaultSettingsImage::SetTemplate(const CommonSettingsBlock& settings)
{
    settings.ToBytes(bytes.data() + kTemplateOffset);
}

uint32_t DefaultSettingsImage::ComputeChecksum() const
{
    uint32_t sum = 0;
    for (size_t i = 0; i < kWords - 1; ++i)
        sum += Word(i);
    return sum;
}

namespace {
// Channel-list bytes used by the presets (offsets inside one 64-byte list).
constexpr size_t kListSsbCase = 1;
constexpr size_t kListNrParameter = 3;
constexpr size_t kListDuplex = 9;
constexpr size_t kListTechnology = 20;
constexpr size_t kListCount = 22;
constexpr size_t kListChannels = 24;

void SetChannelList(DefaultSettingsImage& image, uint8_t technology, std::initializer_list<uint32_t> khz)
{
    uint8_t* list = image.bytes.data() + DefaultSettingsImage::kLatestChannelListsOffset +
                    DefaultSettingsImage::kChannelListSize * technology;
    const bool nr30 = technology == 3;
    const bool nr = technology >= 2;
    list[kListSsbCase] = nr30 ? 3 : 0;
    list[kListNrParameter] = nr ? (nr30 ? 100 : 40) : 0;
    list[kListDuplex] = nr ? 0 : technology;
    list[kListTechnology] = technology;
    list[kListCount] = uint8_t(khz.size());
    size_t i = 0;
    for (uint32_t f : khz)
        WriteU32(list + kListChannels + 4 * i++, f);
}

// The real-time modes' fast RBW column: points 1000 kHz / (2^(13 + row) x 1) apart.
constexpr uint32_t kFactoryFastRateKhz = 1000, kFactoryFastDivisor = 1, kFactoryFastExponent = 13;

void SetWords(DefaultSettingsImage& image, size_t offset, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) {
        WriteU32(image.bytes.data() + offset, w);
        offset += 4;
    }
}

CommonSettingsBlock FactoryTemplate(uint8_t variant)
{
    CommonSettingsBlock t;
    t.Set(Settings::kAveragingCount, 1);
    t.Set(Settings::kReceiverGainCode, 60); // 0 dB
    t.Set(Settings::kDigitalGain, 4);
    t.Set(Settings::kBatteryMinutes, 0x1FF);
    t.Set(Settings::kGainOffsetCode, 64);   // no gain offset
    if (variant == InstrumentVariant::kHxt) {
        t.Set(Settings::kModeFamilyBits, 0x12);
        t.w[1] = 0x3F000000;
    } else {
        t.Set(Settings::kCenterFrequencyKhz, 875000);
    }
    return t;
}
} // namespace

void InitDspSettingsDefaults(uint8_t variant)
{
    DefaultSettingsImage& image = g_defaultSettings;
    image.SetTemplate(FactoryTemplate(variant));
    image.bytes[DefaultSettingsImage::kVariantOffset] = variant;
    image.SetU16(DefaultSettingsImage::kAveragingOffset, 1);
    image.SetU16(DefaultSettingsImage::kMagicOffset, DefaultSettingsImage::kMagic);
    if (variant == InstrumentVariant::kHxt) {
        image.SetU16(DefaultSettingsImage::kWaveSpeedOffset, 5893); // steel, m/s
        // Starting values of the ultrasonic modes; each mode's own setup reads them.
        // Pulse-echo test (bytes 84..95 hold packet bytes 24..35): compression 2, a
        // 5000 kHz transducer, log dB, the time domain over 100 us, trace point i at
        // i x 100 / 1000 us until the DSP says otherwise.
        uint8_t* echo = image.bytes.data() + 84;
        echo[1] = 2;
        WriteU16(echo + 2, 5000);
        WriteU16(echo + 6, 100);
        WriteU16(echo + 8, 1000);
        WriteU16(echo + 10, 100);
        // Oscilloscope (bytes 276..315 hold packet bytes 24..63): 100 us at 1000 samples
        // (a sample lasts 100 / 1000 us), up to 16 TX cycles, 1.0 V full scale, the
        // graph's width showing 1000 samples and a delay of up to four widths more.
        uint8_t* scope = image.bytes.data() + 276;
        WriteU16(scope + 0, 100);
        scope[3] = 16;
        WriteU16(scope + 6, 1000);
        WriteU16(scope + 8, 100);
        WriteU32(scope + 12, std::bit_cast<uint32_t>(1.0f));
        WriteU32(scope + 20, 1000);
        WriteU32(scope + 28, 4000);
        // Capacitor and impedance test (bytes 148..167 hold packet bytes 24..43): a 10 MHz
        // span, 10 kHz per point (R 10 over F 125 x 2^3) from point 3 (30 kHz) on, the
        // impedance display, the serial model, Cx-D points at 100, 500, 1000 and 2000 kHz.
        {
            uint8_t* ets = image.bytes.data() + 148;
            WriteU16(ets, 5000);
            ets[4] = 10;
            ets[5] = 125;
            ets[6] = 3;
            ets[10] = 1;
            ets[11] = 3;
            WriteU16(ets + 12, 100);
            WriteU16(ets + 14, 500);
            WriteU16(ets + 16, 1000);
            WriteU16(ets + 18, 2000);
        }
        // Response and deconvolution tests (bytes 188..203 and 224..239 hold packet bytes
        // 24..39): a 5000 kHz centre, points R 100 x 1000 / (F 1 x 2^13) kHz apart, no
        // compression, the frequency domain, a 20 us time span, a window of 50 %.
        for (size_t offset : {size_t(188), size_t(224)}) {
            uint8_t* response = image.bytes.data() + offset;
            WriteU16(response, 5000);
            response[4] = 100;
            response[5] = 1;
            response[6] = 13;
            response[9] = 2;
            response[13] = 50;
        }
        // Nonlinear ultrasound test (bytes 116..127 hold packet bytes 24..35): the IMD3 test
        // at the last tone and spacing, the span half the tone, points spaced 125 x 1000 /
        // (1 x 2^16) kHz from point 786 on until the DSP says otherwise.
        SetWords(image, 116,
                 {(g_imdToneKhz & 0x7FFFu) | (1u << 15) | (1u << 17) | (uint32_t(g_imdSpacingKhz & 0x1FFFu) << 19),
                  125u | (1u << 8), 16u | (786u << 8)});
        // Pulsed test (bytes 260..275 hold packet bytes 24..39): 5-cycle bursts at 5 MHz,
        // a 200 us interval unit shown over 100 us, 1001 points spaced 100 x 1000 /
        // (5 x 1000) = 20 kHz apart in the pulse spectrum until the DSP says otherwise.
        uint8_t* pulse = image.bytes.data() + 260;
        pulse[0] = 5;
        pulse[1] = 5;
        pulse[2] = 100;
        pulse[3] = 5;
        WriteU16(pulse + 4, 200);
        WriteU16(pulse + 6, 100);
        WriteU16(pulse + 8, 1001);
        WriteU16(pulse + 10, 1000);
        WriteU32(pulse + 12, 0x40A00000u); // 5.0f MHz
        // Spectrum analyser (bytes 44..63): the 10 MHz span, points spaced by a rate of
        // 100 over 2^(6 + 7) x 1 (12207.03 Hz), the TX tone off.
        SetWords(image, 44, {4u | (6u << 28), (1u << 11) | (100u << 21)});
        return;
    }
    CommonSettingsBlock t = image.Template();
    t.Set(Settings::kVkaFamilyBits, 0);
    image.SetTemplate(t);
    // Spectrum analyser: span index 1, RBW code 4, and the fast column's rate, 1000 kHz
    // over 2^13 x 1 as the other real-time modes have it, until the instrument tells its own.
    const size_t spectrumWord = DefaultSettingsImage::kSpectrumSettingsOffset / 4;
    uint32_t spectrum = image.Word(spectrumWord);
    spectrum = SpectrumSetup::kSpanIndex.Insert(spectrum, 1);
    spectrum = SpectrumSetup::kSpanExtra.Insert(spectrum, 0);
    spectrum = SpectrumSetup::kRbwCode.Insert(spectrum, 4);
    image.SetWord(spectrumWord, spectrum);
    uint32_t rate = image.Word(spectrumWord + 1);
    rate = SpectrumSetup::kFastRbwNumerator.Insert(rate, kFactoryFastRateKhz);
    rate = SpectrumSetup::kFastRbwDivisor.Insert(rate, kFactoryFastDivisor);
    image.SetWord(spectrumWord + 1, rate);
    image.SetWord(spectrumWord + 2,
                  SpectrumSetup::kFastRbwExponent.Insert(image.Word(spectrumWord + 2), kFactoryFastExponent));
    // Wide-span analyser: the first wide span with RBW code 2, six RBW choices until the
    // instrument tells its own.
    SetWords(image, 64, {2u << 28, 0, 5});
    // Continuous DPX: span index 1, RBW code 1 of the fast column, whose spacing is
    // 1000 kHz / 2^(13 + i).
    SetWords(image, 96, {1u | 1u << 28, 1u << 11 | 1000u << 21, 13});
    // Time-domain power and spectrum: the 50 MHz span with the left RBW of the rate
    // 1000 / (2^13 x 1) MHz, 20 ms of time span, the focal window at 0 us, 250 us wide.
    SetWords(image, 204, {1u | 1u << 28, 1u << 11 | 1000u << 21, 13u | 20u << 18, 0, 0x0FA00000});
    // Phase noise: start decade 1 and stop decade 5 (10 Hz .. 100 kHz offsets).
    image.bytes[318] = 1;
    image.bytes[319] = 5;
    // LTE cells (bytes 348..359 hold packet bytes 24..35): the SSS correlation display,
    // a 10 MHz search bandwidth, FDD.
    image.bytes[348 + 8] = 10;
    // LTE blind scan (bytes 380..391 hold packet bytes 24..35): band 5's downlink,
    // 869 .. 894 MHz.
    image.bytes[380 + 4] = 869 & 0xFF;
    image.bytes[380 + 5] = 869 >> 8;
    image.bytes[380 + 6] = 894 & 0xFF;
    image.bytes[380 + 7] = 894 >> 8;
    // Direction finding: the 10 MHz span, RBW code 2, integrated power over half the span.
    SetWords(image, 392, {4u | 2u << 28, 0, 0, 0, 50});
    // The channel scan starts with the latest list of its technology.
    SetChannelList(image, 0, {1850000, 1870000});
    SetChannelList(image, 1, {2350000, 2595000});
    SetChannelList(image, 2, {763250, 873750});
    SetChannelList(image, 3, {2524950, 3408960, 3509760});
    image.bytes[DefaultSettingsImage::kTechnologyOffset] = 3;
    // Multi-channel power (bytes 412..475 hold packet bytes 24..87): the 10 MHz span with
    // RBW row 1, the fast RBW's rate 1000 / (2^(13 + row) x 1) MHz, one recording a second
    // at most, a trigger 10 dB above the noise floor, three FDD-LTE channels.
    SetWords(image, 412, {4u | 1u << 29, 1u << 11 | 1000u << 21, 13, 0, 1000});
    image.bytes[412 + 23] = 10;
    image.bytes[412 + kListTechnology] = 0;
    image.bytes[412 + kListCount] = 3;
    SetWords(image, 412 + 24, {881500, 1842500, 2140000});
}
