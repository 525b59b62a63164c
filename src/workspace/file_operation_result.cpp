/*
 * Turns the record of a file operation into JSON: one function builds the object, the other dumps
 * that same object as text. The record itself is only read; the plan is built as a separate array
 * and then moved into the object.
 */
#include "workspace/file_operation_result.h"

namespace brin::workspace {

support::Json file_operation_result_json(const FileOperationResult& result)
{
    // Starting from array() makes an empty plan come out as [] and not as null.
    support::Json plan = support::Json::array();
    for (const auto& entry : result.rewrite_plan) {
        plan.push_back({
            { "documentPath", entry.document_path },
            { "line", entry.line },
            { "kind", entry.kind },
            { "from", entry.from },
            { "to", entry.to },
        });
    }
    support::Json json = support::Json::object();
    json["operation"] = result.operation;
    if (result.source_path)
        json["sourcePath"] = *result.source_path;
    json["destinationPath"] = result.destination_path;
    json["applied"] = result.applied;
    json["collisionChecked"] = result.collision_checked;
    json["linkRewritesApplied"] = result.link_rewrites_applied;
    json["rewritePlan"] = std::move(plan);
    json["rewritePlanTruncated"] = result.rewrite_plan_truncated;
    return json;
}

// The indent of -1 keeps the text on one line.
std::string write_file_operation_result(const FileOperationResult& result)
{
    // Paths are made valid UTF-8 before they reach the record; replacing
    // anyway keeps dump() from throwing on a record built elsewhere.
    return file_operation_result_json(result).dump(-1, ' ', false, support::Json::error_handler_t::replace);
}

} // namespace brin::workspace
