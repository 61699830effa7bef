/*
 * Defines MAINICON from the XPM data; the header's extern makes this const visible elsewhere.
 */
#include "MainIcon.h"

#include "MainIcon.xpm"

const char* const* const MAINICON = MAINICON_xpm;
