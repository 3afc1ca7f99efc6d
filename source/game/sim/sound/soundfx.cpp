// soundfx.cpp: the game's sounds in the world: positioned sounds on channels 1..7 that fade with
// distance, pan around the listener and sound muffled across a water surface, the local
// channel for unpositioned sounds, and the per-frame update as the listener moves.
#include <cstdlib>

#include "energy.h"
#include "engine.h"
#include "fx.h"
#include "gamemath.h"
#include "gameglobals.h"
#include "soundsettings.h"
#include "log.h"
#include "multivoc.h"
#include "player.h"
#include "sectortables.h"
#include "sound.h"
#include "timer.h"
#include "world.h"

// Starts and tracks the game's sound effects through a replaceable mixer table and listener hooks.
// PlayFX2 takes a sound number with flag bits, plus either a sprite or the point that PlayFXAtXYZ
// left in nSoundX, nSoundY and nSoundSect. It measures distance and direction from the listener,
// picks one of channels 1..7 by priority, and starts the voice with per-side levels from kPanCurve
// and the channel number as its callback value. UpdateSounds later recomputes each playing channel
// as the listener moves, while channel 0 and the single PlaySound voice stay unpositioned.
extern std::atomic<int32_t> nPlaySoundVoice;

// Where the next positioned sound comes from: PlayFXAtXYZ sets these, and PlayFX2 overwrites them
// with a sprite's place when it is given a sprite.
int32_t nSoundX, nSoundY, nSoundZ;
int16_t nSoundSect = -1;

// The channel the last PlayFX2 took, -1 when it played nothing.
static int32_t nLastSoundChannel = -1;

// Entry i = 2i up to 62, then full: the quieter side of a panned sound falls off linearly.
const uint8_t kPanCurve[128] = {
    0,   2,   4,   6,   8,   10,  12,  14,  16,  18,  20,  22,  24,  26,  28,  30,  32,  34,  36,  38,  40,  42,
    44,  46,  48,  50,  52,  54,  56,  58,  60,  62,  64,  66,  68,  70,  72,  74,  76,  78,  80,  82,  84,  86,
    88,  90,  92,  94,  96,  98,  100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
};

// Adapts FX_Play to the play slot of soundMixer, so the whole table can be swapped.
static int32_t mixerPlay(const uint8_t *data, uint32_t length, int32_t loopstart, int32_t loopend, int32_t pitchoffset,
                         int32_t vol, int32_t left, int32_t right, int32_t priority, int32_t volume,
                         uint32_t callbackval)
{
    return FX_Play(data, length, loopstart, loopend, pitchoffset, vol, left, right, priority, volume, callbackval);
}

static int32_t localPlayerSprite(void)
{
    // -1 when the local player number is outside the player table; callers still check the result
    // with validSprite.
    return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? PlayerList[nLocalPlayerNum].sprite : -1;
}
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount && s < kMaxGameSectors; }

// Until the game view takes over, the listener stands at the local player's sprite.
static void spriteListener(int32_t *x, int32_t *y, int32_t *angle)
{
    const int32_t s = localPlayerSprite();
    if (!validSprite(s)) {
        *x = *y = *angle = 0;
        return;
    }
    *x     = sprites[s].x;
    *y     = sprites[s].y;
    *angle = sprites[s].ang;
}
// The sector of the local player's eye (above the water while the body is under it).
static int32_t playerViewSector(void)
{
    // -1 when there is no valid local player or sprite, which waterFlag treats as dry.
    return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers && validSprite(localPlayerSprite())
               ? nPlayerViewSector[nLocalPlayerNum]
               : -1;
}
static int32_t finalePitch(void) { return nFinalePitch; }

SoundMixerOps      soundMixer    = {mixerPlay, MV_Kill, MV_VoicePlaying, MV_SetPan, MV_GetFrequency, MV_SetFrequency};
// A null listener hook means placeSound falls back to the local player's sprite.
SoundListenerHooks soundListener = {nullptr, playerViewSector, finalePitch};

// Puts back the tables above after something has replaced them.
void SetDefaultSoundSeams(void)
{
    soundMixer    = {mixerPlay, MV_Kill, MV_VoicePlaying, MV_SetPan, MV_GetFrequency, MV_SetFrequency};
    soundListener = {nullptr, playerViewSector, finalePitch};
}

