// mainmenu.cpp: the main menu and the sound options screen. Entries activate when Space or
// Enter is let go, not when pressed, so a key still held from the screen before cannot pick
// one by accident.
#include "mainmenu.h"

#include "engine.h"
#include "gameclock.h"
#include "gamecvars.h"
#include "input.h"
#include "localinput.h"
#include "musictrack.h"
#include "osd.h"
#include "player.h"
#include "saveslots.h"
#include "sequence.h"
#include "sound.h"
#include "storyservices.h"
#include "tiles.h"
#include "video.h"

// This is the tick at which the idle menu gives up. ResetMenuTimeout sets it kMenuIdleTicks ahead
// on each navigation.
int32_t nMenuTimeout;
int32_t nMenuZoom;
int16_t MenuEntryEnabled[kMenuEntries];
// The hot keys are listed in entry order, and the trailing 0 ends the scan in RunMainMenu.
const int32_t MenuHotKeys[kMenuEntries + 1] = {49, 38, 50, 47, 16, 0};   // N L M V Q

namespace {

enum : int32_t {
    kKeyEscape = 1, kKeyEnter = 28, kKeySpace = 57, kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203,
    kKeyRight = 205,
};
enum : int32_t { kSoundOpen = 31, kSoundSelect = 33, kSoundMove = 35, kSoundSample = 23 };
enum : int16_t { kEntryTile = 3460, kArrowTile = 3468, kFrameTile = 3469, kMusicTitle = 3465, kEffectsTitle = 3466 };
constexpr int32_t kKnobGroup = 66;

void playStatic(int32_t n)
{
    // An index outside StaticSounds plays nothing.
    if (n >= 0 && n < kStaticSoundCount) PlayLocalSoundIfEnabled(StaticSounds[n], 0);
}
void playNumbered(int32_t n) { PlayLocalSoundIfEnabled(n, 0); }

// The table lists the default operations in the order of MenuSoundOps' entries.
// SetDefaultMenuSounds copies it back after menuSounds has been replaced.
const MenuSoundOps kDefaultSounds = {
    playStatic, playNumbered, StopAllSounds, StopLocalSound, GetLocalSound, ResetLocalVolume, SetMusicTrackVolume,
    SetSoundVolume,
};

int32_t now(void) { return storyServices.clock(); }
bool    closing(void) { return storyServices.handleEvents() < 0 || quitRequested; }

}  // namespace

MenuSoundOps menuSounds = kDefaultSounds;
void SetDefaultMenuSounds(void) { menuSounds = kDefaultSounds; }

int8_t MenuPulseShade(void) { return int8_t(sineTable[(now() * 16) & 2047] >> 9); }

void ResetMenuTimeout(void) { nMenuTimeout = now() + kMenuIdleTicks; }

void RestartMenuAnimation(void)
{
    nMenuZoom = 0;
    menuSounds.playStatic(kSoundOpen);
}

