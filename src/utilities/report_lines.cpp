// The text of the user report: computed values, headings and the record lines.
#include "utilities/report_lines.h"
#include "platform/text_lanes.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

const char *const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends one line formatted into a buffer as wide as the longest line (132 columns).
template <typename... Args>
void append_line(std::string &out, const char *format, Args... args) {
    char line[512];
    int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// The figures of a ratio whose larger side is big and smaller side small.
void ratio_sides(uint32_t big, uint32_t small, uint16_t &big_figure, uint16_t &small_figure) {
    if (small > 0)
        big_figure = static_cast<uint16_t>(big / small);
    else
        big_figure = static_cast<uint16_t>(big < 10000 ? big : 0);
    small_figure = small > 0 ? 1 : 0;
}

// The name text of a record: the name, or the alias in alias mode.
std::string_view listed_name(const UserRecord &r, bool alias_mode) {
    return alias_mode ? field_text(r.alias, sizeof r.alias) : field_text(r.name, sizeof r.name);
}

#if !defined(__SSE2__)
// Without vectors text fields are copied eight bytes at a time.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t BYTE_ONES = 0x0101010101010101ull;
constexpr uint64_t BYTE_HIGHS = 0x8080808080808080ull;
constexpr uint64_t BLANKS = 0x2020202020202020ull;

// The mask of the bytes before the first zero byte of w, all of them when it has none: of the
// flags below, the lowest stands exactly at the first zero byte.
uint64_t before_nul(uint64_t w) {
    uint64_t zero = (w - BYTE_ONES) & ~w & BYTE_HIGHS;
    return ((zero & (~zero + 1)) >> 7) - 1;
}
#endif

// The names of the privileges and languages as 16 bytes each, blank after the name, for the
// columns that list them: made once, then copied whole for every record.
struct PaddedNames {
    char privilege[256][16];
    char language[256][16];
};

void pad_name(char (&out)[16], const char *name) {
    std::memset(out, ' ', sizeof out);
    size_t n = std::strlen(name);
    std::memcpy(out, name, n < sizeof out ? n : sizeof out);
}

const PaddedNames &padded_names() {
    static const PaddedNames names = [] {
        PaddedNames p;
        for (int i = 0; i < 256; i++) {
            pad_name(p.privilege[i], privilege_name(static_cast<uint8_t>(i)));
            pad_name(p.language[i], language_name(static_cast<uint8_t>(i)));
        }
        return p;
    }();
    return names;
}

constexpr uint64_t BLANK_WORD = 0x2020202020202020ull;

// The two digits of each number below 100.
struct DigitPairs {
    char pair[100][2];
};
constexpr DigitPairs make_digit_pairs() {
    DigitPairs d{};
    for (int i = 0; i < 100; i++) {
        d.pair[i][0] = static_cast<char>('0' + i / 10);
        d.pair[i][1] = static_cast<char>('0' + i % 10);
    }
    return d;
}
constexpr DigitPairs DIGIT_PAIRS = make_digit_pairs();

// The eight decimal digits of v (below 10^8) as the bytes of a word, the highest digit first in
// memory (leading zeros included).
uint64_t eight_digits(unsigned v) {
    static_assert(std::endian::native == std::endian::little);
    unsigned high = v / 10000, low = v % 10000;
    char text[8];
    std::memcpy(text, DIGIT_PAIRS.pair[high / 100], 2);
    std::memcpy(text + 2, DIGIT_PAIRS.pair[high % 100], 2);
    std::memcpy(text + 4, DIGIT_PAIRS.pair[low / 100], 2);
    std::memcpy(text + 6, DIGIT_PAIRS.pair[low % 100], 2);
    uint64_t w;
    std::memcpy(&w, text, sizeof w);
    return w;
}

// One report line built field by field: the record lines are written for every record of the
// database, so they are assembled directly instead of through snprintf, byte for byte as their
// printf formats (quoted above each line) produce them.
struct LineBuilder {
    char *text; // room for REPORT_LINES_MAX bytes
    size_t size = 0;
    ReportLineEnds *ends = nullptr; // where lines end, when asked

    template <size_t N>
    void literal(const char (&s)[N]) {
        std::memcpy(text + size, s, N - 1);
        size += N - 1;
    }
    // "%-W.Ws" of a record's text field: the field's bytes up to its first NUL and at most
    // Width of them, then blanks. Written a vector (or a word) at a time, so up to 15 bytes
    // past Width are written too (blanks), within the room the lines have; what follows the
    // field overwrites them. No branch depends on where the NUL falls: that differs from
    // record to record.
    template <size_t Width, size_t FieldSize>
    void text_field(const char (&f)[FieldSize]) {
        static_assert(Width < 64);
#if defined(__SSE2__)
        constexpr size_t VECTORS = (Width + 15) / 16;
        static_assert(VECTORS * 16 <= FieldSize, "the vectors read stay within the field");
        __m128i v[VECTORS];
        uint64_t nuls = uint64_t{1} << Width; // the text ends at Width at the latest
        for (size_t i = 0; i < VECTORS; i++) {
            v[i] = load_lanes(f + 16 * i);
            nuls |= uint64_t{lanes_equal(v[i], 0)} << (16 * i);
        }
        int length = std::countr_zero(nuls);
        const __m128i blanks = _mm_set1_epi8(' ');
        for (size_t i = 0; i < VECTORS; i++) {
            __m128i keep = first_lanes(length - 16 * static_cast<int>(i));
            __m128i out = _mm_or_si128(_mm_and_si128(keep, v[i]), _mm_andnot_si128(keep, blanks));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(text + size + 16 * i), out);
        }
#else
        constexpr size_t WORDS = (Width + 7) / 8;
        static_assert(WORDS * 8 <= FieldSize, "the words read stay within the field");
        char *out = text + size;
        uint64_t keep = ~uint64_t{0}; // all ones until the NUL is passed, then 0
        for (size_t i = 0; i < WORDS; i++) {
            uint64_t w;
            std::memcpy(&w, f + 8 * i, sizeof w);
            uint64_t mask = keep & before_nul(w);
            keep = 0 - (mask >> 63);
            if (i == WORDS - 1 && Width % 8 != 0) mask &= (uint64_t{1} << (8 * (Width % 8))) - 1;
            uint64_t word = (w & mask) | (BLANKS & ~mask);
            std::memcpy(out + 8 * i, &word, sizeof word);
        }
#endif
        size += Width;
    }
    // "%-W.Ws" of a text whose 16 bytes from p are its characters and then blanks: 16 bytes
    // stored, of which Width count.
    void padded_field(const char *p, size_t width) {
        std::memcpy(text + size, p, 16);
        size += width;
    }
    // "%-W.Ws": at most width characters, padded with blanks to width.
    void field(std::string_view s, size_t width) {
        size_t n = s.size() < width ? s.size() : width;
        std::memset(text + size, ' ', width);             // a fixed width: no call
        if (n > 0) std::memcpy(text + size, s.data(), n); // an empty view may hold no pointer
        size += width;
    }
    // "%Wu" (right) or "%-Wu" (left) of a width up to 8: the digits, padded with blanks to
    // width. Four of these are in every record, so a number below 10^8 is made as one word of
    // eight digits, its leading zeros turned into blanks or shifted out, and stored at once.
    // A store of eight bytes may reach past the field: what follows overwrites it.
    void number(unsigned v, size_t width, bool left) {
        if (v >= 100000000 || width > 8) {
            long_number(v, width, left);
            return;
        }
        size_t n = 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) +
                   (v >= 1000000) + (v >= 10000000);
        uint64_t digits = eight_digits(v); // its first byte the highest digit
        size_t field = n > width ? n : width;
        uint64_t word;
        if (left) {
            word = digits >> (8 * (8 - n));
            if (n < 8) word |= BLANK_WORD << (8 * n);
        } else {
            uint64_t lead = (uint64_t{1} << (8 * (8 - n))) - 1; // the leading zeros
            word = (digits & ~lead) | (BLANK_WORD & lead);
            if (field < 8) word >>= 8 * (8 - field);
        }
        std::memcpy(text + size, &word, sizeof word);
        size += field;
    }
    // The same for a number of nine or ten digits, digit by digit.
    void long_number(unsigned v, size_t width, bool left) {
        char digits[12];
        size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        size_t pad = n < width ? width - n : 0;
        char out[24];
        size_t at = 0;
        if (!left)
            for (; at < pad; at++)
                out[at] = ' ';
        while (n > 0)
            out[at++] = digits[--n];
        if (left)
            for (size_t i = 0; i < pad; i++)
                out[at++] = ' ';
        std::memcpy(text + size, out, at);
        size += at;
    }
    void append_blanks(size_t n) {
        std::memset(text + size, ' ', n);
        size += n;
    }
    void end_line() {
        literal("\r\n");
        if (ends && ends->count < 4) ends->at[ends->count++] = size;
    }
};