// Positioned sounds need both the setting and a started effects layer; the local sounds below
// check only bSoundUp.
static bool effectsOn(void) { return snd_enabled && bSoundUp; }

// Handles of 0 or below mean no voice, so the mixer is never asked about them.
static bool voicePlays(int32_t voice) { return voice > 0 && soundMixer.playing(voice); }

static void killVoice(int32_t voice)
{
    // A nonzero result from the mixer counts as a failure and is recorded in FX_ErrorCode.
    if (voice > 0 && soundMixer.kill(voice)) FX_ErrorCode = FX_MultiVocError;
}

static void shiftFrequency(int32_t voice, int32_t by)
{
    int32_t rate = 0;
    // The rate is read and then set to itself plus by, and nothing is set when the read fails: a
    // rate of 11025 with by = -1200 becomes 9825.
    if (soundMixer.getFrequency(voice, &rate) || soundMixer.setFrequency(voice, rate + by))
        FX_ErrorCode = FX_MultiVocError;
}

// Underwater bit of a sector's flags; a sector outside the level counts as dry.
static uint16_t waterFlag(int32_t sector) { return validSector(sector) ? SectFlag[sector] & kSectUnderwater : 0; }

int32_t SoundPanIndex(int32_t pan)
{
    // The pan is offset by 1023 and wrapped into the 2048-entry sineTable. The sine is scaled down
    // by 256, centred on 63 and clamped to 0..127, so both i and 127 - i index kPanCurve.
    const int32_t i = (sineTable[(pan + 1023) & 2047] >> 8) + 63;
    return i < 0 ? 0 : i > 127 ? 127 : i;
}

// Distance and direction from the listener: h is the attenuation (out of range above 254).
struct SoundPlace {
    int64_t h;
    int32_t pan;
    // Set when the source sits at the listener after the 256-unit shift; the range test is then
    // skipped and pan stays 0.
    bool    centred;
};
static SoundPlace placeSound(int32_t x, int32_t y)
{
    int32_t lx, ly, la;
    if (soundListener.listener) soundListener.listener(&lx, &ly, &la);
    else spriteListener(&lx, &ly, &la);
    // Far-apart coordinates overflow 32 bits in the difference and in the squares.
    const int64_t dx = (int64_t(lx) - x) >> 8;
    const int64_t dy = (int64_t(ly) - y) >> 8;
    const int64_t d  = dx * dx + dy * dy;
    // h is d/8 - d/32, about 3d/32. A source 2560 units off along x gives dx = 10, d = 100 and h =
    // 12 - 3 = 9, so volume 246. At dx = 53, d = 2809 gives h = 351 - 87 = 264, which is past 254,
    // so the sound is dropped.
    SoundPlace    p  = {(d >> 3) - (d >> 5), 0, dx == 0 && dy == 0};
    // The pan is the direction of the offset relative to the listener's angle, computed by
    // AngleDeltaClamped with 1024 as its bound.
    if (!p.centred) p.pan = AngleDeltaClamped(AngleOfVector(int32_t(dx), int32_t(dy)), la, 1024);
    return p;
}

static int32_t volumeFor(int64_t h) { return h < 0 ? 255 : int32_t(255 - h); }

static bool channelFree(const SoundChannel &c) { return !voicePlays(c.voice); }

// The channel for a new request, or -1 when it is refused.
static int32_t chooseChannel(int32_t n, int32_t flags, int32_t sprite, int32_t priority)
{
    int32_t lastFree = -1, lastSame = -1, oldest = -1;
    // Channel 0 is the local channel and is never chosen here.
    for (int32_t i = 1; i < kSoundChannels; i++) {
        const SoundChannel &c = soundChannels[i];
        if (channelFree(c)) {
            lastFree = i;
            continue;
        }
        // A busy channel of higher priority can be neither reused nor replaced.
        if (c.priority > priority) continue;
        // Without 0x1000 a sprite has one sound at a time. A different sound takes that channel at
        // once, even if a free channel comes later. The same sound is refused unless 0x2000 is
        // set.
        if (!(flags & 0x1000) && c.sprite == sprite) {
            if (c.sound != n) return i;
            if (!(flags & 0x2000)) return -1;
        }
        if (c.sound == n) lastSame = i;
        // Among busy channels that are not outranked, the one started earliest is the last resort.
        if (oldest < 0 || c.started < soundChannels[oldest].started) oldest = i;
    }
    if (lastFree >= 0) return lastFree;
    if (!(flags & 0x1000) && lastSame >= 0) return lastSame;
    // -1 when every busy channel outranks the request and none is free.
    return oldest;
}

