/*
 * Tests the record screen of the user database editor cell by cell: characters, colours, and what
 * drawing may do to the record. Expected screens are 1-based rows of 80 cells, one string for the
 * text and one with a colour letter per cell. Most tests run populate() to set the record and the
 * state around it, alter a few values, draw over a fresh copy of screen_template and read the work
 * image back. The edge, password and odd cases are tables that one loop each walks, so a new case
 * is usually a new table entry. Most tests also compare the record's raw bytes before and after,
 * since drawing must leave it alone except for one repair of the expiry flags. The last two tests
 * go through show_editor_record_screen() and look at the terminal output as well.
 */
#include "userdb/record_screen.h"

#include "console/screen_output.h"
#include "editor/help_screens.h"
#include "platform/clock.h"
#include "program.h"
#include "support/screen_rows.h"
#include "support/test_program.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One expected row that replaces the row of the base screen.
struct RowOverride {
    // Counted from 1, like the row argument of compare_row(), while the base arrays are indexed
    // from 0; row 1 here replaces SECTION1_TEXT[0].
    int row;
    // The full row in UTF-8, where a box-drawing character takes several bytes but one cell, so
    // cell positions can't be read off as byte offsets.
    const char *text;
    // One letter for each of the 80 cells, so here the position in the string plus 1 is the
    // column.
    const char *attrs;
};

// The empty record screen.
const char *const TEMPLATE_TEXT[IMAGE_ROWS] = {
    "╔═Record:       of       ═══Status:        ══ID:            ═══ScrnSect: ▒ ▒ ═╗ ",
    "▒ L)astCall:                                 days  G)Language:                ║ ",
    "1 V)Priv:                 F)irstCall:              B)irthday:                 ║ ",
    "▒ N)ame :                                          #)Phone #:                 ║ ",
    "║ S)Addr:                                          P)assword:                 ║ ",
    "║ C)ity :                                          H)elp Lvl:                 ║ ",
    "║ A)lias:                                          U)ploadTotal:            K ║ ",
    "║ K)eys :                                          D)ownldTotal:            K ║ ",
    "║  SpAnn: 1)[   ] 2)[   ] 3)[   ] 4)[   ] 5)[   ]  T)odaysDownlds:          K ║ ",
    "╟─────────────────────────────────────────────────────────────────────────────╢ ",
    "▒ M)sgArea :       C)redit:$       V)ideo:         O)nlineToday:          min ║ ",
    "2 F)ileArea:       D)ebit :$       N)Menu:                                    ║ ",
    "▒ S)pOec:                                          P)ublicLst:                ║ ",
    "║ I)Sect:                                          E)SectDesc:                ║ ",
    "║ A)nswr:                                                                     ║ ",
    "║ X)Cmnt:                                                                     ║ ",
    "╟────────────────────────────────────────┬───────────────────────╥────────────╢ ",
    "▒ O)pEd:     A)nsQst:      G)Ask Gr:     ▒ T)ime:            min ║ ?)Help     ║ ",
    "3 T)abs:     I)BM Gr:      U)AscMnu:     4 U)sed:            min ║ @)Tag/Untag║ ",
    "▒ L)en :     N)ulls :      B)lkChat:     ▒ E)xpire:              ║ *)Utils    ║ ",
    "║ W)ide:     S)crClr:      1)ShwTim:     │ A)ction:              ║            ║ ",
    "║ H)tKy:     Q)kMenu:      K)Talker:     │ D)MsgRead:            ║            ║ ",
    "║ M)ore:     C)alls :      D)efProt:     │ S)MsgSent:            ║ ESC)Quit   ║ ",
    "╚══Opus═User═Database═════════════Version╧    ════════════Q═u═i═l╩l═m═a═r═s═h═╝ ",
    "                                                                                ",
};

// Its colours, in the legend of support/screen_rows.h.
const char *const TEMPLATE_ATTRS[IMAGE_ROWS] = {
    "..llllllllvvvvv.lllvvvvv....lllllll..........llllvvvvvvvvvv....lllllllllllsl....",
    "l.eplllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp..epllllllllllvvvvvvvvvvvvvvv..",
    "p.epllllllvvvvvvvvvv......epllllllllllvvvvvvvvvvvv.eplllllllllggggggggggggggg...",
    "l.epllllllggggggggggggggggggggggggggggggggggggggg..eplllllllllggggggggggggggg...",
    "..epllllllggggggggggggggggggggggggggggggggggggggg..eplllllllllvvvvvvvvvvvvvvv...",
    "..epllllllggggggggggggggggggggggggggggggggggggggg..eplllllllllvvvvvvv...........",
    "..epllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm..epllllllllllll.vvvvvvvvvvp...",
    "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........epllllllllllll.vvvvvvvvvvp...",
    "...llllllleppvvvp.eppvvvp.eppvvvp.eppvvvp.eppvvvp..epllllllllllllll....vvvvvp...",
    "................................................................................",
    "l.eplllllllllvvvvv.epllllllpvvvvvv.epllllllvvvvvvv.epllllllllllll...vvvvv.ppp...",
    "p.eplllllllllvvvvv.epllllllpvvvvvv.epllllllvvvvvvv..............................",
    "l.epllllllvvvvvvvv.................................epllllllllllvvvvvvvvvvvvvvv..",
    "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.........epllllllllllvvvvvvvvvvvvvvv..",
    "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
    "..epllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
    "................................................................................",
    "l.eplllllvvv.eplllllllvvv..epllllllllvvv.l.eplllllvvvvvvvvvv.ppp...epllll.......",
    "p.eplllllvvv.eplllllllvvv..epllllllllvvv.p.eplllllvvvvvvvvvv.ppp...eplllllllll..",
    "l.eplllllvvv.eplllllllvvvvvepllllllllvvv.l.eplllllllvvvvvvvvvvvvv..eplllll......",
    "..eplllllvvv.eplllllllvvv..epllllllllvvv...eplllllllvvvvvvv.....................",
    "..eplllllvvv.eplllllllvvv..epllllllllvvv...eplllllllllvvvvvvvvvv................",
    "..eplllllvvv.eplllllllvvvvvepllllllllvvv...eplllllllllvvvvvvvvvvv..eeepllll.....",
    "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    "................................................................................",
};

// The populated record in section 1; "####" stands for the day count.
const char *const SECTION1_TEXT[IMAGE_ROWS] = {
    "╔═Record:    42 of 317   ═T═Status: Normal ══ID:>1700000000<═══ScrnSect: ▒1▒ ═╗ ",
    "█ L)astCall: 05 Mar 2024  14:30:15      #### days  G)Language: 1 English      * ",
    "1 V)Priv: Worthy          F)irstCall: 02 Nov 2019  B)irthday: Jul 04, 1976    ║ ",
    "█ N)ame :>Alice B. Wonderland<                     #)Phone #:>555-0123-4567<  ║ ",
    "║ S)Addr: 12 Looking Glass Lane             *CWF*  P)assword: tea4two         ║ ",
    "║ C)ity : Oxford, England                          H)elp Lvl: Regular         ║ ",
    "║ A)lias: Rabbit Hole                              U)ploadTotal:      123456K ║ ",
    "║ K)eys : A.C......................Z0....5 [COPY]  D)ownldTotal:     7890123K ║ ",
    "║  SpAnn: 1)[  1] 2)[ 22] 3)[255] 4)[  0] 5)[  7]  T)odaysDownlds:       512K ║ ",
    "╟─────────────────────────────────────────────────────────────────────────────╢ ",
    "▒ M)sgArea : 12    C)redit:$ 12.34 V)ideo: ANSI    O)nlineToday:       45 min ║ ",
    "2 F)ileArea: 3     D)ebit :$  0.05 N)Menu: MAIN      ID: OPUS                 ║ ",
    "▒ S)pOec: WELCOME                                  P)ublicLst: Name City      ║ ",
    "║ I)Sect: .B.D............................         E)SectDesc: Writers Guild  ║ ",
    "║ A)nswr: I found the board through a friend.                                 ║ ",
    "║ X)Cmnt: Pays on time; asked for more download space.                        ║ ",
    "╟────────────────────────────────────────┬───────────────────────╥────────────╢ ",
    "▒ O)pEd: No  A)nsQst: Yes  G)Ask Gr: No  ▒ T)ime:       6000 min ║ ?)Help     ║ ",
    "3 T)abs: Spc I)BM Gr: Yes  U)AscMnu: Yes 4 U)sed:       1234 min ║ @)Tag/Untag║ ",
    "▒ L)en : 24  N)ulls : 0    B)lkChat: No  ▒ E)xpire: 15 Jun 2030/T║ *)Utils    ║ ",
    "║ W)ide: 80  S)crClr: Yes  1)ShwTim: Yes │ A)ction: Demote       ║ 0)Search-> ║ ",
    "║ H)tKy: Yes Q)kMenu: No   K)Talker: No  │ D)MsgRead: 4321       ║            ║ ",
    "║ M)ore: Yes C)alls : 123  D)efProt: Z   │ S)MsgSent: 987        ║ ESC)Quit   ║ ",
    "╚══Opus═User═Database═════════════Version╧1.17════════════Q═u═i═l╩l═m═a═r═s═h═╝ ",
    "                                                                                ",
};

