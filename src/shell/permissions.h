#pragma once
// Which window may call which shell service operation ("plugin:fs|read_file"),
// and the scopes that limit file and address operations. Nothing is allowed
// without an entry; the application's own commands are not in this table.
//
//   auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
//   if (!scopes) reject("Command plugin:fs|read_file not allowed by ACL");

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::shell {

/// Allow and deny patterns: paths ("$HOME/**") or addresses ("https://*").
struct Scope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct PermissionGrant {
    std::string window_pattern;  // "main" or "print-*"
    std::optional<unsigned> scope_id;
};

/// The scopes that go with one permitted call: the command scopes of the
/// entries that matched and the service's global scope.
struct CallScopes {
    std::vector<Scope> scopes;

    /// Some allow pattern admits `subject` and no deny pattern does.
    /// `matches(pattern, subject)` decides one pattern.
    template<typename Match>
    bool admits(std::string_view subject, Match matches) const
    {
        bool allowed = false;
        for (const auto& scope : scopes) {
            for (const auto& pattern : scope.deny) {
                if (matches(pattern, subject))
                    return false;
            }
            for (const auto& pattern : scope.allow)
                allowed = allowed || matches(pattern, subject);
        }
        return allowed;
    }
};

class PermissionTable {
public:
    /// The application's table: the main window's and print windows' rights.
    static const PermissionTable& application();

    /// None when no entry of `command_key` matches `window_label`.
    std::optional<CallScopes> check(std::string_view command_key, std::string_view window_label) const;

    std::size_t key_count() const { return m_entries.size(); }
    std::size_t entry_count() const;

    void add(std::string key, PermissionGrant grant) { m_entries[std::move(key)].push_back(std::move(grant)); }
    void add_command_scope(unsigned id, Scope scope) { m_command_scopes[id] = std::move(scope); }
    void add_global_scope(std::string service, Scope scope) { m_global_scopes[std::move(service)] = std::move(scope); }

private:
    std::map<std::string, std::vector<PermissionGrant>, std::less<>> m_entries;
    std::map<unsigned, Scope> m_command_scopes;
    std::map<std::string, Scope, std::less<>> m_global_scopes;
};

/// Glob over a whole text: "*" matches any run of characters.
bool matches_glob(std::string_view pattern, std::string_view text);

} // namespace brin::shell
