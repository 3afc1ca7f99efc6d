// midi.cpp: the MIDI file player. One song at a time, walked tick by tick from the MIDI
// driver's renderer; every read stays inside the song's length and its track chunks.
#include "midi.h"

#include <cstdlib>
#include <cstring>

#include "audio_cvars.h"
#include "driver.h"
#include "log.h"

namespace {

// Holds the state of one track taken at an EMIDI loop start (controller 116, or 118 for all
// tracks). A loop end (117 or 119) puts the track back to this state.
struct MidiLoopPoint {
    const uint8_t   *start;   // null: no loop
    int16_t          count;   // 0 none, -1 endless, n further passes
    int16_t          runningStatus;
    int32_t          delay;
    int16_t          active;
    bool             atEvent;   // the position is at an event (a delta time was read already)
    MidiSongPosition position;
};

// start and end bound the track's chunk inside the song, and position moves between them. included
// is decided by the selection scan. emidiProgram and emidiVolume hand program and volume to
// controllers 112 and 113.
struct MidiTrack {
    const uint8_t *start, *end, *position;
    int32_t        delay;
    int16_t        active;
    int16_t        runningStatus;
    bool           included, emidiProgram, emidiVolume, selectionSeen;
    bool           jumped;   // a loop end has rewound it during this service call
    MidiLoopPoint  loop;
};

// Points into the caller's buffer, and each track's pointers point into it too. The buffer is kept
// so MIDI_RestartSong can start the song again.
const uint8_t *song = nullptr;
int32_t        songLength = 0;
int32_t        loopFlag = 0;
MidiCallbacks *callbacks = nullptr;
MidiTrack     *tracks = nullptr;
int32_t        trackCount = 0;
// Stays at 96 until a song sets it. MIDI_SetTempo and resetPosition use it.
int32_t        division = 96;
// loaded means a song is set up and active means it advances on each service call. resetDone
// records that MIDI_Reset ran after the last start, so the next start does not reset a second
// time.
bool           loaded = false, active = false, resetDone = false;
// Counts the tracks whose active flag is set. endTrack, resetTracks and the loop ends keep it in
// step.
int32_t        activeTracks = 0;
int32_t        totalVolume = 255;
// The last volume set for each channel. It is sent again, rescaled, when the total volume changes
// and the driver has no SetVolume.
int32_t        channelVolume[16];
int32_t        ticksPerSecond = 0;
// The EMIDI card that controllers 110 and 111 are matched against during the selection scan.
int32_t        instrumentSet = 0;
MidiSongPosition pos;

bool scanning = false;         // the selection scan: only the EMIDI controllers act
bool timingRestored = false;   // a loop has restored the song position during this call
bool deferred = false;         // a loop end that would rewind a second time in one call
bool skipDelta = false;        // a loop jump left the position at an event

bool readByte(MidiTrack *t, uint8_t *b)
{
    if (t->position >= t->end) return false;
    *b = *t->position++;
    return true;
}

// Variable-length quantity of at most 4 bytes, as the format allows no more: a 4th byte that
// still says more follows is a read failure, not a delay of days.
bool readVarLen(MidiTrack *t, uint32_t *v)
{
    // Seven bits are taken from each byte, high ones first. For example, 0x81 0x00 gives 128,
    // while 0x81 0x80 0x80 0x80 fails at its fourth byte.
    uint32_t value = 0;
    for (int32_t i = 0; i < 4; i++) {
        uint8_t b;
        if (!readByte(t, &b)) return false;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *v = value;
            return true;
        }
    }
    return false;
}

