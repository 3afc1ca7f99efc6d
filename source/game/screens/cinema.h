// cinema.h: the stories between levels (a still picture with its palette and music under a
// text scrolling up), the way from one level to the next, the end of a level, the finale,
// the game-over screen and the waits for a key.
#pragma once
#include <cstdint>

enum : int32_t { kMaxCinemaLines = 64, kLevelCount = 21 };

extern int32_t nCinemaFirstLine, nCinemaLineCount, nCinemaNextStep;
extern int16_t CinemaLineX[kMaxCinemaLines];
extern int16_t nCinemaTextY, nCinemaTextHeight, nCinemaTile;
extern int16_t CinemaSeen[30];   // by cinema number 1..7
extern int16_t LevelStartCinema[kLevelCount];
extern int16_t LevelEndCinema[kLevelCount];
extern int16_t nHighestLevel;    // the highest level finished in this game

void    SelectCinemaText(int32_t n);
void    LayoutCinemaText(int32_t first);
int32_t ScrollCinemaText(void);   // 1 to go on, 0 when finished or skipped
void    ShowCinemaText(int32_t n);
void    PlayCinema(int32_t n);    // 1..7
void    PlayLevelStartCinema(int32_t level);
void    PlayLevelEndCinema(int32_t level);
int32_t TravelToLevel(int32_t current, int32_t next, int32_t highest);
void    FinishLevel(void);
void    StartFinale(void);
void    ShowGameOver(void);
void    ResetCinemaSeenFlags(void);

// A key's scan code once one is down (its state cleared), or -1 after the seconds or a
// window close; -1 seconds runs one round of events. The other waits the seconds out,
// redrawing each round.
int32_t WaitKeyOrTimeout(int32_t seconds);
void    WaitKeyWithRedraw(int32_t seconds, void (*redraw)(void));
// 1 when the next typed character is Escape (taking it), 0 otherwise or when none.
int32_t TypedEscapeNext(void);
