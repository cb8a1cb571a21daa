// The demo board's users: USER.DAT with 300 varied records and per-user .BBS/.GBS files.
//
// The values come from a fixed-seed generator, so every run writes the same users; only the
// times move with the day the board is made (last calls, expiry dates and ages stay realistic
// relative to today). A number of records are set by hand on top of the generated ones so that
// every privilege, status, fix-up and problem the Verify utility looks for is there:
//
// Record  What it shows
// 1, 2    the SysOp and the AsstSysOp
// 7, 12   suspicious names "SYSOP" and "GUEST"
// 23      a Hidden utility account
// 30-88   one user of each remaining privilege
// 40/140  "John Smith" and "JOHN SMITH" (duplicate names); 200 "John Smithe" (not one)
// 60/260  two names equal in their first 19 characters
// 95-120  names starting with a digit, a blank and a code page 437 letter
// 45/46   the same user ID; 150 repeats the ID of record 10; 170 has user ID 0
// 80/81   one phone for two people; 180-182 three records with one phone; 190 no phone;
//         191 a phone starting with a blank
// 33 ...  Purge (33, 134, 233, 290), ReUse (66, 166, 266) and *SDA* (299) statuses
// 50-67   odd but legal values: calls 0, a two-digit birth year, a byte-swapped signature,
//         quick menu with menu 0, an expiry date without its flag, a "/" in the password,
//         a 132 x 60 screen, FTB help, a user language, a custom menu, an 8-letter OEC
//         file, announcement counters, tab characters and nulls, a negative message count,
//         credit and debit
// 70-73   expiry by date (past and future), by time (used up) and both, every action
//
// Per-user files: every ninth record from 1 (and the Purge record 33) has <n>.BBS, the odd
// ones of those also <n>.GBS; .BBS holds plain text with box drawing characters of code
// page 437, .GBS the same with ANSI colour sequences, both with CR LF line ends.
#include "demo_board.h"

#include "platform/clock.h"
#include "userdb/user_record.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int64_t DAY = 86400;

// A small linear congruential generator: the same sequence on every platform.
struct Rng {
    uint64_t state;
};

// The next 31 random bits.
uint32_t next_random(Rng &rng) {
    rng.state = rng.state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(rng.state >> 33);
}

// A number from 0 to n - 1.
int below(Rng &rng, int n) {
    return static_cast<int>(next_random(rng) % static_cast<uint32_t>(n));
}

// A number from low to high inclusive.
int between(Rng &rng, int low, int high) {
    return low + below(rng, high - low + 1);
}

// True percent times out of a hundred.
bool chance(Rng &rng, int percent) {
    return below(rng, 100) < percent;
}

// One of the texts of a list.
template <size_t N>
const char *pick(Rng &rng, const char *const (&list)[N]) {
    return list[below(rng, static_cast<int>(N))];
}

const char *const FIRST_NAMES[] = {
    "James",   "Mary",     "Robert",  "Patricia",  "Michael", "Linda",    "William", "Barbara",
    "David",   "Susan",    "Richard", "Jessica",   "Joseph",  "Sarah",    "Thomas",  "Karen",
    "Charles", "Nancy",    "Daniel",  "Lisa",      "Matthew", "Betty",    "Anthony", "Sandra",
    "Mark",    "Ashley",   "Donald",  "Kimberly",  "Steven",  "Donna",    "Paul",    "Emily",
    "Andrew",  "Michelle", "Kenneth", "Carol",     "Kevin",   "Amanda",   "Brian",   "Melissa",
    "George",  "Deborah",  "Edward",  "Stephanie", "Ronald",  "Rebecca",  "Timothy", "Laura",
    "Jason",   "Sharon",   "Jeffrey", "Cynthia",   "Ryan",    "Kathleen", "Gary",    "Amy",
    "Jacob",   "Shirley",  "Eric",    "Angela",    "Larry",   "Helen",    "Frank",   "Anna",
    "Scott",   "Brenda",   "Raymond", "Pamela",    "Gregory", "Nicole",   "Samuel",  "Ruth",
    "Walter",  "Doris",    "Dennis",  "Gloria",    "Jerry",   "Evelyn",   "Harold",  "Jean",
};