// Safe to call more than once: activeTracks drops only for a track still active. Moving position
// to end makes every later read fail.
void endTrack(MidiTrack *t)
{
    if (t->active) {
        t->active = 0;
        activeTracks--;
    }
    t->position = t->end;
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
int32_t  be16(const uint8_t *p) { return int32_t(p[0]) << 8 | p[1]; }

// timePerTick is left as MIDI_SetTempo last set it.
void resetPosition(void)
{
    pos.tick = 0;
    pos.beat = 1;
    pos.measure = 1;
    pos.elapsed = 0;
    pos.beatsPerMeasure = 4;
    pos.ticksPerBeat = division;
    pos.denominator = 4;
}

// Beats and measures count from 1, and after the first carry tick runs from 1 to ticksPerBeat.
// With 96 ticks per beat and 4 beats per measure, starting at beat 4 and tick 90, n=200 gives tick
// 290. Then k=3, so tick becomes 2 and beat becomes 7; 7 is past 4, so m=1, beat becomes 3 and
// measure goes up by 1.
void advanceTicks(uint32_t n)
{
    if (!n) return;
    // The product is formed in unsigned arithmetic, so a long jump wraps instead of overflowing a
    // signed value.
    pos.elapsed += int32_t(uint32_t(pos.timePerTick) * n);
    int64_t tick = int64_t(pos.tick) + n;
    if (tick > pos.ticksPerBeat) {
        int64_t k = (tick - 1) / pos.ticksPerBeat;
        tick -= k * pos.ticksPerBeat;
        int64_t beat = pos.beat + k;
        if (beat > pos.beatsPerMeasure) {
            int64_t m = (beat - 1) / pos.beatsPerMeasure;
            beat -= m * pos.beatsPerMeasure;
            pos.measure += int32_t(m);
        }
        pos.beat = int32_t(beat);
    }
    pos.tick = int32_t(tick);
}

// Each track restarts at its chunk start with its first delta time already read. A track the scan
// excluded, or one whose first delta cannot be read, starts inactive.
void resetTracks(void)
{
    resetPosition();
    activeTracks = 0;
    for (int32_t i = 0; i < trackCount; i++) {
        MidiTrack *t = &tracks[i];
        t->position = t->start;
        t->active = t->included;
        t->runningStatus = 0;
        // Loop snapshots are cleared, so a loop end seen before a new loop start does nothing.
        t->loop = MidiLoopPoint{};
        uint32_t d = 0;
        if (!readVarLen(t, &d)) t->active = 0;
        t->delay = int32_t(d);
        if (t->active) activeTracks++;
    }
}

void metaEvent(MidiTrack *t)
{
    uint8_t  type;
    uint32_t length;
    // The length is checked against what is left of the chunk before skipping, so data and the
    // skip both stay inside the track.
    if (!readByte(t, &type) || !readVarLen(t, &length) || length > uint32_t(t->end - t->position)) {
        endTrack(t);
        return;
    }
    const uint8_t *data = t->position;
    t->position += length;
    switch (type) {
    case 0x2F: endTrack(t); break;
    case 0x51: {
        // A tempo event carries microseconds per beat in 3 bytes. For example, 500000 gives
        // MIDI_SetTempo(120).
        if (length < 3) break;
        int32_t usPerBeat = int32_t(data[0]) << 16 | int32_t(data[1]) << 8 | data[2];
        if (usPerBeat > 0) MIDI_SetTempo(60000000 / usPerBeat);
        break;
    }
    case 0x58: {
        if (length < 2) break;
        // A new time signature begins a new measure unless the position is already at the start of
        // one.
        if (pos.tick > 0 || pos.beat > 1) pos.measure++;
        pos.tick = 0;
        pos.beat = 1;
        pos.beatsPerMeasure = data[0] ? data[0] : 1;
        // Capping the shift at 30 keeps 1 << shift within int32.
        int32_t shift = data[1] > 30 ? 30 : data[1];
        pos.denominator = int32_t(1) << shift;
        // Ticks per beat are rescaled to the denominator. With division 96, a denominator of 8
        // gives 96*4/8 = 48, and a result below 1 is raised to 1.
        int64_t tpb = int64_t(division) * 4 / pos.denominator;
        pos.ticksPerBeat = tpb < 1 ? 1 : int32_t(tpb);
        break;
    }
    default: break;
    }
}

// The snapshot is taken right after the controller event. With atEvent false, the next bytes at
// loop.start are a delta time.
void takeSnapshot(MidiTrack *t, int32_t count, bool atEvent)
{
    t->loop.start = t->position;
    t->loop.count = int16_t(count);
    t->loop.runningStatus = t->runningStatus;
    t->loop.delay = t->delay;
    t->loop.active = t->active;
    t->loop.atEvent = atEvent;
    t->loop.position = pos;
}

// Puts a track back at its loop start. A track other than the one reading the loop end is
// left at an event with its delay, as the service loop expects of a waiting track.
void jumpToSnapshot(MidiTrack *t, bool current)
{
    // Only positive counts go down. An endless count of -1 stays as it is, and a count that
    // reaches 0 makes later loop ends for this track do nothing.
    if (t->loop.count > 0) t->loop.count--;
    t->position = t->loop.start;
    t->runningStatus = t->loop.runningStatus;
    t->delay = t->loop.delay;
    t->active = t->loop.active;
    t->jumped = true;
    // For the track reading the loop end, the service loop reads the next delta itself, unless
    // skipDelta says the position is already at an event.
    if (current) {
        skipDelta = t->loop.atEvent;
        return;
    }
    // A waiting track must already have its delay read, so the delta at a non-event snapshot is
    // read here. If that read fails, the track ends.
    if (!t->loop.atEvent && t->active) {
        uint32_t d;
        if (!readVarLen(t, &d)) {
            t->active = 0;
            t->position = t->end;
        } else {
            t->delay = int32_t(d);
        }
    }
}

// Only the first restore in a service call takes effect, so several loop ends in one tick do not
// rewind the position twice.
void restoreTiming(const MidiSongPosition &p)
{
    if (timingRestored) return;
    pos = p;
    timingRestored = true;
}

void trackLoopEnd(MidiTrack *t, int32_t value)
{
    // Only the value 127 ends a loop. The loop also needs a start and passes left.
    if (value != 127 || !t->loop.start || t->loop.count == 0) return;
    if (t->jumped) {   // a zero-length loop: go round once per tick, never spin
        deferred = true;
        return;
    }
    // activeTracks is corrected by the change in this one track's active flag, since
    // jumpToSnapshot does not touch the count.
    activeTracks += t->loop.active - t->active;
    jumpToSnapshot(t, true);
    restoreTiming(t->loop.position);
}

void songLoopEnd(MidiTrack *t, int32_t value)
{
    if (value != 127 || !t->loop.start || t->loop.count == 0) return;
    if (t->jumped) {
        deferred = true;
        return;
    }
    // The song position is taken from the first track that has a snapshot.
    const MidiSongPosition *first = nullptr;
    for (int32_t i = 0; i < trackCount; i++) {
        MidiTrack *x = &tracks[i];
        if (!x->loop.start) continue;   // no loop start: nowhere to jump, the track goes on
        if (!first) first = &x->loop.position;
        jumpToSnapshot(x, x == t);
    }
    // Many tracks may have changed state, so the count is rebuilt from scratch.
    activeTracks = 0;
    for (int32_t i = 0; i < trackCount; i++) activeTracks += tracks[i].active ? 1 : 0;
    if (first) restoreTiming(*first);
}

void controller(MidiTrack *t, int32_t channel, int32_t number, int32_t value)
{
    if (scanning) {
        switch (number) {
        case 110:
            // A 110 naming 127 or the current set includes the track. Any other value excludes it
            // only if no 110 came first. With set 7, the sequence 0 then 7 first excludes and then
            // includes, while 7 then 0 stays included.
            if (value == 127 || value == instrumentSet) {
                t->included = true;
                t->selectionSeen = true;
            } else if (!t->selectionSeen) {
                t->included = false;
                t->selectionSeen = true;
            }
            break;
        case 111:
            // 111 with 127 or the current set excludes the track, whatever came before.
            if (value == 127 || value == instrumentSet) t->included = false;
            break;
        case 112: t->emidiProgram = true; break;
        case 113: t->emidiVolume = true; break;
        default: break;
        }
        return;
    }
    switch (number) {
    case 7:
        if (!t->emidiVolume) MIDI_SetChannelVolume(channel, value);
        break;
    // Selection controllers, and 114 and 115, are swallowed during playback and never reach the
    // driver.
    case 110: case 111: case 114: case 115: break;
    case 112:
        if (t->emidiProgram && callbacks->ProgramChange) callbacks->ProgramChange(channel, value & 0x7F);
        break;
    case 113:
        if (t->emidiVolume) MIDI_SetChannelVolume(channel, value);
        break;
    // A count of 0 means loop forever, stored as -1.
    case 116: takeSnapshot(t, value ? value : -1, false); break;
    case 117: trackLoopEnd(t, value); break;
    case 118:
        // The other tracks are already waiting with a delay read, so their snapshots are at an
        // event. The current track's next bytes are a delta.
        for (int32_t i = 0; i < trackCount; i++) takeSnapshot(&tracks[i], value ? value : -1, &tracks[i] != t);
        break;
    case 119: songLoopEnd(t, value); break;
    default:
        if (callbacks->ControlChange) callbacks->ControlChange(channel, number, value);
        break;
    }
}

// Reads and acts on one event; a read past the chunk ends the track.
void parseEvent(MidiTrack *t)
{
    uint8_t status;
    if (!readByte(t, &status)) {
        endTrack(t);
        return;
    }
    if (status == 0xFF) {
        metaEvent(t);
        return;
    }
    // A system exclusive message is skipped whole, after its length is checked against the chunk.
    if (status == 0xF0 || status == 0xF7) {
        uint32_t length;
        if (!readVarLen(t, &length) || length > uint32_t(t->end - t->position)) {
            endTrack(t);
            return;
        }
        t->position += length;
        return;
    }
    // Other system messages are taken as a lone status byte with no data, and they leave the
    // running status as it was.
    if (status > 0xF0) return;

    uint8_t data[2] = {0, 0};
    int32_t have = 0;
    // A data byte in status position reuses the previous channel status. That data byte is the
    // first of the message.
    if (status < 0x80) {
        data[have++] = status;
        status = uint8_t(t->runningStatus);
    } else {
        t->runningStatus = status;
    }
    int32_t kind = status >> 4;
    if (kind < 0x8) return;   // data bytes before any status
    // Program change (0xC) and channel aftertouch (0xD) carry one data byte. All other channel
    // messages carry two.
    int32_t need = (kind == 0xC || kind == 0xD) ? 1 : 2;
    while (have < need) {
        if (!readByte(t, &data[have])) {
            endTrack(t);
            return;
        }
        have++;
    }
    // Data bytes are 7-bit; a stray high bit must not reach the drivers' tables.
    data[0] &= 0x7F;
    data[1] &= 0x7F;
    int32_t channel = status & 0x0F;

    if (kind == 0xB && data[0] == 126) {   // one more byte follows, nothing is sent
        uint8_t skip;
        if (!readByte(t, &skip)) endTrack(t);
        return;
    }
    if (kind == 0xB) {
        controller(t, channel, data[0], data[1]);
        return;
    }
    // During the scan only controllers matter, so notes and other events are read but not sent.
    if (scanning) return;
    switch (kind) {
    case 0x8: if (callbacks->NoteOff) callbacks->NoteOff(channel, data[0], data[1]); break;
    case 0x9: if (callbacks->NoteOn) callbacks->NoteOn(channel, data[0], data[1]); break;
    case 0xA: if (callbacks->PolyAftertouch) callbacks->PolyAftertouch(channel, data[0], data[1]); break;
    case 0xC:
        if (!t->emidiProgram && callbacks->ProgramChange) callbacks->ProgramChange(channel, data[0]);
        break;
    case 0xD: if (callbacks->ChannelAftertouch) callbacks->ChannelAftertouch(channel, data[0]); break;
    case 0xE: if (callbacks->PitchBend) callbacks->PitchBend(channel, data[0], data[1]); break;
    default: break;
    }
}

// Walks every track from start to end once, in scanning mode, so that only EMIDI selection
// controllers take effect. The position is reset for each track so time signatures from one track
// do not add to the next. resetTracks afterwards rebuilds activeTracks.
void selectionScan(void)
{
    scanning = true;
    for (int32_t i = 0; i < trackCount; i++) {
        MidiTrack *t = &tracks[i];
        resetPosition();
        t->runningStatus = 0;
        t->active = 1;
        activeTracks++;
        t->emidiProgram = t->emidiVolume = false;
        t->included = true;
        t->selectionSeen = false;
        t->position = t->start;
        uint32_t d;
        // A track whose first delta cannot be read is left included, and the scan moves on.
        if (!readVarLen(t, &d)) continue;
        advanceTicks(d);
        while (t->active) {
            parseEvent(t);
            if (!t->active || !readVarLen(t, &d)) break;
            advanceTicks(d);
        }
    }
    scanning = false;
}

// Tolerates a missing module or slot, since MIDI_Reset sends through here as well.
void sendController(int32_t channel, int32_t number, int32_t value)
{
    if (callbacks && callbacks->ControlChange) callbacks->ControlChange(channel, number, value);
}

}   // namespace

