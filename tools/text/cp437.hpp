// The CP437 glyphs and visible() live with the menu's bytes, where qdx shows them too.
#pragma once

#include "menu/cp437.hpp"