const char *const LAST_NAMES[] = {
    "Anderson",   "Baker",    "Campbell",   "Carter",   "Collins",  "Cook",      "Cooper",
    "Davis",      "Edwards",  "Evans",      "Fisher",   "Foster",   "Garcia",    "Gonzales",
    "Gray",       "Green",    "Hall",       "Harris",   "Hayes",    "Hernandez", "Hill",
    "Howard",     "Hughes",   "Jackson",    "James",    "Jenkins",  "Johnson",   "Kelly",
    "King",       "Lee",      "Lewis",      "Long",     "Lopez",    "Martin",    "Martinez",
    "Miller",     "Mitchell", "Moore",      "Morgan",   "Morris",   "Murphy",    "Nelson",
    "O'Brien",    "Parker",   "Perez",      "Peterson", "Phillips", "Powell",    "Price",
    "Ramirez",    "Reed",     "Richardson", "Rivera",   "Roberts",  "Robinson",  "Rogers",
    "Ross",       "Russell",  "Sanders",    "Scott",    "Stewart",  "Sullivan",  "Taylor",
    "Thomas",     "Thompson", "Torres",     "Turner",   "Walker",   "Ward",      "Watson",
    "White",      "Williams", "Wilson",     "Wood",     "Wright",   "Young",     "Van Der Berg",
    "McAllister",
};

const char *const HANDLES[] = {
    "Night Owl",    "Captain Modem", "ZModem Zack", "The Wizard",    "Baud Rate",
    "Data Diva",    "Phreak Phil",   "Sector Zero", "Lone Coder",    "Echo Master",
    "Net Runner",   "Byte Bandit",   "Gray Hat",    "Pixel Pusher",  "Ham Operator",
    "Old Timer",    "Dr. Download",  "Fido Fan",    "Sysop Wannabe", "Midnight Rider",
    "Carrier Lost", "Ansi Artist",   "Door Gamer",  "Packet Pat",    "Silicon Sam",
};

struct City {
    const char *name;
    const char *area_code;
};

const City CITIES[] = {
    {"Tampa, FL", "813"},          {"St. Petersburg, FL", "813"}, {"Clearwater, FL", "813"},
    {"Orlando, FL", "407"},        {"Miami, FL", "305"},          {"Atlanta, GA", "404"},
    {"Chicago, IL", "312"},        {"Naperville, IL", "708"},     {"Houston, TX", "713"},
    {"Dallas, TX", "214"},         {"Austin, TX", "512"},         {"Phoenix, AZ", "602"},
    {"San Jose, CA", "408"},       {"Los Angeles, CA", "213"},    {"San Diego, CA", "619"},
    {"Seattle, WA", "206"},        {"Portland, OR", "503"},       {"Denver, CO", "303"},
    {"Boston, MA", "617"},         {"New York, NY", "212"},       {"Buffalo, NY", "716"},
    {"Philadelphia, PA", "215"},   {"Pittsburgh, PA", "412"},     {"Baltimore, MD", "301"},
    {"Richmond, VA", "804"},       {"Raleigh, NC", "919"},        {"Nashville, TN", "615"},
    {"Detroit, MI", "313"},        {"Cleveland, OH", "216"},      {"Columbus, OH", "614"},
    {"Minneapolis, MN", "612"},    {"Kansas City, MO", "816"},    {"Omaha, NE", "402"},
    {"Salt Lake City, UT", "801"}, {"Albuquerque, NM", "505"},    {"Anchorage, AK", "907"},
    {"Honolulu, HI", "808"},       {"Toronto, ON", "416"},        {"Vancouver, BC", "604"},
    {"Ottawa, ON", "613"},
};

const char *const STREETS[] = {
    "Oak Street",      "Maple Avenue", "Pine Road",  "Cedar Lane",    "Elm Street",
    "Washington Blvd", "Lake Drive",   "Park Place", "Hillside Ave",  "Sunset Blvd",
    "Main Street",     "Church Road",  "River Road", "Bayshore Dr",   "Forest Court",
    "Highland Ave",    "Orange Grove", "Palm Way",   "Mill Creek Rd", "Harbor View",
};

