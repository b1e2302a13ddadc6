/*
 * Writes the manual page as roff by walking the CLI11 app: its description, its options, then each
 * command with its aliases and options, and last the footer. It works on an app that is declared
 * but not parsed, so defaults and commands are read from the declarations.
 */
#include "man_page.h"

#include <string>

namespace kq::host {

namespace {

// Text as roff shows it literally: no line may start a request.
std::string roff(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        // A bare backslash would start an escape, and a bare hyphen may print as a typographic one
        // that cannot be pasted into a shell.
        if (c == '\\')
            escaped += "\\e";
        else if (c == '-')
            escaped += "\\-";
        else
            escaped += c;
    }
    // The zero-width \& keeps a first character from being taken as a request: ".5" becomes
    // "\&.5".
    if (!escaped.empty() && (escaped.front() == '.' || escaped.front() == '\'')) escaped.insert(0, "\\&");
    return escaped;
}

void options(const CLI::App& app, std::ostream& out)
{
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 hides options with an empty group from the help, and the positional FILE is
        // already in the synopsis.
        if (option->get_group().empty() || option->get_positional()) continue;
        out << ".TP\n.B " << roff(option->get_name(false, true));
        const std::string type = option->get_type_name();
        // A flag takes no value, so its expected maximum is 0 and no type follows its name.
        if (!type.empty() && option->get_expected_max() != 0) out << " \\fI" << roff(type) << "\\fR";
        out << '\n' << roff(option->get_description());
        if (!option->get_default_str().empty()) out << " (default: " << roff(option->get_default_str()) << ")";
        out << '\n';
    }
}

}  // namespace

void write_man_page(const CLI::App& app, std::ostream& out)
{
    out << ".TH KQ 1 \"\" \"kq " KQ_INDS_VERSION "\" \"User Commands\"\n";
    out << ".SH NAME\nkq \\- the kq_inds indicators over CSV files of bars\n";
    out << ".SH SYNOPSIS\n.B kq\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR] \\fIFILE\\fR...\n";
    out << ".SH DESCRIPTION\n" << roff(app.get_description()) << '\n';
    out << ".SH OPTIONS\n";
    options(app, out);
    out << ".SH COMMANDS\n";
    // The filter that accepts everything is needed: without one, get_subcommands returns only the
    // commands that were parsed.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        std::string names = command->get_name();
        for (const std::string& alias : command->get_aliases()) names += ", " + alias;
        out << ".SS " << roff(names) << '\n' << roff(command->get_description()) << '\n';
        options(*command, out);
    }
    out << ".SH EXIT STATUS\n" << roff(app.get_footer()) << '\n';
}

}  // namespace kq::host
