// gamekeys.cpp: game keys, cheat codes and the typed command line. The matcher narrows a
// range of candidate codes one letter at a time, which works because the codes are sorted.
#include "gamekeys.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "channels.h"
#include "cinema.h"
#include "control.h"
#include "demofile.h"
#include "gameclock.h"
#include "gamecvars.h"
#include "gamedata.h"
#include "gamefuncs.h"
#include "gameview.h"
#include "gameglobals.h"
#include "input.h"
#include "localinput.h"
#include "mainloop.h"
#include "mapview.h"
#include "palfx.h"
#include "player.h"
#include "render_state.h"
#include "sprite.h"
#include "status.h"
#include "viewwindow.h"
#include "world.h"

// The creature builders the CREATURE command reaches (the creature modules').
int32_t BuildAnubis(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t drummer);
int32_t BuildSpider(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
int32_t BuildMummy(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
int32_t BuildFish(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
int32_t BuildLion(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
int32_t BuildLavaCreature(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle,
                          int32_t channel);
int32_t BuildRex(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
int32_t BuildSet(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
int32_t BuildQueen(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
int32_t BuildRoach(int32_t type, int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
int32_t BuildWasp(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
int32_t BuildScorp(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
int32_t BuildRat(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);

// Set by cheat 1 and cleared by an empty command. While it is set, HandleGameKeys appends typed
// characters to commandLine and Enter runs it.
int16_t bCommandLineOpen;
char    commandLine[kCommandLineMax + 1];
int16_t bShowMapMarkers, bShowCoordinates;   // bNoClip is the player's
// The reset state from the start: every code a candidate for the first letter typed.
int32_t cheatLineFirst = 0, cheatLineLast = kCheatCount - 1, cheatPos = 0;

namespace {

// FeedCheatLetter's narrowing needs the codes in ascending byte order. A code's index is the
// number ApplyCheat switches on, so the order also fixes each code's effect.
const char *const kBuiltInCodes[kCheatCount] = {
    "DRELMOSA", "PRANE", "VORMDRIN", "VORMGAWL", "VORMKULEP", "VORMPEKU",
    "VORMQA", "VORMSUNE", "VORMTAXIND", "VORMTRAZE", "VORMZUL",
};
// This array runs parallel to the codes, and an empty message shows nothing when its code is
// applied.
const char *const kBuiltInMessages[kCheatCount] = {
    "HI SWEETIE, I LOVE YOU", "", "", "", "", "", "", "FLASHES TOGGLED", "FULL MAP", "", "",
};

const char *const *cheatCodes    = kBuiltInCodes;
const char *const *cheatMessages = kBuiltInMessages;
int32_t            cheatCount    = kCheatCount;

// These raw scan codes are tested straight in keyStatus, apart from the game functions and their
// binds.
constexpr int32_t kKeyC = 46, kKeyV = 47, kKeyLeftAlt = 56, kKeyPause = 89;

// Function f's state is bit f of controlButtonState, so held(gamefunc_Fire) reads bit 10.
int32_t held(int32_t function) { return int32_t((controlButtonState >> function) & 1); }

// A decimal number at p (0 when there is none); p moves past it. Large numbers stay large.
int32_t readNumber(const char *&p)
{
    while (*p == ' ') p++;
    int32_t sign = 1;
    if (*p == '-') {
        sign = -1;
        p++;
    }
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > INT32_MAX) v = INT32_MAX;
    }
    return int32_t(v) * sign;
}

void gotoPoint(const char *args)
{
    // The two numbers may be split by spaces, a comma or both, so "GOTO 1000, -2000" and "GOTO
    // 1000 -2000" both give x 1000 and y -2000. The height stays as it was during the move.
    const int32_t x = readNumber(args);
    while (*args == ' ') args++;
    if (*args == ',') args++;
    const int32_t y      = readNumber(args);
    const int16_t sprite = PlayerList[0].sprite;
    if (sprite < 0 || !sprites) return;
    SpriteRecord &s   = sprites[sprite];
    const Vec3    old = {s.x, s.y, s.z};
    const Vec3    pos = {x, y, s.z};
    // A point outside every sector would strand the player: stay put.
    if (spriteSetPos(sprite, &pos) < 0 || s.sectnum < 0) {
        spriteSetPos(sprite, &old);
        return;
    }
    // After the move, the player is set on the floor of whichever sector the new position lies in.
    s.z = sectors[s.sectnum].floorz;
}

// A creature of kind n (0..13) where the local player stands, facing the player's way, on
// the floor (the fish at eye height, the wasp above the floor).
void buildCreature(int32_t n)
{
    // A local player number out of range falls back to player 0.
    const int32_t p      = nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0;
    const int16_t sprite = PlayerList[p].sprite;
    if (n < 0 || n >= kTypedCreatureKinds || sprite < 0 || sprite >= kMaxSprites || !sprites) return;
    const SpriteRecord &s      = sprites[sprite];
    const int32_t       sector = s.sectnum;
    if (sector < 0 || sector >= sectorCount) return;
    int32_t z = sectors[sector].floorz;
    // Kind 3 is the fish entry of the builder table, placed at the player's eye height. Kind 11 is
    // the wasp entry, set 25600 units away from the floor.
    if (n == 3) z = s.z + nPlayerEyeHeight[p];
    if (n == 11) z -= 25600;
    // The call goes through typedCreatureBuilders, which can be replaced as a whole;
    // SetDefaultTypedCreatureBuilders puts back the table below.
    typedCreatureBuilders.build[n](s.x, s.y, z, sector, s.ang);
}

// A typed creature has no channel of the map to fire when it dies.
constexpr int32_t kNoChannel = -1;
int32_t typedAnubis(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildAnubis(-1, x, y, z, sect, a, 0); }
int32_t typedSpider(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildSpider(-1, x, y, z, sect, a); }
int32_t typedMummy(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildMummy(-1, x, y, z, sect, a); }
int32_t typedFish(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildFish(-1, x, y, z, sect, a); }
int32_t typedLion(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildLion(-1, x, y, z, sect, a); }
int32_t typedLava(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a)
{
    return BuildLavaCreature(-1, x, y, z, sect, a, kNoChannel);
}
int32_t typedRex(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildRex(-1, x, y, z, sect, a, kNoChannel); }
int32_t typedSet(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildSet(-1, x, y, z, sect, a, kNoChannel); }
int32_t typedQueen(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a)
{
    return BuildQueen(-1, x, y, z, sect, a, kNoChannel);
}
// Both roach entries use BuildRoach and differ only in its first argument, 0 or 1.
int32_t typedRoach(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildRoach(0, -1, x, y, z, sect, a); }
int32_t typedRoach2(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildRoach(1, -1, x, y, z, sect, a); }
int32_t typedWasp(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildWasp(-1, x, y, z, sect, a); }
int32_t typedScorp(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a)
{
    return BuildScorp(-1, x, y, z, sect, a, kNoChannel);
}
int32_t typedRat(int32_t x, int32_t y, int32_t z, int32_t sect, int32_t a) { return BuildRat(-1, x, y, z, sect, a); }

// The order here fixes the CREATURE numbers: 0 builds the Anubis and 13 the rat.
constexpr TypedCreatureBuilders kTypedCreatureBuilders = {{
    typedAnubis, typedSpider, typedMummy, typedFish,  typedLion,   typedLava,  typedRex,
    typedSet,    typedQueen,  typedRoach, typedRoach2, typedWasp, typedScorp, typedRat,
}};

void toggleWithMessage(int16_t *flag, const char *on, const char *off, int32_t ticks)
{
    *flag = int16_t(!*flag);
    status_ShowMessage(*flag ? on : off, ticks);
}

}  // namespace

TypedCreatureBuilders typedCreatureBuilders = kTypedCreatureBuilders;
void SetDefaultTypedCreatureBuilders(void) { typedCreatureBuilders = kTypedCreatureBuilders; }

void SetCheatTexts(const char *const *codes, const char *const *messages, int32_t count)
{
    cheatCodes    = codes ? codes : kBuiltInCodes;
    // A null codes pointer brings back all the built-ins and ignores messages and count. The
    // matcher is reset because its old range could point past the new count.
    cheatMessages = codes ? messages : kBuiltInMessages;
    cheatCount    = codes ? count : kCheatCount;
    ResetCheatMatcher();
}

void ResetCheatMatcher(void)
{
    cheatLineFirst = 0;
    cheatLineLast  = cheatCount - 1;
    cheatPos       = 0;
}

// This is the top number LEVEL accepts: 32 for the full game, and in the demo 4, or 3 when
// GAMEFLAG_SARNOTH is set.
int32_t HighestLevelNumber(void)
{
    if (!(nGameFlags & GAMEFLAG_DEMO)) return 32;
    return (nGameFlags & GAMEFLAG_SARNOTH) ? 3 : 4;
}

// What a cheat changes outside the tics reaches neither another machine nor a recording.
static bool directCheatsRefused(void) { return bNetGame || bDemoRecording; }

// An out-of-range number does nothing, and a non-empty message shows before the effect. Cases 1, 2
// and 4 act at once and are refused in a network game or while recording. Cases 3, 5, 9 and 10
// only set bits in nCheatButtons. Cases 6 and 8 act in every game, and 0 and 7 only show their
// message.
void ApplyCheat(int32_t number)
{
    if (number < 0 || number >= cheatCount) return;
    if (cheatMessages && cheatMessages[number] && cheatMessages[number][0])
        status_ShowMessage(cheatMessages[number], 750);
    switch (number) {
    case 1:
        if (!directCheatsRefused()) bCommandLineOpen = 1;
        break;
    case 2:
        if (!directCheatsRefused()) toggleWithMessage(&bNoClip, "Slip mode ON", "Slip mode OFF", 300);
        break;
    case 3: nCheatButtons |= 0x80; break;
    case 4:
        if (!directCheatsRefused()) toggleWithMessage(&bSnakeCam, "SNAKE CAM ENABLED", "SNAKE CAM DISABLED", 750);
        break;
    case 5: nCheatButtons |= 0x100; break;
    case 6: bShowCoordinates = int16_t(!bShowCoordinates); break;
    case 8:
        RevealWholeMap();
        bShowMapMarkers = 1;
        break;
    case 9: nCheatButtons |= 0x40; break;
    case 10: nCheatButtons |= 0x20; break;
    default: break;
    }
}

void ApplyCheatSinglePlayer(int32_t number)
{
    // This wrapper refuses every cheat under the same test, including those that only set
    // nCheatButtons bits.
    if (!directCheatsRefused()) ApplyCheat(number);
}

// The range [cheatLineFirst, cheatLineLast] holds the codes that share the cheatPos letters typed
// so far. A code with a lower letter at that spot rules out itself and all codes before it, and a
// higher letter rules out itself and all after it. For example, from the reset state, 'V' passes
// codes 0 and 1 and stops at code 2.
void FeedCheatLetter(int32_t letter)
{
    const char l = char(toupper(letter));
    for (int32_t i = cheatLineFirst;; i++) {
        if (cheatLineFirst > cheatLineLast || i >= cheatCount) {
            ResetCheatMatcher();
            return;
        }
        const char c = cheatCodes[i][cheatPos];
        if (c == l) {
            cheatLineFirst = i;
            cheatPos++;
            // The whole code has been typed: the matcher starts over, and the cheat applies only
            // outside a network game.
            if (cheatCodes[i][cheatPos] == 0) {
                ResetCheatMatcher();
                if (!bNetGame) ApplyCheat(i);
            }
            return;
        }
        if (uint8_t(c) < uint8_t(l)) cheatLineFirst = i + 1;
        else cheatLineLast = i - 1;
        // No code fits the letters typed, so the matcher starts over and this letter is dropped
        // rather than tried as a first letter.
        if (cheatLineLast < cheatLineFirst) {
            ResetCheatMatcher();
            return;
        }
    }
}

void RunCommandLine(void)
{
    char word[kCommandLineMax + 1];
    const char *p = commandLine;
    while (*p == ' ') p++;
    size_t n = 0;
    while (p[n] && p[n] != ' ') n++;
    memcpy(word, p, n);
    word[n] = 0;
    const char *args = p + n;

    if (!strcmp(word, "GOTO")) {
        gotoPoint(args);
    } else if (!strcmp(word, "LEVEL")) {
        const int32_t level = readNumber(args);
        // A level outside 0..HighestLevelNumber() leaves nNextLevel unchanged.
        if (level >= 0 && level <= HighestLevelNumber()) nNextLevel = int16_t(level);
    } else if (!strcmp(word, "DOORS")) {
        // Every channel is flipped: a channel at 0 is set to 1, and any other value is set to 0.
        for (int32_t ch = 0; ch < kMaxChannels; ch++) runlist_ChangeChannel(ch, RunChannels[ch].value == 0 ? 1 : 0);
    } else if (!strcmp(word, "EXIT")) {
        FinishLevel();
    } else if (!strcmp(word, "CREATURE")) {
        if (!bNetGame) buildCreature(readNumber(args));
    } else if (n == 0) {
        bCommandLineOpen = 0;
        status_ShowMessage(" ", 1);
    } else if (!bNetGame) {
        // An unknown word is compared whole against the cheat codes, so a code can also be typed
        // here.
        for (int32_t i = 0; i < cheatCount; i++)
            if (!strcmp(word, cheatCodes[i])) {
                ApplyCheat(i);
                break;
            }
    }
    commandLine[0] = 0;
}

void CycleGamma(void)
{
    // The levels cycle 0→1→2→3→4→0, and the visibility becomes 2048, 1536, 1024, 512 and then 0.
    nGammaLevel     = nGammaLevel >= 4 ? 0 : nGammaLevel + 1;
    sceneVisibility = 2048 - ((nGammaLevel * 512) & 0x1FE00);
}

void HandleGameKeys(void)
{
    // While the map shows, these keys are left to its zoom.
    if (held(gamefunc_Enlarge_Screen) && nMapMode == 0) {
        // Enlarging shrinks the frame down to size 0, and the next press switches to the
        // full-screen view.
        if (nScreenSize > 0) {
            nScreenSize--;
            ResizeViewWindow();
        } else {
            bFullScreenView = 1;
        }
        CONTROL_ClearButton(gamefunc_Enlarge_Screen);
    }
    if (held(gamefunc_Gamma_Correction)) {
        CycleGamma();
        CONTROL_ClearButton(gamefunc_Gamma_Correction);
        char text[32];
        snprintf(text, sizeof text, "Gamma level %d", nGammaLevel);
        status_ShowMessage(text, 150);
    }
    if (held(gamefunc_Shrink_Screen) && nMapMode == 0) {
        // Shrinking first leaves the full-screen view, and after that the size grows by one per
        // press up to 14.
        if (bFullScreenView) bFullScreenView = 0;
        else if (nScreenSize <= 13) nScreenSize++;
        ResizeViewWindow();
        CONTROL_ClearButton(gamefunc_Shrink_Screen);
    }
    // Alt+V shows a fixed message and ends the pass, so no typed character is read in that call.
    if (keyStatus[kKeyV] && keyStatus[kKeyLeftAlt]) {
        keyStatus[kKeyV] = 0;
        status_ShowMessage("Mar 19 1997 17:31:18", 300);
        return;
    }
    if (held(gamefunc_Third_Person_View) || (keyStatus[kKeyC] && keyStatus[kKeyLeftAlt])) {
        // The camera toggles only when nHeadSceneState is 0, but the key and button are cleared
        // either way. Turning the chase camera on starts its distance at 0 from the current tick.
        if (nHeadSceneState == 0) {
            bChaseCamera = !bChaseCamera;
            if (bChaseCamera) {
                nChaseDistance      = 0;
                nChaseDistanceClock = timerTickCount;
                ResetGamePalette();
            }
        }
        keyStatus[kKeyC] = 0;
        CONTROL_ClearButton(gamefunc_Third_Person_View);
        return;
    }
    // In a network game the Pause key is consumed and does nothing. Leaving pause first rewinds to
    // the last tic.
    if (keyStatus[kKeyPause]) {
        if (!bNetGame) {
            if (bPaused) {
                RewindToLastTic();
                bPaused = 0;
            } else {
                bPaused = 1;
            }
        }
        keyStatus[kKeyPause] = 0;
        return;
    }

    // The menu's demo leaves typed keys to its own end test, which stops it.
    if (InMenuDemo()) return;
    const int32_t c = keyGetChar();
    if (!c) return;
    if (bCommandLineOpen) {
        const size_t len = strlen(commandLine);
        if (c == '\r') {
            RunCommandLine();
        } else if (c == '\b') {
            if (len) commandLine[len - 1] = 0;
        } else if (len <= 38) {
            commandLine[len]     = char(c < 128 ? toupper(c) : c);
            commandLine[len + 1] = 0;
        }
    }
    // Letters go to the cheat matcher whether or not the command line is open.
    if (c < 128 && isalpha(c)) FeedCheatLetter(c);
}