const char *const ANSWERS[] = {
    "From a friend at work",
    "Found you in the FidoNet nodelist",
    "Saw the number in Boardwatch magazine",
    "My brother-in-law runs a board here",
    "Computer club meeting",
    "Another BBS had your number in a bulletin",
    "I want the programming echoes",
    "Looking for shareware games",
    "The ham radio conference",
    "User group newsletter",
    "",
};

const char *const COMMENTS[] = {
    "",
    "",
    "",
    "",
    "Good uploader, keep an eye on ratio",
    "Asked for more download time",
    "Runs the Tuesday night net",
    "Verified by voice call",
    "Paid subscription, renew every year",
    "Moderator of the C programming echo",
    "Wants access to the ham radio area",
    "Sent a donation for the new hard disk",
    "Slow modem, 2400 baud",
    "Prefers AVATAR graphics",
    "Called voice line at 3 AM once",
    "Family account",
};

const char *const SECTIONS[] = {"General",    "Programmers", "Ham Radio", "Games",
                                "OS/2 Users", "Amiga",       "Genealogy", "Sysops Only"};

const char *const PASSWORD_WORDS[] = {"blue",  "modem", "tiger", "river", "zmodem", "sunny",
                                      "eagle", "opus",  "fido",  "piano", "orbit",  "maple"};

const char PROTOCOLS[] = {0, 'Z', 'X', 'Y', 'K', 'S'};
const uint8_t HELP_LEVELS[] = {HELP_NOVICE, HELP_REGULAR, HELP_EXPERT, HELP_HITECH};
const uint16_t OTHER_MENUS[] = {MENU_FILE, MENU_MESSAGE};
const uint8_t EXPIRE_ACTIONS[] = {0, EXPIRE_DEMOTE, EXPIRE_AXE, EXPIRE_DEMOTE | EXPIRE_AXE};

// A weighted privilege draw for an ordinary caller.
uint8_t random_privilege(Rng &rng) {
    int r = below(rng, 100);
    if (r < 55) return PRIV_NORMAL;
    if (r < 68) return PRIV_WORTHY;
    if (r < 76) return PRIV_PRIVILEGED;
    if (r < 82) return PRIV_FAVORED;
    if (r < 86) return PRIV_EXTRA;
    if (r < 88) return PRIV_CLERK;
    if (r < 94) return PRIV_LIMITED;
    if (r < 97) return PRIV_DISGRACE;
    return PRIV_TWIT;
}

// A set of keys or sections: each letter and digit with the given chance.
uint32_t random_key_set(Rng &rng, int percent) {
    uint32_t set = 0;
    for (int bit = 0; bit < 32; bit++)
        if (chance(rng, percent)) set |= uint32_t{1} << bit;
    return set;
}

// A phone number of the city's area code in one of the usual ways of writing it.
std::string random_phone(Rng &rng, const City &city) {
    char text[32];
    int exchange = between(rng, 200, 989);
    int line = between(rng, 0, 9999);
    switch (below(rng, 4)) {
    case 0:
        std::snprintf(text, sizeof text, "(%s) %03d-%04d", city.area_code, exchange, line);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%s-%03d-%04d", city.area_code, exchange, line);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%s/%03d-%04d", city.area_code, exchange, line);
        break;
    default:
        std::snprintf(text, sizeof text, "1-%s-%03d-%04d", city.area_code, exchange, line);
        break;
    }
    return text;
}

