#pragma once
// The on-screen numeric keypad through which the operator enters every number. Four
// kinds: a signed or an unsigned whole number, a decimal number with up to four
// decimals, and a frequency in MHz with 100-Hz resolution. A value typed outside the
// limits is clamped into them, never refused. The frequency kind also offers keys that
// choose a band, a channel or a user frequency instead of a typed value; the caller reads
// which one from the action.
#include <cstdint>
#include <string>

#include "platform/gui/Dialog.h"
#include "ui/ColorButton.h"

namespace NumKeyPadKind {
constexpr int SignedInteger = 0;   // result in m_signedValue
constexpr int UnsignedInteger = 1; // result in m_value
constexpr int Decimal = 2;         // result in m_integerPart . m_thousandths m_fourthDigit
constexpr int Frequency = 3;       // the same as MHz, kHz and the 100-Hz digit, plus m_action
} // namespace NumKeyPadKind

// What the frequency keypad asks its caller to do after OK.
namespace NumKeyPadAction {
constexpr uint8_t Value = 0;          // a value was accepted (MHz or GHz key)
constexpr uint8_t BandSelect = 1;     // open the band menu
constexpr uint8_t BandChannel = 2;    // enter a channel of the selected E-UTRA band
constexpr uint8_t GscnChannel = 3;    // enter a GSCN
constexpr uint8_t NrArfcnChannel = 4; // enter an NR-ARFCN
constexpr uint8_t ToggleUplink = 5;   // switch the selected band between uplink and downlink
constexpr uint8_t UserChannel = 8;    // + 0 save, + 1 recall, + 2 reset the user frequencies
} // namespace NumKeyPadAction

// Desktop templates by kind (the embedded ones are one lower) and control ids.
constexpr int kNumKeyPadTemplates[4] = {144, 146, 148, 150};
constexpr int kNumKeyPadRangeId = 151;
constexpr int kNumKeyPadDisplayId = 152;
constexpr int kNumKeyPadFirstDigitId = 153; // '0' .. '9' at 153 .. 162
constexpr int kNumKeyPadBackId = 163;
constexpr int kNumKeyPadClearId = 164;
constexpr int kNumKeyPadUpId = 165;
constexpr int kNumKeyPadDownId = 166;
constexpr int kNumKeyPadPointId = 167;
constexpr int kNumKeyPadMinusId = 168;
constexpr int kNumKeyPadBandId = 169;
constexpr int kNumKeyPadGhzId = 170;
constexpr int kNumKeyPadUserFrequencyId = 171;
constexpr int kNumKeyPadChannelId = 172;
constexpr int kNumKeyPadMaxText = 10;

class NumKeyPad_Dlg : public CDialog {
public:
    // digit100Hz: the 100-Hz digit of a frequency (kind 3). unused: kept for callers that
    // pass it; the keypad does not read it. The limits are whole units (MHz in kind 3); in
    // kind 1 their absolute values are taken. current is in the kind's unit.
    NumKeyPad_Dlg(int kind, std::string title, int digit100Hz, int unused, CWnd* parent, double minimum,
                  double maximum, double current);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(int controlId) override;

    int m_kind;
    std::string m_title;
    int32_t m_signedValue = 0, m_signedMinimum = 0, m_signedMaximum = 0;
    uint32_t m_value = 0, m_minimum = 0, m_maximum = 0;
    uint32_t m_integerPart = 0; // MHz in kind 3
    uint32_t m_thousandths = 0; // kHz in kind 3, 0..999
    uint32_t m_fourthDigit = 0; // 100 Hz in kind 3, 0..9
    uint8_t m_action = NumKeyPadAction::Value;
    uint32_t m_gscn = 0;    // of the opening frequency
    uint32_t m_nrArfcn = 0; // of the opening frequency
    float m_minimumShown = 0, m_maximumShown = 0;
    int m_unused;
    std::string m_text; // the entry as shown
    bool m_fresh = true; // the text shows a formatted value that the next key replaces
    bool m_pointPresent = false;
    uint8_t m_pointPosition = 0;
    CColorButton m_keys[24]; // 151 .. 172, then OK and Cancel

private:
    bool IsDecimalKind() const { return m_kind >= NumKeyPadKind::Decimal; }
    CColorButton& Key(int controlId);
    void ShowValue();
    void ShowText();
    void ApplyGhzRule();
    void ShowFrequencyExtras();
    void EditText(int controlId);
    void Step(bool up);
    void Accept(bool gigahertz);
    void EndWithAction(uint8_t action);
    void AskUserFrequency();
};
