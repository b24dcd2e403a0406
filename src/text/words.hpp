// Small pieces of the messages every layer words alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The count and the thing counted, in the plural but for one: "1 forum", "3 forums",
// "0 networks".
std::string counted(std::size_t count, std::string_view one);
