#include "support/documents.h"

#include <gtest/gtest.h>

namespace brin::support {
namespace {

TEST(SupportedDocument, LooksOnlyAtTheLastExtensionLowerCased)
{
    struct Case {
        std::string path;
        bool document;
    } cases[] = {
        { "/notes/a.md", true },
        { "Notes.MARKDOWN", true },
        { "x.Mdown", true },
        { "x.mkd", true },
        { "x.txt", true },
        { "x.m\xE2\x84\xAA" "d", true },   // KELVIN SIGN lower-cases to k
        { ".md", false },
        { "/notes/.md", false },
        { "notes.md.bak", false },
        { "notes", false },
        { "notes.", false },
        { "notes.pdf", false },
        { "/dir.md/notes", false },
        { "notes.m\xFF", false },          // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_supported_document(c.path), c.document) << c.path;
}

TEST(PathText, ReplacesInvalidBytes)
{
    EXPECT_EQ(path_to_string("/tmp/caf\xC3\xA9.md"), "/tmp/caf\xC3\xA9.md");
    EXPECT_EQ(path_to_string("/tmp/a\xFF.md"), "/tmp/a\xEF\xBF\xBD.md");
}

} // namespace
} // namespace brin::support
