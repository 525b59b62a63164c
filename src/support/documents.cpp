/*
 * Judges from a path's name whether it is a supported document, refuses path text with an embedded
 * NUL, and renders paths as valid UTF-8.
 */
#include "support/documents.h"

#include "support/utf8.h"

#include <array>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace brin::support {

bool is_supported_document(const std::filesystem::path& path)
{
    const std::string name = path.filename().native();
    auto dot = name.rfind('.');
    // The last dot decides: "a.txt.MD" is tested as "MD", "a.md.gz" as "gz".
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string extension = name.substr(dot + 1);
    // Checked before the conversion because fromUTF8 substitutes invalid bytes instead of failing.
    if (!is_valid_utf8(extension))
        return false;
    std::string lowered;
    // The root locale keeps the result independent of the user's language settings.
    icu::UnicodeString::fromUTF8(extension).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    static constexpr std::array<std::string_view, 5> kExtensions { "md", "markdown", "mdown", "mkd", "txt" };
    for (auto known : kExtensions) {
        if (lowered == known)
            return true;
    }
    return false;
}

Result<void> check_path_text(std::string_view path)
{
    if (path.find('\0') != std::string_view::npos)
        return Error("path contains a NUL character");
    return {};
}

std::string path_to_string(const std::filesystem::path& path)
{
    return make_valid_utf8(path.native());
}

} // namespace brin::support
