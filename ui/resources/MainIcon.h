// The application icon: 32 x 32 pixels in 16 colours, as XPM image data.
#pragma once

extern const char* const* const MAINICON;
