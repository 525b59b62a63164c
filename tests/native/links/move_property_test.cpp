// Random moves on a generated workspace: every link that reached the moved
// document still reaches it afterwards, and nothing but link destinations
// changed in any document.

#include "index/front_matter.h"
#include "index/index_builder.h"
#include "index/link_resolution.h"
#include "index/metadata.h"
#include "index/text_helpers.h"
#include "links/commands.h"
#include "workspace/path_text.h"

#include "temp_workspace.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace brin;

namespace {

// Folders below the root end in a slash, so a path is plain concatenation of folder and file name.
// One folder has a space, which makes link destinations into it need encoding or angle brackets.
const std::vector<std::string> folders = { "", "notes/", "notes/deep/", "My Folder/" };

struct Doc {
    std::string relative;
    std::string stem;
};

// Drops folders from the end of the source's folder until the target lies below what is left,
// adding one "../" per dropped folder. From notes/deep/x.md to notes/y.md, "notes/deep/" shrinks
// to "notes/" and the result is "../y.md".
std::string relative_from(const std::string& from_relative, const std::string& to_relative)
{
    // For a document at the root rfind gives npos, and adding 1 wraps to 0, so the folder is empty
    // and the target comes back unchanged.
    auto from_folder = from_relative.substr(0, from_relative.rfind('/') + 1);
    std::string up;
    std::string rest = from_folder;
    while (!rest.empty()) {
        if (to_relative.starts_with(rest))
            break;
        // The search starts at size - 2 to step over the trailing slash. With no earlier slash the
        // npos + 1 wrap leaves an empty string, which ends the loop at the root.
        rest = rest.substr(0, rest.rfind('/', rest.size() - 2) + 1);
        if (rest.size() == 1 || rest.find('/') == std::string::npos)
            rest.clear();
        up += "../";
    }
    return up + to_relative.substr(rest.size());
}

// Spaces are the one character in the generated paths that a bare Markdown destination cannot
// hold. The inserted text has no space, so searching on from the same position ends.
std::string percent_spaces(std::string text)
{
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
        text.replace(at, 1, "%20");
    return text;
}

// One random engine makes all choices, so a seed names a whole scenario. The test goes on drawing
// from it after write, so an added or removed pick changes the later choices too, including which
// document moves and where.
class WorkspaceGenerator {
public:
    explicit WorkspaceGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    // Settles the names of all documents before composing text, so a link can point to a document
    // written later, or to its own document.
    std::vector<Doc> write(const TempWorkspace& workspace)
    {
        std::vector<Doc> docs;
        for (int i = 0; i < 10; ++i) {
            // The number keeps stems distinct, so a bare wiki link has a single candidate.
            std::string stem = (pick(2) ? "Note " : "note") + std::to_string(i);
            docs.push_back({ folders[pick(folders.size())] + stem + ".md", stem });
        }
        for (const auto& doc : docs) {
            std::string text = pick(2) ? "---\ntitle: T " + doc.stem + "\n---\n" : "";
            text += "# Heading of " + doc.stem + "\n\n";
            for (int l = 0; l < 6; ++l) {
                const auto& other = docs[pick(docs.size())];
                auto relative = relative_from(doc.relative, other.relative);
                switch (pick(6)) {
                case 0:
                    text += "See [[" + other.stem + "]] and ";
                    break;
                // The target is the root-relative path with the three characters of ".md" cut off.
                case 1:
                    text += "[[" + other.relative.substr(0, other.relative.size() - 3) + "#Part|label]] ";
                    break;
                case 2:
                    text += "[link](" + percent_spaces(relative) + ") ";
                    break;
                case 3:
                    // Angle brackets let the destination keep its spaces unencoded.
                    text += "[no ext](<" + relative.substr(0, relative.size() - 3) + ">)\n";
                    break;
                case 4:
                    // The second link stands in a code span, where Markdown sees plain text, so
                    // the move must leave it as it is.
                    text += "![embed](" + percent_spaces(relative) + "#frag) `[code](" + relative + ")`\n";
                    break;
                default:
                    // The loop number keeps reference labels apart within a document. The blank
                    // line is needed because a definition cannot interrupt a paragraph.
                    text += "[ref " + std::to_string(l) + "][r" + std::to_string(l) + "]\n\n[r" + std::to_string(l) + "]: " + percent_spaces(relative) + "\n";
                    break;
                }
            }
            // These bytes are not valid UTF-8 and must come through a rewrite unchanged.
            text += "\xFF tail \xC3\n";
            workspace.write(doc.relative, text);
        }
        return docs;
    }

