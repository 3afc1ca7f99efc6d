// gamekeys.h: the keys that change the presentation rather than the player (screen size,
// gamma, version line, chase camera, pause) and typed text: the cheat codes and the typed
// command line.
#pragma once
#include <cstdint>

#include "viewstate.h"   // bChaseCamera, bSnakeCam

constexpr int32_t kCheatCount     = 11;
constexpr int32_t kCommandLineMax = 39;

extern int16_t bCommandLineOpen;
extern char    commandLine[kCommandLineMax + 1];
extern int16_t bNoClip, bShowMapMarkers, bShowCoordinates;
extern int32_t cheatLineFirst, cheatLineLast, cheatPos;

// The builders the CREATURE command calls, by its number: 0 anubis, 1 spider, 2 mummy, 3 fish,
// 4 lion, 5 lava creature, 6 rex, 7 set, 8 queen, 9 and 10 roach, 11 wasp, 12 scorp, 13 rat.
// Each takes the position, sector and angle; tests put in their own.
constexpr int32_t kTypedCreatureKinds = 14;
typedef int32_t (*TypedCreatureBuilder)(int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
struct TypedCreatureBuilders {
    TypedCreatureBuilder build[kTypedCreatureKinds];
};
extern TypedCreatureBuilders typedCreatureBuilders;
void SetDefaultTypedCreatureBuilders(void);

// The codes (ascending, upper case) and their messages line for line ("" for none). The
// built-in table serves until the game's text table hands over its blocks.
void SetCheatTexts(const char *const *codes, const char *const *messages, int32_t count);

void HandleGameKeys(void);
void ApplyCheat(int32_t number);
void ApplyCheatSinglePlayer(int32_t number);
void ResetCheatMatcher(void);
// One typed letter (any case) for the matcher.
void FeedCheatLetter(int32_t letter);
// Runs the typed command line and empties it.
void RunCommandLine(void);
// Gamma level + 1 (4 wraps to 0) and the scene visibility it gives.
void CycleGamma(void);
// The highest level number a level change may name.
int32_t HighestLevelNumber(void);
