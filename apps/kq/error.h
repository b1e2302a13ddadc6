// How kq ends a run that cannot complete: one line on standard error and an
// exit status that tells a script what went wrong.
#ifndef KQ_TOOLS_KQ_ERROR_H
#define KQ_TOOLS_KQ_ERROR_H

#include <stdexcept>
#include <string>

namespace kq::host {

enum ExitStatus : int {
    kSuccess = 0,
    kBadInput = 1,    // the command line or the input file
    kCallFailed = 2,  // the core refused a call, with its message
};

class Error : public std::runtime_error {
public:
    Error(ExitStatus exit_status, const std::string& message) : std::runtime_error(message), status(exit_status) {}
    const ExitStatus status;
};

}  // namespace kq::host

#endif