// The name column: the name text as listed, at most width characters, padded.
void name_field(LineBuilder &b, const UserRecord &r, const ReportLayout &layout, size_t width) {
    char name[sizeof r.name + 2];
    size_t n = report_name_into(listed_name(r, layout.alias_mode), layout.last_name_first, name);
    b.field(std::string_view(name, n), width);
}

// The name column with the name of its text field when listed as it stands.
template <size_t Width>
void name_field(LineBuilder &b, const UserRecord &r, const ReportLayout &layout) {
    if (layout.last_name_first)
        name_field(b, r, layout, Width);
    else if (layout.alias_mode)
        b.text_field<Width>(r.alias);
    else
        b.text_field<Width>(r.name);
}

// The password column, 15 wide: blanks unless passwords are printed for the privilege.
void password_field(LineBuilder &b, const UserRecord &r, const ReportLayout &layout) {
    if (!layout.passwords || r.privilege >= layout.exclude_priv)
        b.append_blanks(15);
    else
        b.text_field<15>(r.password);
}

// "%-9.9s" of the birthdate text, which is 9 characters or 10 (a day of three digits): the
// 10th is overwritten by what follows.
void birthdate_field(LineBuilder &b, const UserRecord &r) {
    birthdate_into(r, b.text + b.size);
    b.size += 9;
}

