/*
 * Turns the size and margin texts of a page's rule into a paper name, an orientation and margins
 * in millimetres. page_setup_from_rule starts from an empty PageSetup, lets read_size fill paper
 * and orientation together or not at all, then converts each margin by itself, so an unreadable
 * one leaves the others standing. Both readers lower-case words and units before looking them up
 * in the lower-case tables.
 */
#include "shell/page_setup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>

namespace brin::shell {

namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The CSS named page sizes and GTK's names for the same paper.
constexpr std::pair<std::string_view, std::string_view> kPapers[] = {
    { "a3", "iso_a3" },
    { "a4", "iso_a4" },
    { "a5", "iso_a5" },
    { "b4", "iso_b4" },
    { "b5", "iso_b5" },
    { "jis-b4", "jis_b4" },
    { "jis-b5", "jis_b5" },
    { "letter", "na_letter" },
    { "legal", "na_legal" },
    { "ledger", "na_ledger" },
};

// Millimetres per unit of the absolute CSS lengths.
constexpr std::pair<std::string_view, double> kUnits[] = {
    { "mm", 1.0 },
    { "cm", 10.0 },
    { "q", 0.25 },
    { "in", 25.4 },
    { "pt", 25.4 / 72.0 },
    { "pc", 25.4 / 6.0 },
    { "px", 25.4 / 96.0 },
};

// The number ends at the first character from_chars cannot use, and the rest must equal a unit:
// "0.5in" splits into 0.5 and "in" and gives 12.7. "auto" has no number and "10%" no known unit,
// so both give nothing.
std::optional<double> millimetres(std::string_view length)
{
    double number = 0;
    auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), number);
    if (error != std::errc() || number < 0)
        return std::nullopt;
    std::string unit = lower(std::string_view(end, length.data() + length.size() - end));
    // Only zero may stand without a unit; a bare "5" matches nothing below.
    if (unit.empty() && number == 0)
        return 0.0;
    for (auto [name, factor] : kUnits) {
        if (unit == name)
            return number * factor;
    }
    return std::nullopt;
}

// `size` is a paper name, an orientation or both, in either order; anything
// else (lengths, "auto", a word we do not know) keeps the default paper.
void read_size(std::string_view size, PageSetup& setup)
{
    std::istringstream words { lower(size) };
    // Collected apart from `setup`, because a later word can still refuse the whole value: "a4
    // foo" returns with `setup` untouched.
    PageSetup read;
    for (std::string word; words >> word;) {
        if ((word == "portrait" || word == "landscape") && !read.orientation) {
            read.orientation = word == "landscape" ? PageOrientation::Landscape : PageOrientation::Portrait;
            continue;
        }
        auto paper = std::find_if(std::begin(kPapers), std::end(kPapers), [&](const auto& entry) { return entry.first == word; });
        // A repeated orientation also ends here, as it is no paper name.
        if (paper == std::end(kPapers) || !read.paper.empty())
            return;
        read.paper = paper->second;
    }
    setup.paper = read.paper;
    setup.orientation = read.orientation;
}

} // namespace

PageSetup page_setup_from_rule(const PageRule& rule)
{
    PageSetup setup;
    read_size(rule.size, setup);
    for (std::size_t side = 0; side < rule.margins.size(); ++side)
        setup.margins_mm[side] = millimetres(rule.margins[side]);
    return setup;
}

} // namespace brin::shell
