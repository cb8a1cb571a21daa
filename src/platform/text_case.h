#pragma once
// Upper case as DOS has it: only the letters a-z change, whatever the locale, so code page 437
// bytes above 127 stay as they are. Names, paths, options and keys are upper-cased this way.

#include <cstddef>
#include <string>
#include <string_view>

// The character with a-z changed to A-Z.
inline int upper_char(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Changes a-z to A-Z in text.
void upper_in_place(std::string &text);

// The text with a-z changed to A-Z.
std::string upper_text(std::string_view text);

// Changes a-z to A-Z in a fixed field of size bytes, up to its terminating 0.
void upper_field(char *field, size_t size);
