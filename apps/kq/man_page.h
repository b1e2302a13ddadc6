// kq's manual page, made from the same text as its --help, so the two never
// drift apart.
#ifndef KQ_APPS_KQ_MAN_PAGE_H
#define KQ_APPS_KQ_MAN_PAGE_H

#include <CLI/CLI.hpp>

#include <ostream>

namespace kq::host {

// roff for man(7), section 1.
void write_man_page(const CLI::App& app, std::ostream& out);

}  // namespace kq::host

#endif