void keys_field(LineBuilder &b, const UserRecord &r) {
    key_letters_into(r.keys, b.text + b.size);
    b.size += 32;
}

// "%4u:%-4u" of the ratio figures.
void ratio_columns(LineBuilder &b, const UserRecord &r) {
    RatioFigures ratio = ratio_figures(r.download_total, r.upload_total);
    b.number(ratio.download, 4, false);
    b.literal(":");
    b.number(ratio.upload, 4, true);
}

// "%-32.32s \xFE %4u:%-4u \xFE %4u": keys, ratio and days since the last call, in the last
// group at either width.
void usage_columns(LineBuilder &b, const UserRecord &r, int64_t now) {
    keys_field(b, r);
    b.literal(" \xFE ");
    ratio_columns(b, r);
    b.literal(" \xFE ");
    b.number(days_since_call(now, r.last_call), 4, false);
}

// "%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s": number, name, phone and city, with which
// group 1 begins at both widths.
void first_columns(LineBuilder &b, const ReportLayout &layout, unsigned n, const UserRecord &r) {
    b.number(n, 5, true);
    b.literal("\xB3 ");
    name_field<26>(b, r, layout);
    b.literal(" \xB3 ");
    b.text_field<15>(r.phone);
    b.literal(" \xB3 ");
    b.text_field<25>(r.city);
}

size_t lines_80(char *out, const ReportLayout &layout, unsigned n, const UserRecord &r, int64_t now,
                ReportLineEnds *ends) {
    unsigned g = layout.groups;
    LineBuilder b{out};
    b.ends = ends;
    if (g & REPORT_GROUP_1) {
        // "%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n"
        first_columns(b, layout, n, r);
        b.end_line();
    }
    if (g & REPORT_GROUP_2) {
        // "     \xC4 %-26.26s \xC4 %-43.43s\r\n"
        b.literal("     \xC4 ");
        b.text_field<26>(r.address);
        b.literal(" \xC4 ");
        b.text_field<43>(r.answer);
        b.end_line();
    }
    if (g & REPORT_GROUP_3) {
        // "     \xCD %-44.44s \xCD %-9.9s \xCD %-9.9s \xCD %1.1s\r\n"
        b.literal("     \xCD ");
        b.text_field<44>(r.comment);
        b.literal(" \xCD ");
        birthdate_field(b, r);
        b.literal(" \xCD ");
        b.padded_field(padded_names().privilege[r.privilege], 9);
        b.literal(" \xCD ");
        b.padded_field(padded_names().language[r.language], 1);
        b.end_line();
    }
    if (g & REPORT_GROUP_4) {
        // "     \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-15.15s\r\n"
        b.literal("     \xFE ");
        usage_columns(b, r, now);
        b.literal(" \xFE ");
        password_field(b, r, layout);
        b.end_line();
    }
    return b.size;
}

