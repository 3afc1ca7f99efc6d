// control_keynames.cpp: the names that binds and the configuration file give the keys,
// with their keyboard scan codes (extended keys at 0x80 + their code), searched in order.
#include "control.h"

// Each name is paired with one code, and no name or code appears twice, so a lookup in either
// direction has at most one match. Extended keys follow the rule of the file's comment: KpdEnt's
// 0x9c is Enter's 0x1c plus 0x80, and RCtrl's 0x9d is LCtrl's 0x1d plus 0x80. The table must hold
// exactly CONTROL_NUM_KEYNAMES entries. With more, the compiler rejects it. With fewer, the
// trailing entries are zero-initialised, giving a null name and code 0, which any search in order
// would meet.
const ControlKeyName CONTROL_KeyNames[CONTROL_NUM_KEYNAMES] = {
    {"Escape", 0x01},   {"1", 0x02},         {"2", 0x03},        {"3", 0x04},       {"4", 0x05},
    {"5", 0x06},        {"6", 0x07},         {"7", 0x08},        {"8", 0x09},       {"9", 0x0a},
    {"0", 0x0b},        {"-", 0x0c},         {"=", 0x0d},        {"BakSpc", 0x0e},  {"Tab", 0x0f},
    {"Q", 0x10},        {"W", 0x11},         {"E", 0x12},        {"R", 0x13},       {"T", 0x14},
    {"Y", 0x15},        {"U", 0x16},         {"I", 0x17},        {"O", 0x18},       {"P", 0x19},
    {"[", 0x1a},        {"]", 0x1b},         {"Enter", 0x1c},    {"LCtrl", 0x1d},   {"A", 0x1e},
    {"S", 0x1f},        {"D", 0x20},         {"F", 0x21},        {"G", 0x22},       {"H", 0x23},
    {"J", 0x24},        {"K", 0x25},         {"L", 0x26},        {";", 0x27},       {"'", 0x28},
    {"`", 0x29},        {"LShift", 0x2a},    {"Backslash", 0x2b}, {"Z", 0x2c},      {"X", 0x2d},
    {"C", 0x2e},        {"V", 0x2f},         {"B", 0x30},        {"N", 0x31},       {"M", 0x32},
    {",", 0x33},        {".", 0x34},         {"/", 0x35},        {"RShift", 0x36},  {"Kpad*", 0x37},
    {"LAlt", 0x38},     {"Space", 0x39},     {"CapLck", 0x3a},   {"F1", 0x3b},      {"F2", 0x3c},
    {"F3", 0x3d},       {"F4", 0x3e},        {"F5", 0x3f},       {"F6", 0x40},      {"F7", 0x41},
    {"F8", 0x42},       {"F9", 0x43},        {"F10", 0x44},      {"NumLck", 0x45},  {"ScrLck", 0x46},
    {"Kpad7", 0x47},    {"Kpad8", 0x48},     {"Kpad9", 0x49},    {"Kpad-", 0x4a},   {"Kpad4", 0x4b},
    {"Kpad5", 0x4c},    {"Kpad6", 0x4d},     {"Kpad+", 0x4e},    {"Kpad1", 0x4f},   {"Kpad2", 0x50},
    {"Kpad3", 0x51},    {"Kpad0", 0x52},     {"Kpad.", 0x53},    {"LessThan", 0x56}, {"F11", 0x57},
    {"F12", 0x58},      {"KpdEnt", 0x9c},    {"RCtrl", 0x9d},    {"Kpad/", 0xb5},   {"RAlt", 0xb8},
    {"PrtScn", 0xb7},   {"Pause", 0xc5},     {"Home", 0xc7},     {"Up", 0xc8},      {"PgUp", 0xc9},
    {"Left", 0xcb},     {"Right", 0xcd},     {"End", 0xcf},      {"Down", 0xd0},    {"PgDn", 0xd1},
    {"Insert", 0xd2},   {"Delete", 0xd3},
};