// ---- Songs ---------------------------------------------------------------------------------

int32_t MIDI_PlaySong(const uint8_t *data, int32_t length, int32_t loopflag)
{
    // Only the tag is checked here. MIDI_StartSong does the full header and chunk checks.
    if (!callbacks) return MIDI_NullMidiModule;
    if (!data || length < 4 || memcmp(data, "MThd", 4) != 0) return MIDI_InvalidMidiFile;
    return MIDI_StartSong(data, length, loopflag);
}

int32_t MIDI_StartSong(const uint8_t *data, int32_t length, int32_t loopflag)
{
    if (!callbacks) return MIDI_NullMidiModule;   // playback would have nowhere to send events
    if (!data || length < 14 || memcmp(data, "MThd", 4) != 0) return MIDI_InvalidMidiFile;
    // The 64-bit offsets keep 8 + headerLength and the chunk sums from wrapping on large lengths.
    int64_t headerLength = be32(data + 4);
    int32_t format = be16(data + 8);
    int32_t count = be16(data + 10);
    int32_t div = be16(data + 12);
    if (format > 1) return MIDI_UnknownMidiFormat;
    if (count == 0) return MIDI_NoTracks;
    // SMPTE time (top bit) or no ticks per beat leaves nothing to time the song by.
    if (div == 0 || (div & 0x8000)) return MIDI_InvalidDivision;

    // Every tag is checked before anything is allocated or the previous song is touched.
    int64_t at = 8 + headerLength;
    for (int32_t i = 0; i < count; i++) {
        // Each tag must fit inside length. With a 6-byte header, the first MTrk is expected at
        // offset 14.
        if (at + 8 > length || memcmp(data + at, "MTrk", 4) != 0) return MIDI_InvalidTrack;
        at += 8 + int64_t(be32(data + at + 4));
    }
    MidiTrack *list = static_cast<MidiTrack *>(xcalloc(size_t(count), sizeof(MidiTrack)));
    at = 8 + headerLength;
    for (int32_t i = 0; i < count; i++) {
        int64_t chunk = be32(data + at + 4);
        int64_t end = at + 8 + chunk;
        // For example, a chunk that claims 1000 bytes with only 50 left in the song ends after
        // those 50.
        if (end > length) end = length;   // a cut chunk ends where the song does
        list[i].start = data + at + 8;
        list[i].end = data + end;
        list[i].position = list[i].start;
        at += 8 + chunk;
    }

    // The previous song is stopped only after the new one has passed every check.
    if (loaded) MIDI_StopSong();
    song = data;
    songLength = length;
    loopFlag = loopflag;
    tracks = list;
    trackCount = count;
    division = div;

    instrumentSet = mus_emidicard == -1 ? AudioDriver_GetEMIDICard() : mus_emidicard;
    // The first reset sets each track's start. The scan then decides which tracks are included,
    // and the second reset rewinds them so that only included tracks start active.
    resetTracks();
    selectionScan();
    resetTracks();
    // MIDI_StopSong calls MIDI_Reset, so a start right after a stop does not reset the channels
    // twice.
    if (!resetDone) MIDI_Reset();
    resetDone = false;

    // On failure the track list is freed and no song is left loaded.
    if (AudioDriver_MIDI_StartPlayback() != 0) {
        free(tracks);
        tracks = nullptr;
        trackCount = 0;
        return MIDI_DriverError;
    }
    // Tempo events met during the scan have already called MIDI_SetTempo. This resets the tempo to
    // 120 until the song's own tempo event is played.
    MIDI_SetTempo(120);
    loaded = active = true;
    return MIDI_Ok;
}

