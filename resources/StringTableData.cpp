// Every operator text in English and Chinese, sorted by id. Ids step by four (two
// further ids stay blank after each pair) unless a group was laid out otherwise.
#include "resources/StringTableData.h"

namespace {

const StringRow kRows[] = {
    // Banners over the graph.
    {900, "Over drive!", "过载!"},
    {905, "Low Battery!", "电池电量低!"},
    {913, "File-locked. Wait!", "文件已锁定, 请稍候!"},
    // Frequency keypad: the up/down toggle of a selected band.
    {1302, "Toggle Up \nDown band", "切换上行\n下行频段"},
    // The mode key.
    {1945, "MODE", "模式"},
    // Paging keys of the selection lists.
    {2620, "Next page", "下一页"},
    {2624, "Prev page", "上一页"},
    // Frequency keypad: channel key and the user frequencies.
    {2688, "Channel:\n", "信道:\n"},
    {2692, "Save/Recall\nUser freq", "保存/调用\n用户频率"},
    {2696, "Save Frequency to User-Ch", "保存频率到用户信道"},
    {2700, "Select Frequency from User-Ch", "从用户信道选择频率"},
    {2704, "Reset all frequency lists to defaults", "所有频率列表恢复默认"},
    // Stored files.
    {2876, "No files found", "未找到文件"},
    {3135, "Select an action", "选择操作"},
    // The operator dialogs' own texts.
    {3900, "Make a selection", "请选择"},
    {3904, "Done (OK)", "完成 (确定)"},
    {3908, "Cancel", "取消"},
    {3912, "OK", "确定"},
    {3916, "Yes", "是"},
    {3920, "No", "否"},
    {3924, "Information", "信息"},
    {3928, "N/A", "无"},
    {3932, "Enter IP addresses", "输入IP地址"},
    {3936, "VKA IP addr:", "VKA IP地址:"},
    {3940, "Gatewap IP addr:", "网关IP地址:"},
    {3944, "Server IP addr:", "服务器IP地址:"},
    {3948, "Server contact enabled\n( Disable it )", "服务器连接已启用\n( 点击禁用 )"},
    {3952, "Server contact disabled\n( Enable it )", "服务器连接已禁用\n( 点击启用 )"},
    {3956, "IP byte", "IP字节"},
    {3960, "BACK", "退格"},
    {3964, "CLR", "清除"},
    {3968, "Alpha-numeral keyboard", "字母数字键盘"},
    // The numeric keypad's keys and texts.
    {3972, "Back", "退格"},
    {3976, "Up", "增加"},
    {3980, "Down", "减少"},
    {3984, "MHz (OK)", "MHz (确定)"},
    {3988, "GHz (OK)", "GHz (确定)"},
    {3992, "Range", "范围"},
    {3996, "MHz,Band,GSCN,ARFCN\n", "MHz,频段,GSCN,ARFCN\n"},
    {4000, "By MHz/GHz", "按MHz/GHz"},
    {4004, "By SSB-GSCN", "按SSB-GSCN"},
    {4008, "By NR-ARFCN", "按NR-ARFCN"},
    {4012, "E-UTRA uplink", "E-UTRA上行"},
    {4016, "E-UTRA downlink", "E-UTRA下行"},
};

} // namespace

std::span<const StringRow> StringTableRows() { return kRows; }
