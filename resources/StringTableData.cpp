// Every operator text in English and Chinese, sorted by id. Ids step by four (two
// further ids stay blank after each pair) unless a group was laid out otherwise.
#include "resources/StringTableData.h"

namespace {

const StringRow kRows[] = {
    // Banners over the graph.
    {900, "Over drive!", "过载!"},
    {905, "Low Battery!", "电池电量低!"},
    {913, "File-locked. Wait!", "文件已锁定, 请稍候!"},
    // Level, gain and tool key captions.
    {950, "Reference Level\n", "参考电平\n"},
    {954, "DispGain\n", "显示增益\n"},
    {1000, "Unit/div: ", "单位/格: "},
    {1035, "Log_dB scale", "对数dB刻度"},
    {1039, "Linear Scale", "线性刻度"},
    {1043, "Full Wave", "全波"},
    {1079, "PreAmp: ", "前置放大: "},
    {1083, "AutoCtrl: ", "自动控制: "},
    {1104, "Attn: ", "衰减: "},
    {1116, "GainOffset: ", "增益偏移: "},
    {1132, "RX gain\n", "接收增益\n"},
    {1170, "Averaging: ", "平均次数: "},
    {1210, "Screen Capture\nIQ capture\nAudio etc", "屏幕截图\nIQ采集\n音频等"},
    {1222, "Screen Capture\nResults capture", "屏幕截图\n结果采集"},
    {1250, "SW Upgrade\nFile Export\nGNSS+SysInfo", "软件升级\n文件导出\nGNSS+系统信息"},
    {1262, "SW Upgrade\nFile Export\nSysInfo", "软件升级\n文件导出\n系统信息"},
    {1270, "Frequency\n", "频率\n"},
    {1278, "Center Freq\n", "中心频率\n"},
    // Frequency keypad: the up/down toggle of a selected band.
    {1302, "Toggle Up \nDown band", "切换上行\n下行频段"},
    // Spectrum analyser: span and resolution keys.
    {1314, "Span\n", "扫宽\n"},
    {1394, "RBW\n", "分辨率带宽\n"},
    {1414, "Select an RBW. The left column is the 'rational ones', but the right column is the faster ones",
     "选择分辨率带宽。左列为整数值, 右列为更快的值"},
    // Spectrum analyser: the trace mode key.
    {1450, "Trace Mode\n", "迹线模式\n"},
    {1454, "Single Trace", "单迹线"},
    {1458, "3-trace: Min-Max-Hold+Real-time", "3迹线: 最小-最大保持+实时"},
    {1462, "Single trace with positive peak", "单迹线正峰值"},
    {1466, "Single trace with negative peak", "单迹线负峰值"},
    // Ultrasonic variant: the transmitter key.
    {1522, "TX gain+pause\n", "发射增益+间隔\n"},
    // Spectrum analyser: saved trace, sync trigger and detection keys.
    {1703, "Save/Recall\nTrace", "保存/调用\n迹线"},
    {1778, "SyncTrig: ", "同步触发: "},
    {1782, "Set Trigger Period in ms (0 means \"OFF\")", "设置触发周期, 毫秒 (0表示\"关闭\")"},
    {1798, "ModDet: ", "调制识别: "},
    {1866, "Sync trigger ", "同步触发 "},
    {1870, "Turn ON Demod Detection", "打开调制识别"},
    {1874, "Turn OFF Demod Detection", "关闭调制识别"},
    // The mode key.
    {1945, "MODE", "模式"},
    // The bottom keys: markers and record/replay.
    {1950, "MK Left", "标记左移"},
    {1954, "MK Right", "标记右移"},
    {1958, "Prev Peak", "上一峰值"},
    {1962, "Next Peak", "下一峰值"},
    {2050, "Record/Replay", "记录/回放"},
    {2054, "Replay+", "回放+"},
    {2058, "Replay-", "回放-"},
    // Spectrum analyser: titles over the graph.
    {2120, "Real Time Spectrum Analyzer: dBm vs MHz", "实时频谱分析仪: dBm 对 MHz"},
    {2124, "Real Time Spectrum Analyzer: Amplitude(%) vs MHz", "实时频谱分析仪: 幅度(%) 对 MHz"},
    {2128, "Sync triggered mode. Click the middle screen to move the trigger forward by 1/10 sync period",
     "同步触发模式。点击屏幕中部将触发点前移1/10同步周期"},
    {2132, "Real Time Spectrum Analyzer: dBuV/m vs MHz", "实时频谱分析仪: dBuV/m 对 MHz"},
    {2450, "Real time SA", "实时频谱分析"},
    {2514, "HXT Test", "HXT测试"},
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
    // The main window's title.
    {3070, "Orva Vozuduzozav", "Orva Vozuduzozav 仪器"},
    {3075, "Orva Vozuduzozav Signal Analyser", "Orva Vozuduzozav 信号分析仪"},
    // Lists of choices.
    {3135, "Select an action", "选择操作"},
    // Main window messages: warnings, start-up failures, closing.
    {3380, "Increase the CMPR to avoid aliasing!", "请增大CMPR以避免混叠!"},
    {3484, "Will force to 'Full band ZIF mode' for such low Fc.", "中心频率过低, 将强制使用'全频段零中频模式'。"},
    {3488, "To accomodate low-band, the sweeping step must be 50 MHz.", "为适应低频段, 扫描步进必须为50 MHz。"},
    {3492, "Max SPAN setting is 50 MHz for low band!", "低频段最大扫宽为50 MHz!"},
    {3504, "No connection to DSP or DSP is already in use!", "无法连接DSP, 或DSP已被占用!"},
    {3508, "DSP and GUI software version mismatch!", "DSP与界面软件版本不匹配!"},
    {3512, "No DSP, check IP address or DSP is already in use!", "未找到DSP, 请检查IP地址, 或DSP已被占用!"},
    {3520, "Test starting resource error!", "测试启动资源错误!"},
    {3524, "Caution: Do not turn off PC from StartUp menu!\nUse the instrument's push button only!", "注意: 请勿从开始菜单关闭电脑!\n只能使用仪器的按键关机!"},
    {3552, "File handling in progress. Do not close. Wait!", "文件处理中, 请勿关闭, 请稍候!"},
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
