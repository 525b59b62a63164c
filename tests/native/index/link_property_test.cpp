// Generated and mutated documents: every recorded link range must lie on
// character boundaries and hold exactly the destination as written, since
// a rename rewrites those bytes. For unmutated documents every generated
// link must also be found, at exactly the range where it was written.

#include "index/front_matter.h"
#include "index/metadata.h"
#include "index/text_helpers.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace brin::index;

namespace {

// A document together with the ranges its links must be found at. Each pair holds byte offsets,
// start included and end excluded, so a four-byte destination written at offset 10 is {10, 14}.
struct Generated {
    std::string text;
    std::set<std::pair<std::size_t, std::size_t>> expected; // destination ranges
};

// Writes a random Markdown document piece by piece and notes where each destination lands.
// document() picks the blocks, paragraph() and inline_link() fill them, and record() is the single
// place that adds to the expected ranges. The helpers all append through m_out, so they may run
// only while document() is building. The seed decides every choice, so a failing seed reported by
// a test can be run again.
class DocumentGenerator {
public:
    explicit DocumentGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    Generated document()
    {
        Generated out;
        m_out = &out;
        std::string newline = pick(2) ? "\r\n" : "\n";
        if (pick(3) == 0)
            out.text += "---" + newline + "title: T" + newline + "tags: [a, b]" + newline + "---" + newline;
        int blocks = 1 + pick(8);
        for (int b = 0; b < blocks; ++b) {
            switch (pick(7)) {
            case 0:
                m_single_line = true;
                out.text += "# Heading " + word() + " ";
                inline_link();
                m_single_line = false;
                break;
            case 1:
                // Link syntax in a code block is written directly, not through record(), because
                // it is not expected as a link.
                out.text += "```" + newline + "[no](code.md) [[nowiki]]" + newline + "```";
                break;
            case 2:
                out.text += "> ";
                // The line break carries the quote marker, and in the list case below the
                // indentation, so that continued lines stay inside their block.
                paragraph(newline + "> ");
                break;
            case 3:
                out.text += "- ";
                paragraph(newline + "  ");
                break;
            case 4:
                out.text += "| a | b |" + newline + "|---|---|" + newline + "| ";
                m_single_line = true;
                inline_link();
                m_single_line = false;
                out.text += " | x |";
                break;
            // Two of the seven picks land here, which makes plain paragraphs twice as likely as
            // any other block.
            default:
                paragraph(newline);
                break;
            }
            out.text += newline + newline;
        }
        // Reference definitions come last, after the blank line that ends the final block. The
        // expected range of a reference link is the destination in its definition, not the place
        // of use, so several uses of one label share one range.
        if (!m_definitions.empty()) {
            for (const auto& label : m_definitions) {
                out.text += "[" + label + "]: ";
                record(dest());
                out.text += newline;
            }
            m_definitions.clear();
        }
        return out;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::string word()
    {
        // The entry with the bare CR must stay last: pick(7) leaves it out by never reaching index
        // 7.
        static const char* words[] = { "alpha", "Bëta", "γάμμα", "日本", "x", "note", "NUL\0x", "cr\rx" };
        // Headings and table rows end at any line end, a bare CR included.
        auto chosen = std::string(words[pick(m_single_line ? 7 : 8)]);
        // Conversion from a C string stops at the NUL, so the entry arrives as "NUL" and serves as
        // a marker, replaced by five bytes that really contain a zero.
        if (chosen.starts_with("NUL"))
            return std::string("nul\0x", 5);
        return chosen;
    }

    std::string dest()
    {
        // Each entry must equal the target the extraction reports, since check_ranges compares the
        // two byte for byte; "%20" therefore has to come back undecoded.
        static const char* dests[] = { "a.md", "dir/Old%20Note.md", "ñ/b.md#part", "../up.md?x=1", "c", "é.md" };
        return dests[pick(6)];
    }

    void record(const std::string& destination)
    {
        // The start is the text's length before the append, so the range must be taken first.
        m_out->expected.insert({ m_out->text.size(), m_out->text.size() + destination.size() });
        m_out->text += destination;
    }

    void inline_link()
    {
        std::string& t = m_out->text;
        switch (pick(6)) {
        case 0:
            t += "[" + word() + "](";
            record(dest());
            t += ")";
            break;
        case 1:
            t += "![img " + word() + "](<";
            record(dest());
            t += "> \"title\")";
            break;
        case 2: {
            t += "[[";
            // Blanks before the target, and the one before the bar, stay outside the recorded
            // range, while a "#Part" suffix belongs to it.
            t += pick(2) ? "  " : "";
            std::string target = pick(2) ? "Old Note" : "Ölé#Part";
            record(target);
            // Wiki links end at the line, so their labels hold no line break.
            t += pick(2) ? " |" + std::string(pick(2) ? "label" : "ünï") + "]]" : "]]";
            break;
        }
        case 3: {
            std::string label = "ref" + std::to_string(pick(3));
            t += "[text][" + label + "]";
            // Only the label is remembered here; document() writes the definition and records its
            // range. With three possible labels, repeats are common and the set keeps one of each.
            m_definitions.insert(label);
            break;
        }
        case 4:
            t += "`[in](code.md) [[code]]`";
            break;
        default:
            t += "[outer [nested] text](";
            record(dest());
            t += ")";
            break;
        }
    }

    void paragraph(const std::string& line_break)
    {
        int parts = 1 + pick(5);
        for (int i = 0; i < parts; ++i) {
            m_out->text += word() + " ";
            // A quarter of the parts are links whose text crosses a line break, a fifth of the
            // rest are code spans that do so, and the remainder go to inline_link().
            if (pick(4) == 0) {
                // A link whose text spans lines.
                m_out->text += "[two" + line_break + "lines](";
                record(dest());
                m_out->text += ")";
            } else if (pick(5) == 0) {
                m_out->text += "`code" + line_break + "span` ";
            } else {
                inline_link();
            }
            m_out->text += pick(3) == 0 ? line_break : " ";
        }
    }

    std::mt19937 m_random;
    Generated* m_out = nullptr;
    std::set<std::string> m_definitions;
    bool m_single_line = false;
};

// Tells whether a byte position falls between UTF-8 characters. Continuation bytes have the form
// 10xxxxxx, so in "é", stored as C3 A9, position 0 qualifies and position 1 does not. The end of
// the text counts as a boundary and is tested first; pos must not exceed the size.
bool on_boundary(const std::string& text, std::size_t pos)
{
    return pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

void check_ranges(const std::string& text, const BodyMetadata& body, const std::string& context)
{
    for (const auto& link : body.links) {
        // These two assertions guard the lines after them: a start beyond the end would wrap the
        // subtraction, and an end beyond the text would break on_boundary. A failure leaves only
        // this function, and the calling test goes on.
        ASSERT_LE(link.start, link.end) << context;
        ASSERT_LE(link.end, text.size()) << context;
        EXPECT_TRUE(on_boundary(text, link.start) && on_boundary(text, link.end)) << context;
        EXPECT_EQ(text.substr(link.start, link.end - link.start), link.target) << context;
    }
}

BodyMetadata scan(const std::string& text)
{
    // Scanning from the body start keeps the front matter out, and the recorded offsets still
    // count from the beginning of the whole text.
    return collect_headings_and_links(text, parse_front_matter(split_lines(text)).body_start_line);
}

TEST(LinkRanges, GeneratedDocumentsRecordEveryLinkAtItsExactRange)
{
    for (unsigned seed = 0; seed < 400; ++seed) {
        DocumentGenerator generator(seed);
        auto generated = generator.document();
        auto body = scan(generated.text);
        std::string context = "seed " + std::to_string(seed) + ":\n" + generated.text;
        check_ranges(generated.text, body, context);
        std::set<std::pair<std::size_t, std::size_t>> found;
        for (const auto& link : body.links)
            found.insert({ link.start, link.end });
        // Expected ranges are looked up among those found, not the reverse. Any additional link is
        // held only to the checks in check_ranges.
        for (const auto& range : generated.expected)
            EXPECT_TRUE(found.contains(range)) << context << "\nmissing range " << range.first << "-" << range.second << " '" << generated.text.substr(range.first, range.second - range.first) << "' line " << std::count(generated.text.begin(), generated.text.begin() + static_cast<long>(range.first), '\n') + 1;
    }
}

TEST(LinkRanges, MutatedDocumentsNeverRecordWrongBytes)
{
    using namespace std::string_view_literals;
    // The last entry needs the sv suffix: its length of one is kept, whereas a plain "\0" would
    // convert to an empty view.
    static constexpr std::string_view inserts[] = { "[", "]", "(", ")", "`", "<", ">", "!", "|", "#", "\n", "\r", "\r\n", "   ", "[[", "]]", "](", "> ", "    ", "é", "\0"sv };
    std::mt19937 random(99);
    for (unsigned seed = 0; seed < 400; ++seed) {
        // The offset keeps these seeds apart from the 0 to 399 used by the test above.
        DocumentGenerator generator(seed + 1000);
        std::string text = generator.document().text;
        int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t at = random() % text.size();
            // Moving back to the start of a character, and below erasing up to the next one, keeps
            // the text valid UTF-8 through all edits.
            while (at > 0 && !on_boundary(text, at))
                --at;
            if (random() % 3 == 0) {
                std::size_t end = at + 1;
                while (end < text.size() && !on_boundary(text, end))
                    ++end;
                text.erase(at, end - at);
            } else {
                text.insert(at, inserts[random() % std::size(inserts)]);
            }
        }
        // Edits shift offsets and can make or break links, so the generator's ranges no longer
        // apply; each link found is checked only against its own bytes.
        check_ranges(text, scan(text), "mutated seed " + std::to_string(seed) + ":\n" + text);
    }
}

} // namespace
