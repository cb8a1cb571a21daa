#pragma once
// Test helpers for screen images: expected rows written as readable text (box drawing in
// UTF-8, one legend letter per attribute) compared cell by cell with an image.

#include "console/screen_image.h"

#include <cstdint>
#include <string>
#include <string_view>

// The code page 437 bytes of a row written in UTF-8; the frame glyphs the screens use are
// mapped, every other character must be ASCII.
std::string cp437_row(std::string_view utf8);

// The attribute of a legend letter, or -1 for a letter outside the legend:
//  . 07 frame/blank   e 0E hot letter    p 02 ')', units     l 03 label text   d 08 dimmed
//  v 0B value         g 0A personal      m 0D alias          s 09 blocks       B 8C blinking red
//  I 81 unset ID      D AF changed       T 9F tagged         M CE verify mark  w 1A box, CWF
//  y 1E key, COPY     r 84 empty pwd     f 70 box border     b 1B divider      h 1F heading
//  k 10 hidden key
int legend_attribute(char letter);

// Row r (1-based) of an image as UTF-8 text, for failure messages.
std::string image_text_row(const ScreenImage &image, int row);
// Row r of an image as legend letters ('?' for an attribute outside the legend).
std::string image_attr_row(const ScreenImage &image, int row);

// Empty when row r of the image holds exactly text (UTF-8) and attrs (legend letters, or
// nullptr to skip them); otherwise a description of the first differing cell.
std::string compare_row(const ScreenImage &image, int row, std::string_view text,
                        const char *attrs);

// The same for the cells of one row from column on, as many as text holds (a box, say).
std::string compare_cells(const ScreenImage &image, int column, int row, std::string_view text,
                          const char *attrs);

// The characters of count cells from (column, row) as a string of code page 437 bytes.
std::string image_cells(const ScreenImage &image, int column, int row, int count);

// True for the cells the record screen may write besides its value areas: the status word,
// the tag, the changed-marker, the verify marks, "[COPY]", the signature, the search marker,
// the current section's blocks and the cells section 5 draws over.
bool record_screen_may_change(int column, int row, int section);