// Its colours.
const char *const SECTION1_ATTRS[IMAGE_ROWS] = {
    "..llllllllvvvvv.lllvvvvv..T.lllllll..........lllMvvvvvvvvvvM...lllllllllllsl....",
    "seeplllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp.eepllllllllllvvvvvvvvvvvvvvvD.",
    "Beepllllllvvvvvvvvvv.....eepllllllllllvvvvvvvvvvvveeplllllllllggggggggggggggg...",
    "seeplllllMgggggggggggggggggggMggggggggggggggggggg.eepllllllllMgggggggggggggMg...",
    ".eepllllllggggggggggggggggggggggggggggggggggwwwww.eeplllllllllvvvvvvvvvvvvvvv...",
    ".eepllllllggggggggggggggggggggggggggggggggggggggg.eeplllllllllvvvvvvv...........",
    ".eepllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.eepllllllllllll.vvvvvvvvvvp...",
    ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.yyyyyy.eepllllllllllll.vvvvvvvvvvp...",
    "...lllllleeppvvvpeeppvvvpeeppvvvpeeppvvvpeeppvvvp.eepllllllllllllll....vvvvvp...",
    "................................................................................",
    "llldlllllllllvvvvvlldllllllpvvvvvvlldllllllvvvvvvvlldllllllllllll...vvvvv.ppp...",
    "plldlllllllllvvvvvlldllllllpvvvvvvlldllllllvvvvvvv...lll........................",
    "llldllllllvvvvvvvv................................lldllllllllllvvvvvvvvvvvvvvv..",
    ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv........lldllllllllllvvvvvvvvvvvvvvv..",
    ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.......",
    ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv....",
    "................................................................................",
    "llldlllllvvvlldlllllllvvv.lldllllllllvvv.llldlllllvvvvvvvvvv.ppp...epllll.......",
    "plldlllllvvvlldlllllllvvv.lldllllllllvvv.plldlllllvvvvvvvvvv.ppp...eplllllllll..",
    "llldlllllvvvlldlllllllvvvvlldllllllllvvv.llldlllllllvvvvvvvvvvvvv..eplllll......",
    ".lldlllllvvvlldlllllllvvv.lldllllllllvvv..lldlllllllvvvvvvv........eglllllllll..",
    ".lldlllllvvvlldlllllllvvv.lldllllllllvvv..lldlllllllllvvvvvvvvvv................",
    ".lldlllllvvvlldlllllllvvvvlldllllllllvvv..lldlllllllllvvvvvvvvvvv..eeepllll.....",
    "...llll.llll.llllllll.............vvvvvvv.vvvv............l.l.l.l.l.l.l.l.l.l...",
    "................................................................................",
};

