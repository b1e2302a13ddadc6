/*
 * Finds which way a column of dates runs by parsing its cells in file order and comparing
 * neighbours until one pair settles it. parse turns a cell into one of three kinds of Date or into
 * nothing, and compare ranks two of them as far as their kinds and the field order known so far
 * allow. That order starts unknown and is worked out in a single pass over the column, made when a
 * pair first depends on it. A Date keeps a view into its cell, so the text behind it must stay
 * valid while later cells are fetched.
 */
#include "dates.h"

#include <charconv>
#include <cmath>
#include <string>
#include <tuple>

namespace kq::host {

namespace {

struct Date {
    enum Kind { iso, year_last, number } kind = number;
    int year = 0;
    int first = 0;  // iso: month, then day; year_last: the two fields as written
    int second = 0;
    std::optional<double> seconds;  // of the day
    std::string_view zone;          // what follows the time
    double value = 0;               // a number: a timestamp, or 20240131
};

// Which of a year-last date's fields is the day, as the file shows it.
enum class FieldOrder { unknown, day_first, month_first, both };

// Takes a run of at most `most` digits and fails with fewer than `least`. text moves on only on
// success, while value is overwritten either way. Digits beyond `most` stay in text, so the caller
// has to look at what follows.
bool digits(std::string_view& text, std::size_t least, std::size_t most, int& value)
{
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
    if (n < least) return false;
    text.remove_prefix(n);
    return true;
}

bool take(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// h:mm[:ss[.fff]] [AM|PM], then a zone kept as text.
bool parse_time(std::string_view text, Date& date)
{
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;
    if (!digits(text, 1, 2, hour) || !take(text, ':') || !digits(text, 2, 2, minute)) return false;
    if (take(text, ':')) {
        if (!digits(text, 2, 2, second)) return false;
        if (take(text, '.') || take(text, ',')) {
            double scale = 0.1;
            std::size_t n = 0;
            for (; n < text.size() && text[n] >= '0' && text[n] <= '9'; ++n, scale /= 10)
                fraction += (text[n] - '0') * scale;
            if (n == 0) return false;
            text.remove_prefix(n);
        }
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // The m must end the text or be followed by a space, so that a longer word beginning with
    // these letters is kept as the zone.
    if (text.size() >= 2 && lower(text[1]) == 'm' && (lower(text[0]) == 'a' || lower(text[0]) == 'p') &&
        (text.size() == 2 || text[2] == ' ')) {
        if (hour < 1 || hour > 12) return false;
        // 12 % 12 is 0, so 12 AM becomes hour 0 and 12 PM hour 12; 3 PM gives 3 + 12 = 15.
        hour = hour % 12 + (lower(text[0]) == 'p' ? 12 : 0);
        text.remove_prefix(2);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    // Hour 24 and second 60 pass: 24:00 becomes 86400 seconds, which ranks after 23:59:59 of the
    // same date.
    if (hour > 24 || minute > 59 || second > 60) return false;
    date.seconds = hour * 3600.0 + minute * 60.0 + second + fraction;
    date.zone = text;
    return true;
}

std::optional<Date> parse(std::string_view text)
{
    Date date;
    std::string_view rest = text;
    int a = 0, b = 0, c = 0;
    // The second separator must equal the first, so 2024-01/31 is refused. Once a cell has begun
    // like this, a fault ends the parse instead of trying the other forms.
    if (digits(rest, 4, 4, a) && !rest.empty() && (rest.front() == '-' || rest.front() == '/')) {
        const char separator = rest.front();
        rest.remove_prefix(1);
        if (!digits(rest, 1, 2, b) || !take(rest, separator) || !digits(rest, 1, 2, c)) return std::nullopt;
        if (b < 1 || b > 12 || c < 1 || c > 31) return std::nullopt;
        date = Date{Date::iso, a, b, c, std::nullopt, {}, 0};
    }
    else if (rest = text; digits(rest, 1, 2, a) && !rest.empty() &&
                          (rest.front() == '/' || rest.front() == '.' || rest.front() == '-')) {
        const char separator = rest.front();
        rest.remove_prefix(1);
        if (!digits(rest, 1, 2, b) || !take(rest, separator) || !digits(rest, 4, 4, c)) return std::nullopt;
        // Two fields above 12 leave none for the month. 13/02/2024 passes, and its 13 can later
        // show date_order that the day comes first.
        if (a < 1 || b < 1 || a > 31 || b > 31 || (a > 12 && b > 12)) return std::nullopt;
        date = Date{Date::year_last, c, a, b, std::nullopt, {}, 0};
    }
    else {
        // 20240131 ends up here because no separator follows its first four or first two digits.
        // The number must fill the whole cell, and from_chars also reads inf and nan, hence the
        // test for a finite value.
        double value = 0;
        const std::from_chars_result parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() ||
            !std::isfinite(value))
            return std::nullopt;
        date.value = value;
        return date;
    }
    if (rest.empty()) return date;
    if (rest.front() != ' ' && !(date.kind == Date::iso && rest.front() == 'T')) return std::nullopt;
    rest.remove_prefix(1);
    if (!parse_time(rest, date)) return std::nullopt;
    return date;
}

template <class T> int sign(const T& a, const T& b) { return a < b ? -1 : b < a ? 1 : 0; }

// -1 or 1 when the dates can be told apart, 0 when they cannot; nothing when
// it takes the file's field order to know.
std::optional<int> compare(const Date& a, const Date& b, FieldOrder order)
{
    if (a.kind != b.kind) return 0;
    if (a.kind == Date::number) return sign(a.value, b.value);
    // Years that differ settle a year-last pair without knowing the field order.
    int by_date = sign(a.year, b.year);
    if (by_date == 0 && a.kind == Date::iso) by_date = sign(std::tie(a.first, a.second), std::tie(b.first, b.second));
    if (by_date == 0 && a.kind == Date::year_last) {
        if (order == FieldOrder::day_first)
            by_date = sign(std::tie(a.second, a.first), std::tie(b.second, b.first));
        else if (order == FieldOrder::month_first)
            by_date = sign(std::tie(a.first, a.second), std::tie(b.first, b.second));
        else if (a.first != b.first || a.second != b.second)
            return order == FieldOrder::unknown ? std::nullopt : std::optional<int>(0);
    }
    if (by_date != 0) return by_date;
    // Reached only when the dates are equal. Zones are compared as text, so times marked Z and
    // +00:00 are not told apart.
    if (a.seconds && b.seconds && a.zone == b.zone) return sign(*a.seconds, *b.seconds);
    return 0;
}

}  // namespace

Order date_order(std::size_t rows, const std::function<std::string_view(std::size_t)>& date)
{
    FieldOrder order = FieldOrder::unknown;
    bool order_read = false;
    std::optional<Date> next = rows > 0 ? parse(date(0)) : std::nullopt;
    for (std::size_t row = 0; row + 1 < rows; ++row) {
        const std::optional<Date> current = next;
        if (!current) break;  // a date kq does not know: none is compared
        next = parse(date(row + 1));
        if (!next) break;
        std::optional<int> told = compare(*current, *next, order);
        // Nothing told means a year-last pair like 01/02/2024 and 02/02/2024. If 13/02/2024 stands
        // anywhere in the column, the order becomes day_first, the pair reads as 1 and 2 February,
        // and told is -1.
        if (!told && !order_read) {
            // A day above 12 anywhere in the column settles which field is the day.
            order_read = true;
            bool day_first = false, month_first = false;
            for (std::size_t r = 0; r < rows; ++r) {
                const std::optional<Date> any = parse(date(r));
                if (!any || any->kind != Date::year_last) continue;
                day_first = day_first || any->first > 12;
                month_first = month_first || any->second > 12;
            }
            order = day_first && month_first ? FieldOrder::both
                    : day_first              ? FieldOrder::day_first
                    : month_first            ? FieldOrder::month_first
                                             : FieldOrder::unknown;
            told = compare(*current, *next, order == FieldOrder::unknown ? FieldOrder::both : order);
        }
        // After a pass that settled nothing, order stays unknown for later pairs. Passing both
        // instead makes compare answer 0 rather than nothing, so told holds a value below.
        if (!told) told = compare(*current, *next, order == FieldOrder::unknown ? FieldOrder::both : order);
        if (*told == 0) continue;
        // The two rows are given by their place in the file: earlier is the upper row even when
        // its date is the newer one.
        return Order{*told < 0 ? Direction::oldest_first : Direction::newest_first, row, row + 1};
    }
    return Order{};
}

}  // namespace kq::host