size_t lines_132(char *out, const ReportLayout &layout, unsigned n, const UserRecord &r,
                 int64_t now, DateTextCache *dates, ReportLineEnds *ends) {
    unsigned g = layout.groups;
    LineBuilder b{out};
    b.ends = ends;
    if (g & REPORT_GROUP_1) {
        // "%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s \xB3 %-25.25s \xB3 %-20.20s\r\n"
        first_columns(b, layout, n, r);
        b.literal(" \xB3 ");
        b.text_field<25>(r.address);
        b.literal(" \xB3 ");
        if (layout.alias_mode)
            b.text_field<20>(r.name);
        else
            b.text_field<20>(r.alias);
        b.end_line();
    }
    if (g & REPORT_GROUP_2) {
        // "     \xC4 %-44.44s \xC4 %-45.45s \xC4 %-9.9s \xC4 %-15.15s\r\n"
        b.literal("     \xC4 ");
        b.text_field<44>(r.answer);
        b.literal(" \xC4 ");
        b.text_field<45>(r.comment);
        b.literal(" \xC4 ");
        birthdate_field(b, r);
        b.literal(" \xC4 ");
        password_field(b, r, layout);
        b.end_line();
    }
    if (g & REPORT_GROUP_3) {
        // "     \xFE %-9.9s \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-11.11s \xFE %-10.10s\r\n"
        b.literal("     \xFE ");
        b.padded_field(padded_names().privilege[r.privilege], 9);
        b.literal(" \xFE ");
        usage_columns(b, r, now);
        b.literal(" \xFE ");
        if (dates) {
            b.padded_field(cached_date_text(*dates, r.first_call).data(), 11);
        } else {
            std::string first_call = date_text(r.first_call);
            b.field(first_call, 11);
        }
        b.literal(" \xFE ");
        b.padded_field(padded_names().language[r.language], 10);
        b.end_line();
    }
    return b.size;
}

// The rule under the headings (79 or 130 characters) with a tee under each column border.
void append_rule(std::string &out, int width) {
    static const int TEES_80[] = {6, 35, 53};
    static const int TEES_132[] = {6, 35, 53, 81, 109};
    std::string rule(width == 132 ? 130 : 79, '\xC4');
    if (width == 132)
        for (int c : TEES_132)
            rule[c - 1] = '\xC2';
    else
        for (int c : TEES_80)
            rule[c - 1] = '\xC2';
    out += rule;
    out += "\r\n";
}

} // namespace

RatioFigures ratio_figures(uint32_t download_total, uint32_t upload_total) {
    RatioFigures f;
    uint32_t dn = download_total, up = upload_total;
    if (up > dn) {
        ratio_sides(up, dn, f.upload, f.download);
    } else if (dn > up) {
        ratio_sides(dn, up, f.download, f.upload);
    } else {
        f.download = f.upload = dn > 0 ? 1 : 0;
    }
    return f;
}

uint16_t days_since_call(int64_t now, int32_t last_call) {
    if (now <= last_call) return 0;
    return static_cast<uint16_t>((now - last_call) / SECONDS_PER_DAY);
}

size_t report_name_into(std::string_view name, bool last_name_first, char *out) {
    if (!last_name_first) {
        name.copy(out, name.size());
        return name.size();
    }
    size_t end = name.find_last_not_of(' ');
    if (end == std::string_view::npos) return 0;
    std::string_view text = name.substr(0, end + 1);
    size_t blank = text.rfind(' ');
    if (blank == std::string_view::npos) return text.copy(out, text.size());
    std::string_view front = text.substr(0, blank);
    std::string_view last = text.substr(blank + 1);
    size_t front_end = front.find_last_not_of(' ');
    if (front_end == std::string_view::npos) return last.copy(out, last.size());
    size_t n = last.copy(out, last.size());
    out[n++] = ',';
    out[n++] = ' ';
    return n + front.copy(out + n, front_end + 1);
}

