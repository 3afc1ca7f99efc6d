// menu_fixture.h: the menu screens against the story screens' fake world, with keys that are
// also let go at chosen ticks, the menu's sounds recorded, a small game font (glyph widths
// 3 + c % 4) and the pictures the menus place.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamekit.h"
#include "gameclock.h"
#include "mainmenu.h"
#include "engine.h"
#include "player.h"
#include "saveslots.h"
#include "screentext.h"
#include "sequence.h"
#include "sound.h"
#include "story_fixture.h"

// Every member is static so that the captureless lambdas installed by reset can reach it; each
// test needs reset first, or it sees the recordings and fakes of the one before.
struct MenuWorld {
    // At any tick, handleEvents applies these releases after that tick's presses, so a key pressed
    // and let go at the same tick ends up released.
    static inline std::multimap<int32_t, int32_t> releasesAt;   // tick -> scan code let go
    static inline std::vector<int32_t> statics, numbered;      // sounds played
    static inline std::vector<std::string> events;             // stops, volumes, questions, view
    static inline std::vector<int32_t> zooms;                  // zoom of each entry picture drawn
    // handleEvents returns -1 only once the tick count is above this; reset sets it to 100000.
    static inline int32_t guard;                               // ticks after which the window closes
    // The menu's localSound hook returns this value; reset makes it -1.
    static inline int32_t localSound;
    // The question box: its lines and keys, and the character that answers it.
    static inline std::vector<std::string> questionLines;
    static inline std::vector<int32_t>     questionKeys;
    // question returns the position of this character among the offered keys; reset makes it 'Y'.
    static inline int32_t                  answerChar;
    static inline int32_t                  questions;
    static inline std::vector<std::string> notices;   // each notice as "line1|line2"

    // Reads exactly `lines` C strings and then `keys` int32 values from the variadic arguments, so
    // the caller's counts must match what it passes. With keys 'Y','N' and answerChar 'N', it
    // returns 1. If no key equals answerChar, it records a test failure and returns 0.
    static int32_t question(int16_t lines, int32_t keys, ...)
    {
        questions++;
        va_list a;
        va_start(a, keys);
        questionLines.clear();
        questionKeys.clear();
        for (int32_t i = 0; i < lines; i++) questionLines.push_back(va_arg(a, const char *));
        for (int32_t i = 0; i < keys; i++) questionKeys.push_back(va_arg(a, int32_t));
        va_end(a);
        for (size_t i = 0; i < questionKeys.size(); i++)
            if (questionKeys[i] == answerChar) return int32_t(i);
        ADD_FAILURE() << "the question does not take " << answerChar;
        return 0;
    }

    // Clears every recording and puts back the defaults. It then routes the story services, the
    // menu sounds and the slot question and notice hooks into this struct; TearDown puts the real
    // hooks back.
    static void reset()
    {
        releasesAt.clear();
        statics.clear();
        numbered.clear();
        events.clear();
        zooms.clear();
        questionLines.clear();
        questionKeys.clear();
        questions  = 0;
        notices.clear();
        answerChar = 'Y';
        guard      = 100000;
        localSound = -1;
        StoryServices &s = storyServices;
        s.handleEvents = [] {
            // Each event pump moves the clock by exactly one tick. It then applies the presses,
            // releases and typed characters scheduled for that new tick, in that order.
            StoryWorld::ticks++;
            const int32_t t = StoryWorld::ticks;
            for (auto [it, end] = StoryWorld::keysAt.equal_range(t); it != end; ++it) keyStatus[it->second] = 1;
            for (auto [it, end] = releasesAt.equal_range(t); it != end; ++it) keyStatus[it->second] = 0;
            for (auto [it, end] = StoryWorld::charsAt.equal_range(t); it != end; ++it) keyCharQueuePut(uint8_t(it->second));
            return t > guard ? -1 : 0;
        };
        s.drawScreenTile = [](int32_t x, int32_t y, int32_t zoom, int16_t, int16_t tile, int8_t shade, uint8_t,
                              int32_t flags, int32_t, int32_t, int32_t, int32_t) {
            // Drops the low 16 bits of x and y, so tiles are recorded in whole units along with
            // the tick they were drawn at.
            StoryWorld::tiles.push_back({x >> 16, y >> 16, tile, shade, flags, StoryWorld::ticks});
            // Only tiles 3460..3464 have their zoom kept, in draw order; these are the tiles that
            // SetUp sizes.
            if (tile >= 3460 && tile <= 3464) zooms.push_back(zoom);
        };
        s.setFullScreenView = [] { events.push_back("fullscreen"); };
        s.restoreViewWindow = [] { events.push_back("restore"); };
        s.setViewWindow = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            events.push_back("window " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                             std::to_string(y2));
        };
        // A nonzero argument is logged as a fade that also takes the music.
        s.fadeOutToBlack = [](int32_t m) { events.push_back(m ? "fadeOut+music" : "fadeOut"); };
        menuSounds.playStatic = [](int32_t n) { statics.push_back(n); };
        menuSounds.playSound = [](int32_t n) { numbered.push_back(n); };
        menuSounds.stopAll = [] { events.push_back("stopAll"); };
        menuSounds.stopLocal = [] { events.push_back("stopLocal"); };
        menuSounds.localSound = [] { return localSound; };
        menuSounds.resetLocalVolume = [] { events.push_back("resetLocal"); };
        menuSounds.setMusicVolume = [](int32_t v) { events.push_back("music " + std::to_string(v)); };
        menuSounds.setEffectsVolume = [](int32_t v) { events.push_back("effects " + std::to_string(v)); };
        slotQuestionBox = question;
        slotNotice      = [](const char *a, const char *b) { notices.push_back(std::string(a) + "|" + b); };
    }
};