// The rows that differ from section 1 when another section is current.
const std::vector<RowOverride> SECTION_ROWS[6] = {
    {},
    {},
    {
        {1, "╔═Record:    42 of 317   ═T═Status: Normal ══ID:>1700000000<═══ScrnSect: ▒2▒ ═╗ ",
         "..llllllllvvvvv.lllvvvvv..T.lllllll..........lllMvvvvvvvvvvM...lllllllllllsl...."},
        {2, "▒ L)astCall: 05 Mar 2024  14:30:15      #### days  G)Language: 1 English      * ",
         "llldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp.lldllllllllllvvvvvvvvvvvvvvvD."},
        {3, "1 V)Priv: Worthy          F)irstCall: 02 Nov 2019  B)irthday: Jul 04, 1976    ║ ",
         "plldllllllvvvvvvvvvv.....lldllllllllllvvvvvvvvvvvvlldlllllllllggggggggggggggg..."},
        {4, "▒ N)ame :>Alice B. Wonderland<                     #)Phone #:>555-0123-4567<  ║ ",
         "llldlllllMgggggggggggggggggggMggggggggggggggggggg.lldllllllllMgggggggggggggMg..."},
        {5, "║ S)Addr: 12 Looking Glass Lane             *CWF*  P)assword: tea4two         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggwwwww.lldlllllllllvvvvvvvvvvvvvvv..."},
        {6, "║ C)ity : Oxford, England                          H)elp Lvl: Regular         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggggggg.lldlllllllllvvvvvvv..........."},
        {7, "║ A)lias: Rabbit Hole                              U)ploadTotal:      123456K ║ ",
         ".lldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.lldllllllllllll.vvvvvvvvvvp..."},
        {8, "║ K)eys : A.C......................Z0....5 [COPY]  D)ownldTotal:     7890123K ║ ",
         ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.yyyyyy.lldllllllllllll.vvvvvvvvvvp..."},
        {9, "║  SpAnn: 1)[  1] 2)[ 22] 3)[255] 4)[  0] 5)[  7]  T)odaysDownlds:       512K ║ ",
         "...lllllllldpvvvplldpvvvplldpvvvplldpvvvplldpvvvp.lldllllllllllllll....vvvvvp..."},
        {11, "█ M)sgArea : 12    C)redit:$ 12.34 V)ideo: ANSI    O)nlineToday:       45 min ║ ",
         "seeplllllllllvvvvveepllllllpvvvvvveepllllllvvvvvvveepllllllllllll...vvvvv.ppp..."},
        {12, "2 F)ileArea: 3     D)ebit :$  0.05 N)Menu: MAIN      ID: OPUS                 ║ ",
         "Beeplllllllllvvvvveepllllllpvvvvvveepllllllvvvvvvv...lll........................"},
        {13, "█ S)pOec: WELCOME                                  P)ublicLst: Name City      ║ ",
         "seepllllllvvvvvvvv................................eepllllllllllvvvvvvvvvvvvvvv.."},
        {14, "║ I)Sect: .B.D............................         E)SectDesc: Writers Guild  ║ ",
         ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv........eepllllllllllvvvvvvvvvvvvvvv.."},
        {15, "║ A)nswr: I found the board through a friend.                                 ║ ",
         ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv......."},
        {16, "║ X)Cmnt: Pays on time; asked for more download space.                        ║ ",
         ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv...."},
    },
    {
        {1, "╔═Record:    42 of 317   ═T═Status: Normal ══ID:>1700000000<═══ScrnSect: ▒3▒ ═╗ ",
         "..llllllllvvvvv.lllvvvvv..T.lllllll..........lllMvvvvvvvvvvM...lllllllllllsl...."},
        {2, "▒ L)astCall: 05 Mar 2024  14:30:15      #### days  G)Language: 1 English      * ",
         "llldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp.lldllllllllllvvvvvvvvvvvvvvvD."},
        {3, "1 V)Priv: Worthy          F)irstCall: 02 Nov 2019  B)irthday: Jul 04, 1976    ║ ",
         "plldllllllvvvvvvvvvv.....lldllllllllllvvvvvvvvvvvvlldlllllllllggggggggggggggg..."},
        {4, "▒ N)ame :>Alice B. Wonderland<                     #)Phone #:>555-0123-4567<  ║ ",
         "llldlllllMgggggggggggggggggggMggggggggggggggggggg.lldllllllllMgggggggggggggMg..."},
        {5, "║ S)Addr: 12 Looking Glass Lane             *CWF*  P)assword: tea4two         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggwwwww.lldlllllllllvvvvvvvvvvvvvvv..."},
        {6, "║ C)ity : Oxford, England                          H)elp Lvl: Regular         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggggggg.lldlllllllllvvvvvvv..........."},
        {7, "║ A)lias: Rabbit Hole                              U)ploadTotal:      123456K ║ ",
         ".lldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.lldllllllllllll.vvvvvvvvvvp..."},
        {8, "║ K)eys : A.C......................Z0....5 [COPY]  D)ownldTotal:     7890123K ║ ",
         ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.yyyyyy.lldllllllllllll.vvvvvvvvvvp..."},
        {9, "║  SpAnn: 1)[  1] 2)[ 22] 3)[255] 4)[  0] 5)[  7]  T)odaysDownlds:       512K ║ ",
         "...lllllllldpvvvplldpvvvplldpvvvplldpvvvplldpvvvp.lldllllllllllllll....vvvvvp..."},
        {18, "█ O)pEd: No  A)nsQst: Yes  G)Ask Gr: No  ▒ T)ime:       6000 min ║ ?)Help     ║ ",
         "seeplllllvvveeplllllllvvv.eepllllllllvvv.llldlllllvvvvvvvvvv.ppp...epllll......."},
        {19, "3 T)abs: Spc I)BM Gr: Yes  U)AscMnu: Yes 4 U)sed:       1234 min ║ @)Tag/Untag║ ",
         "Beeplllllvvveeplllllllvvv.eepllllllllvvv.plldlllllvvvvvvvvvv.ppp...eplllllllll.."},
        {20, "█ L)en : 24  N)ulls : 0    B)lkChat: No  ▒ E)xpire: 15 Jun 2030/T║ *)Utils    ║ ",
         "seeplllllvvveeplllllllvvvveepllllllllvvv.llldlllllllvvvvvvvvvvvvv..eplllll......"},
        {21, "║ W)ide: 80  S)crClr: Yes  1)ShwTim: Yes │ A)ction: Demote       ║ 0)Search-> ║ ",
         ".eeplllllvvveeplllllllvvv.eepllllllllvvv..lldlllllllvvvvvvv........eglllllllll.."},
        {22, "║ H)tKy: Yes Q)kMenu: No   K)Talker: No  │ D)MsgRead: 4321       ║            ║ ",
         ".eeplllllvvveeplllllllvvv.eepllllllllvvv..lldlllllllllvvvvvvvvvv................"},
        {23, "║ M)ore: Yes C)alls : 123  D)efProt: Z   │ S)MsgSent: 987        ║ ESC)Quit   ║ ",
         ".eeplllllvvveeplllllllvvvveepllllllllvvv..lldlllllllllvvvvvvvvvvv..eeepllll....."},
    },
    {
        {1, "╔═Record:    42 of 317   ═T═Status: Normal ══ID:>1700000000<═══ScrnSect: ▒4▒ ═╗ ",
         "..llllllllvvvvv.lllvvvvv..T.lllllll..........lllMvvvvvvvvvvM...lllllllllllsl...."},
        {2, "▒ L)astCall: 05 Mar 2024  14:30:15      #### days  G)Language: 1 English      * ",
         "llldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp.lldllllllllllvvvvvvvvvvvvvvvD."},
        {3, "1 V)Priv: Worthy          F)irstCall: 02 Nov 2019  B)irthday: Jul 04, 1976    ║ ",
         "plldllllllvvvvvvvvvv.....lldllllllllllvvvvvvvvvvvvlldlllllllllggggggggggggggg..."},
        {4, "▒ N)ame :>Alice B. Wonderland<                     #)Phone #:>555-0123-4567<  ║ ",
         "llldlllllMgggggggggggggggggggMggggggggggggggggggg.lldllllllllMgggggggggggggMg..."},
        {5, "║ S)Addr: 12 Looking Glass Lane             *CWF*  P)assword: tea4two         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggwwwww.lldlllllllllvvvvvvvvvvvvvvv..."},
        {6, "║ C)ity : Oxford, England                          H)elp Lvl: Regular         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggggggg.lldlllllllllvvvvvvv..........."},
        {7, "║ A)lias: Rabbit Hole                              U)ploadTotal:      123456K ║ ",
         ".lldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.lldllllllllllll.vvvvvvvvvvp..."},
        {8, "║ K)eys : A.C......................Z0....5 [COPY]  D)ownldTotal:     7890123K ║ ",
         ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.yyyyyy.lldllllllllllll.vvvvvvvvvvp..."},
        {9, "║  SpAnn: 1)[  1] 2)[ 22] 3)[255] 4)[  0] 5)[  7]  T)odaysDownlds:       512K ║ ",
         "...lllllllldpvvvplldpvvvplldpvvvplldpvvvplldpvvvp.lldllllllllllllll....vvvvvp..."},
        {18, "▒ O)pEd: No  A)nsQst: Yes  G)Ask Gr: No  █ T)ime:       6000 min ║ ?)Help     ║ ",
         "llldlllllvvvlldlllllllvvv.lldllllllllvvv.seeplllllvvvvvvvvvv.ppp...epllll......."},
        {19, "3 T)abs: Spc I)BM Gr: Yes  U)AscMnu: Yes 4 U)sed:       1234 min ║ @)Tag/Untag║ ",
         "plldlllllvvvlldlllllllvvv.lldllllllllvvv.Beeplllllvvvvvvvvvv.ppp...eplllllllll.."},
        {20, "▒ L)en : 24  N)ulls : 0    B)lkChat: No  █ E)xpire: 15 Jun 2030/T║ *)Utils    ║ ",
         "llldlllllvvvlldlllllllvvvvlldllllllllvvv.seeplllllllvvvvvvvvvvvvv..eplllll......"},
        {21, "║ W)ide: 80  S)crClr: Yes  1)ShwTim: Yes │ A)ction: Demote       ║ 0)Search-> ║ ",
         ".lldlllllvvvlldlllllllvvv.lldllllllllvvv..eeplllllllvvvvvvv........eglllllllll.."},
        {22, "║ H)tKy: Yes Q)kMenu: No   K)Talker: No  │ D)MsgRead: 4321       ║            ║ ",
         ".lldlllllvvvlldlllllllvvv.lldllllllllvvv..eeplllllllllvvvvvvvvvv................"},
        {23, "║ M)ore: Yes C)alls : 123  D)efProt: Z   │ S)MsgSent: 987        ║ ESC)Quit   ║ ",
         ".lldlllllvvvlldlllllllvvvvlldllllllllvvv..eeplllllllllvvvvvvvvvvv..eeepllll....."},
    },
    {
        {1, "╔═Record:    42 of 317   ═T═Status: Normal ══ID:>1700000000<═══ScrnSect: ▒5▒ ═╗ ",
         "..llllllllvvvvv.lllvvvvv..T.lllllll..........lllMvvvvvvvvvvM...lllllllllllsl...."},
        {2, "▒ L)astCall: 05 Mar 2024  14:30:15      #### days  G)Language: 1 English      * ",
         "llldlllllllllvvvvvvvvvvvvvvvvvvvvvv.....vvvv.pppp.lldllllllllllvvvvvvvvvvvvvvvD."},
        {3, "1 V)Priv: Worthy          F)irstCall: 02 Nov 2019  B)irthday: Jul 04, 1976    ║ ",
         "plldllllllvvvvvvvvvv.....lldllllllllllvvvvvvvvvvvvlldlllllllllggggggggggggggg..."},
        {4, "▒ N)ame :>Alice B. Wonderland<                     #)Phone #:>555-0123-4567<  ║ ",
         "llldlllllMgggggggggggggggggggMggggggggggggggggggg.lldllllllllMgggggggggggggMg..."},
        {5, "║ S)Addr: 12 Looking Glass Lane             *CWF*  P)assword: tea4two         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggwwwww.lldlllllllllvvvvvvvvvvvvvvv..."},
        {6, "║ C)ity : Oxford, England                          H)elp Lvl: Regular         ║ ",
         ".lldllllllggggggggggggggggggggggggggggggggggggggg.lldlllllllllvvvvvvv..........."},
        {7, "║ A)lias: Rabbit Hole                              U)ploadTotal:      123456K ║ ",
         ".lldllllllmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.lldllllllllllll.vvvvvvvvvvp..."},
        {8, "║ K)eys : A.C......................Z0....5 [COPY]  D)ownldTotal:     7890123K ║ ",
         ".lldllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv.yyyyyy.lldllllllllllll.vvvvvvvvvvp..."},
        {9, "║  SpAnn: 1)[  1] 2)[ 22] 3)[255] 4)[  0] 5)[  7]  T)odaysDownlds:       512K ║ ",
         "...lllllllldpvvvplldpvvvplldpvvvplldpvvvplldpvvvp.lldllllllllllllll....vvvvvp..."},
        {11, "█ M)sgArea : 12    C)redit:$ 12.34 V)ideo: ANSI    6)MsgMacro: goto files     ║ ",
         "seeplllllllllvvvvveepllllllpvvvvvveepllllllvvvvvvveeplllllllllvvvvvvvvvvvvvvvv.."},
        {12, "5 F)ileArea: 3     D)ebit :$  0.05 N)Menu: MAIN    7)FilMacro: new uploads    ║ ",
         "Beeplllllllllvvvvveepllllllpvvvvvveepllllllvvvvvvveeplllllllllvvvvvvvvvvvvvvvv.."},
        {13, "█ S)pOec: WELCOME                                  8)DefMacro: read mail      ║ ",
         "seepllllllvvvvvvvv................................eeplllllllllvvvvvvvvvvvvvvvv.."},
        {14, "║ I)Sect: .B.D............................         E)SectDesc: Writers Guild  ║ ",
         ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv........eepllllllllllvvvvvvvvvvvvvvv.."},
        {15, "║ A)nswr: I found the board through a friend.                                 ║ ",
         ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv......."},
        {16, "║ X)Cmnt: Pays on time; asked for more download space.                        ║ ",
         ".eepllllllvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv...."},
    },
};

// Kept in 64 bits for the day arithmetic against clock_now(). The expected rows spell this moment
// out as "05 Mar 2024  14:30:15", so changing it means changing those rows in each section.
constexpr int64_t LAST_CALL = 1709649015;  // 5 Mar 2024 14:30:15 UTC
// Only the date part reaches the screen, as "02 Nov 2019" in the first call cell.
constexpr int64_t FIRST_CALL = 1572685200; // 2 Nov 2019 09:00:00 UTC
// Shown as "15 Jun 2030". It also has to lie in the future when the tests run, because the base
// record is expected to read "Normal" without the expiry stars.
constexpr int64_t EXPIRES = 1907755200;    // 15 Jun 2030 12:00:00 UTC

// Copies text into a fixed field of a record (the rest NUL).
template <size_t N>
void put_text(char (&field)[N], const char *text) {
    // Clearing the whole field first removes what a longer earlier text left behind, so the byte
    // comparisons of whole records see defined contents.
    std::memset(field, 0, N);
    // A text of N or more characters is cut at N bytes and leaves no room for a NUL. That is
    // allowed here: the screen code has to cope with full fields.
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

// A record with every field of the screen set, and the program state around it: record 42 of
// 317, tagged with all three verify marks, changed, per-user files present, a copy of the
// database, a search set up and passwords of AsstSysOp and above hidden.
void populate(Program &prog) {
    // A reference into the program's own buffer. Tests that hold such a reference can call
    // populate() first and go on using it, since the record is assigned in place.
    UserRecord &r = prog.store.record_buffer;
    // Start from a zeroed record, so that nothing a previous table entry changed leaks into the
    // next one and fields not set below are zero.
    r = UserRecord{};
    put_text(r.name, "Alice B. Wonderland");
    put_text(r.city, "Oxford, England");
    put_text(r.password, "tea4two");
    put_text(r.phone, "555-0123-4567");
    put_text(r.alias, "Rabbit Hole");
    r.calls = 123;
    // Drawn as "Worthy". It lies below the hide level of 0xB0 set at the end, which is why the
    // base screen shows the password itself.
    r.privilege = 0x60;
    r.help_level = 4;
    r.tabs = 0;
    r.language = 1;
    r.nulls = 0;
    r.message_area = 12;
    r.flags = FLAG_ANSI | FLAG_MORE_PROMPT | FLAG_ANSWERED_QUESTIONS | FLAG_CLEAR_SCREEN |
              FLAG_HIDE_TIME | FLAG_NO_FULLSCREEN_EDITOR;
    // Each bit is one cell of the K)eys row: bits 0 to 25 are the letters A to Z and bits 26 to 31
    // the digits 0 to 5. Bits 0, 2, 25, 26 and 31 therefore give A, C, Z, 0 and 5, with dots for
    // the clear ones.
    r.keys = (1u << 0) | (1u << 2) | (1u << 25) | (1u << 26) | (1u << 31);
    // The record stores 32-bit times. All three constants are below 2147483647, so the narrowing
    // casts keep their values.
    r.last_call = static_cast<int32_t>(LAST_CALL);
    r.time_today = 45;
    r.status = 0;
    r.upload_total = 123456;
    r.download_total = 7890123;
    r.download_today = 512;
    r.file_area = 3;
    // The screen adds 2 to the stored size: 78 is shown as 80 in W)ide, and the height of 22 below
    // as 24 in L)en.
    r.screen_width = 78;
    r.screen_height = 22;
    // Credit and debit are held in hundredths: 1234 is drawn as "$ 12.34" and 5 as "$  0.05".
    r.credit = 1234;
    r.debit = 5;
    put_text(r.oec_file, "WELCOME");
    // The values cover one, two and three digits and zero, which checks the right alignment in the
    // three-cell brackets: "[  1]", "[ 22]", "[255]", "[  0]", "[  7]".
    const uint8_t spann[5] = {1, 22, 255, 0, 7};
    std::memcpy(r.spann, spann, 5);
    // With both limits set the expiry cell shows the date followed by "/T", and the third flag
    // supplies the word "Demote" in A)ction. Neither limit is reached: the date is ahead and 1234
    // of 6000 minutes are used.
    r.expire_flags = EXPIRE_BY_DATE | EXPIRE_BY_TIME | EXPIRE_DEMOTE;
    r.expire_date = static_cast<int32_t>(EXPIRES);
    r.expire_minutes = 6000;
    r.expire_used = 1234;
    put_text(r.section_desc, "Writers Guild");
    r.first_call = static_cast<int32_t>(FIRST_CALL);
    r.user_id = 1700000000;
    // Same scheme as the keys, starting at A: bits 1 and 3 are drawn as ".B.D" followed by dots.
    r.sections = (1u << 1) | (1u << 3);
    r.menu = MENU_MAIN;
    r.flags2 = FLAG2_HOT_KEYS | FLAG2_GRAPHICS_MENUS | FLAG2_SHOW_TIME;
    put_text(r.address, "12 Looking Glass Lane");
    put_text(r.answer, "I found the board through a friend.");
    r.birth_month = 7;
    r.birth_day = 4;
    r.birth_year = 1976;
    r.msgs_read = 4321;
    r.msgs_entered = 987;
    r.default_protocol = 'Z';
    put_text(r.msg_macro, "goto files");
    put_text(r.file_macro, "new uploads");
    put_text(r.default_macro, "read mail");
    put_text(r.comment, "Pays on time; asked for more download space.");
    // Exactly four bytes without a terminator, so the signature is copied with memcpy and must not
    // be treated as a C string.
    std::memcpy(r.signature, "OPUS", 4);

    // Resetting configuration and frame matters as much as resetting the record: option bits such
    // as encrypted passwords or alias mode set by one table entry would otherwise stay on for the
    // next. It also means tests must set such options after populate(), not before.
    prog.config = ConfigRecord{};
    prog.frame = FrameState{};
    prog.store.current_record = 42;
    prog.store.record_count = 317;
    // Puts the "*" at the right end of row 2. Tests that watch for drawing to mark the record
    // changed have to clear it first.
    prog.store.record_dirty = true;
    // assign() replaces the old contents, so tags set by an earlier case are gone.
    prog.editor.tag_table.assign(317 + 2, 0);
    // The table is indexed by record number minus 1, so entry 41 belongs to record 42. The value
    // turns on the "T" in row 1 and the > < pairs around name, phone and ID.
    prog.editor.tag_table[41] = 0x0F;
    prog.editor.current_section = 1;
    // Any search field set here makes "0)Search->" appear in row 21; tests write 0 to remove it.
    prog.editor.search_field = 0x0002;
    prog.frame.has_user_files = true;
    // Not being the live database is what puts "[COPY]" beside the keys.
    prog.frame.live_database = false;
    // A password is hidden when the record's privilege is equal to or above this level; 0x60 is
    // not, so "tea4two" stays readable.
    prog.config.password_hide_level = 0xB0;
}

// Whole days from LAST_CALL until now, as the screen counts them.
unsigned days_since_last_call() {
    // The integer division drops the part of a day, so the count steps up at 14:30:15 UTC and not
    // at midnight. One second short of two days still counts as 1.
    return static_cast<unsigned>((clock_now() - LAST_CALL) / 86400);
}

// Gives each test its own program and the two helpers that draw and read the screen. Tests call
// populate() themselves, because the template test needs no record and the table tests need a new
// one per entry.
class RecordScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected rows hold UTC times. Without a fixed zone the last call would read
        // something other than 14:30:15 on a machine set to another zone, and dates could shift by
        // a day.
        clock_set_time_zone("UTC0");
        prog = make_program();
    }

    // Composes the record screen the way every screen of the editor does.
    void draw() {
        // The fill step writes values over a template and is not asked to erase old ones. Copying
        // the template each time keeps a longer value from an earlier draw from showing through.
        prog->screen.work_image = screen_template;
        fill_editor_record_screen(*prog);
    }

    // Refers to the live work image, so the next draw() changes what it shows; a test that needs
    // to keep a screen must copy it.
    const ScreenImage &image() const { return prog->screen.work_image; }

    // Characters of count cells of the drawn screen.
    std::string cells(int column, int row, int count) const {
        // Column and row count from 1, as in the expected rows: cells(63, 5, 15) reads columns 63
        // to 77, the password cells.
        return image_cells(image(), column, row, count);
    }

    std::unique_ptr<Program> prog;
};

// Checks the starting point of the other tests by itself: if the template is off, this fails first
// and shows that the fault is not in the filling. compare_row() answers with an empty string for a
// match and a description otherwise.
TEST_F(RecordScreenTest, TemplateMatchesItsLayoutCellByCell) {
    for (int row = 1; row <= IMAGE_ROWS; row++)
        EXPECT_EQ(
            compare_row(screen_template, row, TEMPLATE_TEXT[row - 1], TEMPLATE_ATTRS[row - 1]), "");
}

// Redraws the same record with each section current. The expected screen is section 1 with the
// rows of SECTION_ROWS laid over it, since a change of section moves highlights and, in section 5,
// brings in the macro cells.
TEST_F(RecordScreenTest, PopulatedRecordInEverySectionMatchesCellByCell) {
    for (int section = 1; section <= 5; section++) {
        SCOPED_TRACE("section " + std::to_string(section));
        // Sets the section back to 1 along with everything else, so the section under test is
        // assigned after it.
        populate(*prog);
        prog->editor.current_section = section;
        // Copied before the drawing so that the comparison at the end covers both attempts.
        const UserRecord before = prog->store.record_buffer;
        unsigned days = 0;
        // The day count may step up while the screen is being drawn. Taking it before and after
        // and accepting the drawing when both agree makes the number certain; if they differ, one
        // more attempt settles it, as the next step is a day away.
        for (int attempt = 0; attempt < 2; attempt++) {
            days = days_since_last_call();
            draw();
            if (days == days_since_last_call()) break;
        }
        char day_text[8];
        // Four characters, right-aligned, to fill the four cells that "####" keeps free. A shorter
        // text would move the rest of the row to the left and make each later column fail.
        std::snprintf(day_text, sizeof day_text, "%4u", days);
        for (int row = 1; row <= IMAGE_ROWS; row++) {
            std::string text = SECTION1_TEXT[row - 1];
            const char *attrs = SECTION1_ATTRS[row - 1];
            // The section number is the index, which is why the table has six entries and the
            // first two are empty: 0 is not used by the loop and section 1 is the base screen
            // itself. A linear search is enough for at most sixteen rows.
            for (const RowOverride &o : SECTION_ROWS[section])
                if (o.row == row) text = o.text, attrs = o.attrs;
            // Searched after the override was chosen, because the replacement for row 2 carries
            // the same placeholder as the base row.
            size_t hole = text.find("####");
            if (hole != std::string::npos) text.replace(hole, 4, day_text);
            EXPECT_EQ(compare_row(image(), row, text, attrs), "");
        }
        // Compares raw bytes, so even a change behind the end of a text would be noticed. The
        // expiry date already has its flag here, so no repair is due.
        EXPECT_EQ(std::memcmp(&before, &prog->store.record_buffer, sizeof before), 0);
        // populate() marked the record changed, and drawing must not take that mark away.
        EXPECT_TRUE(prog->store.record_dirty);
    }
}

// One way of drawing the password cell.
struct PasswordCase {
    const char *name;
    // Turns on the option for encrypted passwords in the configuration; the record itself carries
    // no such sign.
    bool encrypted;
    const char *password; // nullptr: all 16 bytes 'Z', no terminator
    uint8_t privilege;
    // Compared with the privilege above: equal or higher privilege hides the password.
    uint8_t hide_level;
    const char *shown;      // the 15 cells from column 63
    const char *attrs;      // their colours
    const char *label_attr; // colours of columns 52 and 53 in section 2
};

// The order of precedence shows in the entries: encryption replaces the text though the privilege
// is low, an empty password is reported even when it would be hidden, and only then does the hide
// level decide. The pair 0xB0 and 0xAF against a level of 0xB0 fixes the boundary. In the colour
// strings the r cells cover the six characters of "Empty!" and the s cells the nine of
// "Encrypted".
const PasswordCase PASSWORD_CASES[] = {
    {"below the hide level", false, "tea4two", 0xA0, 0xB0, "tea4two        ", "vvvvvvvvvvvvvvv",
     "ld"},
    {"fifteen characters at the hide level", false, "ABCDEFGHIJKLMNO", 0xB0, 0xB0,
     "--={Hidden}=-- ", "vvvvvvvvvvvvvvv", "ld"},
    {"fifteen characters just below it", false, "ABCDEFGHIJKLMNO", 0xAF, 0xB0, "ABCDEFGHIJKLMNO",
     "vvvvvvvvvvvvvvv", "ld"},
    {"above the hide level", false, "secret", 0xD0, 0x30, "--={Hidden}=-- ", "vvvvvvvvvvvvvvv",
     "ld"},
    {"empty", false, "", 0x10, 0xB0, "--={Empty!}=-- ", "vvvvrrrrrrvvvvv", "ld"},
    {"empty and hidden", false, "", 0xD0, 0x30, "--={Empty!}=-- ", "vvvvrrrrrrvvvvv", "ld"},
    {"without a terminator", false, nullptr, 0x10, 0xB0, "ZZZZZZZZZZZZZZZ", "vvvvvvvvvvvvvvv",
     "ld"},
    {"encrypted", true, "x9/Q", 0x10, 0xB0, "-={Encrypted}=-", "vvvsssssssssvvv", "lp"},
};

// Draws each entry in section 2, where the password label carries the colours of a block that is
// not selected, so label_attr can tell the encrypted state from the normal one.
TEST_F(RecordScreenTest, PasswordIsShownHiddenEmptyOrEncrypted) {
    for (const PasswordCase &c : PASSWORD_CASES) {
        SCOPED_TRACE(c.name);
        populate(*prog);
        prog->editor.current_section = 2;
        UserRecord &r = prog->store.record_buffer;
        if (c.password)
            put_text(r.password, c.password);
        else
            std::memset(r.password, 'Z', sizeof r.password);
        // Privilege and hide level are set after populate(), which would otherwise overwrite both.
        r.privilege = c.privilege;
        prog->config.password_hide_level = c.hide_level;
        if (c.encrypted) prog->config.option_flags |= OPT_ENCRYPTED_PASSWORDS;
        // Taken after the entry's changes, so that only what the drawing does counts as a
        // difference.
        const UserRecord before = r;
        draw();
        EXPECT_EQ(cells(63, 5, 15), c.shown);
        std::string attrs;
        // Columns 63 to 77, the same 15 cells as the text above; the attribute row is a string
        // indexed from 0, hence column - 1.
        for (int column = 63; column < 78; column++)
            attrs += image_attr_row(image(), 5)[column - 1];
        EXPECT_EQ(attrs, c.attrs);
        // Offset 51 is column 52. The second letter is d for an ordinary password and p for an
        // encrypted one.
        EXPECT_EQ(image_attr_row(image(), 5).substr(51, 2), c.label_attr);
        EXPECT_EQ(std::memcmp(&before, &r, sizeof before), 0);
    }
}

} // namespace

namespace {

// Characters of count cells of the drawn screen.
std::string shown(const Program &prog, int column, int row, int count) {
    return image_cells(prog.screen.work_image, column, row, count);
}

// Attribute of one cell of the drawn screen.
uint8_t attr_at(const Program &prog, int column, int row) {
    return image_attr(prog.screen.work_image, column, row);
}

// One edge case: a change to the populated record and what the screen must show for it.
struct EdgeCase {
    const char *name;
    // Gets the current time as an argument so that times relative to now are built from one
    // reading of the clock. It runs after populate() and before the drawing.
    std::function<void(Program &, int64_t now)> change;
    // Takes the program as const: it may look at the drawn screen and the state but not alter them
    // before the record is compared.
    std::function<void(const Program &)> check;
};

// Each entry states just what differs from the populated record, so values not mentioned are those
// of populate(), including section 1 and an unexpired date. Literals such as \xB1, \xBA and \xCD
// are the single-byte forms of ▒, ║ and ═ that the work image holds.
const EdgeCase EDGE_CASES[] = {
    {"a last call of 0 shows None and MAX!",
     [](Program &p, int64_t) { p.store.record_buffer.last_call = 0; },
     [](const Program &p) {
         // 22 cells are read, the width of date and time together, so the blanks prove that no
         // digits remain after the word.
         EXPECT_EQ(shown(p, 14, 2, 22), "None                  ");
         EXPECT_EQ(shown(p, 41, 2, 4), "MAX!");
     }},
    {"a last call in the future counts 0 days",
     [](Program &p, int64_t now) {
         // Three days ahead: the difference is negative and has to be held at 0 instead of
         // wrapping to a huge unsigned count.
         p.store.record_buffer.last_call = static_cast<int32_t>(now + 3 * 86400);
     },
     [](const Program &p) { EXPECT_EQ(shown(p, 41, 2, 4), "   0"); }},
    {"9999 days are still counted",
     [](Program &p, int64_t now) {
         // The extra 600 seconds put the call ten minutes into its day, so the short time between
         // this change and the drawing cannot alter the quotient: 9999 full days and 600 seconds
         // still divide to 9999.
         p.store.record_buffer.last_call = static_cast<int32_t>(now - 9999LL * 86400 - 600);
     },
     [](const Program &p) { EXPECT_EQ(shown(p, 41, 2, 4), "9999"); }},
    {"10000 days show MAX!",
     [](Program &p, int64_t now) {
         // The first count with five digits, which would not fit the four cells, so the screen
         // switches to the word.
         p.store.record_buffer.last_call = static_cast<int32_t>(now - 10000LL * 86400 - 600);
     },
     [](const Program &p) { EXPECT_EQ(shown(p, 41, 2, 4), "MAX!"); }},
    {"birth month 13 leaves the birthday blank",
     [](Program &p, int64_t) { p.store.record_buffer.birth_month = 13; },
     [](const Program &p) { EXPECT_EQ(shown(p, 63, 3, 15), std::string(15, ' ')); }},
    {"birth year 0 leaves the birthday blank",
     [](Program &p, int64_t) { p.store.record_buffer.birth_year = 0; },
     [](const Program &p) { EXPECT_EQ(shown(p, 63, 3, 15), std::string(15, ' ')); }},
    {"a purged user with an expired date shows only the purge colour",
     [](Program &p, int64_t now) {
         p.store.record_buffer.status = STATUS_PURGE;
         // The date would count as expired, since populate() sets expiry by date. The purge status
         // must win, so no stars may appear at columns 36 and 43.
         p.store.record_buffer.expire_date = static_cast<int32_t>(now - 100);
     },
     [](const Program &p) {
         EXPECT_EQ(shown(p, 36, 1, 8), " Purge  ");
         // Just the five letters of the word take the colour; the cells on both sides are checked
         // below to keep the normal one.
         for (int column = 37; column < 42; column++)
             EXPECT_EQ(attr_at(p, column, 1), 0x8C);
         EXPECT_EQ(attr_at(p, 36, 1), 0x07);
         EXPECT_EQ(attr_at(p, 42, 1), 0x07);
     }},
    {"a reused record is green",
     [](Program &p, int64_t) { p.store.record_buffer.status = STATUS_REUSE; },
     [](const Program &p) {
         EXPECT_EQ(shown(p, 37, 1, 6), "ReUse ");
         for (int column = 37; column < 42; column++)
             EXPECT_EQ(attr_at(p, column, 1), 0x0A);
     }},
    {"an expired normal user gets the star pair",
     [](Program &p, int64_t now) {
         p.store.record_buffer.expire_date = static_cast<int32_t>(now - 100);
     },
     [](const Program &p) {
         // "Normal" has six letters in columns 37 to 42, so the stars stand at 36 and 43. The word
         // itself keeps its ordinary colour, as the check of column 37 shows.
         EXPECT_EQ(shown(p, 36, 1, 8), "*Normal*");
         EXPECT_EQ(attr_at(p, 36, 1), 0x8C);
         EXPECT_EQ(attr_at(p, 43, 1), 0x8C);
         EXPECT_EQ(attr_at(p, 37, 1), 0x07);
     }},
    {"a status whose low byte is 0 is checked for expiry",
     [](Program &p, int64_t now) {
         // The status is wider than a byte, but the screen goes by its low byte. 0x0100 therefore
         // reads as 0, the normal status, and must take the same path through the expiry check.
         p.store.record_buffer.status = 0x0100;
         p.store.record_buffer.expire_date = static_cast<int32_t>(now - 100);
     },
     [](const Program &p) { EXPECT_EQ(shown(p, 36, 1, 8), "*Normal*"); }},
    {"expiry by date with date 0 is expired and shows None",
     [](Program &p, int64_t) {
         // Replaces all flags, so expiry by minutes is off too. That is why both minute cells are
         // expected to say "No Expire", although the record still holds 6000 and 1234.
         p.store.record_buffer.expire_flags = EXPIRE_BY_DATE;
         p.store.record_buffer.expire_date = 0;
     },
     [](const Program &p) {
         EXPECT_EQ(shown(p, 36, 1, 8), "*Normal*");
         EXPECT_EQ(shown(p, 53, 20, 13), "None         ");
         EXPECT_EQ(shown(p, 52, 18, 9), "No Expire");
         EXPECT_EQ(shown(p, 52, 19, 9), "No Expire");
     }},
    {"minutes used equal to the allowance are not expired",
     [](Program &p, int64_t) {
         p.store.record_buffer.expire_flags = EXPIRE_BY_TIME;
         // Has to be 0 in this entry: a positive date without its flag would be repaired while
         // drawing, and the record comparison in the test would fail.
         p.store.record_buffer.expire_date = 0;
         p.store.record_buffer.expire_minutes = 100;
         p.store.record_buffer.expire_used = 100;
     },
     [](const Program &p) {
         EXPECT_EQ(shown(p, 36, 1, 8), " Normal ");
         EXPECT_EQ(shown(p, 53, 20, 13), "Time         ");
         EXPECT_EQ(shown(p, 51, 18, 10), "       100");
     }},
    {"one minute more is expired",
     [](Program &p, int64_t) {
         p.store.record_buffer.expire_flags = EXPIRE_BY_TIME;
         p.store.record_buffer.expire_date = 0;
         p.store.record_buffer.expire_minutes = 100;
         // 101 used of 100 is the first expired value; the entry above shows that 100 of 100 is
         // not. Together they fix the comparison as strictly greater.
         p.store.record_buffer.expire_used = 101;
     },
     [](const Program &p) { EXPECT_EQ(shown(p, 36, 1, 8), "*Normal*"); }},
    {"protocol 32 shows No",
     [](Program &p, int64_t) { p.store.record_buffer.default_protocol = 32; },
     [](const Program &p) { EXPECT_EQ(shown(p, 38, 23, 3), "No "); }},
    {"protocol 128 shows No",
     [](Program &p, int64_t) { p.store.record_buffer.default_protocol = 128; },
     [](const Program &p) { EXPECT_EQ(shown(p, 38, 23, 3), "No "); }},
    {"protocol 65 shows A",
     [](Program &p, int64_t) { p.store.record_buffer.default_protocol = 65; },
     [](const Program &p) { EXPECT_EQ(shown(p, 38, 23, 3), "A  "); }},
    {"a user ID of 0 is flagged", [](Program &p, int64_t) { p.store.record_buffer.user_id = 0; },
     [](const Program &p) {
         // Ten zeros, the full width of the ID. The warning colour is required on each of the ten
         // cells, 50 to 59, and not on the marks around them.
         EXPECT_EQ(shown(p, 50, 1, 10), "0000000000");
         for (int column = 50; column < 60; column++)
             EXPECT_EQ(attr_at(p, column, 1), 0x81);
     }},
    {"alias mode swaps the two name rows",
     [](Program &p, int64_t) { p.config.option_flags |= OPT_ALIAS_MODE; },
     [](const Program &p) {
         // The name verify marks stay with row 4 and close around whatever text is drawn there, so
         // here they enclose the alias. The real name in row 7 has none.
         EXPECT_EQ(shown(p, 10, 4, 14), ">Rabbit Hole< ");
         EXPECT_EQ(shown(p, 11, 7, 36), "Alice B. Wonderland                 ");
     }},
    {"a section outside 1 to 5 marks no number cell",
     [](Program &p, int64_t) { p.editor.current_section = 0; },
     [](const Program &p) {
         // The number is still shown as it is, in a warning colour. The cells at the left edge
         // stay unselected, so the frame character in row 2 remains ▒ and the 1 in row 3 keeps its
         // plain colour.
         EXPECT_EQ(shown(p, 75, 1, 1), "0");
         EXPECT_EQ(attr_at(p, 75, 1), 0x81);
         EXPECT_EQ(shown(p, 1, 2, 1), "\xB1");
         EXPECT_EQ(attr_at(p, 1, 3), 0x02);
     }},
    {"a section number above 9 still takes one cell",
     [](Program &p, int64_t) { p.editor.current_section = 12; },
     [](const Program &p) {
         // Just the first digit of 12 is drawn, so the frame characters in columns 74 and 76
         // survive. The literal is split in two because a hex escape takes in all hex digits after
         // it: "\xB11" would be read as one number.
         EXPECT_EQ(shown(p, 74, 1, 3), "\xB1"
                                       "1\xB1");
     }},
    {"a plain record on the board's own file shows no markers",
     [](Program &p, int64_t) {
         p.store.record_dirty = false;
         p.editor.tag_table[41] = 0;
         p.editor.search_field = 0;
         p.frame.has_user_files = false;
         p.frame.live_database = true;
     },
     [](const Program &p) {
         // Each following check reads a place where the populated screen has a marker and expects
         // the frame character or blanks: the star, the "T", the > < pairs, "[COPY]", "*CWF*" and
         // the search hint.
         EXPECT_EQ(shown(p, 79, 2, 1), "\xBA");
         EXPECT_EQ(shown(p, 26, 1, 3), "\xCD\xCD\xCD");
         EXPECT_EQ(shown(p, 48, 1, 13), ": 1700000000 ");
         EXPECT_EQ(shown(p, 10, 4, 21), " Alice B. Wonderland ");
         EXPECT_EQ(shown(p, 62, 4, 15), " 555-0123-4567 ");
         EXPECT_EQ(shown(p, 44, 8, 6), "      ");
         EXPECT_EQ(shown(p, 45, 5, 5), "     ");
         EXPECT_EQ(shown(p, 68, 21, 10), "          ");
         // The populated record needs no repair, so drawing must not mark it changed.
         EXPECT_FALSE(p.store.record_dirty);
     }},
    {"the largest amounts keep their cells",
     [](Program &p, int64_t) {
         // Each number is as long as its field allows. The checks read one cell past several of
         // them, to show that the neighbouring label or frame is not overwritten.
         UserRecord &r = p.store.record_buffer;
         r.credit = r.debit = 65535;
         r.message_area = r.file_area = r.nulls = r.calls = 65535;
         r.upload_total = r.download_total = r.msgs_read = 0xFFFFFFFF;
         // The lowest value, not the highest, because the minus sign makes it the longest text:
         // eleven characters.
         r.msgs_entered = INT32_MIN;
         r.screen_width = r.screen_height = 255;
         r.time_today = r.download_today = 65535;
         r.birth_day = 255;
         r.birth_year = 65535;
     },
     [](const Program &p) {
         EXPECT_EQ(shown(p, 14, 11, 6), "65535 ");
         EXPECT_EQ(shown(p, 28, 11, 8), "$655.35 ");
         EXPECT_EQ(shown(p, 28, 12, 8), "$655.35 ");
         EXPECT_EQ(shown(p, 66, 7, 12), " 4294967295K");
         // 255 + 2. The sum must not be cut back to eight bits, which would show 1.
         EXPECT_EQ(shown(p, 10, 20, 4), "257 ");
         // The five digits run right up to the B of B)lkChat in column 28; the calls value two
         // lines down meets the D of D)efProt in the same way.
         EXPECT_EQ(shown(p, 23, 20, 6), "65535B");
         EXPECT_EQ(shown(p, 23, 23, 6), "65535D");
         EXPECT_EQ(shown(p, 55, 22, 11), "4294967295 ");
         EXPECT_EQ(shown(p, 55, 23, 12), "-2147483648\xBA");
         // A day above 31 is printed as it stands, with three digits. The five-digit year takes up
         // the blank that stands before 1976 in the base record, and the frame in column 79 stays
         // whole.
         EXPECT_EQ(shown(p, 63, 3, 17), "Jul 255,65535   \xBA");
         EXPECT_EQ(shown(p, 72, 9, 6), "65535K");
     }},
    {"verify marks follow full-width texts",
     [](Program &p, int64_t) {
         // 38 characters for 35 cells: the name is cut after "Featherstoneha", and the closing
         // mark moves to column 46, directly behind the last cell.
         put_text(p.store.record_buffer.name, "Maximilian Alexander Featherstonehaugh");
         // Exactly 15 characters, the full width of the phone cells, which puts its closing mark
         // in column 78.
         put_text(p.store.record_buffer.phone, "+44-1865-555-01");
     },
     [](const Program &p) {
         EXPECT_EQ(shown(p, 10, 4, 37), ">Maximilian Alexander Featherstoneha<");
         EXPECT_EQ(attr_at(p, 46, 4), 0xCE);
         EXPECT_EQ(shown(p, 62, 4, 17), ">+44-1865-555-01<");
         EXPECT_EQ(attr_at(p, 78, 4), 0xCE);
         EXPECT_EQ(shown(p, 49, 1, 12), ">1700000000<");
     }},
};

} // namespace

// Runs each edge case on a record filled anew, so the order of the entries doesn't matter and one
// that fails does not affect the next.
TEST_F(RecordScreenTest, EdgeCasesShowWhatTheRecordMeans) {
    for (const EdgeCase &c : EDGE_CASES) {
        SCOPED_TRACE(c.name);
        populate(*prog);
        // The clock is read once per entry and handed in, which lets a change such as "100 seconds
        // ago" be exact at this point.
        c.change(*prog, clock_now());
        const UserRecord before = prog->store.record_buffer;
        draw();
        c.check(*prog);
        EXPECT_EQ(std::memcmp(&before, &prog->store.record_buffer, sizeof before), 0);
    }
}

// Covers the one change that drawing makes to a record: a positive expiry date whose date flag is
// missing gets the flag back, and the record is marked changed so that the repair can be saved.
TEST_F(RecordScreenTest, ExpiryDateWithoutItsBitIsRepairedAndMarksTheRecordChanged) {
    populate(*prog);
    UserRecord &r = prog->store.record_buffer;
    // Clears both limit flags that populate() set but leaves the date, which creates the state to
    // be repaired.
    r.expire_flags = EXPIRE_AXE;
    prog->store.record_dirty = false;
    UserRecord expected = r;
    // The expected record differs from the start in this single flag, so the comparison below also
    // rules out any other change.
    expected.expire_flags = EXPIRE_AXE | EXPIRE_BY_DATE;
    draw();
    // The date alone, without "/T", since expiry by minutes was removed and must not come back
    // with the repair.
    EXPECT_EQ(shown(*prog, 53, 20, 13), "15 Jun 2030  ");
    EXPECT_EQ(shown(*prog, 53, 21, 7), "Axe    ");
    EXPECT_TRUE(prog->store.record_dirty);
    EXPECT_EQ(std::memcmp(&expected, &r, sizeof expected), 0);
    // The star is there after the same draw that made the repair, so the repair has to happen
    // before the change marker is drawn.
    EXPECT_EQ(shown(*prog, 79, 2, 1), "*");

    // Drawn again, the repaired record needs nothing more.
    prog->store.record_dirty = false;
    // The flag is now present, so a second draw has to leave both the record and the dirty mark
    // alone. Otherwise looking at a record would keep marking it as changed.
    draw();
    EXPECT_FALSE(prog->store.record_dirty);
    EXPECT_EQ(std::memcmp(&expected, &r, sizeof expected), 0);
}

namespace {

// Fills every text field of a record, terminator included, with bytes from next().
void fill_text_fields(UserRecord &r, const std::function<char()> &next) {
    // Calls next() once for each byte and runs on from field to field, so a counting generator
    // does not begin again with each field.
    auto fill = [&](char *field, size_t width) {
        for (size_t i = 0; i < width; i++)
            field[i] = next();
    };
    fill(r.name, sizeof r.name);
    fill(r.city, sizeof r.city);
    fill(r.password, sizeof r.password);
    fill(r.phone, sizeof r.phone);
    fill(r.alias, sizeof r.alias);
    fill(r.oec_file, sizeof r.oec_file);
    fill(r.section_desc, sizeof r.section_desc);
    fill(r.address, sizeof r.address);
    fill(r.answer, sizeof r.answer);
    fill(r.msg_macro, sizeof r.msg_macro);
    fill(r.file_macro, sizeof r.file_macro);
    fill(r.default_macro, sizeof r.default_macro);
    fill(r.comment, sizeof r.comment);
}

// An odd record: what is wrong with it.
struct OddCase {
    const char *name;
    // Runs on a populated record and changes what it needs; fields it leaves alone keep their
    // ordinary values.
    std::function<void(UserRecord &)> spoil;
};

// Damaged or foreign data that may turn up in a record. No exact screen is expected for these: the
// test checks that the layout holds, that the texts are cut correctly and that the record is not
// touched.
const OddCase ODD_CASES[] = {
    {"text fields without terminators",
     [](UserRecord &r) { fill_text_fields(r, [] { return 'X'; }); }},
    {"control bytes in every text field",
     [](UserRecord &r) {
         int n = 0;
         // Runs through 1 to 31 and starts again: n = 0 gives 1, n = 30 gives 31, n = 31 gives 1.
         // Zero is left out, because it would end the text and hide the bytes after it.
         fill_text_fields(r, [&n] { return static_cast<char>(1 + n++ % 31); });
     }},
    {"bytes from 0x80 up in every text field",
     [](UserRecord &r) {
         int n = 0;
         // Runs through 0x80 to 0xFF. With a signed char these are negative, so they would go
         // wrong in any code that used them directly as an index.
         fill_text_fields(r, [&n] { return static_cast<char>(0x80 + n++ % 128); });
     }},
    {"dates far away",
     [](UserRecord &r) {
         r.last_call = INT32_MIN;
         r.first_call = INT32_MAX;
         // A negative date does not count as a date to be repaired, so the flags are expected to
         // stay as they are.
         r.expire_date = -1;
     }},
    {"dates at the other ends",
     [](UserRecord &r) {
         r.last_call = INT32_MAX;
         r.first_call = INT32_MIN;
         r.expire_date = INT32_MAX;
     }},
    {"unknown codes",
     [](UserRecord &r) {
         // From here on, values without a regular meaning on the screen, to check that lookups by
         // code stay within their tables.
         r.privilege = 0x20;
         r.help_level = 1;
         r.language = 200;
         r.status = 7;
         r.menu = 9999;
         r.tabs = 9;
         r.default_protocol = 200;
         r.birth_month = 200;
         r.expire_flags = 0xFF;
         r.flags = r.flags2 = 0xFFFF;
         r.keys = r.sections = 0xFFFFFFFF;
         // Copied by length, because the third byte is a NUL at which a string copy would stop.
         std::memcpy(r.signature, "\x01\xFF\x00\x7F", 4);
     }},
};

// Checks that every cell outside the value areas still holds its template character.
void expect_layout_kept(const ScreenImage &image, int section) {
    for (int row = 1; row <= IMAGE_ROWS; row++)
        for (int column = 1; column <= IMAGE_COLUMNS; column++) {
            // Goes by the colour in the template, not in the drawn image, because drawing may
            // recolour cells. These four colours mark the places where values are written.
            uint8_t attr = image_attr(screen_template, column, row);
            bool value = attr == 0x0B || attr == 0x0A || attr == 0x0D || attr == 0x09;
            // Some cells outside the value colours may change as well, such as markers, and which
            // ones depends on the section; record_screen_may_change() names them. Characters are
            // compared here, not colours.
            if (value || record_screen_may_change(column, row, section)) continue;
            EXPECT_EQ(image_char(image, column, row), image_char(screen_template, column, row))
                << "column " << column << " row " << row;
        }
}

// What count cells show of a field: its bytes up to the first NUL, never past count, then blanks.
std::string field_shown(const char *field, size_t count) {
    std::string text;
    // The length is tested first, so field[count] is not read. With a field that has no NUL the
    // loop stops at count, which therefore must not exceed the size of the field.
    while (text.size() < count && field[text.size()] != '\0')
        text += field[text.size()];
    // The result has exactly count characters, as many as shown() returns: "tea4two" with a count
    // of 15 becomes seven letters and eight blanks.
    return text + std::string(count - text.size(), ' ');
}

} // namespace

// Two sections are enough to see each text field checked here, because section 5 puts the three
// macros where section 1 has other values.
TEST_F(RecordScreenTest, OddRecordsKeepTheLayoutAndStayUnchanged) {
    for (const OddCase &c : ODD_CASES) {
        for (int section : {1, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", section " + std::to_string(section));
            populate(*prog);
            prog->editor.current_section = section;
            // Verify marks must be off: the closing < follows directly after the text, so behind a
            // short name it would stand in a cell where field_shown() expects a blank.
            prog->editor.tag_table[41] = 0;
            UserRecord &r = prog->store.record_buffer;
            c.spoil(r);
            UserRecord expected = r;
            // Allows for the repair of the expiry flag, which applies to positive dates; zero and
            // negative dates leave the flags alone.
            if (expected.expire_date > 0) expected.expire_flags |= EXPIRE_BY_DATE;
            draw();
            // Takes the section because the cells that may change are not the same in sections 1
            // and 5.
            expect_layout_kept(image(), section);
            EXPECT_EQ(std::memcmp(&expected, &r, sizeof expected), 0);

            // Each text is cut to its cells, never read past its field.
            EXPECT_EQ(shown(*prog, 11, 4, 35), field_shown(r.name, 35));
            EXPECT_EQ(shown(*prog, 11, 5, 31), field_shown(r.address, 31));
            EXPECT_EQ(shown(*prog, 11, 6, 35), field_shown(r.city, 35));
            EXPECT_EQ(shown(*prog, 11, 7, 31), field_shown(r.alias, 31));
            EXPECT_EQ(shown(*prog, 63, 4, 15), field_shown(r.phone, 15));
            EXPECT_EQ(shown(*prog, 11, 13, 8), field_shown(r.oec_file, 8));
            EXPECT_EQ(shown(*prog, 64, 14, 15), field_shown(r.section_desc, 15));
            EXPECT_EQ(shown(*prog, 11, 15, 63), field_shown(r.answer, 63));
            EXPECT_EQ(shown(*prog, 11, 16, 66), field_shown(r.comment, 66));
            // The macros are drawn in section 5, where they take the right-hand side of rows 11 to
            // 13.
            if (section == 5) {
                EXPECT_EQ(shown(*prog, 64, 11, 15), field_shown(r.msg_macro, 15));
                EXPECT_EQ(shown(*prog, 64, 12, 15), field_shown(r.file_macro, 15));
                EXPECT_EQ(shown(*prog, 64, 13, 15), field_shown(r.default_macro, 15));
            }
        }
    }
}

namespace {

// Everything the renderer sends to the terminal, collected in a test's sink.
struct TerminalCapture {
    std::string bytes;
    void attach(Program &prog) {
        prog.screen.renderer.sink = [this](const char *data, size_t size) {
            // Appends by length, since the output arrives in pieces that need not end with a NUL;
            // a text split over two calls is joined again here.
            bytes.append(data, size);
        };
    }
};

} // namespace

// Uses fill_record_screen(), which takes section, tag and the other surrounding state as a view,
// and then checks that the editor's own variant gives the same cells when its state holds the same
// values.
TEST_F(RecordScreenTest, TheViewAloneSaysWhatTheScreenShowsBesideTheRecord) {
    // The program's own editor and frame state says the opposite of every view below (section
    // 1, tag and marks 0x0F, a search, per-user files, a copy), so each cell must follow the view.
    const RecordScreenView views[] = {
        {3, 0, false, false, true},
        {5, TAG_BIT, false, true, true},
        {2, MARK_NAME | MARK_PHONE, true, false, false},
    };
    for (const RecordScreenView &view : views) {
        SCOPED_TRACE("section " + std::to_string(view.section));
        // Needed in each round, because the end of the previous round wrote its view into the
        // editor and the frame.
        populate(*prog);
        prog->screen.work_image = screen_template;
        fill_record_screen(*prog, view);
        // A copy, because draw() below composes into the same work image.
        const ScreenImage handed = prog->screen.work_image;
        EXPECT_EQ(image_char(handed, 75, 1), '0' + view.section);
        // Both sides are truth values, so the line demands the marker when the view has it and its
        // absence when it does not. The checks below work the same way.
        EXPECT_EQ(image_char(handed, 27, 1) == 'T', (view.tag & TAG_BIT) != 0);
        EXPECT_EQ(image_char(handed, 10, 4) == '>', (view.tag & MARK_NAME) != 0);
        EXPECT_EQ(image_cells(handed, 68, 21, 10) == "0)Search->", view.search_set);
        EXPECT_EQ(image_cells(handed, 45, 5, 5) == "*CWF*", view.has_user_files);
        EXPECT_EQ(image_cells(handed, 44, 8, 6) == "[COPY]", !view.live_database);
        // The same state held by the editor and the frame draws the same screen.
        prog->editor.current_section = view.section;
        prog->editor.tag_table[41] = view.tag;
        prog->editor.search_field = view.search_set ? 0x0002 : 0;
        prog->frame.has_user_files = view.has_user_files;
        prog->frame.live_database = view.live_database;
        draw();
        EXPECT_EQ(std::memcmp(handed.cells, image().cells, sizeof handed.cells), 0);
    }
}

// Goes past the work image to what reaches the screen, and compares it with a screen composed
// separately from the same record.
TEST_F(RecordScreenTest, ShowPutsTheScreenUpWithAClearStatusLine) {
    TerminalCapture terminal;
    terminal.attach(*prog);
    populate(*prog);
    const UserRecord before = prog->store.record_buffer;
    show_editor_record_screen(*prog);
    ScreenImage expected = screen_template;
    // Composes the expected screen without disturbing the program's image. The first swap puts the
    // blank template into the work image and keeps the shown one in expected; after filling, the
    // second swap takes the finished screen out and puts the shown one back.
    std::swap(expected, prog->screen.work_image);
    fill_editor_record_screen(*prog);
    std::swap(expected, prog->screen.work_image);
    for (int row = 1; row < STATUS_ROW; row++)
        EXPECT_EQ(screen_text_at(*prog, 1, row, 80), image_cells(expected, 1, row, 80))
            << "row " << row;
    EXPECT_EQ(screen_text_at(*prog, 1, STATUS_ROW, 80), std::string(80, ' '));
    // One cell within the alias text as a sample, to show that colours arrive along with the
    // characters.
    EXPECT_EQ(screen_attr_at(*prog, 20, 7), image_attr(expected, 20, 7));
    // The password "tea4two" has no slash, so the warning tested below must not appear.
    EXPECT_EQ(terminal.bytes.find("Invalid character"), std::string::npos);
    EXPECT_EQ(std::memcmp(&before, &prog->store.record_buffer, sizeof before), 0);
}

// Runs once with the password readable and once with it hidden, because the warning has to come in
// both cases without giving the password away.
TEST_F(RecordScreenTest, SlashInThePasswordIsWarnedAboutOnTheStatusLine) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden password" : "shown password");
        // A new program for each pass: its screen holds nothing from the first one, and the old
        // program goes together with its sink, which refers to the capture of the previous pass.
        prog = make_program();
        TerminalCapture terminal;
        terminal.attach(*prog);
        populate(*prog);
        put_text(prog->store.record_buffer.password, "tea/two");
        // The record's privilege is 0x60, so a level of 0x10 hides the password and 0xB0 leaves it
        // readable.
        prog->config.password_hide_level = hidden ? 0x10 : 0xB0;
        const UserRecord before = prog->store.record_buffer;
        show_editor_record_screen(*prog);
        // Searched in the raw output and not on the screen, because the status line is blank again
        // by the time the call returns.
        EXPECT_NE(terminal.bytes.find("*** Invalid character in password *** : '/' "),
                  std::string::npos);
        // The warning is accompanied by the bell character.
        EXPECT_NE(terminal.bytes.find('\a'), std::string::npos);
        // The warning names the character only: a hidden password never reaches the terminal.
        EXPECT_EQ(terminal.bytes.find("tea/two") == std::string::npos, hidden);
        // The warning is cleared again after its pause, and the record is left as it was.
        EXPECT_EQ(screen_text_at(*prog, 1, STATUS_ROW, 80), std::string(80, ' '));
        EXPECT_EQ(std::memcmp(&before, &prog->store.record_buffer, sizeof before), 0);
    }
}
