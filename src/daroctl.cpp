// daroctl: the board's user database from scripts. It finds the database as daro does
// (DARO.INI, the OPUS variable and the board's parameter file, the drive variables) or takes
// it from --db, and lists, shows, changes, exports, imports and verifies users without a
// screen. Data goes to standard output; notes and errors go to standard error.
//
// Like main.cpp this is a program's entry point, beside it at the top of the tree, so it may
// use the frame (settings and parameter file) to find the database.

#include "daroctl/csv.h"
#include "daroctl/field_values.h"
#include "daroctl/where.h"

#include "console/run_exit.h"
#include "frame/config_file.h"
#include "frame/prm_file.h"
#include "frame/startup.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "program.h"
#include "userdb/index_update.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"
#include "utilities/verify.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// Exit codes; those daro has mean the same.
enum CtlCode {
    CTL_OK = 0,
    CTL_FINDINGS = 1,  // verify found something; or no DARO.INI
    CTL_USAGE = 2,     // a wrong option, value or input file: nothing was written
    CTL_WRITE = 3,     // a record or the new database could not be written
    CTL_NOT_FOUND = 4, // the user database does not exist
    CTL_OPEN = 5,      // the user database could not be opened
    CTL_ONLINE = 8,    // a user is online (set: that user; import --replace: anyone)
};

// A failure of ours, carried to main with its code and message.
struct CtlError {
    // A CtlCode value; main returns it as the exit status and prints the message to standard error
    // behind "daroctl: ".
    int code;
    std::string message;
};

// Throws instead of exiting, so the stack unwinds to main, which still closes the database and
// flushes the data output. Being [[noreturn]], it may end a function that has to return a value,
// as it does in find_target.
[[noreturn]] void fail(int code, const std::string &message) {
    throw CtlError{code, message};
}

// What the command line gives.
struct CtlOptions {
    // Empty when --db is not given; the settings then decide where the database is.
    std::string db;
    std::vector<std::string> where;
    // The subcommands share this one set of options, so the default here is the one list uses. The
    // callbacks in main turn it into json for export and import when --format is absent.
    std::string format = "table";
    std::string fields;
    std::string target;
    std::vector<std::string> assignments;
    std::string file;
    bool json_out = false;
    bool replace = false;
};

// The open board: the program state over the database, and the data output.
struct Board {
    // Null until open_board creates it, which is why main tests it before closing the handle.
    std::unique_ptr<Program> prog;
    std::string db_path;
    // main replaces this with a stream on the original standard output, because by then descriptor
    // 1 leads to standard error. Commands must write their data here and not with printf.
    FILE *out = stdout;
};

// Finds and opens the database; the program's own notes go to standard error.
void open_board(Board &b, const char *argv0, const std::string &db) {
    b.prog = std::make_unique<Program>();
    Program &prog = *b.prog;
    set_program_location(prog, argv0);
    // daroctl reads daro's settings: the same name, beside it, in the current folder or on PATH.
    set_field_text(prog.frame.program_name, sizeof prog.frame.program_name, "DARO");
    bool have_config = find_config_file(prog);
    // A missing DARO.INI is fatal only without --db. With --db the run goes on, but the OPUS
    // variable and the parameter file are then not read either.
    if (!have_config && db.empty())
        fail(CTL_FINDINGS, "no DARO.INI beside daroctl, in the current folder or on the PATH; "
                           "run daro once to create it, or name the database with --db");
    if (have_config) {
        load_config(prog);
        apply_opus_variable(prog);
        read_prm(prog);
    }
    apply_tz_variable(prog);
    ConfigRecord &c = prog.config;
    if (!db.empty()) {
        // Splits after the last separator of either kind and keeps it in the folder, because the
        // path is later rebuilt by plain joining: "/bbs/USER.DAT" gives "/bbs/" and "USER.DAT". A
        // bare file name gives an empty folder. This runs after load_config so that --db overrides
        // the configured path.
        size_t sep = db.find_last_of("\\/");
        std::string folder = sep == std::string::npos ? "" : db.substr(0, sep + 1);
        std::string name = sep == std::string::npos ? db : db.substr(sep + 1);
        // A length equal to the field size is refused as well, which keeps one byte free for the
        // terminator.
        if (folder.size() >= sizeof c.user_path || name.size() >= sizeof c.user_file)
            fail(CTL_USAGE, "--db " + db +
                                ": the folder must fit in 59 and the name in 12 "
                                "characters");
        set_field_text(c.user_path, sizeof c.user_path, folder);
        set_field_text(c.user_file, sizeof c.user_file, name);
    }
    b.db_path = std::string(field_text(c.user_path)) + std::string(field_text(c.user_file));
    if (!dos_exists(b.db_path)) fail(CTL_NOT_FOUND, b.db_path + " NOT Found");
    // Read and write access is requested whatever the command is, even for list and show.
    // DOS_DENY_NONE leaves the file open to other programs, so the records can change while
    // daroctl runs.
    if (open_with_retry(prog, b.db_path.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                        DOS_PERM_READ | DOS_PERM_WRITE, 3, 0, true) < 0)
        fail(CTL_OPEN, "cannot open " + b.db_path);
    // From here on the flag reflects the command alone: set and import raise it, and main looks at
    // it once the command has returned.
    prog.store.index_needed = false;
}

