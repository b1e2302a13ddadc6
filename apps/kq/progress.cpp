#include "progress.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kq::host {

namespace {

constexpr std::size_t kWidth = 30;

bool stderr_is_terminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

ProgressBar::ProgressBar(std::size_t total) : total_(total), shown_(stderr_is_terminal()) {}

void ProgressBar::show(std::size_t done)
{
    if (!shown_ || total_ == 0) return;
    const std::size_t filled = done * kWidth / total_;
    const std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                             std::to_string(done) + "/" + std::to_string(total_) + " files";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::clear()
{
    if (!drawn_) return;
    // Carriage return, then erase to the end of the line.
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace kq::host
