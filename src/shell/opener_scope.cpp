/*
 * Reads the arguments of an opener call and checks them against the call's scope, giving back
 * either the values to use or an error that names the refused one.
 */
#include "shell/opener_scope.h"

namespace brin::shell {

using support::Error;

support::Result<std::string> url_to_open(const ServiceCall& call)
{
    support::CommandArgs args("plugin:opener|" + call.operation, call.arguments);
    auto url = BRIN_TRY(args.required<std::string>("url"));
    if (!call.scopes.admits(url, matches_glob))
        return Error("Not allowed to open url " + url);
    return url;
}

support::Result<std::vector<std::string>> paths_to_reveal(const ServiceCall& call, const PathMatcher& home_paths)
{
    support::CommandArgs args("plugin:opener|" + call.operation, call.arguments);
    auto paths = BRIN_TRY(args.required<std::vector<std::string>>("paths"));
    // One refused path fails the whole call before any is returned; an empty list passes.
    for (const auto& path : paths) {
        if (!home_paths.admits(call.scopes, path))
            return Error("Not allowed to open path " + path);
    }
    return paths;
}

} // namespace brin::shell
