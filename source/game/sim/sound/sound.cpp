// sound.cpp: the game's sound start. Sounds are whole VOC files kept in the cache under a
// lock that is never aged, so a sound number stays valid for the whole run.
#include "sound.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cache1d.h"
#include "fx.h"
#include "gamestate.h"
#include "soundsettings.h"
#include "log.h"
#include "multivoc.h"
#include "musictrack.h"
#include "fatalerror.h"
#include "ownfile.h"
#include "sdlaudio.h"
#include "userfiles.h"
#include "vfs.h"

int16_t      bNoSound;
int32_t      bSoundUp;
int16_t      StaticSounds[kStaticSoundCount];
SoundChannel soundChannels[kSoundChannels];
int32_t      nAmbientChannel = -1;
int32_t      nLocalChannel;
int32_t      nAmbientCountdown;
int32_t      nLoadedSounds;

// The voice that PlaySound uses, outside the channels.
std::atomic<int32_t> nPlaySoundVoice{-1};

const char *const kStaticSoundNames[kStaticSoundCount] = {
    "spl_big",  "spl_smal", "bubble_l", "grn_drop", "p_click",  "grn_roll", "cosprite", "m_chant0", "anu_icu",
    "item_reg", "item_spe", "item_key", "torch_on", "jon_bnst", "jon_gasp", "jon_land", "jon_gags", "jon_fall",
    "jon_drwn", "jon_air1", "jon_glp1", "jon_bbwl", "jon_pois", "amb_ston", "cat_icu",  "bubble_h", "set_land",
    "jon_hlnd", "jon_laf2", "spi_jump", "jon_scub", "item_use", "tr_arrow", "swi_foot", "swi_ston", "swi_wtr1",
    "tr_fire",  "m_skull5", "spi_atak", "anu_hit",  "fishdies", "scrp_icu", "jon_wade", "amb_watr", "tele_1",
    "wasp_stg", "res",      "drum4",    "rex_icu",  "m_hits_u", "q_tail",   "vatr_mov", "jon_hit3", "jon_t_2",
    "jon_t_1",  "jon_t_5",  "jon_t_6",  "jon_t_8",  "jon_t_4",  "rasprit1", "jon_fdie", "wijaf1",   "ship_1",
    "saw_on",   "ra_on",    "amb_ston", "vatr_stp", "mana1",    "mana2",    "ammo",     "pot_pc1",  "pot_pc2",
    "weapon",   "alarm",    "tick1",    "scrp_zap", "jon_t_3",  "jon_laf1", "blasted",  "jon_air2",
};

struct LoadedSound {
    char     name[9];
    uint8_t *data;   // a cache block; the cache writes null here only for unlocked blocks
    uint8_t  lock;
    int32_t  length;
};
static LoadedSound loadedSounds[kMaxSounds];

static void resetChannels(void)
{
    for (SoundChannel &c : soundChannels) {
        c.sprite = c.sound = c.volume = c.pan = c.fullVolume = c.flags = c.priority = 0;
        c.pitch = c.basePitch = c.started = c.x = c.y = 0;
        c.sector = 0;
        c.voice  = -1;
    }
    nAmbientChannel = -1;
    nLocalChannel   = 0;
}

// The audio thread's entry: it only clears a voice field. The music voice's handle goes too,
// or once an effect reuses it the music calls would act on the effect.
void OnSoundFinished(uint32_t value)
{
    const int32_t v = int32_t(value);
    if (v >= 0 && v < kSoundChannels)
        soundChannels[v].voice.store(-1);
    else if (v == -1)
        nPlaySoundVoice.store(-1);
    else if (value == kMusicCallbackValue)
        nMusicVoice.store(-1);
}

void SetSoundVolume(int32_t volume) { MV_SetVolume(volume < 0 ? 0 : volume > 255 ? 255 : volume); }

// The disk audio driver's file, named relative to the folder the player's files are kept in:
// opened as the log is, since what stands at its name may be anyone's (a link leading to the
// player's own work), and never in a run that keeps nothing.
static int32_t openSoundDiskFile(const char *name, std::string *why)
{
    std::string path = name;
    if (path[0] != '/') {
        char *cwd = getcwd(nullptr, 0);
        path = std::string(cwd ? cwd : ".") + "/" + name;
        free(cwd);
    }
    if (userfileNothingKept()) {
        *why = "nothing can be kept this run, so " + path + " is not written either.";
        return -1;
    }
    std::string refusal;
    const int   fd = fileOpenOwnEmptied(path.c_str(), &refusal);
    if (fd < 0) {
        const int         error = errno;
        const std::string help  = fileOwnEntryInTheWay(path.c_str(), error)
                                     ? "To have the sound written there, move or remove " + path + "."
                                     : "To have the sound written to a file, start the game in a folder of your own.";
        struct stat       st;
        const bool        link = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        *why = path + " cannot be written (" + refusal + "); " +
               (link ? "the link and the file it leads to are left as they are. " : "it is left as it is. ") + help;
    }
    return fd;
}

