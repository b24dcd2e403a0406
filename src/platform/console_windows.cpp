#include "platform/console.hpp"

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <new>
#include <stdio.h>
#include <streambuf>
#include <string>
#include <windows.h>

#include "platform/console_text.hpp"

namespace {

// Where one of the two output streams goes and how it is to be written. The programs
// write UTF-8 with ANSI sequences. A console is given wide characters, whatever its code
// page (the C library's bytes would be read in that page: "ΓòÉ" for a box line), with the
// sequences as they stand where it acts on them (Windows 10 on) and as its attributes,
// cursor moves and clearing where it does not (Windows 7, 8). A pipe or a file gets the
// text in the console's output code page, CR LF line ends included, as Windows' own
// programs write it, so that `more`, `type` and an editor beside cmd read it; a binary
// stream (a web page, CSV, JSON) gets the bytes exactly as made.
struct ConsoleTarget {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    bool binary = false;
    UINT code_page = 437;  // the console's output code page, for a pipe or a file
    ConsoleText text;      // the sequences' state, and a character cut off by a full buffer
};

// The one way into std::cout and std::cerr is a buffer of their own; this one writes each
// full buffer, and each flush, to its target.
struct ConsoleBuffer : std::streambuf {
    ConsoleTarget target;
    char bytes[4096];

    ConsoleBuffer() { setp(bytes, bytes + sizeof bytes); }

    int_type overflow(int_type c) override {
        if (!write_out(false)) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return write_out(true) ? 0 : -1; }

    // Writes what is buffered; `whole` at a flush, when nothing is left for later. A
    // failed write keeps the buffer, so that a second flush tries again and the system's
    // reason is that of the write that failed.
    bool write_out(bool whole);
};

bool write_handle(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) return false;
        // A write that took nothing and failed nothing would be tried for ever.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A console of Windows 7 takes at most some 64 KiB a call: the text goes in pieces.
bool write_wide(HANDLE handle, const std::u16string& text) {
    std::wstring wide(text.begin(), text.end());
    for (std::size_t at = 0; at < wide.size();) {
        DWORD chunk = wide.size() - at > 8192 ? 8192 : static_cast<DWORD>(wide.size() - at);
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

// A move or a clear as the console does it, within the window the caller sees.
bool console_step(HANDLE handle, const ConsolePiece& piece) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle, &info)) return false;
    const SMALL_RECT window = info.srWindow;
    COORD cursor = info.dwCursorPosition;
    auto clamp = [](int value, int low, int high) {
        return static_cast<SHORT>(value < low ? low : value > high ? high : value);
    };
    switch (piece.step) {
    case ConsoleStep::move_to:
        cursor.Y = clamp(window.Top + piece.row, window.Top, window.Bottom);
        cursor.X = clamp(piece.column, 0, info.dwSize.X - 1);
        return SetConsoleCursorPosition(handle, cursor) != 0;
    case ConsoleStep::move_by:
        cursor.Y = clamp(cursor.Y + piece.row, window.Top, window.Bottom);
        cursor.X = clamp(cursor.X + piece.column, 0, info.dwSize.X - 1);
        return SetConsoleCursorPosition(handle, cursor) != 0;
    case ConsoleStep::clear_screen:
    case ConsoleStep::clear_line: {
        const bool line = piece.step == ConsoleStep::clear_line;
        const DWORD width = static_cast<DWORD>(info.dwSize.X);
        COORD start = {0, line ? cursor.Y : window.Top};
        const COORD end = {static_cast<SHORT>(width - 1), line ? cursor.Y : window.Bottom};
        if (piece.value == 0) start = cursor;
        const COORD stop = piece.value == 1 ? cursor : end;
        if (stop.Y < start.Y || (stop.Y == start.Y && stop.X < start.X)) return true;
        const DWORD cells = (stop.Y - start.Y) * width + static_cast<DWORD>(stop.X - start.X) + 1;
        DWORD done = 0;
        FillConsoleOutputCharacterW(handle, L' ', cells, start, &done);
        FillConsoleOutputAttribute(handle, info.wAttributes, cells, start, &done);
        return true;
    }
    default: return true;
    }
}

