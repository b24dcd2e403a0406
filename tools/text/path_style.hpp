// The host's path style lives with the platform, where qdx reads it too.
#pragma once

#include "platform/path_style.hpp"