// One generated caller who first called some time before today and last called since.
UserRecord random_user(Rng &rng, int64_t today, int64_t now) {
    UserRecord r = {};
    std::memcpy(r.signature, "OPUS", 4);
    std::string first = pick(rng, FIRST_NAMES);
    std::string last = pick(rng, LAST_NAMES);
    std::string name = first + " ";
    if (chance(rng, 12)) name += std::string(1, static_cast<char>('A' + below(rng, 26))) + ". ";
    name += last;
    set_field_text(r.name, name);
    if (chance(rng, 45)) set_field_text(r.alias, pick(rng, HANDLES));
    const City &city = CITIES[below(rng, static_cast<int>(std::size(CITIES)))];
    set_field_text(r.city, city.name);
    set_field_text(r.phone, random_phone(rng, city));
    // One draw per statement, so the sequence does not hang on the order of evaluation.
    char text[64];
    int house = between(rng, 1, 9999);
    const char *street = pick(rng, STREETS);
    std::snprintf(text, sizeof text, "%d %s", house, street);
    set_field_text(r.address, text);
    const char *word = pick(rng, PASSWORD_WORDS);
    int digits = between(rng, 1, 999);
    std::snprintf(text, sizeof text, "%s%d", word, digits);
    set_field_text(r.password, text);
    set_field_text(r.answer, pick(rng, ANSWERS));
    set_field_text(r.comment, pick(rng, COMMENTS));

    r.privilege = random_privilege(rng);
    r.help_level = HELP_LEVELS[below(rng, 4)];
    r.language = chance(rng, 90) ? 1 : static_cast<uint8_t>(below(rng, 3));
    r.screen_width = 78;
    r.screen_height = chance(rng, 80) ? 22 : static_cast<uint8_t>(between(rng, 20, 48));
    r.file_area = static_cast<uint16_t>(between(rng, 1, 40));
    r.message_area = static_cast<uint16_t>(between(rng, 1, 60));
    r.menu = chance(rng, 85) ? MENU_MAIN : OTHER_MENUS[below(rng, 2)];

    r.flags = FLAG_ANSWERED_QUESTIONS;
    int video = below(rng, 10);
    if (video < 6)
        r.flags |= FLAG_ANSI;
    else if (video < 7)
        r.flags |= FLAG_AVATAR;
    if (chance(rng, 80)) r.flags |= FLAG_MORE_PROMPT;
    if (chance(rng, 70)) r.flags |= FLAG_CLEAR_SCREEN;
    if (video >= 7 && chance(rng, 60)) r.flags |= FLAG_NO_IBM_GRAPHICS;
    if (chance(rng, 30)) r.flags |= FLAG_NO_FULLSCREEN_EDITOR;
    if (chance(rng, 5)) r.flags |= FLAG_REMOVE_GRAPHICS;
    if (chance(rng, 8)) r.flags |= FLAG_HIDE_NAME;
    if (chance(rng, 10)) r.flags |= FLAG_HIDE_TIME;
    if (chance(rng, 10)) r.flags |= FLAG_HIDE_CITY;
    r.flags2 = FLAG2_SHOW_TIME;
    if (chance(rng, 40)) r.flags2 |= FLAG2_HOT_KEYS;
    if (chance(rng, 15)) r.flags2 |= FLAG2_QUICK_MENU;
    if (chance(rng, 10)) r.flags2 |= FLAG2_ASK_GRAPHICS;
    if (chance(rng, 20)) r.flags2 |= FLAG2_GRAPHICS_MENUS;
    if (chance(rng, 6)) r.flags2 |= FLAG2_BLOCK_CHAT;
    if (!chance(rng, 85)) r.flags2 &= static_cast<uint16_t>(~FLAG2_SHOW_TIME);

    int key_chance = r.privilege >= PRIV_FAVORED ? 35 : (r.privilege >= PRIV_NORMAL ? 12 : 3);
    r.keys = random_key_set(rng, key_chance);
    r.sections = random_key_set(rng, key_chance / 2) | 1u; // everyone is in section A
    set_field_text(r.section_desc, pick(rng, SECTIONS));

    int age_days = between(rng, 20, 3400);
    int64_t first_call = today - age_days * DAY + between(rng, 0, DAY - 1);
    // A quarter of the callers have stayed away for months (candidates for the zap).
    int since_days = below(rng, age_days < 120 ? age_days : 120);
    if (age_days > 200 && chance(rng, 25)) since_days = between(rng, 200, age_days);
    int64_t last_call = today - since_days * DAY + between(rng, 28800, 82800);
    if (last_call > now) last_call = now - 600;
    if (last_call < first_call) last_call = first_call;
    r.first_call = static_cast<int32_t>(first_call);
    r.last_call = static_cast<int32_t>(last_call);
    r.user_id = static_cast<uint32_t>(first_call);
    r.calls = static_cast<uint16_t>(1 + below(rng, 1 + (age_days - since_days) / 3));
    r.time_today = since_days == 0 ? static_cast<uint16_t>(between(rng, 1, 90)) : 0;
    r.upload_total = chance(rng, 40) ? static_cast<uint32_t>(below(rng, 25000)) : 0;
    r.download_total = static_cast<uint32_t>(below(rng, 1 + r.calls * 180));
    r.download_today = since_days == 0 ? static_cast<uint16_t>(below(rng, 900)) : 0;
    r.msgs_read = static_cast<uint32_t>(below(rng, 1 + r.calls * 40));
    r.msgs_entered = below(rng, 1 + r.calls / 2);
    r.default_protocol = static_cast<uint8_t>(PROTOCOLS[below(rng, 6)]);

    if (chance(rng, 70)) {
        r.birth_month = static_cast<uint8_t>(between(rng, 1, 12));
        r.birth_day = static_cast<uint8_t>(between(rng, 1, 28));
        r.birth_year = static_cast<uint16_t>(between(rng, 1932, 2004));
    }
    if (chance(rng, 18)) {
        if (chance(rng, 60)) {
            r.expire_flags |= EXPIRE_BY_DATE;
            r.expire_date = static_cast<int32_t>(today + between(rng, -200, 400) * DAY);
        }
        if (!(r.expire_flags & EXPIRE_BY_DATE) || chance(rng, 30)) {
            r.expire_flags |= EXPIRE_BY_TIME;
            r.expire_minutes = static_cast<uint32_t>(between(rng, 6, 100) * 60);
            r.expire_used =
                static_cast<uint32_t>(below(rng, static_cast<int>(r.expire_minutes) + 600));
        }
        r.expire_flags |= EXPIRE_ACTIONS[below(rng, 4)];
    }
    return r;
}