    // Gives a value from 0 to n - 1. n must be at least 1, since n - 1 would wrap at 0.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

private:
    std::mt19937 m_random;
};

// For each document, which of its links (in range order) reach `target`.
std::map<std::string, std::vector<index::LinkKind>> kinds_before;
// Both maps are filled by links_reaching as a side result, at the same positions as the flags it
// returns. A later call overwrites the entries of the documents it visits.
std::map<std::string, std::vector<std::string>> targets_before;

// Parses the documents from disk again instead of using links held by the index, so the files must
// still be where that index says: the call for the old index has to come before the move.
std::map<std::string, std::vector<bool>> links_reaching(const index::WorkspaceIndex& workspace, const index::IndexDocument& target)
{
    auto keys = index::document_link_keys(target);
    std::map<std::string, std::vector<bool>> result;
    for (const auto& document : workspace.documents) {
        auto text = TempWorkspace::read_file(document.path);
        auto body = index::collect_headings_and_links(text, index::parse_front_matter(index::split_lines(text)).body_start_line);
        auto& reaches = result[document.path];
        kinds_before[document.path].clear();
        targets_before[document.path].clear();
        for (const auto& link : body.links) {
            kinds_before[document.path].push_back(link.kind);
            targets_before[document.path].push_back(link.target);
            bool reached = false;
            if (link.kind == index::LinkKind::wiki) {
                // A wiki link counts as reaching by name, when its normalised target is among the
                // keys of the document; a Markdown link has to resolve to its path.
                reached = keys.contains(index::normalize_link_target(link.target));
            } else {
                auto path = index::resolve_link_path(document.path, link.target);
                reached = path && index::link_path_names_document(*path, target.path);
            }
            reaches.push_back(reached);
        }
    }
    return result;
}

TEST(MoveProperty, LinksKeepReachingTheMovedDocument)
{
    setenv("XDG_DATA_HOME", "/tmp", 0);
    TempWorkspace data;
    // The first setenv keeps a value that is already set; this one replaces it, so version history
    // written by the moves lands in a temporary folder that outlives the workspaces.
    setenv("XDG_DATA_HOME", data.root().c_str(), 1);
    int checked = 0;
    for (unsigned seed = 0; seed < 16; ++seed) {
        TempWorkspace workspace;
        WorkspaceGenerator generator(seed);
        auto docs = generator.write(workspace);
        const auto& moved = docs[generator.pick(docs.size())];
        std::string new_stem = "Moved " + std::to_string(seed);
        // No generated folder is called "sub", so the destination is free and both the folder and
        // the name change with each move.
        std::string destination = folders[generator.pick(folders.size())] + "sub/" + new_stem + ".md";

        auto before = index::build_workspace_index({ workspace.root() }).value();
        auto moved_document = std::find_if(before.documents.begin(), before.documents.end(),
            [&](const auto& d) { return d.relative_path == moved.relative; });
        ASSERT_NE(moved_document, before.documents.end());
        auto reached_before = links_reaching(before, *moved_document);
        // Copies are needed because the second links_reaching call overwrites the globals.
        auto kinds = kinds_before;
        auto targets = targets_before;
        std::map<std::string, std::string> texts_before;
        for (const auto& document : before.documents)
            texts_before[document.path] = TempWorkspace::read_file(document.path);

        auto result = workspace::plan_move_with_link_rewrites({ "move", workspace.root(), moved.relative, destination, true, true, std::nullopt });
        ASSERT_TRUE(result) << "seed " << seed << ": " << result.error().message();
        ASSERT_FALSE(result->rewrite_plan_truncated);

        auto after = index::build_workspace_index({ workspace.root() }).value();
        auto new_document = std::find_if(after.documents.begin(), after.documents.end(),
            [&](const auto& d) { return d.relative_path == destination; });
        ASSERT_NE(new_document, after.documents.end());
        auto reached_after = links_reaching(after, *new_document);
        for (auto& [path, reaches] : reached_before) {
            bool is_moved = path == moved_document->path;
            auto now = is_moved ? new_document->path : path;
            // Equal counts let index i stand for the same link before and after the move.
            ASSERT_EQ(reached_after[now].size(), reaches.size()) << "seed " << seed << " " << now;
            // Wiki links inside the moved document are left as written.
            for (std::size_t i = 0; i < reaches.size(); ++i) {
                if (reaches[i] && !(is_moved && kinds[path][i] == index::LinkKind::wiki)) {
                    EXPECT_TRUE(reached_after[now][i]) << "seed " << seed << " " << now << " link " << i << " " << targets[path][i];
                }
            }

            // Only destination bytes changed, and the label of a wiki link
            // that showed its old target: splice the new destinations into
            // the old text and get the new text back.
            const auto& old_text = texts_before[path];
            auto new_text = TempWorkspace::read_file(now);
            auto old_links = index::collect_headings_and_links(old_text, index::parse_front_matter(index::split_lines(old_text)).body_start_line).links;
            auto new_links = index::collect_headings_and_links(new_text, index::parse_front_matter(index::split_lines(new_text)).body_start_line).links;
            ASSERT_EQ(old_links.size(), new_links.size());
            // A wiki link's piece runs from its target to its closing brackets.
            auto wiki_end = [](const std::string& text, const index::LinkRecord& link) {
                return link.kind == index::LinkKind::wiki ? text.find("]]", link.end) : static_cast<std::size_t>(link.end);
            };
            // Pairs a link's range in the old text with what stands there in the new one. For
            // [[Note 1]] turned into [[Moved 0|Note 1]] the replacement is "Moved 0|Note 1", so an
            // added label is covered as well.
            std::vector<std::pair<index::LinkRecord, std::string>> pieces;
            for (std::size_t i = 0; i < old_links.size(); ++i) {
                if (old_links[i].kind == index::LinkKind::wiki && !old_links[i].label && new_links[i].target != old_links[i].target) {
                    EXPECT_EQ(new_links[i].label, old_links[i].target) << "seed " << seed << " " << now << ": the words the link showed";
                }
                pieces.push_back({ old_links[i], new_text.substr(new_links[i].start, wiki_end(new_text, new_links[i]) - new_links[i].start) });
                pieces.back().first.end = wiki_end(old_text, old_links[i]);
            }
            // The splice below walks forward through the old text and needs ascending starts.
            std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
            std::string spliced;
            std::size_t at = 0;
            for (const auto& [link, replacement] : pieces) {
                if (link.start < at)
                    continue; // a definition shared by two links
                // Here "at" is the first byte of the old text not yet copied, so text between
                // links is taken over unchanged and a stray edit there shows up in the comparison.
                spliced += old_text.substr(at, link.start - at) + replacement;
                at = link.end;
            }
            spliced += old_text.substr(at);
            EXPECT_EQ(spliced, new_text) << "seed " << seed << " " << now;
            ++checked;
        }
    }
    // Fails if the loops above compared no document at all.
    EXPECT_GT(checked, 0);
}

} // namespace