void InitSound(void)
{
    SDLAudio_OpenDiskFile = openSoundDiskFile;
    if (bNoSound) return;
    if (FX_Init(snd_numvoices, snd_numchannels, snd_mixrate, nullptr) != FX_Ok) {
        logPrintf("Error initializing sound card!\n");
        logPrintf("ERROR: %s\n", FX_ErrorString(FX_Error));
        return;
    }
    bSoundUp = 1;
    MV_SetCallback(OnSoundFinished);
    resetChannels();
    for (LoadedSound &s : loadedSounds) s = {};
    nLoadedSounds     = 0;
    nAmbientCountdown = 150;
    SetSoundVolume(snd_fxvolume);
}

// The file name of a sound: the name cut to 8 characters, trailing blanks dropped, ".voc".
static void soundFileName(const char *name, char key[9], char file[16])
{
    size_t n = strnlen(name, 8);
    while (n > 0 && name[n - 1] == ' ') n--;
    memcpy(key, name, n);
    key[n] = 0;
    snprintf(file, 16, "%s.voc", key);
}

int32_t LoadSound(const char *name)
{
    char key[9], file[16];
    soundFileName(name, key, file);
    for (int32_t i = 0; i < nLoadedSounds; i++)
        if (!strncasecmp(loadedSounds[i].name, key, 8)) return i;
    if (nLoadedSounds >= kMaxSounds) ExitWithError("Too many sounds being loaded... increase array size\n");

    LoadedSound  &s      = loadedSounds[nLoadedSounds];
    const int32_t handle = vfsOpen(file, 0);
    if (handle < 0) {
        // The demo data sets lack some sounds: the slot stays empty and the name is tried
        // again at the next request.
        if (nGameFlags & GAMEFLAG_DEMO) {
            s.data   = nullptr;
            s.length = 0;
            return -1;
        }
        ExitWithError("Unable to open sound '%s'!\n", file);
    }
    const int32_t length = vfsLength(handle);
    // Sounds stay in the cache for the whole run: one that finds no room says what it asked
    // for and what the cache holds, instead of ending in the cache's own fatal error.
    if (length <= 0 || !tileCache.fits(length)) {
        vfsClose(handle);
        ExitWithError("Error allocating buf '%s' to %lld  (size=%ld)!\nThe sound needs %lld bytes of the cache, which "
                      "holds %lld bytes (%lld of them locked).",
                      file, (long long)(uintptr_t)&s.data, long(length),
                      (long long)(length > 0 ? tileCache.roundUp(length) : 0), (long long)tileCache.size,
                      (long long)tileCache.lockedBytes());
    }
    s.lock = CACHE_LOCK_PERMANENT;
    tileCache.allocateBlock(reinterpret_cast<void **>(&s.data), length, &s.lock);
    const int32_t got = vfsRead(handle, s.data, length);
    // A member of a damaged group file reads short: the player is told which group and why.
    char damage[320];
    vfsDescribeDamage(handle, file, damage, sizeof damage);
    vfsClose(handle);
    if (got != length) ExitWithError("Error reading '%s'!\n%s", file, damage);
    snprintf(s.name, sizeof s.name, "%s", key);
    s.length = length;
    return nLoadedSounds++;
}

void LoadStaticSounds(void)
{
    if (!bSoundUp) return;
    for (int32_t i = 0; i < kStaticSoundCount; i++) StaticSounds[i] = int16_t(LoadSound(kStaticSoundNames[i]));
}

const uint8_t *SoundData(int32_t sound, int32_t *length)
{
    if (sound < 0 || sound >= nLoadedSounds || !loadedSounds[sound].data) return nullptr;
    *length = loadedSounds[sound].length;
    return loadedSounds[sound].data;
}

int32_t SoundLoops(int32_t sound)
{
    int32_t        length = 0;
    const uint8_t *data   = SoundData(sound, &length);
    return data && length > 26 && data[26] == 6;
}

void StopLocalSound(void)
{
    SoundChannel &c     = soundChannels[0];
    const int32_t voice = c.voice;
    if (bSoundUp && voice > 0 && soundMixer.playing(voice)) {
        if (soundMixer.kill(voice)) FX_ErrorCode = FX_MultiVocError;
        if (nAmbientChannel == 0) nAmbientChannel = -1;
    }
}

void StopAllSounds(void)
{
    if (!bSoundUp) return;
    for (SoundChannel &c : soundChannels) {
        const int32_t voice = c.voice;
        if (voice > 0 && soundMixer.kill(voice)) FX_ErrorCode = FX_MultiVocError;
    }
    nAmbientChannel = -1;
}