namespace {

void drawEntries(int32_t selected)
{
    // Entries are 22 pixels apart, the first centred near y 65. Each is drawn at nMenuZoom, so
    // they grow in together after RestartMenuAnimation.
    int32_t y = 65 - tileSizes[kEntryTile].height / 2;
    for (int32_t i = 0; i < kMenuEntries; i++, y += 22) {
        const int16_t tile = int16_t(kEntryTile + i);
        tileAnims[tile].xOffset = tileAnims[tile].yOffset = 0;
        // The selected entry pulses, enabled entries use shade 0 and disabled ones use shade 25.
        const int8_t shade = i == selected ? MenuPulseShade() : MenuEntryEnabled[i] ? 0 : 25;
        storyServices.drawScreenTile(160 << 16, (y + tileSizes[tile].height) << 16, nMenuZoom, 0, tile, shade, 0, 2, 0,
                                     0, xdim - 1, ydim - 1);
    }
    storyServices.drawHudTile(62, 53 + 22 * selected, kArrowTile, 0, 2, 0);
    storyServices.drawHudTile(208, 53 + 22 * selected, kArrowTile, 0, 10, 0);
    storyServices.present();
}

void moveSelection(int32_t *selected)
{
    if (keyStatus[kKeyUp]) {
        menuSounds.playStatic(kSoundMove);
        *selected = *selected == 0 ? kMenuEntries - 1 : *selected - 1;
        keyStatus[kKeyUp] = 0;
        ResetMenuTimeout();
    } else if (keyStatus[kKeyDown]) {
        menuSounds.playStatic(kSoundMove);
        *selected = *selected == kMenuEntries - 1 ? 0 : *selected + 1;
        keyStatus[kKeyDown] = 0;
        ResetMenuTimeout();
    }
}

// A hot key only moves the selection; choosing still needs Space or Enter to be released. If the
// entry is already selected, the hot key's state is left set and the function returns early.
void pickEntry(int32_t entry, int32_t *selected)
{
    ResetMenuTimeout();
    if (entry == *selected) return;
    menuSounds.playStatic(kSoundMove);
    keyStatus[MenuHotKeys[entry]] = 0;
    *selected = entry;
}

// Every way out puts back the window the menu found when it opened.
int32_t leave(int32_t result, int32_t stops, const StoryKeptView &kept)
{
    // stopAll runs `stops` times, then the select sound plays, before the kept window is restored.
    for (int32_t i = 0; i < stops; i++) menuSounds.stopAll();
    menuSounds.playStatic(kSoundSelect);
    storyPutBackView(kept);
    return result;
}

// The entry's result, or -2 when the menu goes on.
// A slot screen left without a slot keeps nSaveSlot: a running game goes on saving where it did.
int32_t activate(int32_t entry, const StoryKeptView &kept)
{
    menuSounds.playStatic(kSoundSelect);
    const bool alone = nPlayerCount <= 1;
    int32_t    slot  = -1;
    switch (entry) {
        case 0:
            if (!alone) break;
            if ((slot = ChooseNewGameSlot()) < 0) break;
            nSaveSlot = int16_t(slot);
            storyServices.fadeOutToBlack(1);
            return leave(kMenuNewGame, 2, kept);
        case 1:
            if (!alone) break;
            if ((slot = ChooseLoadGameSlot()) < 0) break;
            nSaveSlot = int16_t(slot);
            return leave(kMenuLoadGame, 2, kept);
        case 2:
            if (!alone) break;
            return leave(kMenuLevelZero, 1, kept);
        // The sound options screen returns to the menu, and the menu then replays its opening
        // animation.
        case 3: EditSoundOptions(); break;
        default: return leave(kMenuQuit, 2, kept);
    }
    return -2;
}

}  // namespace

int32_t RunMainMenu(int32_t inGame)
{
    storyServices.resetGamePalette();
    const StoryKeptView kept = storyKeepView();
    storyServices.setFullScreenView();
    keyStatus[kKeyEscape] = 0;
    menuSounds.stopAll();
    menuSounds.stopLocal();
    ResetMenuTimeout();
    ClearKeyState();
    RestartMenuAnimation();

    for (int16_t &e : MenuEntryEnabled) e = 1;
    // A net game disables only entry 0.
    if (bNetGame) MenuEntryEnabled[0] = 0;
    int32_t selected = 0;
    bool    latch    = false;

    for (;;) {
        if (closing()) return leave(kMenuQuit, 1, kept);
        OSD_DispatchQueued();
        // Entry 0 is the only one ever disabled, so this always finds one.
        while (!MenuEntryEnabled[selected]) selected = (selected + 1) % kMenuEntries;
        // The zoom grows 4096 per frame up to 65536, so the pictures reach full size after 16
        // frames.
        if (nMenuZoom <= 65535) nMenuZoom = nMenuZoom + 4096 > 65536 ? 65536 : nMenuZoom + 4096;
        // The timeout applies only outside a game. It then returns kMenuTimedOut without the
        // select sound.
        if (!inGame && nMenuTimeout - now() < 0) {
            storyPutBackView(kept);
            return kMenuTimedOut;
        }

        storyServices.drawMenuBackground();
        drawEntries(selected);

        for (int32_t i = 0; MenuHotKeys[i]; i++)
            if (keyStatus[MenuHotKeys[i]]) {
                pickEntry(i, &selected);
                break;
            }
        // Inside a game, Escape returns to it. Otherwise Escape moves the selection to the last
        // entry, Quit, without choosing it.
        if (keyStatus[kKeyEscape]) {
            storyServices.handleEvents();
            menuSounds.playStatic(kSoundSelect);
            keyStatus[kKeyEscape] = 0;
            if (inGame) {
                menuSounds.stopAll();
                return leave(kMenuBackToGame, 0, kept);
            }
            pickEntry(kMenuEntries - 1, &selected);
        }

        // latch is set while Space or Enter is held. The entry is chosen on the first frame the
        // keys are found released.
        if (keyStatus[kKeySpace] || keyStatus[kKeyEnter]) {
            latch = true;
        } else if (latch) {
            const int32_t result = activate(selected, kept);
            if (result != -2) return result;
            nMenuZoom = 0;
            menuSounds.playStatic(kSoundOpen);
            ResetMenuTimeout();
            latch = false;
            moveSelection(&selected);
        } else {
            moveSelection(&selected);
        }
        if (keyStatus[92]) keyStatus[92] = 0;
        if (keyStatus[93]) keyStatus[93] = 0;
    }
}