bool write_console(ConsoleTarget& target, const std::vector<ConsolePiece>& pieces) {
    for (const ConsolePiece& piece : pieces) {
        bool ok = true;
        if (piece.step == ConsoleStep::text) {
            ok = write_wide(target.handle, piece.text);
        } else if (piece.step == ConsoleStep::byte) {
            // Not UTF-8: a byte of a name, as QDX.CFG or the command line gave it, shown as
            // the file functions read it (in the OEM code page, whatever the console's own).
            const char byte = static_cast<char>(piece.value);
            wchar_t wide = L'?';
            MultiByteToWideChar(AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, &byte, 1, &wide, 1);
            ok = write_wide(target.handle, std::u16string(1, static_cast<char16_t>(wide)));
        } else if (piece.step == ConsoleStep::attribute) {
            ok = SetConsoleTextAttribute(target.handle, static_cast<WORD>(piece.value)) != 0;
        } else {
            ok = console_step(target.handle, piece);
        }
        if (!ok) return false;
    }
    return true;
}

// The text in the code page; what is not UTF-8 goes as it is, bytes the program was given.
bool write_code_page(ConsoleTarget& target, const std::vector<ConsolePiece>& pieces) {
    std::string out;
    for (const ConsolePiece& piece : pieces) {
        if (piece.step == ConsoleStep::byte) {
            out.push_back(static_cast<char>(piece.value));
        } else if (piece.step == ConsoleStep::text && !piece.text.empty()) {
            const std::wstring wide(piece.text.begin(), piece.text.end());
            const int size = static_cast<int>(wide.size());
            const int length = WideCharToMultiByte(target.code_page, 0, wide.data(), size, nullptr,
                                                   0, nullptr, nullptr);
            if (length <= 0) {
                for (wchar_t c : wide) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
                continue;
            }
            const std::size_t was = out.size();
            out.resize(was + static_cast<std::size_t>(length));
            WideCharToMultiByte(target.code_page, 0, wide.data(), size, out.data() + was, length,
                                nullptr, nullptr);
        }
    }
    return write_handle(target.handle, out.data(), out.size());
}

bool ConsoleBuffer::write_out(bool whole) {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (size == 0 && (!whole || target.text.pending.empty())) return true;
    bool ok = false;
    if (target.binary && !target.console) {
        ok = write_handle(target.handle, pbase(), size);
    } else {
        ConsoleText text = target.text;
        const std::vector<ConsolePiece> pieces = console_pieces(text, {pbase(), size}, whole);
        ok = target.console ? write_console(target, pieces) : write_code_page(target, pieces);
        if (ok) target.text = text;
    }
    if (ok) setp(bytes, bytes + sizeof bytes);
    return ok;
}

// Never destroyed: the streams are flushed once more after every static object has gone.
ConsoleBuffer* output_buffer = nullptr;
ConsoleBuffer* error_buffer = nullptr;

ConsoleBuffer* attach(std::ostream& stream, DWORD which) {
    alignas(ConsoleBuffer) static unsigned char room[2][sizeof(ConsoleBuffer)];
    static int used = 0;
    ConsoleBuffer* buffer = new (room[used++]) ConsoleBuffer;
    ConsoleTarget& target = buffer->target;
    target.handle = GetStdHandle(which);
    DWORD mode = 0;
    target.console = GetConsoleMode(target.handle, &mode) != 0;
    if (target.console) {
        target.text.sequences = SetConsoleMode(target.handle,
                                               mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(target.handle, &info)) {
            target.text.normal = info.wAttributes;
            target.text.colours = info.wAttributes & 0xFF;
        }
    } else {
        // Without a console of its own (a scheduled task's), the system's OEM code page.
        const UINT page = GetConsoleOutputCP();
        target.code_page = page != 0 ? page : GetOEMCP();
        target.text.line_ends = true;
    }
    stream.flush();
    stream.rdbuf(buffer);
    return buffer;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void prepare_console() {
    if (output_buffer != nullptr) return;
    output_buffer = attach(std::cout, STD_OUTPUT_HANDLE);
    error_buffer = attach(std::cerr, STD_ERROR_HANDLE);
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

void binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
    if (output_buffer == nullptr) return;
    std::cout.flush();
    output_buffer->target.binary = true;
    output_buffer->target.text.line_ends = false;
}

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
