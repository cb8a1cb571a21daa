#pragma once
// One user of the board: the 1024-byte record of the user file, the save file and the
// board's last-user status files, with the value tables that name its coded fields.
//
// All integers are little-endian; text fields are NUL-terminated inside their field
// (oec_file excepted: 8 characters fill it with no terminator). Times are signed 32-bit
// seconds since 1970 UTC, 0 meaning none. Reserved bytes are held and written back as read.
//
// Offset  Size  Field              Offset  Size  Field
// 0x000   36    name               0x0BA   5     spann[5]
// 0x024   36    city               0x0BF   1     expire_flags
// 0x048   16    password           0x0C0   4     expire_date
// 0x058   16    phone              0x0C4   4     expire_minutes
// 0x068   32    alias              0x0C8   4     expire_used
// 0x088   2     calls              0x0CC   16    section_desc
// 0x08A   1     privilege          0x0DC   16    reserved
// 0x08B   1     help_level         0x0EC   4     first_call
// 0x08C   1     tabs               0x0F0   4     user_id
// 0x08D   1     language           0x0F4   4     sections
// 0x08E   2     nulls              0x0F8   2     menu
// 0x090   2     message_area       0x0FA   2     flags2
// 0x092   2     flags              0x0FC   4     reserved
// 0x094   4     keys               0x100   32    address
// 0x098   4     last_call          0x120   64    answer
// 0x09C   2     time_today         0x160   32    reserved
// 0x09E   2     status             0x180   1     birth_month
// 0x0A0   4     upload_total       0x181   1     birth_day
// 0x0A4   4     download_total     0x182   2     birth_year
// 0x0A8   2     download_today     0x184   4     msgs_read
// 0x0AA   2     file_area          0x188   4     msgs_entered (signed)
// 0x0AC   1     screen_width (-2)  0x18C   243   reserved
// 0x0AD   1     screen_height (-2) 0x27F   1     default_protocol
// 0x0AE   2     credit             0x280   16    msg_macro
// 0x0B0   2     debit              0x290   16    file_macro
// 0x0B2   8     oec_file           0x2A0   16    default_macro
//                                  0x2B0   80    comment
//                                  0x300   4     signature "OPUS"
//                                  0x304   252   reserved

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

constexpr int RECORD_SIZE = 1024;

