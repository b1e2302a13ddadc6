// kq's CSV: the carried date and time columns, the inputs read in the file's
// order (or with `all`, every column of the file as it stands), then one
// column per request, named after its export. Written in blocks of rows, so
// that no more than a few blocks of text are ever held at once.
#ifndef KQ_APPS_KQ_OUTPUT_H
#define KQ_APPS_KQ_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calls.h"
#include "columns.h"
#include "csv.h"
#include "request.h"

namespace kq::host {

// Where the text goes. write throws Error(kBadInput) with the system's reason.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view text) = 0;
};

class StandardOutput : public Sink {
public:
    void write(std::string_view text) override;
    void flush();
};

// A file that appears under its name only when complete: written to a
// temporary file beside it, flushed to the disk and renamed into place by
// commit(). Until then, and on every failure, the temporary file is removed
// and whatever the name held before is left as it was.
class AtomicFile : public Sink {
public:
    explicit AtomicFile(const std::string& path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() override;
    void write(std::string_view text) override;
    void commit();

private:
    void abandon();

    std::string path_;       // as messages name it
    std::string target_;     // where it goes, past a symbolic link
    std::string temporary_;  // empty once renamed or removed
    int descriptor_ = -1;
    std::uint64_t written_ = 0;  // bytes
    std::uint64_t flushed_ = 0;  // bytes whose writing back has been started
};

struct Table {
    const BarFile& bars;
    const Prepared& prepared;
    const std::vector<Request>& requests;
    const std::vector<Outcome>& outcomes;
    bool raw = false;           // NO_VALUE printed as a number instead of an empty cell
    bool every_column = false;  // the file's own columns all carried, as written
};

// A refused request's column is left empty; a warm-up bar is an empty cell
// unless `raw`. Blocks of rows are formatted on up to `jobs` threads and
// written in order.
void write_csv(const Table& table, Sink& sink, unsigned jobs);

// A signal that ends kq (interrupt, hang-up, termination) first removes the
// temporary files of the outputs still being written.
void remove_outputs_on_signals();

}  // namespace kq::host

#endif
