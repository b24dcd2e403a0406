// What a host step gives back to the rest of the product: the error taken at the failing
// call, and the handle that closes itself. The steps themselves (host_files.hpp) are for
// the replacement's rules and the host files alone.
#pragma once

#include <cstdint>
#include <string>

// What a failed step means to the rules, whatever the host's own code.
enum class HostFault {
    none,
    missing,  // no such file
    taken,    // the name is taken already
    refused,  // no permission to read, link or replace it
    no_link,  // no hard link can be made here (none on this file system, too many, a mount)
    failed,   // the folder itself failed: no room, read-only, an I/O error
    busy,     // a lock another run holds
    other,    // anything else
    // What a reader of an input file meets besides:
    folder,       // a folder where a file was to be read
    not_regular,  // a device, a pipe or a console where a regular file was to be read
    too_big,      // more bytes than the reader takes
};

// An error as the failing call gave it: its meaning, the host's code, and where a rule
// of the host refused rather than the system, the rule's own words.
struct HostError {
    HostFault fault = HostFault::none;
    long code = 0;              // errno, or GetLastError
    const char* why = nullptr;  // a fixed text of the host's own, or null
    explicit operator bool() const { return fault != HostFault::none; }  // true: it failed
};

// The system's words for `error` ("No space left on device"), or its own `why`.
std::string host_words(const HostError& error);

// A file, folder or lock the host holds, closed when the record goes.
struct HostHandle {
    std::intptr_t value = -1;  // the descriptor or HANDLE; -1 when none
    HostHandle() = default;
    explicit HostHandle(std::intptr_t held) : value(held) {}
    HostHandle(HostHandle&& other) noexcept : value(other.value) { other.value = -1; }
    HostHandle& operator=(HostHandle&& other) noexcept;
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;
    ~HostHandle();
    bool open() const { return value != -1; }
};

// Closes what `handle` holds; the error of the close, which may be a write's.
HostError host_close(HostHandle& handle);

// A handle moved into or going out of scope closes what it held, on either host.
inline HostHandle& HostHandle::operator=(HostHandle&& other) noexcept {
    if (this != &other) {
        host_close(*this);
        value = other.value;
        other.value = -1;
    }
    return *this;
}

inline HostHandle::~HostHandle() { host_close(*this); }
