#pragma once
// Strict JSON input. Output needs nothing beyond `Json` (command_args.h),
// which keeps keys in the order they were written: `dump()` is the compact
// form, `dump(2)` the two-space indented one.

#include "support/command_args.h"
#include "support/result.h"

#include <string_view>

namespace brin::support {

/// Arrays and objects nested deeper than this are refused by the strict
/// readers below.
inline constexpr std::size_t kMaxJsonDepth = 256;

/// Parses exactly one JSON value; white space may surround it, nothing
/// else may follow. A key that occurs twice in one object fails with
/// "duplicate field `{key}`"; other faults give the parser's own
/// description ("parse error at line 1, column 2: ..."); nesting past
/// kMaxJsonDepth fails with "nested deeper than 256 levels". Strings must
/// be valid UTF-8.
Result<Json> parse_json_strict(std::string_view text);

/// Reads the argument object a page sent with `command` as strictly as
/// parse_json_strict. A repeated key is refused naming the argument that
/// holds it, as any other fault of an argument is: "invalid args `query`
/// for command `query_workspace_index`: duplicate field `tags`".
Result<Json> parse_command_arguments(std::string_view command, std::string_view text);

} // namespace brin::support