int16_t PlayFX2(int16_t sound, int32_t spriteAndFlags)
{
    // Cleared first, so PlayFXAtXYZ never touches an earlier call's channel when this call plays
    // nothing.
    nLastSoundChannel = -1;
    if (!effectsOn()) return -1;
    const int32_t  n = sound & 0x1FF;
    int32_t        length = 0;
    const uint8_t *data = n < kMaxSounds ? SoundData(n, &length) : nullptr;
    if (!data) {
        logPrintf("PlayFX2: Invalid sound nSound == %i, nSprite == %i\n", int32_t(uint16_t(sound)),
                  int32_t(int16_t(spriteAndFlags)));
        return -1;
    }
    const uint16_t listenerFlags = waterFlag(soundListener.viewSector());

    int32_t sprite     = int16_t(spriteAndFlags);
    bool    fullVolume = false, prio = false;
    if (sprite >= 0) {
        // These bits lie inside the low 16 bits, and the mask strips them: 0x2005 gives sprite 5
        // at full volume.
        fullVolume = spriteAndFlags & 0x2000;
        prio       = spriteAndFlags & 0x4000;
        sprite &= 0xFFF;
        const SpriteRecord &s = sprites[sprite];
        nSoundX    = s.x;
        nSoundY    = s.y;
        nSoundZ    = s.z;
        nSoundSect = s.sectnum;
    }

    const SoundPlace p = placeSound(nSoundX, nSoundY);
    if (!p.centred && p.h > 254) {
        if (sprite >= 0) StopSpriteSound(sprite);
        return -1;
    }
    int32_t vol = fullVolume ? 255 : volumeFor(p.h);

    // Requests with 0x4000 or 0x1000 rank 1000, a sprite with 0x4000 in spriteAndFlags ranks 2000,
    // and every other request ranks 0, so a 2000 channel cannot be taken by a 1000 request.
    const int32_t priority = (sound & 0x5000) ? 1000 : spriteAndFlags == -1 ? 0 : prio ? 2000 : 0;
    const int32_t ch       = chooseChannel(n, sound, sprite, priority);
    if (ch < 0) return -1;
    SoundChannel &c = soundChannels[ch];
    if (voicePlays(c.voice)) killVoice(c.voice);
    if (ch == nAmbientChannel) nAmbientChannel = -1;

    const int32_t w = (sound >> 9) & 7;
    // Bits 9..11 give w, and the base pitch steps down by 16 per tic value masked to w bits: w = 3
    // at tic 13 gives 13 & 7 = 5, so -80.
    c.basePitch     = w == 0 ? 0 : -(((1 << w) - 1) & nGameTicCount) * 16;
    c.fullVolume    = int16_t(vol);
    // Sprite sounds re-read the sprite on each update; only fixed points keep their place here.
    if (sprite < 0) {
        c.x      = nSoundX;
        c.y      = nSoundY;
        c.sector = nSoundSect;
    }
    int32_t pitch = c.basePitch, level = vol >> 1;
    // Across a water surface the pitch drops by 1200 and both levels halve again: vol 246 gives a
    // mixed level of 61 instead of 123 and a stored volume of 123.
    if (nSoundSect >= 0 && waterFlag(nSoundSect) != listenerFlags) {
        pitch -= 1200;
        level = vol >> 2;
        vol >>= 1;
    }
    c.pitch    = pitch;
    c.volume   = int16_t(vol);
    c.pan      = int16_t(p.pan);
    c.sprite   = int16_t(sprite);
    c.sound    = int16_t(n);
    c.started  = timerTickCount;
    c.priority = int16_t(priority);
    // Bits 9..15 are kept; UpdateSounds reads 0x4000 from them.
    c.flags    = int16_t(sound & 0xFE00);

    const int32_t i     = SoundPanIndex(p.pan);
    // One side reads the curve from one end and the other side from the opposite end; a level of
    // 123 with an entry of 128 gives 246.
    const int32_t left  = kPanCurve[i] * level >> 6;
    const int32_t right = kPanCurve[127 - i] * level >> 6;
    // Looped VOC data plays from loop start 0, and -1 plays it once.
    const int32_t voice = soundMixer.play(data, uint32_t(length), SoundLoops(n) ? 0 : -1, 0, 0,
                                          left > right ? left : right, left, right, 0, 0x10000, uint32_t(ch));
    if (voice <= 0) FX_ErrorCode = FX_MultiVocError;
    c.voice = voice > 0 ? voice : -1;
    if (voice > 0 && pitch != 0) shiftFrequency(voice, pitch);

    if (sound & 0x4000) nAmbientChannel = ch;
    if (sprite >= 0 && sprite != localPlayerSprite() && (sprites[sprite].flags & 0x101)) nAmbientCountdown = 150;
    nLastSoundChannel = ch;
    return int16_t(sound & 0x4000);
}

