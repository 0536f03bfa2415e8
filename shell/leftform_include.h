// The navigation panel's declaration, or its stand-in while the panel is not built.
#pragma once

#if QUVO_HAVE_LEFTFORM
#include "panel/leftform.h"
#else
#include "shell/leftform_placeholder.h"
#endif
