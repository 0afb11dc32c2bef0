#pragma once
// The string table: texts by id in groups of four, English at the id, Chinese at id + 1,
// the next two ids blank. Texts are UTF-8 and use "\n" to break a key caption into lines.
#include <string>
#include <string_view>

// The text of exactly this id (English or Chinese twin); null when the id holds no text.
const char* LoadString(int id);

// The text of an English id in the current language (id + g_uiLanguage); empty when
// missing.
std::string LoadUiString(int englishId);

// A text the table holds in English, in the current language; the text itself when no
// row holds it (names, numbers).
std::string UiText(std::string_view english);

// Ids of the texts the operator dialogs show.
namespace StringId {
constexpr int ToggleUpDownBand = 1302;
constexpr int ChannelCaption = 2688;
constexpr int SaveRecallUserFrequency = 2692;
constexpr int SaveFrequencyToUserChannel = 2696;
constexpr int SelectFrequencyFromUserChannel = 2700;
constexpr int ResetFrequencyLists = 2704;
constexpr int NextPage = 2620;
constexpr int PrevPage = 2624;
constexpr int MakeASelection = 3900;
constexpr int DoneOk = 3904;
constexpr int Cancel = 3908;
constexpr int Ok = 3912;
constexpr int Yes = 3916;
constexpr int No = 3920;
constexpr int Information = 3924;
constexpr int NotAvailable = 3928;
constexpr int EnterIpAddresses = 3932;
constexpr int InstrumentIpAddress = 3936;
constexpr int GatewayIpAddress = 3940;
constexpr int ServerIpAddress = 3944;
constexpr int ServerContactEnabled = 3948;
constexpr int ServerContactDisabled = 3952;
constexpr int IpByte = 3956;
constexpr int Back = 3960;
constexpr int Clear = 3964;
constexpr int AlphaKeyboard = 3968;
constexpr int KeypadBack = 3972;
constexpr int KeypadUp = 3976;
constexpr int KeypadDown = 3980;
constexpr int MhzOk = 3984;
constexpr int GhzOk = 3988;
constexpr int Range = 3992;
constexpr int BandKeyHeading = 3996;
constexpr int ByMhzGhz = 4000;
constexpr int BySsbGscn = 4004;
constexpr int ByNrArfcn = 4008;
constexpr int EutraUplink = 4012;
constexpr int EutraDownlink = 4016;
} // namespace StringId