std::string report_name_text(std::string_view name, bool last_name_first) {
    std::string out(name.size() + 2, '\0');
    out.resize(report_name_into(name, last_name_first, out.data()));
    return out;
}

size_t birthdate_into(const UserRecord &r, char *out) {
    if (r.birth_year == 0 || r.birth_month < 1 || r.birth_month > 12) {
        std::memcpy(out, "         ", 9);
        return 9;
    }
    // "%2.2u %3.3s %2.2u": the day with at least two digits, the month, two year digits.
    size_t n = 0;
    unsigned day = r.birth_day;
    if (day >= 100) out[n++] = static_cast<char>('0' + day / 100);
    out[n++] = static_cast<char>('0' + day / 10 % 10);
    out[n++] = static_cast<char>('0' + day % 10);
    out[n++] = ' ';
    std::memcpy(out + n, MONTHS[r.birth_month - 1], 3);
    n += 3;
    out[n++] = ' ';
    unsigned year = r.birth_year % 100u;
    out[n++] = static_cast<char>('0' + year / 10);
    out[n++] = static_cast<char>('0' + year % 10);
    return n;
}

std::string birthdate_text(const UserRecord &r) {
    char text[16];
    return std::string(text, birthdate_into(r, text));
}

bool report_has_password_column(const ReportLayout &layout) {
    unsigned column = layout.width == 132 ? REPORT_GROUP_2 : REPORT_GROUP_4;
    return (layout.groups & column) != 0;
}

void append_column_headings(std::string &out, const ReportLayout &layout) {
    unsigned g = layout.groups;
    const char *password = layout.passwords ? "Password" : "";
    if (layout.width == 132) {
        if (g & REPORT_GROUP_1)
            out +=
                "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State        "
                "       \xB3 Street Address            \xB3 Alias\r\n";
        if (g & REPORT_GROUP_2)
            append_line(out,
                        "     \xC4 Answer to SysOp Question                     \xC4 SysOp Comment "
                        "                                \xC4 Birthdate \xC4 %-15.15s\r\n",
                        password);
        if (g & REPORT_GROUP_3)
            out += "     \xFE Privilege \xFE Keys                             \xFE Dnld:Upld \xFE "
                   "Days \xFE FirstCall   \xFE Language\r\n";
    } else {
        if (g & REPORT_GROUP_1)
            out += "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State\r\n";
        if (g & REPORT_GROUP_2)
            out += "     \xC4 Street Address             \xC4 Answer to SysOp Question\r\n";
        if (g & REPORT_GROUP_3)
            out += "     \xCD SysOp Comment                                \xCD Birthdate \xCD "
                   "Privilege \xCD L\r\n";
        if (g & REPORT_GROUP_4)
            append_line(out,
                        "     \xFE Keys                             \xFE Dnld:Upld \xFE Days \xFE "
                        "%s\r\n",
                        password);
    }
    if (g & REPORT_GROUP_1) append_rule(out, layout.width);
}

size_t write_record_lines(char *out, const ReportLayout &layout, unsigned n, const UserRecord &r,
                          int64_t now, DateTextCache *dates, ReportLineEnds *ends) {
    if (ends) ends->count = 0;
    if (layout.width == 132) return lines_132(out, layout, n, r, now, dates, ends);
    return lines_80(out, layout, n, r, now, ends);
}

void append_record_lines(std::string &out, const ReportLayout &layout, unsigned n,
                         const UserRecord &r, int64_t now, std::vector<size_t> *line_ends,
                         DateTextCache *dates) {
    char lines[REPORT_LINES_MAX];
    ReportLineEnds ends;
    size_t start = out.size();
    out.append(lines, write_record_lines(lines, layout, n, r, now, dates, &ends));
    if (line_ends)
        for (int i = 0; i < ends.count; i++)
            line_ends->push_back(start + ends.at[i]);
}
