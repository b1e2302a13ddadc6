/*
 * Turns a computed Table into CSV and hands the text to a Sink, which is standard output or a file
 * that gets its name only once complete. write_csv writes the header, then blocks of rows that a
 * Formatter builds in a Text, on one thread or on several, with the blocks written in row order.
 * AtomicFile collects its bytes in a temporary file beside the target; commit() puts it in place,
 * and destruction without a commit discards it. The temporary files' paths also stand in a fixed
 * table, from which the signal handler removes them.
 */
#include "output.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/no_value.h"
#include "error.h"
#include "threads.h"

namespace kq::host {

namespace {

namespace fs = std::filesystem;

std::string system_reason(int error) { return std::strerror(error); }

// The temporary files being written, for a signal handler to remove: it
// may only read what is already in place, so each slot holds a path whose
// storage outlives its registration.
constexpr std::size_t kSlots = 256;
// Null marks a free slot.
std::atomic<const char*> unfinished[kSlots];

// Claims the first free slot with a compare-and-exchange, so two threads cannot take the same one.
// With all 256 taken the path goes unregistered, and only the removal on a signal is lost for that
// file.
void register_unfinished(const char* path)
{
    for (std::atomic<const char*>& slot : unfinished) {
        // Set afresh for each slot, because a failed exchange overwrites it with the path it
        // found.
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

// Compares pointers, not text, so it needs the very pointer that was registered.
void unregister_unfinished(const char* path)
{
    for (std::atomic<const char*>& slot : unfinished) {
        const char* expected = path;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

// Tells this process's temporary files apart; the process id in the name tells processes apart.
std::atomic<unsigned> temporaries{0};

long process_id()
{
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// Text grown in place, to_chars writing straight into it.
class Text {
public:
    // Keeps the memory, so a Text used for block after block soon stops allocating.
    void clear() { used_ = 0; }
    std::string_view view() const { return {buffer_.data(), used_}; }
    // Makes sure `bytes` more characters fit and returns where to write them; grown_to or used_
    // must then record what was written. The pointer holds until the next call, which may move the
    // buffer. An empty Text asked for 32 grows to max(0, 0 + 32 + 4096) = 4128.
    char* room(std::size_t bytes)
    {
        if (used_ + bytes > buffer_.size()) buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes + 4096));
        return buffer_.data() + used_;
    }
    void grown_to(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    void append(std::string_view text) { grown_to(std::copy(text.begin(), text.end(), room(text.size()))); }
    void append(char c) { *room(1) = c, ++used_; }
    void number(double value)
    {
        // to_chars gives the shortest text that reads back as the same double, at most 24
        // characters, so 32 are enough and its error code need not be looked at.
        char* const start = room(32);
        grown_to(std::to_chars(start, start + 32, value).ptr);
    }
    void number(int value)
    {
        char* const start = room(16);
        grown_to(std::to_chars(start, start + 16, value).ptr);
    }
    // Quoted when it would otherwise break the row.
    void cell(std::string_view text)
    {
        // The output is separated by commas whatever the input used, so only these four characters
        // call for quotes. Quotes inside are doubled: a"b becomes "a""b".
        if (std::none_of(text.begin(), text.end(),
                         [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }))
            return append(text);
        append('"');
        for (const char c : text) {
            if (c == '"') append('"');
            append(c);
        }
        append('"');
    }

private:
    std::string buffer_;
    // The length of the text; buffer_.size() is the room available, not the length.
    std::size_t used_ = 0;
};

// The input columns a single indicator's output repeats: column -> holds
// ints; a column read both ways prints as doubles.
std::map<std::size_t, bool> inputs_of(const Prepared& prepared)
{
    std::map<std::size_t, bool> inputs;
    // emplace keeps an entry that exists, so taking the reals first leaves a column read both ways
    // marked as not integer.
    for (const auto& [column, values] : prepared.reals) inputs.emplace(column, false);
    for (const auto& [column, values] : prepared.integers) inputs.emplace(column, true);
    return inputs;
}

void header(const Table& table, const std::map<std::size_t, bool>& inputs, Text& text)
{
    bool first = true;
    const auto separate = [&] {
        if (!first) text.append(',');
        first = false;
    };
    if (table.every_column) {
        for (std::size_t column = 0; column < table.bars.columns(); ++column)
            separate(), text.cell(table.bars.name(column));
    }
    else {
        for (const std::size_t column : table.prepared.carried) separate(), text.cell(table.bars.name(column));
        for (const auto& [column, integers] : inputs) separate(), text.cell(table.bars.name(column));
    }
    for (const Request& request : table.requests) separate(), text.append(request.indicator->export_name);
    text.append('\n');
}

// Each thread needs its own, since `fields` and `scratch` are reused from row to row; the table
// and `inputs` are shared and only read.
struct Formatter {
    const Table& table;
    const std::map<std::size_t, bool>& inputs;
    std::vector<Field> fields;
    std::string scratch;

    void rows(std::size_t from, std::size_t to, Text& text)
    {
        const BarFile& bars = table.bars;
        const Prepared& prepared = table.prepared;
        // Splitting a line is needed only when cells are copied from the file; the inputs' values
        // are already parsed in `prepared`.
        const bool split = table.every_column || !prepared.carried.empty();
        const std::string_view file = bars.text();
        const bool commas = bars.delimiter() == ',';
        for (std::size_t row = from; row < to; ++row) {
            bool first = true;
            // With another delimiter the line would have to be rebuilt with commas, so this
            // shortcut is for comma files only.
            if (table.every_column && commas) {
                // A line of plain cells is its own output.
                const std::size_t start = prepared.rows[row];
                // prepared.rows holds the offset at which each row's line starts; the last line
                // may lack its line break and then runs to the end of the file.
                std::size_t end = file.find('\n', start);
                if (end == std::string_view::npos) end = file.size();
                std::string_view line = file.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CRLF
                // A quote, blank, tab or stray carriage return sends the line through split and
                // cell instead, which handle it cell by cell.
                if (std::none_of(line.begin(), line.end(),
                                 [](char c) { return c == '"' || c == ' ' || c == '\t' || c == '\r'; })) {
                    text.append(line);
                    // The copied line already fills the first columns, so the first output needs a
                    // comma before it.
                    outputs(row, false, text);
                    continue;
                }
            }
            if (split) bars.split(prepared.rows[row], fields);
            if (table.every_column) {
                for (const Field& field : fields) {
                    if (!first) text.append(',');
                    first = false;
                    text.cell(field.value(scratch));
                }
            }
            else {
                for (const std::size_t column : prepared.carried) {
                    if (!first) text.append(',');
                    first = false;
                    text.cell(fields[column].value(scratch));
                }
                for (const auto& [column, integers] : inputs) {
                    if (!first) text.append(',');
                    first = false;
                    // The flag from inputs_of says which of the two maps holds the column, so at()
                    // finds it.
                    if (integers)
                        text.number(prepared.integers.at(column)[row]);
                    else
                        text.number(prepared.reals.at(column)[row]);
                }
            }
            outputs(row, first, text);
        }
    }

    void outputs(std::size_t row, bool first, Text& text)
    {
        for (const Outcome& outcome : table.outcomes) {
            if (!first) text.append(',');
            first = false;
            // The separator is already written, so a refused indicator leaves an empty cell and
            // the later columns stay in line.
            if (outcome.refusal) continue;
            const double value = outcome.out[row];
            // Compares bit patterns, so that only NO_VALUE itself counts as a warm-up bar; a NaN
            // result is still printed.
            const bool warm_up = std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(NO_VALUE);
            if (!warm_up || table.raw) text.number(value);
        }
        text.append('\n');
    }
};

// Bytes written between two starts of writing back.
constexpr std::uint64_t kWriteBack = 16u << 20;

// Rows per block: a few MB of text, enough for a thread to make each one worth it.
constexpr std::size_t kBlockRows = 8192;

// Exclusive creation fails when the name exists instead of overwriting another file. On Windows
// the binary mode keeps each '\n' from becoming "\r\n".
int open_new(const std::string& path)
{
#if defined(_WIN32)
    return _wopen(fs::path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

}  // namespace

namespace {

extern "C" void remove_unfinished(int signal_number)
{
    for (std::atomic<const char*>& slot : unfinished)
        if (const char* path = slot.load()) {
#if defined(_WIN32)
            _unlink(path);
#else
            ::unlink(path);
#endif
        }
    // Restores the default action and raises the signal again, so that the process ends by that
    // signal and its parent can see so.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void remove_outputs_on_signals()
{
    std::signal(SIGINT, remove_unfinished);
    std::signal(SIGTERM, remove_unfinished);
#if !defined(_WIN32)
    std::signal(SIGHUP, remove_unfinished);
#endif
}

// stdio may only buffer the text, so an error such as a full disk can first show in flush().
void StandardOutput::write(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw Error(kBadInput, "cannot write to standard output: " + system_reason(errno));
}

void StandardOutput::flush()
{
    if (std::fflush(stdout) != 0) throw Error(kBadInput, "cannot write to standard output: " + system_reason(errno));
}

AtomicFile::AtomicFile(const std::string& path) : path_(path), target_(path)
{
    std::error_code unknown;
    // Renaming onto a symbolic link would replace the link, so the file it points to becomes the
    // target and the link stays.
    if (fs::is_symlink(path, unknown)) target_ = fs::weakly_canonical(path, unknown).string();
    const fs::path target(target_);
    // The temporary file sits in the target's own directory, so that the rename stays within one
    // file system. For out.csv in process 1234 the first name is .out.csv.kq-1234-0.tmp.
    std::string name(1, '.');
    name += target.filename().string();
    name += ".kq-" + std::to_string(process_id()) + "-" + std::to_string(temporaries++) + ".tmp";
    temporary_ = (target.parent_path() / name).string();
    descriptor_ = open_new(temporary_);
    if (descriptor_ < 0) {
        // Saved at once, since later calls may change errno.
        const int error = errno;
        temporary_.clear();
        throw Error(kBadInput, "cannot write " + path_ + ": " + system_reason(error));
    }
    // Registered only after the file was created, so the handler removes nothing this process did
    // not make. The table keeps the pointer, so temporary_ must not change until it is
    // unregistered.
    register_unfinished(temporary_.c_str());
}

// Does nothing after a successful commit, which leaves no descriptor and no temporary name.
AtomicFile::~AtomicFile() { abandon(); }

// Can be called repeatedly. The file is closed before it is removed, which Windows requires, and
// the path is unregistered before clear() invalidates the pointer in the table.
void AtomicFile::abandon()
{
    if (descriptor_ >= 0) {
#if defined(_WIN32)
        _close(descriptor_);
#else
        ::close(descriptor_);
#endif
        descriptor_ = -1;
    }
    if (temporary_.empty()) return;
    unregister_unfinished(temporary_.c_str());
    std::remove(temporary_.c_str());
    temporary_.clear();
}

void AtomicFile::write(std::string_view text)
{
    while (!text.empty()) {
#if defined(_WIN32)
        // _write returns an int, so a single call is kept to 1 GiB.
        const int chunk = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30));
        const int written = _write(descriptor_, text.data(), static_cast<unsigned>(chunk));
#else
        const ssize_t written = ::write(descriptor_, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
#endif
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk. The code is
            // saved before abandon(), whose own calls may change errno.
            const int error = written < 0 ? errno : ENOSPC;
            abandon();
            throw Error(kBadInput, "cannot write " + path_ + ": " + system_reason(error));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
        written_ += static_cast<std::uint64_t>(written);
    }
#if defined(__linux__)
    // A large output starts going to the disk while the rest is formatted,
    // so that the flush before the rename has little left to wait for.
    if (written_ - flushed_ >= kWriteBack) {
        ::sync_file_range(descriptor_, static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                          SYNC_FILE_RANGE_WRITE);
        // Only a head start, so the result of sync_file_range goes unchecked: the fsync in
        // commit() still waits for the data and reports errors.
        flushed_ = written_;
    }
#endif
}

// Flushes, closes, then renames. The order matters: a rename before the flush could leave an
// incomplete file under the target's name after a crash. Until the rename, an earlier file of that
// name is untouched.
void AtomicFile::commit()
{
    const auto fail = [this](int error) {
        abandon();
        throw Error(kBadInput, "cannot write " + path_ + ": " + system_reason(error));
    };
#if defined(_WIN32)
    if (_commit(descriptor_) != 0) fail(errno);
    const int closed = _close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) fail(errno);
    // MoveFileExW reports through GetLastError and not errno, hence the fixed reason.
    if (!MoveFileExW(fs::path(temporary_).c_str(), fs::path(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) fail(EACCES);
#else
    if (::fsync(descriptor_) != 0) fail(errno);
    const int closed = ::close(descriptor_);
    // Cleared before the result is checked, so that abandon() does not close the descriptor a
    // second time.
    descriptor_ = -1;
    if (closed != 0) fail(errno);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
#endif
    unregister_unfinished(temporary_.c_str());
    temporary_.clear();
}

void write_csv(const Table& table, Sink& sink, unsigned jobs)
{
    const std::map<std::size_t, bool> inputs = inputs_of(table.prepared);
    Text text;
    header(table, inputs, text);
    sink.write(text.view());

    const std::size_t rows = table.prepared.rows.size();
    // Rounds up: 20000 rows make (20000 + 8191) / 8192 = 3 blocks, the last of 3616 rows. No rows
    // make no blocks, and only the header is written.
    const std::size_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    // Never more threads than blocks, and at least one even when jobs or blocks is 0.
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, blocks));
    if (workers == 1) {
        Formatter formatter{table, inputs, {}, {}};
        for (std::size_t from = 0; from < rows; from += kBlockRows) {
            text.clear();
            formatter.rows(from, std::min(rows, from + kBlockRows), text);
            sink.write(text.view());
        }
        return;
    }

    // Each thread formats the next block into a ring of slots; whichever
    // thread holds the lock writes the finished blocks in order, so that
    // writing overlaps formatting and at most `slots` blocks are held.
    struct Slot {
        Text text;
        // True from when the block is fully formatted until it has been written.
        std::atomic<bool> ready{false};
    };
    // Two more than the threads, so finished blocks can wait while each thread formats another.
    // Block b uses slot b % slots: with 4 workers and 6 slots, block 7 takes slot 1 after block 1.
    const std::size_t slots = workers + 2;
    std::vector<Slot> ring(slots);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> failed{false};
    // Set under the lock before `failed`, and read only after run_on_threads returns.
    std::exception_ptr failure;
    Mutex writer;
    const auto write_ready = [&] {
        // Checked again after the lock is let go: a block made ready meanwhile
        // by a thread that found the lock taken is not left behind.
        while (!failed && written < blocks && ring[written % slots].ready && writer.try_lock()) {
            try {
                for (std::size_t w = written; w < blocks && ring[w % slots].ready; w = ++written) {
                    sink.write(ring[w % slots].text.view());
                    // Must come before `written` goes up: that increase lets another thread refill
                    // this slot, and clearing the flag afterwards could wipe out the new block's
                    // mark, so that it would never be written.
                    ring[w % slots].ready = false;
                }
            }
            catch (...) {
                // Kept for the calling thread, so that the lock is still released and `failed`
                // stops the other threads.
                failure = std::current_exception();
                failed = true;
            }
            writer.unlock();
        }
    };
    run_on_threads(static_cast<unsigned>(workers), [&] {
        Formatter formatter{table, inputs, {}, {}};
        // The atomic increment gives each block to exactly one thread.
        for (std::size_t block = next++; block < blocks && !failed; block = next++) {
            // The slot is free only once the block `slots` places earlier is written: with 6
            // slots, block 6 waits until `written` is 1. The waiting thread helps to write, so the
            // wait cannot stall everyone.
            while (block >= written + slots && !failed) {
                write_ready();
                yield_thread();
            }
            Slot& slot = ring[block % slots];
            slot.text.clear();
            const std::size_t from = block * kBlockRows;
            formatter.rows(from, std::min(rows, from + kBlockRows), slot.text);
            // Set last, because from here on another thread may read the slot's text.
            slot.ready = true;
            write_ready();
        }
        // With no blocks left to format, the threads stay until the finished ones are written or a
        // write fails.
        while (written < blocks && !failed) {
            write_ready();
            yield_thread();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kq::host