// --- the sound options ---------------------------------------------------------------------

namespace {

void drawSoundOptions(int32_t row)
{
    const int8_t pulse = MenuPulseShade();
    storyServices.drawHudTile(80, 50, kMusicTitle, row == 0 ? pulse : 0, 2, 0);
    storyServices.drawHudTile(55, 75, kFrameTile, 0, 2, 0);
    DrawSequenceOnScreen(SeqBaseOfGroup[kKnobGroup], int16_t(mus_volume % 3), mus_volume / 2 - 93, -22, 0, 0);
    storyServices.drawHudTile(80, 110, kEffectsTitle, row == 1 ? pulse : 0, 2, 0);
    storyServices.drawHudTile(55, 135, kFrameTile, 0, 2, 0);
    DrawSequenceOnScreen(SeqBaseOfGroup[kKnobGroup], int16_t(snd_fxvolume % 3), snd_fxvolume / 2 - 93, 38, 0, 0);
    storyServices.drawHudTile(60, 38 + 60 * row, kArrowTile, 0, 2, 0);
    storyServices.drawHudTile(206, 38 + 60 * row, kArrowTile, 0, 10, 0);
    storyServices.present();
}

// Volumes move in steps of 4 and stay within 0..255.
int32_t stepVolume(int32_t volume, bool up)
{
    // A step up happens only from 251 or below, so 252 stays and 251 becomes 255. A step down
    // happens only from 4 or more, so 3 stays and 4 becomes 0.
    if (up) return volume <= 251 ? volume + 4 : volume;
    return volume > 3 ? volume - 4 : volume;
}

}  // namespace

void EditSoundOptions(void)
{
    // The effects row starts selected, and repeatAt limits volume changes.
    int32_t row = 1, repeatAt = 0;
    for (;;) {
        if (closing()) return;
        storyServices.drawMenuBackground();
        drawSoundOptions(row);

        // Escape, Enter and Space all leave, and they are cleared so the menu underneath does not
        // see them.
        if (keyStatus[kKeyEscape] || keyStatus[kKeyEnter] || keyStatus[kKeySpace]) {
            menuSounds.playStatic(kSoundSelect);
            keyStatus[kKeyEscape] = keyStatus[kKeyEnter] = keyStatus[kKeySpace] = 0;
            return;
        }
        if (keyStatus[kKeyUp]) {
            if (row != 0) menuSounds.playStatic(kSoundMove);
            row = 0;
            keyStatus[kKeyUp] = 0;
        }
        if (keyStatus[kKeyDown]) {
            if (row != 1) menuSounds.playStatic(kSoundMove);
            row = 1;
            keyStatus[kKeyDown] = 0;
        }
        const bool left = keyStatus[kKeyLeft] != 0, right = keyStatus[kKeyRight] != 0;
        // While the repeat delay runs, the rest of the pass is skipped, including stopping the
        // sample. A held arrow therefore changes the volume at most once per 5 ticks.
        if (now() - repeatAt < 0) continue;
        if (left || right) {
            repeatAt = now() + 5;
            int32_t &volume = row == 0 ? mus_volume : snd_fxvolume;
            if (left) volume = stepVolume(volume, false);
            if (right) volume = stepVolume(volume, true);
            if (row == 0) {
                menuSounds.setMusicVolume(mus_volume);
            } else {
                menuSounds.setEffectsVolume(snd_fxvolume);
                // Changing the effects volume adjusts a sound already playing on the local
                // channel, or starts the sample sound so the new level can be heard.
                if (menuSounds.localSound() >= 0) menuSounds.resetLocalVolume();
                else menuSounds.playStatic(kSoundSample);
            }
        } else if (menuSounds.localSound() == StaticSounds[kSoundSample]) {
            menuSounds.stopLocal();
        }
    }
}