void MIDI_RestartSong(void)
{
    // The tag check keeps a cleared or changed buffer from being started again.
    if (callbacks && song && songLength >= 4 && memcmp(song, "MThd", 4) == 0) MIDI_StartSong(song, songLength, loopFlag);
}

void MIDI_StopSong(void)
{
    // Playback is halted before the track list is freed.
    AudioDriver_MIDI_HaltPlayback();
    active = false;
    loaded = false;
    MIDI_Reset();
    // Rewinding reads nothing of the song, which the caller may free once it is stopped.
    resetPosition();
    activeTracks = 0;
    free(tracks);
    tracks = nullptr;
    trackCount = 0;
}

void MIDI_StopIfLoaded(void)
{
    if (loaded) MIDI_StopSong();
}

void MIDI_PauseSong(void)
{
    if (!loaded) return;
    active = false;
    // Pausing also silences every channel, so no note is left sounding while paused.
    MIDI_AllNotesOff();
}

void MIDI_ContinueSong(void)
{
    if (loaded) active = true;
}

void MIDI_SetMidiFuncs(MidiCallbacks *cb) { callbacks = cb; }
void MIDI_SetLoopFlag(int32_t loopflag) { loopFlag = loopflag; }

// ---- Volume and channel state --------------------------------------------------------------

