/*
 * Upper-cases strings and fixed fields byte by byte through upper_char, keeping their length.
 */
#include "platform/text_case.h"

void upper_in_place(std::string &text) {
    for (char &c : text)
        c = static_cast<char>(upper_char(static_cast<unsigned char>(c)));
}

std::string upper_text(std::string_view text) {
    std::string s(text);
    upper_in_place(s);
    return s;
}

// A field filled to size needs no terminating 0.
void upper_field(char *field, size_t size) {
    for (size_t i = 0; i < size && field[i]; i++)
        field[i] = static_cast<char>(upper_char(static_cast<unsigned char>(field[i])));
}
