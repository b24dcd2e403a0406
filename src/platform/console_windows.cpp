#include "platform/console.hpp"

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace {

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void prepare_console() {
    SetConsoleOutputCP(CP_UTF8);
    // Colours and screen clearing from qdxtool show are ANSI sequences.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode))
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool input_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool output_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

int read_key_raw() {
    // The console reads keys one at a time without echo; a key that has no character
    // (an arrow, a function key) comes as 0 or 0xE0 followed by its scan code.
    int key = _getch();
    if (key == 0 || key == 0xE0) {
        _getch();
        return key_other;
    }
    return key == '\r' ? '\n' : key;
}
void binary_standard_output() { _setmode(_fileno(stdout), _O_BINARY); }
namespace {

// A pipe whose reader has closed it: Windows says ERROR_NO_DATA or ERROR_BROKEN_PIPE,
// Wine ERROR_PIPE_NOT_CONNECTED.
bool pipe_gone(DWORD code) {
    return code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE;
}

}  // namespace

bool output_reader_gone() {
    const DWORD code = GetLastError();
    if (pipe_gone(code)) return true;
    // The C library's error path may have cleared the code since the write to a binary
    // standard output failed; a write to a pipe fails only when its reader is gone.
    const bool pipe = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
    SetLastError(code);  // the reason stays that of the write that failed
    return pipe && code == ERROR_SUCCESS;
}