// The board's SysOp: every key and section, years of calls.
void make_sysop(UserRecord &r, int64_t today, int64_t now) {
    set_field_text(r.name, "Dale Rutherford");
    set_field_text(r.alias, "The Boss");
    set_field_text(r.city, "Tampa, FL");
    set_field_text(r.phone, "(813) 555-0142");
    set_field_text(r.address, "4410 W Bayshore Dr");
    set_field_text(r.password, "sunrise1987");
    set_field_text(r.answer, "I run this place");
    set_field_text(r.comment, "SysOp of the Bayshore Opus, Fido 1:3603/20");
    set_field_text(r.section_desc, "Sysops Only");
    set_field_text(r.msg_macro, "R*");
    set_field_text(r.file_macro, "L*N");
    set_field_text(r.default_macro, "M");
    r.privilege = PRIV_SYSOP;
    r.help_level = HELP_HITECH;
    r.keys = 0xFFFFFFFFu;
    r.sections = 0xFFFFFFFFu;
    r.flags = FLAG_ANSI | FLAG_MORE_PROMPT | FLAG_CLEAR_SCREEN | FLAG_ANSWERED_QUESTIONS;
    r.flags2 = FLAG2_HOT_KEYS | FLAG2_SHOW_TIME;
    r.first_call = static_cast<int32_t>(today - 3650 * DAY + 3600);
    r.last_call = static_cast<int32_t>(now - 1800);
    r.user_id = static_cast<uint32_t>(r.first_call);
    r.calls = 4821;
    r.time_today = 47;
    r.upload_total = 512000;
    r.download_total = 96000;
    r.msgs_read = 61234;
    r.msgs_entered = 8712;
    r.birth_month = 4;
    r.birth_day = 17;
    r.birth_year = 1958;
    r.expire_flags = 0;
    r.expire_date = 0;
}

// Sets privilege and a matching comment on a record.
void set_privilege(UserRecord &r, uint8_t privilege, const char *comment) {
    r.privilege = privilege;
    if (comment) set_field_text(r.comment, comment);
}