struct UserRecord {
    char name[36];
    char city[36];
    char password[16];
    char phone[16];
    char alias[32];
    uint16_t calls;
    uint8_t privilege;
    uint8_t help_level;
    uint8_t tabs;
    uint8_t language;
    uint16_t nulls;
    uint16_t message_area;
    uint16_t flags;
    uint32_t keys;
    int32_t last_call;
    uint16_t time_today;
    uint16_t status;
    uint32_t upload_total;
    uint32_t download_total;
    uint16_t download_today;
    uint16_t file_area;
    uint8_t screen_width;
    uint8_t screen_height;
    uint16_t credit;
    uint16_t debit;
    char oec_file[8];
    uint8_t spann[5];
    uint8_t expire_flags;
    int32_t expire_date;
    uint32_t expire_minutes;
    uint32_t expire_used;
    char section_desc[16];
    uint8_t reserved_0dc[16];
    int32_t first_call;
    uint32_t user_id;
    uint32_t sections;
    uint16_t menu;
    uint16_t flags2;
    uint8_t reserved_0fc[4];
    char address[32];
    char answer[64];
    uint8_t reserved_160[32];
    uint8_t birth_month;
    uint8_t birth_day;
    uint16_t birth_year;
    uint32_t msgs_read;
    int32_t msgs_entered;
    uint8_t reserved_18c[243];
    uint8_t default_protocol;
    char msg_macro[16];
    char file_macro[16];
    char default_macro[16];
    char comment[80];
    char signature[4];
    uint8_t reserved_304[252];
};

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");
static_assert(sizeof(UserRecord) == RECORD_SIZE);
static_assert(offsetof(UserRecord, name) == 0x000);
static_assert(offsetof(UserRecord, city) == 0x024);
static_assert(offsetof(UserRecord, password) == 0x048);
static_assert(offsetof(UserRecord, phone) == 0x058);
static_assert(offsetof(UserRecord, alias) == 0x068);
static_assert(offsetof(UserRecord, calls) == 0x088);
static_assert(offsetof(UserRecord, privilege) == 0x08A);
static_assert(offsetof(UserRecord, help_level) == 0x08B);
static_assert(offsetof(UserRecord, tabs) == 0x08C);
static_assert(offsetof(UserRecord, language) == 0x08D);
static_assert(offsetof(UserRecord, nulls) == 0x08E);
static_assert(offsetof(UserRecord, message_area) == 0x090);
static_assert(offsetof(UserRecord, flags) == 0x092);
static_assert(offsetof(UserRecord, keys) == 0x094);
static_assert(offsetof(UserRecord, last_call) == 0x098);
static_assert(offsetof(UserRecord, time_today) == 0x09C);
static_assert(offsetof(UserRecord, status) == 0x09E);
static_assert(offsetof(UserRecord, upload_total) == 0x0A0);
static_assert(offsetof(UserRecord, download_total) == 0x0A4);
static_assert(offsetof(UserRecord, download_today) == 0x0A8);
static_assert(offsetof(UserRecord, file_area) == 0x0AA);
static_assert(offsetof(UserRecord, screen_width) == 0x0AC);
static_assert(offsetof(UserRecord, screen_height) == 0x0AD);
static_assert(offsetof(UserRecord, credit) == 0x0AE);
static_assert(offsetof(UserRecord, debit) == 0x0B0);
static_assert(offsetof(UserRecord, oec_file) == 0x0B2);
static_assert(offsetof(UserRecord, spann) == 0x0BA);
static_assert(offsetof(UserRecord, expire_flags) == 0x0BF);
static_assert(offsetof(UserRecord, expire_date) == 0x0C0);
static_assert(offsetof(UserRecord, expire_minutes) == 0x0C4);
static_assert(offsetof(UserRecord, expire_used) == 0x0C8);
static_assert(offsetof(UserRecord, section_desc) == 0x0CC);
static_assert(offsetof(UserRecord, reserved_0dc) == 0x0DC);
static_assert(offsetof(UserRecord, first_call) == 0x0EC);
static_assert(offsetof(UserRecord, user_id) == 0x0F0);
static_assert(offsetof(UserRecord, sections) == 0x0F4);
static_assert(offsetof(UserRecord, menu) == 0x0F8);
static_assert(offsetof(UserRecord, flags2) == 0x0FA);
static_assert(offsetof(UserRecord, reserved_0fc) == 0x0FC);
static_assert(offsetof(UserRecord, address) == 0x100);
static_assert(offsetof(UserRecord, answer) == 0x120);
static_assert(offsetof(UserRecord, reserved_160) == 0x160);
static_assert(offsetof(UserRecord, birth_month) == 0x180);
static_assert(offsetof(UserRecord, birth_day) == 0x181);
static_assert(offsetof(UserRecord, birth_year) == 0x182);
static_assert(offsetof(UserRecord, msgs_read) == 0x184);
static_assert(offsetof(UserRecord, msgs_entered) == 0x188);
static_assert(offsetof(UserRecord, reserved_18c) == 0x18C);
static_assert(offsetof(UserRecord, default_protocol) == 0x27F);
static_assert(offsetof(UserRecord, msg_macro) == 0x280);
static_assert(offsetof(UserRecord, file_macro) == 0x290);
static_assert(offsetof(UserRecord, default_macro) == 0x2A0);
static_assert(offsetof(UserRecord, comment) == 0x2B0);
static_assert(offsetof(UserRecord, signature) == 0x300);
static_assert(offsetof(UserRecord, reserved_304) == 0x304);

// One field of the record layout, named as in UserRecord. A bit field is a word of independent
// flags or key bits (a merge can take some bits from one side and the rest from the other).
struct RecordField {
    const char *name;
    uint16_t offset;
    uint16_t size;
    bool bits;
};

// Every field of the layout in offset order, reserved bytes included: together they cover
// the 1024 bytes once.
constexpr int RECORD_FIELD_COUNT = 55;
extern const RecordField record_fields[RECORD_FIELD_COUNT];

// Bits of flags.
constexpr uint16_t FLAG_NO_IBM_GRAPHICS = 0x0004;
constexpr uint16_t FLAG_NO_FULLSCREEN_EDITOR = 0x0008;
constexpr uint16_t FLAG_MORE_PROMPT = 0x0010;
constexpr uint16_t FLAG_ANSI = 0x0020;
constexpr uint16_t FLAG_ANSWERED_QUESTIONS = 0x0040;
constexpr uint16_t FLAG_CLEAR_SCREEN = 0x0080;
constexpr uint16_t FLAG_AVATAR = 0x0100;
constexpr uint16_t FLAG_REMOVE_GRAPHICS = 0x0200;
constexpr uint16_t FLAG_HIDE_NAME = 0x1000;
constexpr uint16_t FLAG_HIDE_TIME = 0x2000;
constexpr uint16_t FLAG_HIDE_CITY = 0x4000;

