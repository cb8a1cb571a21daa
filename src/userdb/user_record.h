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
