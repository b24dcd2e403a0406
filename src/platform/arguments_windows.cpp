#include "platform/arguments.hpp"

#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

namespace {

// `wide` as UTF-8; `fallback` when it holds what UTF-8 cannot (a lone surrogate).
std::string utf8_of(const wchar_t* wide, const char* fallback) {
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return fallback;
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), size, nullptr,
                        nullptr);
    text.pop_back();  // the terminating zero
    return text;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv, argv + argc);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    if (count == argc)
        for (int i = 0; i < argc; ++i)
            arguments[static_cast<std::size_t>(i)] = utf8_of(wide[i], argv[i]);
    LocalFree(wide);
    return arguments;
}
