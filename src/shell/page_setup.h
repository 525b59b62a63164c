#pragma once
// The paper a print window's page asks for. WebKitGTK lays pages out on the
// print operation's page setup and leaves the CSS `@page` size aside, so the
// shell reads the page's rule and presets the print dialog from it.

#include <array>
#include <optional>
#include <string>

namespace brin::shell {

/// A page's `@page` rule as its style sheets give it: the `size` descriptor
/// and the four margins (top, right, bottom, left), each empty when unset.
struct PageRule {
    std::string size;
    std::array<std::string, 4> margins;
};

enum class PageOrientation { Portrait, Landscape };

/// What the print dialog starts with; every part left empty keeps GTK's default.
struct PageSetup {
    std::string paper;  // GTK's paper name, e.g. "iso_a5"
    std::optional<PageOrientation> orientation;
    std::array<std::optional<double>, 4> margins_mm;  // top, right, bottom, left

    bool operator==(const PageSetup&) const = default;
};

/// Named CSS page sizes (A3 … ledger, any case) and the words portrait and
/// landscape; absolute lengths for margins. A size or margin that cannot be
/// read, "auto" or a percentage leaves that part to the default.
PageSetup page_setup_from_rule(const PageRule& rule);

} // namespace brin::shell
