// gamesettings.h: the configured values that start-up, sound and the video mode read. They
// start at their defaults; the configuration file fills them when it is read.
#pragma once
#include <cstdint>
#include <string>

struct GameSettings {
    // "Screen Setup"
    int32_t screenMode   = 1;   // 1 full screen, 0 windowed
    int32_t screenWidth  = 1024;
    int32_t screenHeight = 768;
    int32_t screenBpp    = 8;
    // "Setup"
    int32_t noAutoload = 1;
    int32_t cacheSize  = 100663296;   // tile cache bytes: the command line's, raised by the file's
    // Sound
    int32_t soundToggle = 1;   // sound effects on
    int32_t musicToggle = 1;
    int32_t fxDevice    = 0;
    int32_t numVoices   = 32;
    int32_t numChannels = 2;
    int32_t mixRate     = 44100;
    int32_t fxVolume    = 125;
    int32_t musicVolume = 125;
    // The mod folder; "/" means none.
    std::string modFolder = "/";
};

extern GameSettings gameSettings;