// For example, 'A' (65) uses tile 1000 + 33 = 1033, with width 3 + 65 % 4 = 4.
constexpr int16_t kTestGlyphBase = 1000;   // glyph tiles: 1000 + (c - 32), width 3 + c % 4
constexpr int32_t kTestGlyphs    = 64;     // characters 32..95

class MenuTest : public testing::Test {
protected:
    // Gives tiles 3460..3464 width 100 and heights 16, 18, 20, 22 and 24, and tile 3469 a size of
    // 210 x 20. It also sets up one local player, no network game and no save slot.
    void SetUp() override
    {
        MenuWorld::reset();
        SetSlotFolder("");   // the scratch folder is current
        installTestFont(kTestGlyphBase, kTestGlyphs);
        for (int32_t i = 0; i < 5; i++) tileSizes[3460 + i] = {100, int16_t(16 + 2 * i)};
        tileSizes[3469] = {210, 20};
        nPlayerCount    = 1;
        bNetGame        = 0;
        nSaveSlot       = -1;
        nLocalPlayerNum = 0;
    }
    // Zeroes the tile sizes SetUp gave and restores the default sounds and slot hooks, so a later
    // test never sees this fixture's fakes.
    void TearDown() override
    {
        ResetSequences();
        for (int32_t i = 0; i < kTestGlyphs; i++) tileSizes[kTestGlyphBase + i] = {0, 0};
        for (int32_t i = 3460; i <= 3469; i++) tileSizes[i] = {0, 0};
        SetDefaultMenuSounds();
        slotQuestionBox = ShowQuestionBox;
        slotNotice      = ShowSlotNotice;
        bNetGame        = 0;
        nPlayerCount    = 1;
    }

    // Without a releaseTick (any negative value), the key stays down for the rest of the test.
    static void press(int32_t tick, int32_t key, int32_t releaseTick = -1)
    {
        StoryWorld::keysAt.insert({tick, key});
        if (releaseTick >= 0) MenuWorld::releasesAt.insert({releaseTick, key});
    }
    // Characters are queued step ticks apart: "ab" at tick 10 puts 'a' at tick 10 and 'b' at tick
    // 13.
    static void type(int32_t tick, const std::string &text, int32_t step = 3)
    {
        for (char c : text) StoryWorld::charsAt.insert({tick, uint8_t(c)}), tick += step;
    }
    // The tiles drawn at a tick.
    static std::vector<StoryWorld::Tile> drawnAt(int32_t tile, int32_t tick)
    {
        std::vector<StoryWorld::Tile> out;
        for (const auto &t : StoryWorld::tiles)
            if (t.tile == tile && t.tick == tick) out.push_back(t);
        return out;
    }
    // Counts how often n appears in v, for example how many times one static sound was played.
    static int32_t count(const std::vector<int32_t> &v, int32_t n) { return int32_t(std::count(v.begin(), v.end(), n)); }

    // As a member, this is constructed before SetUp runs and destroyed after TearDown.
    StoryScratch scratch_;   // made before SetUp: fresh tiles, fake world, private folder
};
