// gamesettings.cpp: the configured values, at their defaults until the configuration is read.
#include "gamesettings.h"

GameSettings gameSettings;