int16_t PlayFXAtXYZ(int16_t sound, int32_t x, int32_t y, int32_t z, int32_t sector)
{
    nSoundX    = x;
    nSoundY    = y;
    nSoundZ    = z;
    // Only a sector of the level can be looked up later; anything else counts as none.
    const int32_t s = sector & 0x3FFF;
    nSoundSect      = int16_t(validSector(s) ? s : -1);
    const int16_t r = PlayFX2(sound, -1);
    // Bit 0x4000 of sector raises the new channel to priority 2000 after it starts.
    if ((sector & 0x4000) && nLastSoundChannel >= 0) soundChannels[nLastSoundChannel].priority = 2000;
    return r;
}

int16_t PlayFXAtSprite(int16_t sound, int32_t sprite) { return PlayFX2(sound, sprite); }

void PlayStaticSoundAtSprite(int32_t staticSound, int32_t sprite)
{
    if (staticSound >= 0 && staticSound < kStaticSoundCount) PlayFXAtSprite(StaticSounds[staticSound], sprite);
}

void PlaySound(int32_t sound)
{
    // Without sound no sound was loaded: start-up said so once, and no sound is invalid for it.
    if (!bSoundUp) return;
    int32_t        length = 0;
    const uint8_t *data   = sound >= 0 && sound < kMaxSounds ? SoundData(sound, &length) : nullptr;
    if (!data) {
        logPrintf("PlaySound: Invalid sound nSound == %i\n", sound);
        return;
    }
    // PlaySound owns one voice outside the channels, and each call cuts off the previous one.
    killVoice(nPlaySoundVoice);
    const int32_t voice = soundMixer.play(data, uint32_t(length), SoundLoops(sound) ? 0 : -1, 0, 0, 255, 255, 255, 0,
                                          0x10000, uint32_t(-1));
    if (voice <= 0) FX_ErrorCode = FX_MultiVocError;
    nPlaySoundVoice = voice > 0 ? voice : -1;
}

void PlayLocalSound(int32_t sound, int32_t pitch)
{
    if (!bSoundUp) return;   // as for PlaySound
    const int32_t  n      = sound & 0x1FF;
    int32_t        length = 0;
    const uint8_t *data   = sound >= 0 && n < kMaxSounds ? SoundData(n, &length) : nullptr;
    if (!data) {
        logPrintf("PlayLocalSound: Invalid sound nSound == %i, nRate == %i\n", sound, pitch);
        return;
    }
    // nLocalChannel is reset to 0 at the end, so setting it directs only the next local sound.
    const int32_t ch = nLocalChannel;
    SoundChannel &c  = soundChannels[ch];
    if (ch == nAmbientChannel) nAmbientChannel = -1;
    // The channel's earlier voice would otherwise clear the new one's handle when it ends.
    if (voicePlays(c.voice)) killVoice(c.voice);
    const int32_t voice =
        soundMixer.play(data, uint32_t(length), SoundLoops(n) ? 0 : -1, 0, 0, 255, 255, 255, 0, 0x10000, uint32_t(ch));
    if (voice <= 0) FX_ErrorCode = FX_MultiVocError;
    c.voice = voice > 0 ? voice : -1;
    if (voice > 0 && pitch != 0) shiftFrequency(voice, pitch);
    // The whole value is kept, flag bits included; GetLocalSound masks them off.
    c.sound       = int16_t(sound);
    nLocalChannel = 0;
}

