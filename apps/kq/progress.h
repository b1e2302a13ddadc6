// A one-line progress bar on standard error, drawn only when standard error
// is a terminal, so that logs and pipes get the messages alone.
#ifndef KQ_TOOLS_KQ_PROGRESS_H
#define KQ_TOOLS_KQ_PROGRESS_H

#include <cstddef>

namespace kq::host {

class ProgressBar {
public:
    explicit ProgressBar(std::size_t total);
    // Redraws the bar; the caller serialises calls.
    void show(std::size_t done);
    // Wipes the bar, so that a message can take its line.
    void clear();

private:
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
};

}  // namespace kq::host

#endif