int32_t MIDI_SetVolume(int32_t volume)
{
    if (!callbacks) return MIDI_NullMidiModule;
    // The volume is clamped to 0 to 255, so 300 becomes 255.
    totalVolume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    AudioDriver_MIDI_Lock();
    if (callbacks->SetVolume) {
        callbacks->SetVolume(totalVolume);
    } else {
        // Without a driver volume, the total is applied by sending each channel's stored volume
        // again through the scaling in MIDI_SetChannelVolume.
        for (int32_t c = 0; c < 16; c++) MIDI_SetChannelVolume(c, channelVolume[c]);
    }
    AudioDriver_MIDI_Unlock();
    return MIDI_Ok;
}

int32_t MIDI_GetVolume(void)
{
    if (!callbacks) return MIDI_NullMidiModule;
    AudioDriver_MIDI_Lock();
    int32_t v = callbacks->GetVolume ? callbacks->GetVolume() : totalVolume;
    AudioDriver_MIDI_Unlock();
    return v;
}

void MIDI_SetChannelVolume(int32_t channel, int32_t volume)
{
    if (channel < 0 || channel > 15) return;
    channelVolume[channel] = volume;
    if (!callbacks || !callbacks->ControlChange) return;
    // Without SetVolume the total volume is applied here. For example, channel volume 100 with
    // total 128 sends 100*128/255 = 50.
    int32_t v = callbacks->SetVolume ? volume : volume * totalVolume / 255;
    callbacks->ControlChange(channel, 7, v);
}