// The hand-set records on top of the generated ones (numbers are 1-based).
void apply_specials(std::vector<UserRecord> &users, int64_t today, int64_t now) {
    auto at = [&](int n) -> UserRecord & { return users[static_cast<size_t>(n - 1)]; };

    make_sysop(at(1), today, now);
    set_field_text(at(2).name, "Marcia Pennington");
    set_privilege(at(2), PRIV_ASST_SYSOP, "Co-sysop, handles the file areas");
    at(2).keys |= 0x03FFFFFFu;
    set_field_text(at(7).name, "SYSOP");
    set_privilege(at(7), PRIV_DISGRACE, "Somebody tried to log in as SYSOP");
    set_field_text(at(12).name, "GUEST");
    set_field_text(at(12).password, "guest");
    set_privilege(at(12), PRIV_LIMITED, "Shared guest account, read only");
    set_field_text(at(23).name, "Net Mail Robot");
    set_field_text(at(23).phone, "000-000-0000");
    set_privilege(at(23), PRIV_HIDDEN, "Tosser and scanner account");
    set_privilege(at(30), PRIV_CLERK, "Answers the new-user mail");
    set_privilege(at(41), PRIV_EXTRA, nullptr);
    set_privilege(at(55), PRIV_FAVORED, nullptr);
    set_privilege(at(63), PRIV_PRIVILEGED, nullptr);
    set_privilege(at(77), PRIV_WORTHY, nullptr);
    set_privilege(at(88), PRIV_TWIT, "Abusive in chat, do not upgrade");

    set_field_text(at(40).name, "John Smith");
    set_field_text(at(140).name, "JOHN SMITH");
    set_field_text(at(140).comment, "Same person as record 40?");
    set_field_text(at(200).name, "John Smithe");
    set_field_text(at(60).name, "Christopher Montgomery");
    set_field_text(at(260).name, "Christopher Montgomerie");
    set_field_text(at(95).name, "2Fast4U");
    set_field_text(at(101).name, "1st Sgt Carl Becker");
    set_field_text(at(110).name, " Leading Blank");
    set_field_text(at(120).name, "\x8F"
                                 "sa Lindstr\x94m"); // code page 437 A with ring and o umlaut
    set_field_text(at(120).city, "G\x94teborg, Sweden");
    set_field_text(at(120).phone, "+46 31-555 0188");

    at(46).user_id = at(45).user_id;
    at(150).user_id = at(10).user_id;
    at(170).user_id = 0;

    set_field_text(at(81).phone, field_text(at(80).phone));
    set_field_text(at(81).address, field_text(at(80).address));
    set_field_text(at(81).city, field_text(at(80).city));
    set_field_text(at(81).comment, "Shares a line with record 80");
    for (int n : {181, 182})
        set_field_text(at(n).phone, field_text(at(180).phone));
    set_field_text(at(190).phone, "");
    set_field_text(at(191).phone, " 555-0100");

    for (int n : {33, 134, 233, 290})
        at(n).status = STATUS_PURGE;
    for (int n : {66, 166, 266})
        at(n).status = STATUS_REUSE;
    at(299).status = STATUS_SDA;

    at(50).calls = 0;
    at(51).birth_year = 67;
    at(51).birth_month = 8;
    at(51).birth_day = 9;
    std::memcpy(at(52).signature, "SUPO", 4);
    at(53).flags2 |= FLAG2_QUICK_MENU;
    at(53).menu = 0;
    at(54).expire_flags = 0;
    at(54).expire_date = static_cast<int32_t>(today + 45 * DAY);
    set_field_text(at(56).password, "and/or");
    at(57).screen_width = 130;
    at(57).screen_height = 58;
    at(58).help_level = HELP_FTB;
    at(59).language = 7;
    at(61).menu = MENU_CUSTOM1 + 1;
    set_oec_file(at(62), "NEWSLTTR");
    at(62).spann[0] = 3;
    at(62).spann[2] = 255;
    at(62).spann[4] = 1;
    at(64).tabs = 1;
    at(64).nulls = 3;
    at(65).msgs_entered = -3;
    at(67).credit = 2500;
    at(67).debit = 1275;

    at(70).expire_flags = EXPIRE_BY_DATE | EXPIRE_AXE;
    at(70).expire_date = static_cast<int32_t>(today - 30 * DAY);
    at(71).expire_flags = EXPIRE_BY_TIME | EXPIRE_DEMOTE;
    at(71).expire_minutes = 600;
    at(71).expire_used = 660;
    at(72).expire_flags = EXPIRE_BY_DATE | EXPIRE_BY_TIME | EXPIRE_DEMOTE | EXPIRE_AXE;
    at(72).expire_date = static_cast<int32_t>(today + 90 * DAY);
    at(72).expire_minutes = 3000;
    at(72).expire_used = 120;
    at(73).expire_flags = EXPIRE_BY_DATE;
    at(73).expire_date = static_cast<int32_t>(today + 365 * DAY);
}