// Every record of the database as stored (no fix-ups).
std::vector<UserRecord> read_all(Board &b) {
    StoreState &s = b.prog->store;
    // Sized from the record count held in the store, so the whole database is in memory at once
    // and element i is record i + 1.
    std::vector<UserRecord> records(s.record_count);
    size_t want = records.size() * sizeof(UserRecord);
    if (want == 0) return records;
    // The handle is shared with the other record operations, so its position is unknown here and
    // the read starts with a seek to the beginning. A short read counts as a failure, which keeps
    // half-filled records away from the callers.
    if (dos_seek(s.db_handle, 0, SEEK_SET) != 0 ||
        dos_read(s.db_handle, records.data(), want) != static_cast<int64_t>(want))
        fail(CTL_OPEN, "cannot read " + b.db_path);
    return records;
}

// The record as the editor shows it: with the read fix-ups.
UserRecord as_shown(UserRecord r) {
    // Works on a by-value copy, so the caller's record keeps its stored bytes. list and show go
    // through here; export, verify and the name search use the records as stored.
    normalize_record(r);
    return r;
}

// The fields a list prints.
std::vector<const FieldInfo *> chosen_fields(const std::string &list, bool every) {
    std::vector<const FieldInfo *> fields;
    if (list.empty()) {
        if (every) {
            for (const FieldInfo &f : all_fields())
                fields.push_back(&f);
            return fields;
        }
        for (const char *name : {"name", "city", "privilege", "last_call"})
            fields.push_back(find_field(name));
        return fields;
    }
    std::stringstream in(list);
    std::string name;
    // Names are taken exactly as typed, without trimming, so "name, city" looks up " city". The
    // columns keep the given order, and a trailing comma adds nothing because getline finds no
    // further text.
    while (std::getline(in, name, ',')) {
        const FieldInfo *f = find_field(name);
        if (!f) fail(CTL_USAGE, "--fields: \"" + name + "\" is not a field of the record");
        fields.push_back(f);
    }
    return fields;
}

