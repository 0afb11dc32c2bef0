// Every operator text in English and Chinese, sorted by id. Ids step by four (two
// further ids stay blank after each pair) unless a group was laid out otherwise.
#include "resources/StringTableData.h"

namespace {

const StringRow kRows[] = {
    // The mode key.
    {1945, "MODE", "模式"},
    // Paging keys of the selection lists.
    {2620, "Next page", "下一页"},
    {2624, "Prev page", "上一页"},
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
};

} // namespace

std::span<const StringRow> StringTableRows() { return kRows; }
