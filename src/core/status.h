// What an indicator returns: success, or its refusal with the exact message
// the host's log line carries. The core writes no file and zeroes nothing;
// each face turns a refusal into its own error.
#ifndef KQ_INDS_CORE_STATUS_H
#define KQ_INDS_CORE_STATUS_H

#include <array>

namespace kq {

class [[nodiscard]] Status {
public:
    Status() = default;  // success

    // `message` must outlive every copy of the status: a literal.
    static Status refusal(const char* message) noexcept
    {
        Status status;
        status.message_ = message;
        return status;
    }

    // The one message that carries numbers: formatted with snprintf into
    // 256 bytes, so a longer one is cut off there.
    [[gnu::format(printf, 1, 2)]] static Status formatted(const char* format, ...) noexcept;

    bool ok() const noexcept { return message_ == nullptr && !formatted_; }
    explicit operator bool() const noexcept { return ok(); }

    // The refusal's text, without a line break; nullptr on success.
    const char* message() const noexcept { return formatted_ ? text_.data() : message_; }

private:
    const char* message_ = nullptr;
    bool formatted_ = false;
    std::array<char, 256> text_{};
};

}  // namespace kq

#endif