// Bits of flags2.
constexpr uint16_t FLAG2_HOT_KEYS = 0x0001;
constexpr uint16_t FLAG2_QUICK_MENU = 0x0002;
constexpr uint16_t FLAG2_ASK_GRAPHICS = 0x0004;
constexpr uint16_t FLAG2_GRAPHICS_MENUS = 0x0008;
constexpr uint16_t FLAG2_SHOW_TIME = 0x0010;
constexpr uint16_t FLAG2_BLOCK_CHAT = 0x4000;

// Bits of expire_flags.
constexpr uint8_t EXPIRE_BY_DATE = 0x01;
constexpr uint8_t EXPIRE_BY_TIME = 0x02;
constexpr uint8_t EXPIRE_DEMOTE = 0x10;
constexpr uint8_t EXPIRE_AXE = 0x20;

constexpr uint16_t MENU_MAIN = 4337;

// Privilege codes.
constexpr uint8_t PRIV_TWIT = 0x10;
constexpr uint8_t PRIV_DISGRACE = 0x30;
constexpr uint8_t PRIV_LIMITED = 0x40;
constexpr uint8_t PRIV_NORMAL = 0x50;
constexpr uint8_t PRIV_WORTHY = 0x60;
constexpr uint8_t PRIV_PRIVILEGED = 0x70;
constexpr uint8_t PRIV_FAVORED = 0x80;
constexpr uint8_t PRIV_EXTRA = 0x90;
constexpr uint8_t PRIV_CLERK = 0xA0;
constexpr uint8_t PRIV_ASST_SYSOP = 0xB0;
constexpr uint8_t PRIV_SYSOP = 0xD0;
constexpr uint8_t PRIV_HIDDEN = 0xE0;

// Codes of help_level.
constexpr uint8_t HELP_HITECH = 0;
constexpr uint8_t HELP_EXPERT = 2;
constexpr uint8_t HELP_REGULAR = 4;
constexpr uint8_t HELP_NOVICE = 6;
constexpr uint8_t HELP_FTB = 255;

// Codes of status (the editor stores 0 for Normal; bit 0x02 is what the zap removes).
constexpr uint16_t STATUS_NORMAL = 0;
constexpr uint16_t STATUS_REUSE = 1;
constexpr uint16_t STATUS_PURGE = 2;
constexpr uint16_t STATUS_SDA = 255;

// Menu codes with names; 4353 to 4358 are 1CUSTOM to 6CUSTOM.
constexpr uint16_t MENU_NONE = 0;
constexpr uint16_t MENU_CONFIG = 4338;
constexpr uint16_t MENU_SYSOP = 4339;
constexpr uint16_t MENU_MESSAGE = 4340;
constexpr uint16_t MENU_FILE = 4341;
constexpr uint16_t MENU_OPED = 4344;
constexpr uint16_t MENU_LORE = 4345;
constexpr uint16_t MENU_HISTORY = 4346;
constexpr uint16_t MENU_SECTION = 4352;
constexpr uint16_t MENU_CUSTOM1 = 4353;
constexpr uint16_t MENU_CUSTOM6 = 4358;

// One privilege: the letter that selects it wherever a privilege is asked for, its code and
// its name as displayed.
struct PrivilegeEntry {
    char key;
    uint8_t code;
    const char *name;
};

// The privileges in prompt order, so PRIVILEGE_TABLE[i].key == PRIVILEGE_KEYS[i].
constexpr int PRIVILEGE_COUNT = 12;
inline constexpr char PRIVILEGE_KEYS[] = "SACEFPWNLDTH";
inline constexpr PrivilegeEntry PRIVILEGE_TABLE[PRIVILEGE_COUNT] = {
    {'S', PRIV_SYSOP, "SysOp"},     {'A', PRIV_ASST_SYSOP, "AsstSysOp"},
    {'C', PRIV_CLERK, "Clerk"},     {'E', PRIV_EXTRA, "Extra"},
    {'F', PRIV_FAVORED, "Favored"}, {'P', PRIV_PRIVILEGED, "Privileged"},
    {'W', PRIV_WORTHY, "Worthy"},   {'N', PRIV_NORMAL, "Normal"},
    {'L', PRIV_LIMITED, "Limited"}, {'D', PRIV_DISGRACE, "Disgrace"},
    {'T', PRIV_TWIT, "Twit"},       {'H', PRIV_HIDDEN, "Hidden"},
};

