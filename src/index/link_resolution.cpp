/*
 * Turns link text into comparable forms in two ways. Wiki-style targets become lower-case keys,
 * matched against the set of keys a document answers to. Markdown targets become paths resolved
 * from the linking document's folder, which are then compared with a document's path. All of it
 * works on text alone, without asking the file system.
 */
#include "index/link_resolution.h"

#include "index/text_helpers.h"
#include "index/unicode_text.h"
#include "support/utf8.h"
#include "workspace/path_text.h"

#include <algorithm>

namespace brin::index {

namespace {

// A leading dot does not start an extension: `.notes` stays whole, while `a.b.md` gives `a.b`.
std::string file_stem(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name);
    return std::string(name.substr(0, dot));
}

bool has_extension(std::string_view name)
{
    auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0;
}

} // namespace

// `./Plans\Q3.MD#Goals` becomes `plans/q3`. The order matters: backslashes are turned before `./`
// is stripped, and case is lowered before the suffixes are compared.
std::string normalize_link_target(std::string_view target)
{
    auto cut = target.find_first_of("#|");
    std::string text(trim_white_space(target.substr(0, cut)));
    std::replace(text.begin(), text.end(), '\\', '/');
    std::size_t start = 0;
    while (text.compare(start, 2, "./") == 0)
        start += 2;
    text = lower_case(std::string_view(text).substr(start));
    for (std::string_view suffix : { ".md", ".markdown", ".mdown", ".mkd" }) {
        if (text.ends_with(suffix)) {
            text.resize(text.size() - suffix.size());
            // One suffix at most is removed, so `a.md.md` gives `a.md`.
            break;
        }
    }
    return text;
}

std::set<std::string> document_link_keys(std::string_view relative_path, std::string_view name, std::string_view title)
{
    std::set<std::string> keys {
        normalize_link_target(relative_path),
        normalize_link_target(name),
        normalize_link_target(title),
    };
    // Adds the bare name for extensions the normalization keeps: `plan.txt` answers to `plan` too.
    if (has_extension(name))
        keys.insert(normalize_link_target(file_stem(name)));
    return keys;
}

std::set<std::string> document_link_keys(const IndexDocument& document)
{
    return document_link_keys(document.relative_path, document.name, document.title);
}

std::optional<std::string> resolve_link_path(std::string_view document_path, std::string_view target)
{
    if (is_external_link_target(target))
        return std::nullopt;
    // Cut before decoding, so an encoded `%23` stays part of the file name instead of starting a
    // fragment.
    auto path_part = trim_white_space(target.substr(0, target.find_first_of("#?")));
    if (path_part.empty())
        return std::nullopt;
    std::string decoded = support::percent_decode_lossy(path_part);
    std::replace(decoded.begin(), decoded.end(), '\\', '/');
    auto folder = workspace::parent_of(document_path);
    if (!folder)
        return std::nullopt;
    std::string joined = decoded.starts_with('/') ? decoded : workspace::join_path(*folder, decoded);

    bool rooted = joined.starts_with('/');
    // The parts are views into `joined`, which must stay unchanged until the result is put
    // together. `/n/a/../b.md` pushes `n` and `a`, pops `a`, pushes `b.md` and gives `/n/b.md`.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                continue;
            continue;
        }
        parts.push_back(part);
    }
    std::string result = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        result += (i ? "/" : "") + std::string(parts[i]);
    return result;
}

bool link_path_names_document(std::string_view candidate, std::string_view document_path)
{
    if (workspace::same_path(candidate, document_path))
        return true;
    auto name = workspace::file_name_of(candidate);
    if (!name)
        return false;
    // Only a name without an extension is tried again with `.md`: `/n/plan` can name `/n/plan.md`,
    // but `/n/v1.2` must match as written.
    auto dot = name->rfind('.');
    if (dot != std::string::npos && dot != 0)
        return false;
    return workspace::same_path(std::string(candidate) + ".md", document_path);
}

} // namespace brin::index