// A line of box drawing: left corner, fill, right corner, in code page 437.
std::string box_line(char left, char fill, char right, int width) {
    return std::string(1, left) + std::string(static_cast<size_t>(width), fill) + right;
}

// A text padded with blanks to width.
std::string padded(const std::string &text, int width) {
    std::string out = text.substr(0, static_cast<size_t>(width));
    out.resize(static_cast<size_t>(width), ' ');
    return out;
}

// The personal bulletin of a user, with ANSI colours when graphics is set.
std::string user_file_text(const UserRecord &r, int n, bool graphics) {
    const int width = 56;
    const std::string crlf = "\r\n";
    auto colour = [&](const char *sgr) { return graphics ? std::string("\x1b[") + sgr + "m" : ""; };
    std::string name = field_text(r.name);
    char number[32];
    std::snprintf(number, sizeof number, "Record %d", n);
    std::string out;
    if (graphics) out += "\x1b[2J";
    out += colour("1;34") + box_line('\xC9', '\xCD', '\xBB', width) + crlf;
    out += "\xBA" + colour("1;33") + padded("  Personal message for " + name, width) +
           colour("1;34") + "\xBA" + crlf;
    out += "\xBA" + colour("0;36") + padded(std::string("  ") + number, width) + colour("1;34") +
           "\xBA" + crlf;
    out += box_line('\xC8', '\xCD', '\xBC', width) + colour("0") + crlf;
    out += crlf;
    out += colour("0;37") + "  Welcome back! Your time limit was raised for the holidays." + crlf;
    out += "  Please read the new file area rules in bulletin 3." + crlf;
    out += "  " + colour("1;32") + "\xFB" + colour("0;37") + " Uploads count double this month." +
           crlf;
    out += "  " + colour("1;31") + "\x10" + colour("0;37") + " Chat with the SysOp: Tue 8-10 PM." +
           crlf;
    out += crlf + "  " + std::string(20, '\xC4') + " 73, Dale " + std::string(20, '\xC4') + crlf;
    out += colour("0");
    if (n % 4 == 1) out += "\x1a"; // an old editor's end-of-file mark
    return out;
}

// Writes bytes to a file; false with error set when that fails.
bool write_bytes(const std::string &path, const std::string &bytes, std::string &error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

bool write_demo_users(const std::string &folder, std::string &error, uint32_t count,
                      uint64_t seed) {
    if (count < DEMO_USERS) count = DEMO_USERS;
    int64_t now = clock_now();
    int64_t today = now - now % DAY;
    Rng rng{seed};
    std::vector<UserRecord> users;
    users.reserve(count);
    std::set<std::string> names; // chance alone would give a dozen duplicate names
    while (users.size() < count) {
        UserRecord r = random_user(rng, today, now);
        if (users.size() >= DEMO_USERS) {
            users.push_back(r);
            continue;
        }
        std::string key = field_text(r.name);
        for (char &c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (names.insert(key.substr(0, 19)).second) users.push_back(r);
    }
    apply_specials(users, today, now);

    std::string bytes;
    for (const UserRecord &r : users)
        bytes.append(reinterpret_cast<const char *>(&r), sizeof r);
    if (!write_bytes(folder + "USER.DAT", bytes, error)) return false;

    for (uint32_t n = 1; n <= count; n++) {
        if (n % 9 != 1 && n != 33) continue;
        const UserRecord &r = users[static_cast<size_t>(n - 1)];
        std::string base = folder + std::to_string(n);
        if (!write_bytes(base + ".BBS", user_file_text(r, n, false), error)) return false;
        if (n % 2 == 1 && !write_bytes(base + ".GBS", user_file_text(r, n, true), error))
            return false;
    }
    return true;
}
