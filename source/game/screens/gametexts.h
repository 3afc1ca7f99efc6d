// gametexts.h: the game's table of named text blocks (stories, item names, notices,
// credits, typed codes and their messages) and the lookup every screen uses to find them.
#pragma once
#include <cstdint>

enum : int32_t { kGameTextLines = 344 };

// Upper-case lines; a block is its name's line and the lines after it; the last is "EOF".
extern const char *GameTexts[kGameTextLines];

// The line after the block's name, or -1 when no block has that name.
int32_t FindTextBlock(const char *name);

// Where start-up found the blocks the item and typed-code code read, and how many codes
// the "PASSWORDS" block holds.
extern int32_t nItemsTextLine, nPasswordsTextLine, nPassInfoTextLine, nPasswordCount;

// With demo game data the third cinema text becomes an advertisement for the full game.
void ApplyDemoEndingText(void);
// Start-up: the demo text, then the blocks above looked up, and the typed-code matcher set
// to the "PASSWORDS" codes with their "PASSINFO" messages (the built-in list where there are none).
void SetUpGameTexts(void);
