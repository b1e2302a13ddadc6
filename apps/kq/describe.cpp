/*
 * Turns the indicator table into the words a user reads: option names, help lines, ranges and the
 * full listing. Option names are built in column_option and constant_option, and the other
 * functions call these, so help and listing agree on them. list_indicators walks the table and
 * writes inputs through input_text and parameters through parameter_help.
 */
#include "describe.h"

namespace kq::host {

namespace {

// The rows of a file are what the core calls the size.
std::string bound_text(std::string_view expression)
{
    // Spaces are dropped and size becomes rows, so "size - 1" reads "rows-1". The step of 3 plus
    // the loop's own ++i passes the four letters.
    std::string text;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        if (expression.substr(i).starts_with("size")) {
            text += "rows";
            i += 3;
        }
        else if (expression[i] != ' ') {
            text += expression[i];
        }
    }
    return text;
}

std::string input_text(const api::Input& input)
{
    const std::optional<std::string> option = column_option(input);
    if (input.element == api::Element::integer) {
        // The option can be dereferenced here because column_option gives nothing only for real
        // inputs. Whichever source is the default comes first: the constant when the input names
        // no column, otherwise the column.
        const std::string constant = constant_option(input) + " " + std::to_string(input.constant);
        return input.column.empty() ? constant + " or " + *option + " NAME"
                                    : *option + " " + std::string(input.column) + " or " + constant;
    }
    return option ? *option + " " + std::string(input.column) : std::string(input.name);
}

}  // namespace

std::optional<std::string> column_option(const api::Input& input)
{
    // The series test comes first, so that input keeps --column even if its column has the same
    // name. An integer input skips both tests and always gets an option.
    if (input.element == api::Element::real) {
        if (input.name == "series") return "--column";
        if (input.name == input.column) return std::nullopt;
    }
    return "--" + std::string(input.name) + "-column";
}

std::string constant_option(const api::Input& input) { return "--" + std::string(input.constant_name); }

std::string column_help(const api::Input& input)
{
    if (input.element == api::Element::integer) return "the column of per-bar " + std::string(input.name);
    if (input.name == "series") return "the column of the input series";
    return "the column of the " + std::string(input.name) + " series";
}

std::string constant_help(const api::Input& input)
{
    return "the same " + constant_option(input).substr(2) + " at every bar";
}

std::string range_text(const api::Parameter& parameter)
{
    // A fixed maximum wins over an expression; with neither, only the lower bound is said.
    const std::string min = std::to_string(parameter.min);
    if (parameter.max) return min + " to " + std::to_string(*parameter.max);
    if (!parameter.max_expression.empty()) return min + " to " + bound_text(parameter.max_expression);
    return "at least " + min;
}

std::string parameter_help(const api::Parameter& parameter)
{
    return std::string(parameter.help) + ": " + range_text(parameter);
}

void list_indicators(std::ostream& out)
{
    for (const api::Indicator& indicator : api::indicators()) {
        out << indicator.export_name << " (kq " << indicator.command << "): " << indicator.summary << '\n';
        std::string inputs;
        for (const api::Input& input : indicator.inputs) inputs += (inputs.empty() ? "" : ", ") + input_text(input);
        out << "    inputs: " << inputs << '\n';
        for (const api::Parameter& parameter : indicator.parameters) {
            // Options are padded to 18 characters so the help lines up: "--period 14" has 11 and
            // gets 7 spaces. One of 18 or more gets a single space.
            const std::string option =
                "--" + std::string(parameter.name) + " " + std::to_string(parameter.default_value);
            out << "    " << option << std::string(option.size() < 18 ? 18 - option.size() : 1, ' ')
                << parameter_help(parameter) << '\n';
        }
    }
    out << "\nkq all FILE computes every one of them with these defaults. Warm-up bars are empty cells"
           " (--raw prints the NO_VALUE number instead).\n";
}

}  // namespace kq::host
