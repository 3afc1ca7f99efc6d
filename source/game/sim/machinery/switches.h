// switches.h: the run-list objects that change channel values (kinds 1..6): ready, pause,
// step-on, not-on-pause, press-sector and press-wall switches, with their link maps (entry
// v: the value to set when the channel holds v, -1 none).
#pragma once
#include <cstdint>

constexpr int32_t kMaxSwitches = 1024;
constexpr int32_t kMaxLinkMaps = 1024;

struct SwitchRecord {
    int16_t countdown, time, channel, map, mainRecord, sector, sectorRecord, wall, wallRecord, keys;
};

extern SwitchRecord Switches[kMaxSwitches];
extern int16_t      nSwitchFree;          // records are taken from the top: next is nSwitchFree - 1
extern int8_t       LinkMaps[kMaxLinkMaps][8];
extern int16_t      nLinkMapFree;

void    InitSwitches(void);
int16_t BuildLinkMap(int32_t count, ...);
int32_t BuildSwitchReady(int32_t channel, int32_t map);
int32_t BuildSwitchPause(int32_t channel, int32_t map, int32_t time);
int32_t BuildSwitchStepOn(int32_t channel, int32_t map, int32_t sector);
int32_t BuildSwitchNotOnPause(int32_t channel, int32_t map, int32_t sector, int32_t time);
int32_t BuildSwitchPressSector(int32_t channel, int32_t map, int32_t sector, int32_t keys);
int32_t BuildSwitchPressWall(int32_t channel, int32_t map, int32_t wall);
// The map's next value for the channel's current value; -1 when there is none.
int32_t SwitchNextValue(int32_t map, int32_t channel);

void HandleSwitchReady(int32_t message, int32_t extra, int32_t record);
void HandleSwitchPause(int32_t message, int32_t extra, int32_t record);
void HandleSwitchStepOn(int32_t message, int32_t extra, int32_t record);
void HandleSwitchNotOnPause(int32_t message, int32_t extra, int32_t record);
void HandleSwitchPressSector(int32_t message, int32_t extra, int32_t record);
void HandleSwitchPressWall(int32_t message, int32_t extra, int32_t record);