int32_t MIDI_AllNotesOff(void)
{
    AudioDriver_MIDI_Lock();
    for (int32_t c = 0; c < 16; c++) {
        sendController(c, 64, 0);
        sendController(c, 66, 0);
        sendController(c, 123, 0);
        sendController(c, 120, 0);
    }
    AudioDriver_MIDI_Unlock();
    return MIDI_Ok;
}

int32_t MIDI_Reset(void)
{
    MIDI_AllNotesOff();
    AudioDriver_MIDI_Lock();
    for (int32_t c = 0; c < 16; c++) {
        sendController(c, 121, 0);
        sendController(c, 100, 0);
        sendController(c, 101, 0);
        sendController(c, 6, 2);
        sendController(c, 38, 0);
        channelVolume[c] = 90;
        sendController(c, 10, 64);
        sendController(c, 91, 40);
        sendController(c, 93, 0);
        sendController(c, 0, 0);
        sendController(c, 32, 0);
        if (callbacks && callbacks->ProgramChange) callbacks->ProgramChange(c, 0);
    }
    AudioDriver_MIDI_Unlock();
    // Each channel's volume of 90 is sent after the unlock, scaled by the total volume as usual.
    for (int32_t c = 0; c < 16; c++) MIDI_SetChannelVolume(c, 90);
    resetDone = true;
    return MIDI_Ok;
}