struct Program;

// The text of a fixed field of size bytes, never read past its end.
inline std::string_view field_text(const char *field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// True when a field holds no name: its first character is not above a blank.
inline bool field_unset(const char *field) {
    return static_cast<unsigned char>(field[0]) <= ' ';
}

// Text of a fixed-width text field of a record: its bytes up to the first NUL, never past the
// field's end.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Stores text in a fixed-width field: at most width - 1 bytes, the rest NUL-filled.
void set_field_text(char *field, size_t width, std::string_view text);
template <size_t N>
void set_field_text(char (&field)[N], std::string_view text) {
    set_field_text(field, N, text);
}

// Stores the OEC file name: up to all 8 bytes, NUL-filled behind a shorter name.
void set_oec_file(UserRecord &record, std::string_view text);

// Privilege code of a selecting letter (either case), or -1 when the letter selects none.
int privilege_code_of_key(int key);
// Selecting letter of a privilege code, or 0 for a code outside the table.
char privilege_key(uint8_t code);

// Names of coded fields; "Unknown" (language: "  Unknown") outside the tables.
const char *privilege_name(uint8_t privilege);
const char *help_level_name(uint8_t help_level);
const char *language_name(uint8_t language);
const char *status_name(uint16_t status);
const char *menu_name(uint16_t menu);
// "ANSI", "AVATAR" or "TTY" from the flags word.
const char *video_name(uint16_t flags);
// "Spc" for 0, "Tab" otherwise.
const char *tabs_name(uint8_t tabs);
// "Dem/Axe", "Demote", "Axe" or "None" from expire_flags.
const char *expire_action_name(uint8_t expire_flags);
// "Yes" when bit is set in word, "No" otherwise.
const char *yes_no(uint16_t word, uint16_t bit);
// The reverse of yes_no, for the two negative bits of flags.
const char *no_yes(uint16_t word, uint16_t bit);
// "Jan" to "Dec" for months 1 to 12, "" otherwise.
const char *month_name(int month);
// What shows in public lists: "Name City Time" minus the hidden ones, or "Not Listed".
const char *publics_text(uint16_t flags);

// Bit number (0 to 31) of a key or section letter A-Z (either case) or digit 0-5, or -1.
int key_bit_of_letter(int c);
// 32 characters: the letter or digit of each set bit of mask, "." for each clear one.
std::string key_letters(uint32_t mask);
// Writes the 32 characters of key_letters(mask) to out (no terminating 0).
void key_letters_into(uint32_t mask, char *out);
// "None" for 0, otherwise the local date as "%d %b %Y".
std::string date_text(int64_t seconds);

// The date texts of local days already formatted, for passes that show a date for every
// record. A kept day holds its local bounds [start, end) and its text: a time gets that text
// only when it lies within the bounds. Days of a change of UTC offset are not kept.
struct DateTextCache {
    static constexpr size_t DAYS = 8192; // a power of two: the slot is the day number's low bits
    struct Day {
        int64_t start = 0;
        int64_t end = 0; // start == end: the slot is free
        char text[16] = {};
        uint8_t size = 0;
    };
    std::vector<Day> days = std::vector<Day>(DAYS); // a slot for each local day number
    int64_t offset = 0;                             // the UTC offset last seen, to find slots
    char scratch[40] = {};                          // the text of a day that is not kept
};
// date_text(seconds) through the cache; the view lasts until the next call. Its data holds
// at least 16 bytes: the text, then blanks.
std::string_view cached_date_text(DateTextCache &cache, int64_t seconds);
// "None" for 0, otherwise the local date and time as "%d %b %Y  %H:%M:%S".
std::string date_time_text(int64_t seconds);

// Fills record with a new user's defaults, stamped with the current time, and marks it
// changed and the board's index out of date.
void new_user_record(Program &prog, UserRecord &record);
// Repairs what older boards left in a record (calls, quick-menu menu, two-digit birth year
// and, unless fix_signature is false, a byte-swapped signature). True when anything changed.
bool normalize_record(UserRecord &record, bool fix_signature = true);
