// screenservices.cpp: the table the screens fill at start-up.
#include "screenservices.h"

ScreenServices screenServices;
