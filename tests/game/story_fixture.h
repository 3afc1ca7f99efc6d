// story_fixture.h: the story screens run against a fake outside world: a clock that moves
// one tick per event pump, keys pressed and characters typed at chosen ticks, and a record
// of the tiles drawn, the frames presented and the sounds and music started.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "input.h"
#include "storyservices.h"
#include "tempdir.h"
#include "tiles.h"

// All state is static and shared by every test, so reset() must run before each test that relies
// on it; StoryScratch's constructor does this.
struct StoryWorld {
    struct Tile {
        int32_t x, y, tile, shade, flags, tick;
    };
    // fadeIns counts calls to both fadeInFromBlack and fadeInPalette, so a test cannot tell which
    // of the two ran.
    static inline int32_t ticks, presents, fadeIns;
    // -1 means never. Ticks start at 0 and the first pump makes them 1, so no tick equals -1 and
    // no tick is below it.
    static inline int32_t musicUntil, localSoundUntil, quitAt;
    static inline bool    loadPaletteFileFails;
    static inline std::vector<Tile>                  tiles;   // HUD tiles and screen tiles (x, y in pixels)
    static inline std::vector<std::pair<int32_t, int32_t>> sounds, music;   // (sound, channel), (track, loop)
    static inline std::vector<int32_t>               palettes;               // palette files loaded
    static inline std::vector<std::string>           calls;                  // other calls in order
    static inline std::multimap<int32_t, int32_t>    keysAt, charsAt;        // tick -> scan code / character

    static void reset()
    {
        ticks = presents = fadeIns = 0;
        musicUntil = localSoundUntil = quitAt = -1;
        loadPaletteFileFails = false;
        tiles.clear();
        sounds.clear();
        music.clear();
        palettes.clear();
        calls.clear();
        keysAt.clear();
        charsAt.clear();
        memset(keyStatus, 0, sizeof keyStatus);
        keyFlushChars();
        StoryServices &s = storyServices;
        // The defaults are set first, so any hook not replaced below keeps its default behaviour.
        SetDefaultStoryServices();
        // Each pump first advances the tick, then presses what is scheduled for that tick. For
        // example, keysAt {3 -> k} sets keyStatus[k] on the third pump. The pump returns -1 when
        // the tick equals quitAt.
        s.handleEvents = [] {
            ticks++;
            // Keys are only ever set here and never released, so a pressed key stays down until
            // the test clears keyStatus.
            for (auto [it, end] = keysAt.equal_range(ticks); it != end; ++it) keyStatus[it->second] = 1;
            for (auto [it, end] = charsAt.equal_range(ticks); it != end; ++it) keyCharQueuePut(uint8_t(it->second));
            return ticks == quitAt ? -1 : 0;
        };
        s.clock = [] { return ticks; };
        s.present = [] { presents++; };
        s.clearScreen = [](int32_t) {};
        s.drawHudTile = [](int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t) {
            tiles.push_back({x, y, tile, shade, flags, ticks});
        };
        s.drawScreenTile = [](int32_t x, int32_t y, int32_t, int16_t, int16_t tile, int8_t shade, uint8_t, int32_t flags,
                              int32_t, int32_t, int32_t, int32_t) { tiles.push_back({x >> 16, y >> 16, tile, shade, flags, ticks}); };
        s.drawMenuBackground = [] {};
        s.loadPaletteFile = [](int32_t n) {
            palettes.push_back(n);
            // The palette number is recorded even when the load is made to fail.
            return loadPaletteFileFails ? 0 : 1;
        };
        s.fadeOutToBlack = [](int32_t m) { calls.push_back(m ? "fadeOut+music" : "fadeOut"); };
        s.fadeInFromBlack = [] { fadeIns++; };
        s.fadeInPalette = [] { fadeIns++; };
        s.fadeUpToWhite = [] { calls.push_back("white"); };
        s.blackPalette = [] {};
        s.resetGamePalette = [] {};
        s.findDarkestColor = [](int32_t) {};
        s.stopAllSounds = [] { calls.push_back("stopSounds"); };
        s.playLocalSound = [](int32_t n, int32_t c) { sounds.push_back({n, c}); };
        s.localSoundPlaying = [] { return ticks < localSoundUntil ? 1 : 0; };
        // The two laugh variants are recorded as distinct (sound, channel) pairs, so tests can
        // tell them apart.
        s.playLaughSound = [] { sounds.push_back({28, 0}); };
        s.playLaughSoundHigh = [] { sounds.push_back({28, 7000}); };
        s.musicTrackPlaying = [] { return ticks < musicUntil ? 1 : 0; };
        s.fadeOutMusic = [] { return 0; };
        s.playMusicTrack = [](int32_t t, int32_t loop) { music.push_back({t, loop}); };
        s.setFullScreenView = [] {};
        s.restoreViewWindow = [] {};
        s.setViewWindow = [](int32_t, int32_t, int32_t, int32_t) {};
        // Reports a full 640x480 window, with corners (0, 0) and (639, 479).
        s.getViewWindow = [](int32_t *a, int32_t *b, int32_t *c, int32_t *d) { *a = 0, *b = 0, *c = 639, *d = 479; };
        s.drawLevelEndView = [] { calls.push_back("levelEndView"); };
        s.leaveViews = [] {};
        s.leaveGame = [] { calls.push_back("leaveGame"); };
    }
    // Returns the matching draws in the order they were made, each with the tick it happened at.
    static std::vector<Tile> tilesOf(int32_t tile)
    {
        std::vector<Tile> out;
        for (const Tile &t : tiles)
            if (t.tile == tile) out.push_back(t);
        return out;
    }
};

// A private folder with a fresh tile cache, and the fake world.
struct StoryScratch {
    TempDir               dir;
    // The member initializer runs before the constructor body changes folder, so this holds the
    // folder the test started in.
    std::filesystem::path saved = std::filesystem::current_path();
    StoryScratch()
    {
        // The folder is changed before loadpics, so the tile files named by its pattern are
        // resolved inside the empty folder.
        std::filesystem::current_path(dir.path());
        loadpics("tiles%03i.art", 1 << 20);
        StoryWorld::reset();
    }
    ~StoryScratch()
    {
        // The hooks are set back to the defaults so that no later test calls lambdas that record
        // into StoryWorld.
        SetDefaultStoryServices();
        memset(keyStatus, 0, sizeof keyStatus);
        keyFlushChars();
        // The folder is restored in the body, before the TempDir member is destroyed, so the
        // process is no longer inside the folder when it is removed.
        std::filesystem::current_path(saved);
    }
};