// Writes rows as an aligned table, a CSV text or a JSON array of objects.
void print_rows(FILE *out, const std::string &format, const std::vector<std::string> &header,
                const std::vector<std::vector<std::string>> &rows) {
    // JSON carries numbers as numbers: the record number and the plain number fields.
    std::vector<bool> numeric(header.size(), false);
    // Callers must put the record number in the first column, since index 0 is treated as numeric
    // without a lookup. A header that find_field does not know, and a field of another kind, stays
    // text.
    for (size_t i = 0; i < header.size(); i++) {
        const FieldInfo *f = find_field(header[i]);
        numeric[i] =
            i == 0 || (f && (f->kind == FieldKind::UNSIGNED || f->kind == FieldKind::SIGNED));
    }
    std::string text;
    if (format == "csv") {
        text += csv_line(header);
        for (const auto &row : rows)
            text += csv_line(row);
    } else if (format == "json") {
        // ordered_json keeps the keys in header order. std::stoll throws on text that is not a
        // number, so the numeric columns must hold whole numbers in every row. With no rows the
        // output is an empty array.
        json all = json::array();
        for (const auto &row : rows) {
            json o = json::object();
            for (size_t i = 0; i < header.size(); i++)
                if (numeric[i])
                    o[header[i]] = std::stoll(row[i]);
                else
                    o[header[i]] = row[i];
            all.push_back(o);
        }
        text = all.dump(2) + "\n";
    } else {
        std::vector<size_t> width(header.size());
        // Counts characters rather than bytes by skipping UTF-8 continuation bytes, those of the
        // form 10xxxxxx. "é" is the bytes C3 A9: C3 counts, A9 does not, so its width is 1. Byte
        // lengths would push the columns out of line.
        auto measure = [](const std::string &s) {
            size_t n = 0;
            for (unsigned char c : s)
                n += (c & 0xC0) != 0x80;
            return n;
        };
        for (size_t i = 0; i < header.size(); i++) {
            width[i] = measure(header[i]);
            for (const auto &row : rows)
                width[i] = std::max(width[i], measure(row[i]));
        }
        auto line = [&](const std::vector<std::string> &row) {
            std::string l;
            for (size_t i = 0; i < row.size(); i++) {
                l += row[i];
                // Pads to the column width plus two spaces. In a "number" column of width 6, the
                // cell "12" gets 6 - 2 + 2 = 6 spaces. The width is the maximum over header and
                // rows, so the unsigned subtraction cannot wrap; the last column gets no trailing
                // spaces.
                if (i + 1 < row.size()) l += std::string(width[i] - measure(row[i]) + 2, ' ');
            }
            return l + "\n";
        };
        text += line(header);
        for (const auto &row : rows)
            text += line(row);
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

// The record a command names: its number, or the first user of that name.
uint16_t find_target(Board &b, const std::string &target) {
    const StoreState &s = b.prog->store;
    // A target made of digits alone is taken as a record number and not tried as a name, so "007"
    // means record 7. A number too large for strtoul comes back as ULONG_MAX and fails the range
    // check below.
    if (!target.empty() && target.find_first_not_of("0123456789") == std::string::npos) {
        unsigned long n = std::strtoul(target.c_str(), nullptr, 10);
        if (n < 1 || n > s.record_count)
            fail(CTL_USAGE, "record " + target + " is not in the database (1 to " +
                                std::to_string(s.record_count) + ")");
        return static_cast<uint16_t>(n);
    }
    // Names are compared as stored, without the read fix-ups, and ignoring case byte by byte. The
    // whole name must match; with duplicate names the lowest record number wins.
    std::vector<UserRecord> records = read_all(b);
    const FieldInfo *name = find_field("name");
    for (size_t i = 0; i < records.size(); i++) {
        std::string have = field_value(records[i], *name), want = target;
        for (char &c : have)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char &c : want)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (have == want) return static_cast<uint16_t>(i + 1);
    }
    fail(CTL_USAGE, "no user named \"" + target + "\"");
}

int cmd_list(Board &b, const CtlOptions &o) {
    std::vector<WhereClause> clauses;
    // Every clause is parsed before a record is read, so a bad one ends the command without
    // partial output.
    for (const std::string &w : o.where) {
        WhereClause c;
        std::string error;
        if (!parse_where(w, c, error)) fail(CTL_USAGE, error);
        clauses.push_back(c);
    }
    std::vector<const FieldInfo *> fields = chosen_fields(o.fields, false);
    std::vector<std::string> header = {"number"};
    for (const FieldInfo *f : fields)
        header.push_back(f->field->name);
    std::vector<std::vector<std::string>> rows;
    std::vector<UserRecord> records = read_all(b);
    for (size_t i = 0; i < records.size(); i++) {
        // The clauses test the same fixed-up record that is printed, so a filter agrees with what
        // the user sees. The number column keeps the position in the database, and filtered lists
        // therefore have gaps that show and set can rely on.
        UserRecord r = as_shown(records[i]);
        bool all = true;
        for (const WhereClause &c : clauses)
            all = all && where_matches(c, r);
        if (!all) continue;
        std::vector<std::string> row = {std::to_string(i + 1)};
        for (const FieldInfo *f : fields)
            row.push_back(field_value(r, *f));
        rows.push_back(row);
    }
    print_rows(b.out, o.format, header, rows);
    return CTL_OK;
}

// The password as the record screen shows it: hidden from the configured privilege up, and
// never shown when the board keeps passwords encrypted.
std::string shown_password(const Program &prog, const UserRecord &r) {
    // The order of the tests matters. Encryption hides everything, even whether a password exists;
    // an empty password is reported as empty even for a user at or above hide_password_priv.
    if (prog.config.option_flags & OPT_ENCRYPTED_PASSWORDS) return "-={Encrypted}=-";
    if (field_text(r.password).empty()) return "--={Empty!}=--";
    if (r.privilege >= prog.config.hide_password_priv) return "--={Hidden}=--";
    return field_value(r, *find_field("password"));
}

int cmd_show(Board &b, const CtlOptions &o) {
    uint16_t n = find_target(b, o.target);
    // find_target has already checked n against the record count or found it by name, so n - 1 is
    // a valid index.
    UserRecord r = as_shown(read_all(b)[n - 1]);
    auto display = [&](const FieldInfo &f) {
        if (std::string(f.field->name) == "password") return shown_password(*b.prog, r);
        return field_display(r, f);
    };
    std::string text;
    if (o.json_out) {
        json j = json::object();
        j["number"] = n;
        // The values are display texts, so here number is the only JSON number, whereas list and
        // export also write plain number fields as numbers.
        for (const FieldInfo &f : all_fields())
            j[f.field->name] = display(f);
        text = j.dump(2) + "\n";
    } else {
        text = "number            " + std::to_string(n) + "\n";
        for (const FieldInfo &f : all_fields()) {
            std::string name = f.field->name;
            // Values start in column 19, matching the "number" line above: "city" gets 18 - 4 = 14
            // spaces. A name of 18 or more characters still gets one space.
            text += name + std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') + display(f) +
                    "\n";
        }
    }
    std::fwrite(text.data(), 1, text.size(), b.out);
    return CTL_OK;
}

int cmd_set(Board &b, const CtlOptions &o) {
    Program &prog = *b.prog;
    StoreState &s = prog.store;
    uint16_t n = find_target(b, o.target);
    read_record(prog, s.db_handle, n);
    s.current_record = n;
    // The assignments go to a copy, and record_buffer keeps what was read for the comparison
    // below. A fault in any assignment ends the command before the buffer or the file is touched.
    UserRecord changed = s.record_buffer;
    for (const std::string &a : o.assignments) {
        // Splits at the first equals sign, so the value may contain more of them: "comment=a=b"
        // sets comment to "a=b". "city=" passes an empty value. Assignments run from left to
        // right, so a repeated field ends with the last value.
        size_t eq = a.find('=');
        const FieldInfo *f = eq == std::string::npos ? nullptr : find_field(a.substr(0, eq));
        if (eq == std::string::npos) fail(CTL_USAGE, "\"" + a + "\" is not FIELD=VALUE");
        if (!f) fail(CTL_USAGE, "\"" + a.substr(0, eq) + "\" is not a field of the record");
        std::string error;
        if (!set_field_value(changed, *f, a.substr(eq + 1), error)) fail(CTL_USAGE, error);
    }
    // A new name (or alias, on a board that lists aliases) changes the board's index.
    bool alias_mode = (prog.frame.prm_option_bits & OPT_ALIAS_MODE) != 0;
    // Compares the complete fixed-size fields, not just the text in them. The flag can be raised
    // before the online check because a failure there throws past the index update in main.
    if (std::memcmp(changed.name, s.record_buffer.name, sizeof changed.name) != 0 ||
        (alias_mode && std::memcmp(changed.alias, s.record_buffer.alias, sizeof changed.alias)))
        s.index_needed = true;
    s.record_buffer = changed;
    s.record_dirty = true;
    // Any result other than 1 stops the command before write_record. This is done after the
    // assignments are parsed, so a wrong value is reported first.
    if (user_online_check(prog) != 1)
        fail(CTL_ONLINE, "User Currently Online: record " + std::to_string(n) + " not changed");
    write_record(prog, s.db_handle, n);
    // Not an error: the record has been written and the exit code stays 0. The note tells the user
    // that the board changed the record in the meantime and that the values from the command line
    // won.
    if (!s.board_changed_note.empty())
        std::fprintf(stderr, "daroctl: record %u: the board had changed %s too; yours kept\n",
                     static_cast<unsigned>(n), s.board_changed_note.c_str());
    return CTL_OK;
}

// The export's rows: the number, every field in its canonical form, and the rest.
void export_rows(const std::vector<UserRecord> &records, std::vector<std::string> &header,
                 std::vector<std::vector<std::string>> &rows) {
    header = {"number"};
    for (const FieldInfo &f : all_fields())
        header.push_back(f.field->name);
    // Carries what record_rest returns beside the named fields; read_import hands it back to
    // apply_rest. The rows come from the stored records without read fix-ups, so the export does
    // not alter what it saves.
    header.push_back("_rest");
    for (size_t i = 0; i < records.size(); i++) {
        std::vector<std::string> row = {std::to_string(i + 1)};
        for (const FieldInfo &f : all_fields())
            row.push_back(field_value(records[i], f));
        row.push_back(record_rest(records[i]));
        rows.push_back(row);
    }
}

int cmd_export(Board &b, const CtlOptions &o) {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    export_rows(read_all(b), header, rows);
    FILE *out = b.out;
    if (!o.file.empty() && o.file != "-") {
        // Every password is in it: readable by its owner alone.
        int fd = open(o.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The mode given to open applies only when the file is created. An existing file would be
        // truncated but keep its old permissions, so they are set again here before any data is
        // written.
        if (fd >= 0) fchmod(fd, 0600);
        out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!out) fail(CTL_WRITE, "cannot create " + o.file + ": " + std::strerror(errno));
    }
    print_rows(out, o.format, header, rows);
    // Buffered data may reach the disk only at the close, so a full disk can show up here. b.out
    // is left open because main flushes it at the end.
    if (out != b.out && std::fclose(out) != 0) fail(CTL_WRITE, "cannot write " + o.file);
    return CTL_OK;
}

// The records of an import file; every fault names its line (CSV) or path (JSON).
std::vector<UserRecord> read_import(Program &prog, const CtlOptions &o) {
    std::ifstream in(o.file, std::ios::binary);
    if (!in) fail(CTL_USAGE, "cannot read " + o.file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One entry per record: its field and value pairs, then its "_rest" text. The vector where
    // runs parallel to it and holds the place to name in error messages, so both must grow
    // together.
    std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> items;
    std::vector<std::string> where;
    std::string error;
    if (o.format == "csv") {
        std::vector<std::vector<std::string>> rows;
        if (!csv_parse(text, rows, error)) fail(CTL_USAGE, o.file + ": " + error);
        if (rows.empty()) fail(CTL_USAGE, o.file + ": no header line");
        const auto &header = rows[0];
        for (size_t i = 1; i < rows.size(); i++) {
            if (rows[i].size() == 1 && rows[i][0].empty()) continue;
            if (rows[i].size() != header.size())
                fail(CTL_USAGE, o.file + ": line " + std::to_string(i + 1) + ": " +
                                    std::to_string(rows[i].size()) + " fields, the header has " +
                                    std::to_string(header.size()));
            std::vector<std::pair<std::string, std::string>> values;
            std::string rest;
            for (size_t k = 0; k < header.size(); k++) {
                // The exported record number is dropped: import picks the positions itself, so a
                // file cannot aim at a certain record.
                if (header[k] == "number") continue;
                if (header[k] == "_rest")
                    rest = rows[i][k];
                else
                    values.emplace_back(header[k], rows[i][k]);
            }
            items.emplace_back(values, rest);
            where.push_back("line " + std::to_string(i + 1));
        }
    } else {
        // With exceptions switched off, a syntax error yields a discarded value instead of a
        // throw, so both faults end in the same message.
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_array())
            fail(CTL_USAGE, o.file + ": not a JSON array of records");
        for (size_t i = 0; i < j.size(); i++) {
            std::string path = "[" + std::to_string(i) + "]";
            if (!j[i].is_object()) fail(CTL_USAGE, o.file + ": " + path + " is not an object");
            std::vector<std::pair<std::string, std::string>> values;
            std::string rest;
            for (auto it = j[i].begin(); it != j[i].end(); ++it) {
                if (it.key() == "number") continue;
                std::string value;
                // Numbers become text again so that CSV and JSON values pass through the same
                // set_field_value. Fractions, true, false, null and nested values are refused.
                if (it->is_string())
                    value = it->get<std::string>();
                else if (it->is_number_integer())
                    value = it->dump();
                else
                    fail(CTL_USAGE, o.file + ": " + path + "." + it.key() +
                                        " is neither a text nor a whole number");
                if (it.key() == "_rest")
                    rest = value;
                else
                    values.emplace_back(it.key(), value);
            }
            items.emplace_back(values, rest);
            where.push_back(path);
        }
    }
    std::vector<UserRecord> records;
    for (size_t i = 0; i < items.size(); i++) {
        // A record gets the new-user defaults for every field the file leaves out.
        UserRecord r;
        new_user_record(prog, r);
        for (const auto &[name, value] : items[i].first) {
            const FieldInfo *f = find_field(name);
            if (!f) fail(CTL_USAGE, o.file + ": " + where[i] + ": \"" + name + "\" is not a field");
            if (!set_field_value(r, *f, value, error))
                fail(CTL_USAGE, o.file + ": " + where[i] + ": " + error);
        }
        // The rest is applied after the named fields. As every record is built and checked before
        // the function returns, a fault in the last one still leaves the database untouched.
        if (!apply_rest(r, items[i].second, error))
            fail(CTL_USAGE, o.file + ": " + where[i] + ": " + error);
        records.push_back(r);
    }
    return records;
}

// Writes one record at number n through the shared handle.
void put_record(Board &b, uint16_t n, const UserRecord &r) {
    // Record numbers start at 1, so record 1 lies at offset 0 and record 3 at 2 * RECORD_SIZE.
    // Passing the record count plus 1 writes just past the end and so appends.
    int64_t at = int64_t{n - 1} * RECORD_SIZE;
    int h = b.prog->store.db_handle;
    if (dos_seek(h, at, SEEK_SET) != at || dos_write(h, &r, sizeof r) != RECORD_SIZE)
        fail(CTL_WRITE, "Writing Record (" + std::to_string(n) + ": " + b.db_path + ")");
}

int cmd_import(Board &b, const CtlOptions &o) {
    Program &prog = *b.prog;
    StoreState &s = prog.store;
    std::vector<UserRecord> records = read_import(prog, o);
    if (o.replace) {
        // Record numbers are 16 bits wide, which makes 65,535 the highest one.
        if (records.size() > 65535) fail(CTL_USAGE, o.file + ": more than 65,535 records");
        if (any_user_online(prog) != 0)
            fail(CTL_ONLINE, "User Currently Online: the database was not replaced");
        // The new database is written in full beside the old one and then put in its place, so a
        // failed write leaves the old file as it was.
        std::string work = b.db_path + ".NEW";
        int fd =
            dos_open(work, DOS_BINARY | DOS_READ_WRITE | DOS_CREATE | DOS_TRUNCATE | DOS_DENY_ALL,
                     DOS_PERM_READ | DOS_PERM_WRITE);
        size_t bytes = records.size() * sizeof(UserRecord);
        // An empty import file is allowed and gives an empty database; the write is skipped for
        // zero bytes.
        bool ok = fd >= 0 && (bytes == 0 ||
                              dos_write(fd, records.data(), bytes) == static_cast<int64_t>(bytes));
        if (fd >= 0 && dos_close(fd) != 0) ok = false;
        if (!ok) {
            dos_delete(work);
            fail(CTL_WRITE, "cannot write " + work + "; the database is unchanged");
        }
        // The old file has to be closed before it is replaced. The handle is set to -1 so that
        // main does not close it a second time, also when the replacement fails and throws.
        dos_close(s.db_handle);
        s.db_handle = -1;
        if (dos_replace(work, b.db_path) != 0) {
            dos_delete(work);
            fail(CTL_WRITE, "cannot replace " + b.db_path + "; it is unchanged");
        }
        std::fprintf(stderr, "daroctl: %s now holds %zu records\n", b.db_path.c_str(),
                     records.size());
        s.index_needed = true;
        return CTL_OK;
    }
    std::vector<UserRecord> stored = read_all(b);
    // Moves forward only, so a slot is used at most once and the scan stays linear. If record 2 of
    // three is the only one not STATUS_NORMAL, three imported users go to records 2, 4 and 5.
    size_t next_reusable = 0;
    // Wider than the 16-bit record_count, so the comparison with the limit and the increment
    // cannot wrap.
    uint32_t count = s.record_count;
    unsigned reused = 0, added = 0;
    for (const UserRecord &r : records) {
        while (next_reusable < stored.size() && stored[next_reusable].status == STATUS_NORMAL)
            next_reusable++;
        if (next_reusable < stored.size()) {
            put_record(b, static_cast<uint16_t>(next_reusable + 1), r);
            next_reusable++;
            reused++;
        } else {
            if (count >= 65535) fail(CTL_WRITE, "the database holds 65,535 records: no room");
            put_record(b, static_cast<uint16_t>(++count), r);
            added++;
        }
    }
    // Brings the store in line with the appended records before main may start the index update.
    s.record_count = static_cast<uint16_t>(count);
    if (!records.empty()) s.index_needed = true;
    std::fprintf(stderr, "daroctl: %u records reused, %u added\n", reused, added);
    return CTL_OK;
}

int cmd_verify(Board &b, const CtlOptions &o) {
    // The marks are matched to records by index, so this vector must keep its order between
    // verify_marks and the loop.
    std::vector<UserRecord> records = read_all(b);
    bool alias = (b.prog->config.option_flags & OPT_ALIAS_MODE) != 0;
    std::vector<uint8_t> marks = verify_marks(records, alias, VERIFY_ALL);
    json all = json::array();
    std::string text;
    static const std::pair<uint8_t, const char *> kinds[] = {
        {MARK_NAME, "name"}, {MARK_ID, "user_id"}, {MARK_PHONE, "phone"}};
    for (size_t i = 0; i < records.size(); i++) {
        // TAG_BIT decides whether a record is reported; the other bits only name the reasons. A
        // record with a name and a phone finding is listed with "name,phone".
        if (!(marks[i] & TAG_BIT)) continue;
        json findings = json::array();
        std::string list;
        for (const auto &[bit, what] : kinds)
            if (marks[i] & bit) {
                findings.push_back(what);
                list += std::string(list.empty() ? "" : ",") + what;
            }
        std::string name = field_value(records[i], *find_field("name"));
        // nlohmann/json builds an object from this list because each element is a pair that starts
        // with a string. The array is filled for plain output too, since the exit code depends on
        // whether it is empty.
        all.push_back({{"number", i + 1}, {"name", name}, {"findings", findings}});
        text += std::to_string(i + 1) + "\t" + name + "\t" + list + "\n";
    }
    if (o.json_out) text = all.dump(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), b.out);
    return all.empty() ? CTL_OK : CTL_FINDINGS;
}

