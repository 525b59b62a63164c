#include "shell/path_scope.h"

namespace brin::shell {

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> split(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool match_parts(const std::vector<std::string_view>& pattern, std::size_t p,
    const std::vector<std::string_view>& path, std::size_t t)
{
    if (p == pattern.size())
        return t == path.size();
    if (pattern[p] == "**") {
        for (std::size_t skip = t; skip <= path.size(); ++skip) {
            if (match_parts(pattern, p + 1, path, skip))
                return true;
        }
        return false;
    }
    return t < path.size() && matches_glob(pattern[p], path[t]) && match_parts(pattern, p + 1, path, t + 1);
}

} // namespace

PathMatcher::PathMatcher(const fs::path& home)
{
    if (auto lexical = normalise(home.string()))
        m_homes.push_back(*lexical);
    std::error_code error;
    auto canonical = fs::canonical(home, error);
    if (!error && (m_homes.empty() || canonical.string() != m_homes.front()))
        m_homes.push_back(canonical.string());
}

std::optional<std::string> PathMatcher::normalise(std::string_view path)
{
    fs::path given(path);
    if (!given.is_absolute())
        return std::nullopt;
    auto text = given.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool PathMatcher::matches(std::string_view pattern, std::string_view normalised_path) const
{
    auto path = split(normalised_path);
    if (!pattern.starts_with("$HOME"))
        return match_parts(split(pattern), 0, path, 0);
    // A home folder that is not known matches nothing.
    for (const auto& home : m_homes) {
        if (match_parts(split(home + std::string(pattern.substr(5))), 0, path, 0))
            return true;
    }
    return false;
}

bool PathMatcher::admits(const CallScopes& scopes, std::string_view path) const
{
    auto normalised = normalise(path);
    if (!normalised)
        return false;
    return scopes.admits(*normalised, [this](std::string_view pattern, std::string_view subject) { return matches(pattern, subject); });
}

bool FsScope::admits(const CallScopes& scopes, std::string_view path) const
{
    if (m_matcher.admits(scopes, path))
        return true;
    auto normalised = PathMatcher::normalise(path);
    std::lock_guard lock(m_mutex);
    return normalised && m_files.contains(*normalised);
}

support::Result<void> FsScope::allow_file(std::string_view path)
{
    auto normalised = PathMatcher::normalise(path);
    if (!normalised)
        return support::Error("not an absolute path: " + std::string(path));
    std::lock_guard lock(m_mutex);
    m_files.insert(*normalised);
    return {};
}

} // namespace brin::shell
