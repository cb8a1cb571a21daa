/*
 * Sets up a program on a real user file for tests, and takes the resulting files apart again for
 * checking. The settings and the file come first, then the open, and last the state that depends
 * on the record count the open leaves in the store.
 */
#include "support/db_program.h"
#include "platform/dos_file.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "userdb/record_store.h"

#include <cstring>
#include <filesystem>

std::unique_ptr<Program> make_db_program(const TempDir &dir, const std::vector<UserRecord> &records,
                                         const DbProgramOptions &options) {
    auto prog = make_program();
    capture_screen(*prog);
    // Names are joined straight onto dir.path, so it has to end with a slash.
    std::filesystem::create_directories(dir.path + "STATUS");
    ConfigRecord &c = prog->config;
    set_field_text(c.opus_path, dir.path);
    set_field_text(c.user_path, dir.path);
    set_field_text(c.status_path, dir.path + "STATUS/");
    set_field_text(c.index_path, dir.path);
    set_field_text(c.user_file, options.user_file);
    set_field_text(c.save_file, options.save_file);
    c.sort_zap_method = options.method;
    prog->frame.run_flags = options.run_flags;
    prog->frame.live_database = options.live;
    // Offset 455 is the byte that make_prm also fills with the expired privilege.
    prog->frame.prm_fixed[455] = options.expired_privilege;
    write_user_file(dir.path + options.user_file, records);
    std::string db = dir.path + options.user_file;
    open_with_retry(*prog, db.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                    DOS_PERM_READ | DOS_PERM_WRITE, 1, 0, true);
    // Both counts start equal and no index is asked for, so an index_needed found true later was
    // set by the code under test.
    prog->config.indexed_record_count = prog->store.record_count;
    prog->store.index_needed = false;
    if (prog->store.record_count > 0) read_record(*prog, prog->store.db_handle, 1);
    // Three records give five zeroed entries, 0 to 4, so record numbers counted from 1 fit with a
    // spare entry at each end.
    prog->editor.tag_table.assign(prog->store.record_count + 2u, 0);
    return prog;
}

std::vector<UserRecord> read_all_records(const std::string &path) {
    std::string bytes = read_file(path);
    // The division drops an incomplete record at the end of the file.
    std::vector<UserRecord> out(bytes.size() / RECORD_SIZE);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * RECORD_SIZE);
    return out;
}

std::vector<std::string> crlf_lines(const std::string &path) {
    std::string text = read_file(path);
    std::vector<std::string> lines;
    size_t at = 0;
    // A text ending in "\r\n" adds no empty last line, because at then equals the size;
    // "a\r\n\r\n" gives "a" and one empty line.
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}