void PlayLocalSoundIfEnabled(int32_t sound, int32_t pitch)
{
    if (effectsOn()) PlayLocalSound(sound, pitch);
}

void PlayLaughSound(void) { PlayLocalSoundIfEnabled(StaticSounds[28], 0); }
void PlayLaughSoundHigh(void) { PlayLocalSoundIfEnabled(StaticSounds[28], 7000); }

// This function, LocalSoundPlaying and ResetLocalVolume always look at channel 0, whatever
// nLocalChannel named.
int32_t GetLocalSound(void)
{
    const SoundChannel &c = soundChannels[0];
    return voicePlays(c.voice) ? c.sound & 0x1FF : -1;
}

int32_t LocalSoundPlaying(void) { return bSoundUp && voicePlays(soundChannels[0].voice); }

void ResetLocalVolume(void)
{
    const int32_t voice = soundChannels[0].voice;
    if (bSoundUp && voice > 0 && soundMixer.setPan(voice, 255, 255, 255)) FX_ErrorCode = FX_MultiVocError;
}

void StopSpriteSound(int32_t sprite)
{
    // Only channels 1..7 are searched, and only the first one playing for the sprite is stopped.
    for (int32_t i = 1; i < kSoundChannels; i++) {
        SoundChannel &c = soundChannels[i];
        if (voicePlays(c.voice) && c.sprite == sprite) {
            killVoice(c.voice);
            c.voice = -1;
            return;
        }
    }
}

void UpdateSounds(void)
{
    if (!bSoundUp || nHeadSceneState == 1 || nHeadSceneState == 2) return;
    const uint16_t listenerFlags = waterFlag(soundListener.viewSector());
    for (int32_t ch = 1; ch < kSoundChannels; ch++) {
        SoundChannel &c     = soundChannels[ch];
        const int32_t voice = c.voice;
        if (!voicePlays(voice)) continue;
        const bool       onSprite = c.sprite >= 0;
        // Sprite sounds follow the sprite; fixed sounds use the point PlayFX2 stored.
        const SoundPlace p = onSprite ? placeSound(sprites[c.sprite].x, sprites[c.sprite].y) : placeSound(c.x, c.y);
        if (!p.centred && p.h > 254) {
            killVoice(voice);
            c.voice = -1;
            if (c.flags & 0x4000) nAmbientChannel = -1;
            return;   // the other channels wait for the next frame
        }
        int32_t       vol = volumeFor(p.h), off = c.basePitch;
        // The local player's own sounds use the view sector, so they match the listener's water
        // state.
        const int32_t sector = !onSprite                          ? c.sector
                               : c.sprite == localPlayerSprite() ? soundListener.viewSector()
                                                                 : sprites[c.sprite].sectnum;
        if (sector >= 0 && waterFlag(sector) != listenerFlags) {
            vol >>= 1;
            off -= 1200;
        }
        // The pitch is recorded every frame, but the mixer is told only when the volume or the pan
        // has changed.
        c.pitch = off;
        if (vol == c.volume && p.pan == c.pan) continue;
        const int32_t i = SoundPanIndex(p.pan);
        // Each side's level is capped at 127 before the curve, so a side reaches at most 254.
        const int32_t v = vol < 127 ? vol : 127;
        if (soundMixer.setPan(voice, vol, v * kPanCurve[i] >> 6, v * kPanCurve[127 - i] >> 6))
            FX_ErrorCode = FX_MultiVocError;
        if (off < 0 && soundMixer.setFrequency(voice, 7000)) FX_ErrorCode = FX_MultiVocError;
        c.volume = int16_t(vol);
        c.pan    = int16_t(p.pan);
    }
}
