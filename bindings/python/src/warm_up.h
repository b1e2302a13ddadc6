// Which slots of a successful call may hold the warm-up marker, so that the
// package turns only those into NaN: a value that equals the marker elsewhere
// is a value.
#ifndef KQ_INDS_PYTHON_WARM_UP_H
#define KQ_INDS_PYTHON_WARM_UP_H

#include <span>
#include <string_view>

namespace kq::python {

struct WarmUp {
    enum Kind {
        none,       // every slot is a value
        leading,    // the first parameters[parameter] + offset slots (at most all of them)
        every_bar,  // each bar decides for itself, so any slot
    };
    std::string_view export_name;
    Kind kind;
    int parameter;
    int offset;
};

// One per indicator of the table (warm_ups.cpp, generated from it).
std::span<const WarmUp> warm_ups();

}  // namespace kq::python

#endif
