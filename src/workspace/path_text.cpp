/*
 * Works on paths purely as text, without asking the file system, so links and ".." are not
 * resolved. `components_of` splits a path into names, and the parent, file name, comparison and
 * prefix functions work on that list, which makes repeated or trailing slashes irrelevant to them.
 * The names are views into the caller's string and must not outlive it.
 */
#include "workspace/path_text.h"

#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <span>

namespace brin::workspace {

std::optional<std::string> extension_of(std::string_view path)
{
    auto name = file_name_of(path);
    if (!name)
        return std::nullopt;
    // The last dot counts: "a.b.md" gives "md". A name whose only dot comes first, such as ".md",
    // has no extension, while "a." has an empty one.
    auto dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name->substr(dot + 1);
}

namespace {

bool extension_in(std::string_view path, std::span<const std::string_view> allowed)
{
    auto extension = extension_of(path);
    if (!extension)
        return false;
    std::string lowered = *extension;
    // Text that the UTF-8 repair would change is not valid, and so matches no extension.
    if (support::make_valid_utf8(lowered) != lowered)
        return false;
    // Only ASCII letters are lowered, independent of the locale; the allowed list must therefore
    // be in lower case.
    for (auto& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return std::find(allowed.begin(), allowed.end(), lowered) != allowed.end();
}

constexpr std::array<std::string_view, 4> markdown_extensions { "md", "markdown", "mdown", "mkd" };

} // namespace

bool is_markdown_document(std::string_view path)
{
    return extension_in(path, markdown_extensions);
}

PathComponents components_of(std::string_view path)
{
    PathComponents result;
    result.rooted = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    // `start` may equal the size, which yields one last empty segment that is dropped. "/a//b/"
    // gives the segments "", "a", "", "b" and "", of which "a" and "b" remain.
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        auto segment = path.substr(start, end - start);
        // A "." survives only as the very first segment of a relative path.
        if (!segment.empty() && (segment != "." || start == 0))
            result.names.push_back(segment);
        start = end + 1;
    }
    return result;
}

namespace {

std::string assemble(bool rooted, std::span<const std::string_view> names)
{
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += '/';
        out += names[i];
    }
    return out;
}

} // namespace

// "/a" has the parent "/", "a" has the parent "", and "/" or "" has none, so callers must tell an
// empty parent from a missing one.
std::optional<std::string> parent_of(std::string_view path)
{
    auto parts = components_of(path);
    if (parts.names.empty())
        return std::nullopt;
    parts.names.pop_back();
    return assemble(parts.rooted, parts.names);
}

std::optional<std::string> file_name_of(std::string_view path)
{
    auto parts = components_of(path);
    if (parts.names.empty())
        return std::nullopt;
    auto last = parts.names.back();
    // These name a folder relative to another place, not an entry of their own.
    if (last == "." || last == "..")
        return std::nullopt;
    return std::string(last);
}

// An empty base gives the name alone, and a base ending in '/' gets no second slash.
std::string join_path(std::string_view base, std::string_view name)
{
    std::string out(base);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool same_path(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    auto left = components_of(a);
    auto right = components_of(b);
    // "/a//b/" equals "/a/b", but "a/../b" differs from "b".
    return left.rooted == right.rooted && left.names == right.names;
}

std::optional<std::vector<std::string_view>> strip_path_prefix(std::string_view path, std::string_view prefix)
{
    auto whole = components_of(path);
    auto head = components_of(prefix);
    if (whole.rooted != head.rooted || whole.names.size() < head.names.size())
        return std::nullopt;
    // The size check above keeps this from reading past the end of `whole`. Comparing names and
    // not characters stops "/w/ab" from matching the prefix "/w/a"; equal paths give an empty
    // list, not none.
    if (!std::equal(head.names.begin(), head.names.end(), whole.names.begin()))
        return std::nullopt;
    return std::vector<std::string_view>(whole.names.begin() + static_cast<std::ptrdiff_t>(head.names.size()), whole.names.end());
}

bool path_starts_with(std::string_view path, std::string_view prefix)
{
    return strip_path_prefix(path, prefix).has_value();
}

// The result has no leading slash even for an absolute path: "/w//a/" becomes "w/a".
std::string join_path_components(std::string_view path)
{
    auto parts = components_of(path);
    return support::make_valid_utf8(assemble(false, parts.names));
}

std::string percent_encode_path(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        // A plain char may be negative for bytes above 127, which would break the index into `hex`
        // below.
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            // Each byte is encoded by itself: a space (0x20) becomes "%20", and a two-byte UTF-8
            // character becomes two escapes. '/' stays plain so that the path keeps its structure.
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

} // namespace brin::workspace
