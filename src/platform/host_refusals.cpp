// The product's host refuses no step of its own accord; a test host, linked in its place,
// may refuse any.
#include "platform/host_files.hpp"

HostError host_refusal(HostStep, const std::string&) { return {}; }
