// soundambient.cpp: the sounds nobody in particular makes: creepy noises near the player while
// creatures are left, the water of the sector the player stands in, the swirl and the chord
// of the talking-head scenes, and the finale's rising pitch.
#include "engine.h"
#include "fx.h"
#include "gameglobals.h"
#include "player.h"
#include "random.h"
#include "sectortables.h"
#include "sequence.h"
#include "sound.h"
#include "timer.h"
#include "world.h"

namespace {

constexpr int16_t kSeqCreepy   = 65;   // the group whose frames carry the creepy sounds
constexpr int32_t kSwirlSound  = 67;   // static "mana1"
constexpr int32_t kChordSound  = 12;   // sound number 12, the static "torch_on"
constexpr int32_t kSwirlFirst  = 1, kSwirlLast = 4;

int32_t  nSwirlPitch, nSwirlCounter;
// The swirl restarts a voice whenever the mixer has finished one, which is the audio device's
// time, not the game's: its pitches come from a generator of their own.
uint32_t swirlRandomState = kRandomStart;

// Gives -1 when the local player number is outside 0..kMaxPlayers-1. Callers still check the
// sprite against kMaxSprites, since the player's sprite field itself is not checked here.
int32_t localPlayerSprite(void)
{
    return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? PlayerList[nLocalPlayerNum].sprite : -1;
}
// A sector must be inside both the current level's count and the fixed table size before any
// per-sector table is read.
bool validSector(int32_t s) { return s >= 0 && s < sectorCount && s < kMaxGameSectors; }
bool headSceneRuns(void) { return nHeadSceneState == 1 || nHeadSceneState == 2; }

// Handles of 0 or less mean no voice. A nonzero result from kill is recorded as a mixer error.
bool voicePlays(int32_t voice) { return voice > 0 && soundMixer.playing(voice); }
void killVoice(int32_t voice)
{
    if (voice > 0 && soundMixer.kill(voice)) FX_ErrorCode = FX_MultiVocError;
}
void check(int32_t result)
{
    if (result) FX_ErrorCode = FX_MultiVocError;
}

int32_t clamp127(int32_t v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

// Starts a looped sound on a channel with a fixed stereo level.
void playLooped(int32_t ch, int32_t sound, int32_t left, int32_t right)
{
    // The channel number goes to the mixer as the callback value, so OnSoundFinished clears
    // exactly this channel's voice when it ends.
    SoundChannel  &c      = soundChannels[ch];
    int32_t        length = 0;
    const uint8_t *data   = SoundData(sound, &length);
    // The old voice is stopped before the new one starts, so a channel never leaves an orphaned
    // voice playing.
    killVoice(c.voice);
    c.voice = -1;
    if (!data) return;
    // A loop start of 0 makes the mixer repeat the data. The overall volume is the louder of the
    // two sides.
    const int32_t voice = soundMixer.play(data, uint32_t(length), 0, 0, 0, left > right ? left : right, left, right, 0,
                                          0x10000, uint32_t(ch));
    if (voice <= 0) FX_ErrorCode = FX_MultiVocError;
    // On failure the channel holds no voice but still records the sound number.
    c.voice = voice > 0 ? voice : -1;
    c.sound = int16_t(sound);
}

void restartSwirl(int32_t ch)
{
    SoundChannel &c = soundChannels[ch];
    // Only the low 7 bits of pan pick the curve index, so the two sides always use mirrored
    // entries.
    c.pan &= 2047;
    // The base pitch comes from the pitch drawn at the previous restart, so each restart uses the
    // value chosen one restart earlier.
    c.basePitch   = int16_t(nSwirlPitch - RandomBitsFrom(&swirlRandomState, 9));
    nSwirlPitch   = 25000 - 6 * RandomBitsFrom(&swirlRandomState, 10);
    int32_t level = 127;
    // The volume ramps with the counter. For example, at counter 50 both volume and level are 51.
    // From 219 on, the volume holds at 220 and the level at 127.
    if (nSwirlCounter < 219) {
        c.volume = int16_t(nSwirlCounter + 1);
        level    = clamp127(nSwirlCounter + 1);
    } else {
        c.volume = 220;
    }
    const int32_t i = c.pan & 127;
    playLooped(ch, StaticSounds[kSwirlSound], kPanCurve[i] * level >> 6, kPanCurve[127 - i] * level >> 6);
}

}  // namespace

void PlayRandomAmbientSound(void)
{
    // Level 20 and the talking-head scenes get no random ambience.
    if (nCurrentLevel == 20 || headSceneRuns()) return;
    // With the countdown at 150, the check fails only when it reads 1. That means one attempt
    // every 150 calls, then the reset below.
    if (nAmbientCountdown-- >= 2) return;
    const int32_t sprite = localPlayerSprite();
    if (nCreaturesLeft > 0 && sprite >= 0 && sprite < kMaxSprites) {
        const SpriteRecord &p = sprites[sprite];
        // An invalid sector counts as not underwater.
        if (!validSector(p.sectnum) || !(SectFlag[p.sectnum] & kSectUnderwater)) {
            const int16_t seq    = SeqBaseOfGroup[kSeqCreepy];
            const int32_t frames = GetSeqFrameCount(seq);
            // A data set whose creepy group has no frames simply stays quiet.
            const int16_t s = frames > 0 ? GetFrameSound(seq, int16_t(nGameTicCount % frames)) : -1;
            // The low 9 bits are the sound number, and the bits above them are flags.
            if (s >= 0 && (s & 0x1FF) < kMaxSounds) {
                const int32_t t  = nGameTicCount;
                // Bits 0 and 1 of the tic pick the signs of the offsets. For example, t=5 gives
                // x-5 and y+37.
                const int32_t ox = t & 31, oy = ((t & 255) + 32) & 63;
                PlayFXAtXYZ(s, (t & 1) ? p.x - ox : p.x + ox, (t & 2) ? p.y - oy : p.y + oy, p.z, p.sectnum);
            }
        }
    }
    // The countdown resets whether or not a sound played.
    nAmbientCountdown = 150;
}

void UpdateSectorAmbience(int32_t sector)
{
    if (!validSector(sector)) return;
    const int16_t s = SectSound[sector];
    // -1 means the sector has no ambience, so any ambient channel is silenced.
    if (s == -1) {
        if (nAmbientChannel >= 0) {
            killVoice(soundChannels[nAmbientChannel].voice);
            soundChannels[nAmbientChannel].voice = -1;
        }
        nAmbientChannel = -1;
        return;
    }
    const int32_t c = SectSoundSect[sector];
    if (!validSector(c)) return;
    const SectorRecord &sc = sectors[c];
    const WallRecord   &w  = walls[sc.firstwall];
    if (nAmbientChannel < 0) {
        // When no ambient channel exists yet, the sound starts at the first wall of the sound's
        // sector, and the function returns without placing any channel.
        PlayFXAtXYZ(int16_t(s | 0x4000), w.x, w.y, sc.floorz, sector);
        return;
    }
    SoundChannel &ch = soundChannels[nAmbientChannel];
    const int32_t p  = localPlayerSprite();
    // In the sound's own sector the channel follows the player. Elsewhere it stays at the wall
    // point.
    if (c == sector && p >= 0 && p < kMaxSprites) {
        ch.x = sprites[p].x;
        ch.y = sprites[p].y;
    } else {
        ch.x = w.x;
        ch.y = w.y;
    }
}

void StartSwirlSounds(void)
{
    if (!bSoundUp) return;
    // Channels 1–4 are freed first. The generator is reseeded, so every scene draws the same pitch
    // sequence.
    StopAllSounds();
    nSwirlPitch      = 19000;
    nSwirlCounter    = 0;
    swirlRandomState = kRandomStart;
    for (int32_t ch = kSwirlFirst; ch <= kSwirlLast; ch++) restartSwirl(ch);
}

void UpdateSwirlSounds(void)
{
    if (!bSoundUp) return;
    nSwirlCounter++;
    for (int32_t ch = kSwirlFirst; ch <= kSwirlLast; ch++)
        if (!voicePlays(soundChannels[ch].voice)) restartSwirl(ch);
    for (int32_t ch = kSwirlFirst; ch <= kSwirlLast; ch++) {
        SoundChannel &c     = soundChannels[ch];
        const int32_t voice = c.voice;
        if (!voicePlays(voice)) continue;
        // The shift sets each channel's sweep rate. Channel 4 sweeps the sine table eight times as
        // fast as channel 1.
        const int32_t i     = clamp127((sineTable[(timerTickCount << (ch + 4)) & 2047] >> 8) + 64);
        const int32_t level = clamp127(c.volume);
        check(soundMixer.setPan(voice, level, kPanCurve[i] * level >> 6, kPanCurve[127 - i] * level >> 6));
        check(soundMixer.setFrequency(voice, c.basePitch));
    }
}

void StartSwirlChord(void)
{
    if (!bSoundUp) return;
    StopAllSounds();
    // Added to 11000, these offsets give rates of 9800, 10312, 10824 and 11336.
    static const int32_t kChordPitch[4] = {-1200, -688, -176, 336};
    // Even channels lean one way, odd ones the other.
    const int32_t near = kPanCurve[96] * 127 >> 6, far = kPanCurve[31] * 127 >> 6;
    for (int32_t ch = 0; ch < 4; ch++) {
        SoundChannel &c = soundChannels[ch];
        c.basePitch     = kChordPitch[ch];
        if (ch & 1)
            playLooped(ch, kChordSound, far, near);
        else
            playLooped(ch, kChordSound, near, far);
        if (c.voice > 0) check(soundMixer.setFrequency(c.voice, 11000 + c.basePitch));
    }
}

void UpdateLocalPitch(void)
{
    // The range check guards the channel index before soundChannels is read.
    if (!bSoundUp || nAmbientChannel < 0 || nAmbientChannel >= kSoundChannels) return;
    const int32_t voice = soundChannels[nAmbientChannel].voice;
    if (voice > 0) check(soundMixer.setFrequency(voice, soundListener.finalePitch() + 11000));
}
