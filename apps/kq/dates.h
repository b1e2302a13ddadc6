// Which way a file's dates run. A date is compared only as far as its format
// tells: ISO dates fully, a day and month written either way round (US or
// European) only once the file itself shows which comes first, a time of day
// only when both cells give one in the same zone. Anything else is never
// compared, so that no date is misread.
#ifndef KQ_APPS_KQ_DATES_H
#define KQ_APPS_KQ_DATES_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace kq::host {

enum class Direction { unknown, oldest_first, newest_first };

struct Order {
    Direction direction = Direction::unknown;
    std::size_t earlier = 0;  // the two rows that show it, by index
    std::size_t later = 0;
};

// The direction shown by the first two rows, in file order, whose dates can
// be told apart; unknown from the first date of a form kq does not know.
// `date` gives a row's cell.
Order date_order(std::size_t rows, const std::function<std::string_view(std::size_t)>& date);

}  // namespace kq::host

#endif