const char *EXIT_CODES_TEXT =
    "\nExit codes: 0 done; 1 verify found users to look at, or no DARO.INI; 2 a wrong option,\n"
    "value or input file (nothing was written); 3 a record or the new database could not be\n"
    "written; 4 the user database was not found; 5 it could not be opened; 8 a user is online.\n"
    "\nThe database is found as daro finds it: DARO.INI beside daroctl, in the current folder or\n"
    "on the PATH, the OPUS variable and the board's parameter file, DARO_DRIVE_C..Z for drive\n"
    "letters; --db PATH names it directly. Fields are named as in the record layout: name,\n"
    "city, password, phone, alias, calls, privilege, keys, last_call, expire_date, comment, ...\n"
    "(daroctl show 1 lists them all).\n";

} // namespace

int main(int argc, char **argv) {
    // Data goes to the original standard output; everything the program layers print, to
    // standard error, so a pipe gets data alone.
    int data_fd = dup(1);
    FILE *data = data_fd >= 0 ? fdopen(data_fd, "w") : nullptr;
    if (!data || dup2(2, 1) < 0) {
        std::fprintf(stderr, "daroctl: cannot set up the output\n");
        return CTL_WRITE;
    }
    // The final 0 means that a value already set in the environment is kept.
    setenv("DARO_PAUSE_SCALE", "0", 0);

    CtlOptions o;
    CLI::App app{"daroctl: the board's user database from scripts"};
    app.footer(EXIT_CODES_TEXT);
    app.require_subcommand(1);
    app.add_option("--db", o.db, "The user database file (default: found as daro finds it)");
    auto *list = app.add_subcommand("list", "Lists records with their numbers");
    list->add_option("--where", o.where,
                     "FIELD OP VALUE, OP one of = != ~ < > (~: substring); all must hold. "
                     "Example: --where city~tampa --where 'last_call<2026-01-01'");
    list->add_option("--format", o.format, "table, csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    list->add_option("--fields", o.fields,
                     "Fields to print, as a,b,c (default name,city,"
                     "privilege,last_call)");
    auto *show = app.add_subcommand("show", "Shows every field of one record as the editor does");
    show->add_option("record", o.target, "Record number or user name")->required();
    show->add_flag("--json", o.json_out, "Print a JSON object");
    auto *set = app.add_subcommand(
        "set", "Changes fields of one record; values as the field editors take them");
    set->add_option("record", o.target, "Record number or user name")->required();
    set->add_option("assignments", o.assignments, "FIELD=VALUE ...")->required();
    auto *exp = app.add_subcommand("export", "Writes every record with every field");
    exp->add_option("--format", o.format, "json or csv")->check(CLI::IsMember({"json", "csv"}));
    exp->add_option("file", o.file, "Output file (default: standard output)");
    auto *imp = app.add_subcommand("import", "Adds users from a file, reusing records marked "
                                             "ReUse or Purge first");
    imp->add_option("--format", o.format, "json or csv")->check(CLI::IsMember({"json", "csv"}));
    imp->add_option("file", o.file, "Input file")->required();
    imp->add_flag("--replace", o.replace, "Replace the whole database with the file's records");
    auto *verify = app.add_subcommand(
        "verify", "Lists suspicious and duplicate names, user IDs and phone numbers, one "
                  "record a line: number, name and what looks wrong (name,user_id,phone)");
    verify->add_flag("--json", o.json_out, "Print a JSON array");
    for (CLI::App *sub : {list, show, set, exp, imp, verify})
        sub->footer(EXIT_CODES_TEXT);
    // Runs during parsing, once the options of export are known. Without it the shared default
    // "table" would reach print_rows, which would then write a table.
    exp->callback([&] {
        if (exp->count("--format") == 0) o.format = "json";
    });
    imp->callback([&] {
        if (imp->count("--format") == 0) o.format = "json";
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        std::ostringstream out, err;
        // CLI11 also reports --help as a ParseError, with exit code 0. That text goes to the data
        // output, while real errors go to standard error, and their various codes become
        // CTL_USAGE.
        int rc = app.exit(e, out, err);
        std::fputs(out.str().c_str(), rc == 0 ? data : stderr);
        std::fputs(err.str().c_str(), stderr);
        std::fflush(data);
        return rc == 0 ? CTL_OK : CTL_USAGE;
    }

    Board b;
    b.out = data;
    int rc = CTL_OK;
    try {
        open_board(b, argv[0], o.db);
        // A subcommand converts to true when it was on the command line, and require_subcommand(1)
        // ensures that exactly one was.
        if (*list)
            rc = cmd_list(b, o);
        else if (*show)
            rc = cmd_show(b, o);
        else if (*set)
            rc = cmd_set(b, o);
        else if (*exp)
            rc = cmd_export(b, o);
        else if (*imp)
            rc = cmd_import(b, o);
        else if (*verify)
            rc = cmd_verify(b, o);
        // The board's index program runs for the board's own database only.
        const FrameState &f = b.prog->frame;
        // With --db on a copy or another board's file, the paths differ and no index is built. An
        // empty path, as when no parameter file was read, also rules it out. A command that throws
        // skips this step.
        if (b.prog->store.index_needed && f.prm_user_file_path[0] &&
            dos_same_file(b.db_path, f.prm_user_file_path))
            update_index(*b.prog);
    } catch (const CtlError &e) {
        std::fprintf(stderr, "daroctl: %s\n", e.message.c_str());
        rc = e.code;
    } catch (const ProgramExit &e) {
        rc = e.code;
    }
    // Reached on success and on the failures caught above. After import --replace the handle is
    // already -1.
    if (b.prog && b.prog->store.db_handle >= 0) dos_close(b.prog->store.db_handle);
    // Data may still be buffered, so a closed pipe or a full disk can show up here. It turns
    // success into CTL_WRITE but does not overwrite an earlier code, such as the findings of
    // verify.
    if (std::fflush(data) != 0 && rc == CTL_OK) rc = CTL_WRITE;
    return rc;
}