void MIDI_SetTempo(int32_t tempo)
{
    AudioDriver_MIDI_SetTempo(tempo, division);
    // Example: tempo 120 with division 96 gives 192 ticks per second, and timePerTick becomes
    // 65536/192 = 341. The clamp to at least 1 keeps a zero tempo from dividing by zero.
    int64_t tps = int64_t(tempo) * division / 60;
    ticksPerSecond = tps < 1 ? 1 : tps > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(tps);
    pos.timePerTick = 65536 / ticksPerSecond;
}

// ---- Playback ------------------------------------------------------------------------------

void MIDI_ServiceRoutine(void)
{
    if (!active) return;
    timingRestored = false;
    // jumped is cleared on every call, so each track can go round its loop at most once per call.
    for (int32_t i = 0; i < trackCount; i++) tracks[i].jumped = false;
    bool rewound = false;

    for (int32_t i = 0; i < trackCount; i++) {
        MidiTrack *t = &tracks[i];
        while (t->active && t->delay == 0) {
            const uint8_t *before = t->position;
            int16_t        status = t->runningStatus;
            deferred = skipDelta = false;
            parseEvent(t);
            // A deferred loop end restores the state before the event and waits one tick. The next
            // call reads the loop end again.
            if (deferred) {   // replay the loop end on the next tick
                t->position = before;
                t->runningStatus = status;
                t->delay = 1;
                break;
            }
            if (!t->active) break;
            // After a jump that landed at an event, no delta is read. The restored delay decides
            // whether that event plays now.
            if (skipDelta) continue;
            uint32_t d;
            if (!readVarLen(t, &d)) {
                endTrack(t);
                break;
            }
            t->delay = int32_t(d);
        }
        // The delay counts down once per call. A delta of 5 makes the next event play on the fifth
        // call after it was read, and a delta of 0 plays it within the same call.
        t->delay--;

        // When every track has ended, the song rewinds. When looping, processing starts again at
        // track 0 in the same tick, since i becomes 0 after the increment.
        if (activeTracks == 0) {
            resetTracks();
            // Nothing left to play, or a song that ends again within the same tick: stop
            // here rather than spin.
            if (!loopFlag || activeTracks == 0 || rewound) {
                // After a second end within one tick, a looping song that still has tracks stays
                // active and carries on from the next call.
                if (!loopFlag || activeTracks == 0) active = false;
                advanceTicks(1);
                return;
            }
            rewound = true;
            i = -1;
        }
    }
    // Each service call moves the song position on by exactly one tick.
    advanceTicks(1);
}

MidiSongPosition MIDI_GetSongPosition(void) { return pos; }
int32_t          MIDI_IsLoaded(void) { return loaded ? 1 : 0; }
int32_t          MIDI_IsActive(void) { return active ? 1 : 0; }
int32_t          MIDI_GetTicksPerSecond(void) { return ticksPerSecond; }
