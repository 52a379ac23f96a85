// Passwords made here, for users the Manager creates with them, and the
// file that keeps them: their only copy. Its content is that of user
// create-batch's file, a JSON array of {"username", "password"} objects,
// and it stays valid JSON at every moment, so a run cut short by a signal
// or a full disk leaves a usable file. Each entry is written and synced
// before its user is created and taken back only when the Manager surely
// did not create the user (it refused the name as taken, or has no such
// user when asked): a password whose user may exist is never lost. Several
// creates may be in flight at once: entries are added and taken back from
// several threads, each take-back removing its own entry.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "client/app.h"
#include "util/error.h"

namespace kova {

// A password that meets the password rule, drawn from the kernel's random
// source.
util::Result<std::string> generatePassword();

// Appends one {"username", "password"} object of the array, indented as in
// the file, first or after another one; an empty value's key is left out.
void appendUserEntry(std::string& out, bool first, std::string_view username, std::string_view password);

// Local date and time as in user_batch_2025-01-31_09-05-07.txt.
std::string fileStamp();

struct NewFile {
    int fd;
    std::string path;
};

// A new file <prefix><stamp>.txt in dir for reading and writing, mode 0600
// whatever the umask; it never replaces another file, nor goes through a
// link: a taken name gets "_2", "_3", ... before ".txt" (two runs in the
// same second).
util::Result<NewFile> createNewFile(const std::string& dir, std::string_view prefix,
                                    const std::string& stamp);

// The token store's directory, created as for the tokens: where a file
// goes when the working directory cannot take it.
util::Result<std::string> tokenStoreDirectory(const TokenStore& tokens);

class PasswordFile {
public:
    // The file is created on the first entry: user_import_<stamp>.txt in
    // the working directory, else in the token store's directory.
    explicit PasswordFile(App& app) : app_(app) {}
    ~PasswordFile();
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    // An entry added, until it is taken back or kept.
    using Entry = std::size_t;

    // Writes username's entry and syncs it, before the user is created. An
    // error: nothing was added, and the user must not be created.
    util::Result<Entry> add(const std::string& username, const std::string& password);
    // Takes back the entry: the Manager did not create its user. The file
    // is rewritten beside it and renamed into place, so that a run killed
    // meanwhile leaves the old file or the new one, whole.
    util::Status takeBack(Entry entry);
    // The entry stays: its user exists or may.
    void keep(Entry entry);
    // Removes the file when every entry was taken back: it keeps nothing.
    void removeIfEmpty();

    // Empty when no entry was ever added.
    const std::string& path() const { return path_; }

private:
    // Where an entry lies in the file.
    struct Span {
        off_t start;
        off_t size;
    };

    util::Status create();
    util::Status closeArray();
    util::Status rewriteWithout(Span span);

    App& app_;
    std::mutex mutex_;  // guards all below
    int fd_ = -1;
    std::string path_;
    off_t end_ = 1;  // where the next entry goes: after "[" and the entries
    std::size_t entries_ = 0;
    Entry nextEntry_ = 0;
    std::map<Entry, Span> open_;  // the entries neither taken back nor kept
};

}  // namespace kova
