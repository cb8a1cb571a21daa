// The record screen in a real terminal: the whole screen of a fully populated record, every
// character and colour, in each of the five screen sections, and browsing with '+', '-',
// Home, End and the arrows.
#include "e2e/support/daro_run.h"
#include "e2e/support/editor_board.h"
#include "e2e/support/vterm_session.h"
#include "userdb/config_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The record screen of the populated record in section 1 without the section markers:
// the number cells hold their digits, the cells around them the template's shading.
const std::vector<std::string> BASE_TEXT = {
    "╔═Record:     1 of 300   ═══Status:*Normal*══ID: 0123456789 ═══ScrnSect: ▒ ▒ ═╗",
    "▒ L)astCall: 14 Mar 1995  13:45:10      MAX! days  G)Language: 1 English      ║",
    "1 V)Priv: Normal          F)irstCall: 01 Jun 1990  B)irthday: Jul 04, 1961    ║",
    "▒ N)ame : Margaret Thistlewood                     #)Phone #: 217-555-0142    ║",
    "║ S)Addr: 42 Elm Street                     *CWF*  P)assword: tulip42         ║",
    "║ C)ity : Springfield, IL                          H)elp Lvl: Regular         ║",
    "║ A)lias: Maggie                                   U)ploadTotal:      123456K ║",
    "║ K)eys : A.C......................Z0....5         D)ownldTotal:      654321K ║",
    "║  SpAnn: 1)[  1] 2)[ 22] 3)[133] 4)[  0] 5)[255]  T)odaysDownlds:      1234K ║",
    "╟─────────────────────────────────────────────────────────────────────────────╢",
    "▒ M)sgArea : 12    C)redit:$ 12.34 V)ideo: ANSI    O)nlineToday:       45 min ║",
    "2 F)ileArea: 7     D)ebit :$  5.67 N)Menu: MAIN      ID: OPUS                 ║",
    "▒ S)pOec: SPECIAL                                  P)ublicLst: Name City      ║",
    "║ I)Sect: ABCDE...........................         E)SectDesc: General Chat   ║",
    "║ A)nswr: My first pet was a dog named Rex                                    ║",
    "║ X)Cmnt: Long-time caller, runs the chess echo                               ║",
    "╟────────────────────────────────────────┬───────────────────────╥────────────╢",
    "▒ O)pEd: Yes A)nsQst: Yes  G)Ask Gr: No  ▒ T)ime:       6000 min ║ ?)Help     ║",
    "3 T)abs: Tab I)BM Gr: Yes  U)AscMnu: Yes 4 U)sed:        250 min ║ @)Tag/Untag║",
    "▒ L)en : 24  N)ulls : 3    B)lkChat: Yes ▒ E)xpire: 09 Sep 2001/T║ *)Utils    ║",
    "║ W)ide: 80  S)crClr: Yes  1)ShwTim: Yes │ A)ction: Demote       ║            ║",
    "║ H)tKy: Yes Q)kMenu: No   K)Talker: No  │ D)MsgRead: 4321       ║            ║",
    "║ M)ore: Yes C)alls : 123  D)efProt: Z   │ S)MsgSent: -5         ║ ESC)Quit   ║",
    "╚══Opus═User═Database═════════════Version╧1.17════════════Q═u═i═l╩l═m═a═r═s═h═╝",
};
// Rows 11 to 13 in section 5: the macros over the right-hand side.
const std::vector<std::string> SECTION5_ROWS = {
    "█ M)sgArea : 12    C)redit:$ 12.34 V)ideo: ANSI    6)MsgMacro: msgmac         ║",
    "5 F)ileArea: 7     D)ebit :$  5.67 N)Menu: MAIN    7)FilMacro: filmac         ║",
    "█ S)pOec: SPECIAL                                  8)DefMacro: defmac         ║",
};
// The attributes of each section (legend letters of support/screen_rows.h), rows 1 to 24.
const std::vector<std::string> SECTION_ATTRS[5] = {
    {
        "..llllllllvvvvv.lllvvvvv....lllllllB......B..llllvvvvvvvvvv....lllllllllllsl....",
        "s.eplllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp..epllllllllllvvvvvvvvvvvvvvv..",
        "B.epllllllvvvvvvvvvv......epllllllllllvvvvvvvvvvvv.eplllllllllgggggggggggg......",
        "s.epllllllggggggggggggggggggggggggggggggggggg......eplllllllllggggggggggggggg...",
        "..epllllllggggggggggggggggggggggggggggggg...wwwww..eplllllllllvvvvvvvvvvvvvvv...",
        "..epllllllggggggggggggggggggggggggggggggggggg......eplllllllllvvvvvvv...........",
        "..epllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm..........epllllllllllll.vvvvvvvvvvp...",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........epllllllllllll.vvvvvvvvvvp...",
        "...llllllleppvvvp.eppvvvp.eppvvvp.eppvvvp.eppvvvp..epllllllllllllll....vvvvvp...",
        "................................................................................",
        "l.ldlllllllllvvvv..ldllllllpvvvvvv.ldllllllvvvvvvv.ldllllllllllll...vvvvv.ppp...",
        "p.ldlllllllllvvvv..ldllllllpvvvvvv.ldllllllvvvvvvv...lll........................",
        "l.ldllllllvvvvvvvv.................................ldllllllllllvvvvvvvvvvvvvvv..",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllvvvvvvvvvvvvvvv..",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
        "................................................................................",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.l.ldlllllvvvvvvvvvv.ppp...epllll.......",
        "p.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.p.ldlllllvvvvvvvvvv.ppp...eplllllllll..",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.l.ldlllllllvvvvvvvvvvvvv..eplllll......",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllvvvvvvv.....................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllllvvvvvvvvvv................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllllvvvvvvvvvv...eeepllll.....",
        "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    },
    {
        "..llllllllvvvvv.lllvvvvv....lllllllB......B..llllvvvvvvvvvv....lllllllllllsl....",
        "l.ldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp..ldllllllllllvvvvvvvvvvvvvvv..",
        "p.ldllllllvvvvvvvvvv......ldllllllllllvvvvvvvvvvvv.ldlllllllllgggggggggggg......",
        "l.ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllggggggggggggggg...",
        "..ldllllllggggggggggggggggggggggggggggggg...wwwww..ldlllllllllvvvvvvvvvvvvvvv...",
        "..ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllvvvvvvv...........",
        "..ldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm..........ldllllllllllll.vvvvvvvvvvp...",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllll.vvvvvvvvvvp...",
        "...lllllllldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp..ldllllllllllllll....vvvvvp...",
        "................................................................................",
        "s.eplllllllllvvvv..epllllllpvvvvvv.epllllllvvvvvvv.epllllllllllll...vvvvv.ppp...",
        "B.eplllllllllvvvv..epllllllpvvvvvv.epllllllvvvvvvv...lll........................",
        "s.epllllllvvvvvvvv.................................epllllllllllvvvvvvvvvvvvvvv..",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........epllllllllllvvvvvvvvvvvvvvv..",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
        "................................................................................",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.l.ldlllllvvvvvvvvvv.ppp...epllll.......",
        "p.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.p.ldlllllvvvvvvvvvv.ppp...eplllllllll..",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.l.ldlllllllvvvvvvvvvvvvv..eplllll......",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllvvvvvvv.....................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllllvvvvvvvvvv................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllllvvvvvvvvvv...eeepllll.....",
        "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    },
    {
        "..llllllllvvvvv.lllvvvvv....lllllllB......B..llllvvvvvvvvvv....lllllllllllsl....",
        "l.ldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp..ldllllllllllvvvvvvvvvvvvvvv..",
        "p.ldllllllvvvvvvvvvv......ldllllllllllvvvvvvvvvvvv.ldlllllllllgggggggggggg......",
        "l.ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllggggggggggggggg...",
        "..ldllllllggggggggggggggggggggggggggggggg...wwwww..ldlllllllllvvvvvvvvvvvvvvv...",
        "..ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllvvvvvvv...........",
        "..ldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm..........ldllllllllllll.vvvvvvvvvvp...",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllll.vvvvvvvvvvp...",
        "...lllllllldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp..ldllllllllllllll....vvvvvp...",
        "................................................................................",
        "l.ldlllllllllvvvv..ldllllllpvvvvvv.ldllllllvvvvvvv.ldllllllllllll...vvvvv.ppp...",
        "p.ldlllllllllvvvv..ldllllllpvvvvvv.ldllllllvvvvvvv...lll........................",
        "l.ldllllllvvvvvvvv.................................ldllllllllllvvvvvvvvvvvvvvv..",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllvvvvvvvvvvvvvvv..",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
        "................................................................................",
        "s.eplllllvvv.eplllllllvvv..epllllllllvvv.l.ldlllllvvvvvvvvvv.ppp...epllll.......",
        "B.eplllllvvv.eplllllllvvv..epllllllllvvv.p.ldlllllvvvvvvvvvv.ppp...eplllllllll..",
        "s.eplllllvvv.eplllllllvvv..epllllllllvvv.l.ldlllllllvvvvvvvvvvvvv..eplllll......",
        "..eplllllvvv.eplllllllvvv..epllllllllvvv...ldlllllllvvvvvvv.....................",
        "..eplllllvvv.eplllllllvvv..epllllllllvvv...ldlllllllllvvvvvvvvvv................",
        "..eplllllvvv.eplllllllvvv..epllllllllvvv...ldlllllllllvvvvvvvvvv...eeepllll.....",
        "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    },
    {
        "..llllllllvvvvv.lllvvvvv....lllllllB......B..llllvvvvvvvvvv....lllllllllllsl....",
        "l.ldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp..ldllllllllllvvvvvvvvvvvvvvv..",
        "p.ldllllllvvvvvvvvvv......ldllllllllllvvvvvvvvvvvv.ldlllllllllgggggggggggg......",
        "l.ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllggggggggggggggg...",
        "..ldllllllggggggggggggggggggggggggggggggg...wwwww..ldlllllllllvvvvvvvvvvvvvvv...",
        "..ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllvvvvvvv...........",
        "..ldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm..........ldllllllllllll.vvvvvvvvvvp...",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllll.vvvvvvvvvvp...",
        "...lllllllldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp..ldllllllllllllll....vvvvvp...",
        "................................................................................",
        "l.ldlllllllllvvvv..ldllllllpvvvvvv.ldllllllvvvvvvv.ldllllllllllll...vvvvv.ppp...",
        "p.ldlllllllllvvvv..ldllllllpvvvvvv.ldllllllvvvvvvv...lll........................",
        "l.ldllllllvvvvvvvv.................................ldllllllllllvvvvvvvvvvvvvvv..",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllvvvvvvvvvvvvvvv..",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
        "................................................................................",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.s.eplllllvvvvvvvvvv.ppp...epllll.......",
        "p.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.B.eplllllvvvvvvvvvv.ppp...eplllllllll..",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.s.eplllllllvvvvvvvvvvvvv..eplllll......",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...eplllllllvvvvvvv.....................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...eplllllllllvvvvvvvvvv................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...eplllllllllvvvvvvvvvv...eeepllll.....",
        "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    },
    {
        "..llllllllvvvvv.lllvvvvv....lllllllB......B..llllvvvvvvvvvv....lllllllllllsl....",
        "l.ldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp..ldllllllllllvvvvvvvvvvvvvvv..",
        "p.ldllllllvvvvvvvvvv......ldllllllllllvvvvvvvvvvvv.ldlllllllllgggggggggggg......",
        "l.ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllggggggggggggggg...",
        "..ldllllllggggggggggggggggggggggggggggggg...wwwww..ldlllllllllvvvvvvvvvvvvvvv...",
        "..ldllllllggggggggggggggggggggggggggggggggggg......ldlllllllllvvvvvvv...........",
        "..ldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm..........ldllllllllllll.vvvvvvvvvvp...",
        "..ldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........ldllllllllllll.vvvvvvvvvvp...",
        "...lllllllldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp.ldpvvvp..ldllllllllllllll....vvvvvp...",
        "................................................................................",
        "s.eplllllllllvvvv..epllllllpvvvvvv.epllllllvvvvvvv.eplllllllllvvvvvvvvvvvvvvvv..",
        "B.eplllllllllvvvv..epllllllpvvvvvv.epllllllvvvvvvv.eplllllllllvvvvvvvvvvvvvvvv..",
        "s.epllllllvvvvvvvv.................................eplllllllllvvvvvvvvvvvvvvvv..",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........epllllllllllvvvvvvvvvvvvvvv..",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
        "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
        "................................................................................",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.l.ldlllllvvvvvvvvvv.ppp...epllll.......",
        "p.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.p.ldlllllvvvvvvvvvv.ppp...eplllllllll..",
        "l.ldlllllvvv.ldlllllllvvv..ldllllllllvvv.l.ldlllllllvvvvvvvvvvvvv..eplllll......",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllvvvvvvv.....................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllllvvvvvvvvvv................",
        "..ldlllllvvv.ldlllllllvvv..ldllllllllvvv...ldlllllllllvvvvvvvvvv...eeepllll.....",
        "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    },
};

// Number cell of each section (column, row); sections 2 and 5 share one.
struct NumberCell {
    // Both are 1-based terminal positions, as the other screen checks use them, not indexes into
    // the expected text. Row 12 is therefore text[11], and column 1 is the left border.
    int column, row;
};
// Indexed by section number minus 1. The positions must agree with where the digits 1 to 4 stand
// in BASE_TEXT: for section 4, the digit follows 41 columns of row 19, hence {42, 19}. If the
// template moves a cell, this table has to move with it.
constexpr NumberCell NUMBER_CELLS[5] = {{1, 3}, {1, 12}, {1, 19}, {42, 19}, {1, 12}};

// Puts the UTF-8 glyph at column c of a row of UTF-8 text.
void put_glyph(std::string &row, int column, const std::string &glyph) {
    // Byte offset of the glyph in the wanted column. Columns and bytes differ because box and
    // shading characters take three bytes in UTF-8, so indexing the string by column would cut
    // into the middle of a glyph.
    size_t at = 0;
    // Each pass moves on by one whole glyph, so column 1 takes no pass and stays at byte 0. The
    // count holds only while each code point fills one terminal column, as in the rows of this
    // file. The row must reach the column: an offset past its end makes the replace below throw.
    for (int c = 1; c < column; c++) {
        // Steps off the lead byte, then over the continuation bytes, which have the bit pattern
        // 10xxxxxx. In "▒ L)ast", reaching column 2 moves from 0 to 1, skips bytes 1 and 2, and
        // stops at 3, the blank.
        at++;
        while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80)
            at++;
    }
    // Finds the end of the old glyph in the same way: one byte for a digit or blank, three for a
    // shading character. The bounds check in the loop lets a glyph at the very end of the row be
    // replaced too.
    size_t end = at + 1;
    while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80)
        end++;
    // Old and new glyph may differ in byte length, so the row's size can change while its number
    // of columns stays the same. Offsets taken before this call are not valid after it.
    row.replace(at, end - at, glyph);
}

// The expected text of section s: its digit after "ScrnSect:", the blocks above and below its
// number cell, and in section 5 the macros.
std::vector<std::string> section_text(int s) {
    // A copy, because the template is shared by all sections and each call changes its own rows.
    // Section s must be 1 to 5.
    std::vector<std::string> text = BASE_TEXT;
    // Column 75 is the blank between the two shaded cells after "ScrnSect:" in the top row. It is
    // also the one column there with the attribute letter s in SECTION_ATTRS.
    put_glyph(text[0], 75, std::to_string(s));
    // The three replacement rows already carry the digit 5 and the solid blocks above and below
    // it, so no glyph has to be put in and the function can return here. They go to indexes 10 to
    // 12, which are screen rows 11 to 13.
    if (s == 5) {
        for (int i = 0; i < 3; i++)
            text[10 + i] = SECTION5_ROWS[i];
        return text;
    }
    // Sections 1 to 4 differ from the template only in the two glyphs around their digit; the
    // digit itself is already in BASE_TEXT, and the cells of the other sections keep their light
    // shading.
    NumberCell cell = NUMBER_CELLS[s - 1];
    // With a 1-based row the digit stands at index row - 1, so row - 2 is the line above it and
    // row the line below. For section 4, at row 19, these are text[17] and text[19], screen rows
    // 18 and 20, both at column 42.
    put_glyph(text[cell.row - 2], cell.column, "█");
    put_glyph(text[cell.row], cell.column, "█");
    return text;
}

// Each test gets its own board and its own running program, so a test may leave the editor in any
// section or on any record. The helpers return an AssertionResult instead of asserting themselves,
// so that a failure is reported at the calling line, and they wait for the screen, so the tests
// need no fixed delays between keys.
class RecordScreen : public ::testing::Test {
  protected:
    // Declared before the session on purpose: members are destroyed in reverse order, so the
    // session that works on the board goes away before the board does.
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override {
        // The board has to exist before the program is started on it. A failed ASSERT here also
        // keeps the test body from running, so the tests can use the session pointer without
        // checking it.
        ASSERT_TRUE(build_editor_board(board));
        ASSERT_TRUE(start_on_first_record(board, session));
    }

    // Waits until the terminal shows section s of the populated record exactly.
    testing::AssertionResult shows_section(int s) {
        // The expected rows are built once, before the wait, since only the terminal changes
        // between one look at it and the next.
        std::vector<std::string> text = section_text(s);
        const std::vector<std::string> &attrs = SECTION_ATTRS[s - 1];
        // Keeps the result of the latest comparison outside the lambda, so that it is still there
        // when the wait gives up.
        std::string last;
        testing::AssertionResult shown = session->wait_until(
            [&] {
                // An empty string means that no row differs in text or attribute. The comparison
                // is repeated because a redraw arrives piece by piece, and a half-drawn screen
                // must count as not ready yet, not as a failure.
                last = screen_difference(*session, text, attrs);
                return last.empty();
            },
            "section " + std::to_string(s) + " of the populated record");
        // Reports the last difference found, which tells more than the bare fact that the wait ran
        // out.
        if (!shown) return testing::AssertionFailure() << last;
        return testing::AssertionSuccess();
    }

    // Waits until the record screen shows record n of 300 with name in the N)ame row.
    testing::AssertionResult shows_record(int n, const std::string &name) {
        // The number is right-aligned in five columns as on the screen: record 2 gives "Record:
        // 2 of 300" and record 300 gives "Record:   300 of 300". Both are 20 characters long, well
        // within the buffer. The total is fixed, so the board must hold exactly 300 records.
        char number[32];
        std::snprintf(number, sizeof number, "Record: %5d of 300", n);
        // Column 3 comes after the two border glyphs of the top row. The number is checked first
        // and its failure returned at once, so a key that went to the wrong record is reported as
        // such and not as a wrong name.
        testing::AssertionResult a = session->wait_for_text_at(3, 1, number);
        if (!a) return a;
        // Column 11 is where the value begins after "N)ame :". This is a separate wait, since the
        // name may be drawn later than the number.
        return session->wait_for_text_at(11, 4, name);
    }
};

// Walks the sections as a ring: 1 to 5 with Down, on to 1, and back to 5 with Up. Each key is
// pressed only after the wait for the previous section has ended, so every step is compared with a
// finished screen, colours included.
TEST_F(RecordScreen, EverySectionOfAPopulatedRecord) {
    EXPECT_TRUE(shows_section(1));
    for (int s = 2; s <= 5; s++) {
        session->press(Key::Down);
        EXPECT_TRUE(shows_section(s));
    }
    // Leaving section 5 must also bring back the right-hand side of rows 11 to 13, which the
    // macros covered; the full comparison with section 1 checks that along with the wrap.
    session->press(Key::Down);
    EXPECT_TRUE(shows_section(1)) << "Down on section 5 goes to section 1";
    session->press(Key::Up);
    EXPECT_TRUE(shows_section(5)) << "Up on section 1 goes to section 5";
}

// Jumps from section 1 straight to 4, which the arrow keys reach only by way of other sections.
// The prompt appears in row 25, below the 24 rows that the expected screens describe.
TEST_F(RecordScreen, SectionPromptSelectsBySectionNumber) {
    session->type(" ");
    ASSERT_TRUE(session->wait_for_text_at(1, 25, "Select Screen Section Number [1/2/3/4/5] [1]: "));
    // The digit alone is the answer; no Enter follows it. The wait above must succeed first, so
    // that the digit is typed at the prompt and not as a command of the record screen.
    session->type("4");
    EXPECT_TRUE(shows_section(4));
}

// Every move that should change the record is followed by a wait for its number and name, so the
// next key starts from a known record. The sequence covers both ends of the file and the pairs of
// keys that do the same thing.
TEST_F(RecordScreen, BrowsingWithPlusMinusHomeAndEnd) {
    session->type("+");
    EXPECT_TRUE(shows_record(2, "Ann Second"));
    // The city is looked at as well, to show that the move redraws other fields and not just the
    // number and the name.
    EXPECT_TRUE(session->wait_for_text_at(11, 6, "Dayton, OH"));
    // "=" moves forward like "+"; on common keyboards it is the same key without Shift.
    session->type("=");
    EXPECT_TRUE(shows_record(3, "Carl Third"));
    session->type("-");
    EXPECT_TRUE(shows_record(2, "Ann Second"));
    session->press(Key::End);
    // The name of the last record is read from the board's own data, so the test doesn't depend on
    // how that record was filled.
    std::string last_name(field_text(board_record(board, 300).name, 36));
    EXPECT_TRUE(shows_record(300, last_name));
    session->type("+"); // on the last record: nothing happens
    session->press(Key::Home);
    EXPECT_TRUE(shows_record(1, "Margaret Thistlewood"));
    session->type("-"); // on the first record: nothing happens
    // Also settles the "-" before it: arriving at record 2 with one step forward means that "-"
    // had left the editor on record 1.
    session->press(Key::Right);
    EXPECT_TRUE(shows_record(2, "Ann Second"));
    session->press(Key::Left);
    EXPECT_TRUE(shows_record(1, "Margaret Thistlewood"));
    // The other checks of this test look at single fields; this one compares the whole screen, so
    // text left behind by a record visited in between would show up as a difference.
    EXPECT_TRUE(shows_section(1)) << "back on record 1, the screen is whole again";
}

// Unlike the section prompt, this one takes a number of several digits, so the answer ends with
// Enter. The first prompt is matched in full, including the range taken from the 300 records; the
// second only by its beginning.
TEST_F(RecordScreen, GotoRecordByNumber) {
    session->type("R");
    ASSERT_TRUE(session->wait_for_text_at(1, 25, "Enter Record Number To Edit [1 thru 300]: "));
    session->type("3\r");
    EXPECT_TRUE(shows_record(3, "Carl Third"));
    session->type("R");
    ASSERT_TRUE(session->wait_for_text_at(1, 25, "Enter Record Number To Edit"));
    // 301 is the first number past the end. The editor stands on record 3 at this point, so
    // keeping the record can be told apart from falling back to record 1 or stopping at record
    // 300.
    session->type("301\r");
    EXPECT_TRUE(shows_record(3, "Carl Third")) << "a number out of range keeps the record";
}

} // namespace
