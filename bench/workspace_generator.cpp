/*
 * Fills a folder with generated Markdown files for the benchmarks, and runs an outside program
 * with its standard output thrown away. Both generators go through write_documents, which asks one
 * function for a file's path and another for its text. The path functions depend on the index
 * alone, so a text can link to a file that is not written yet. One random sequence runs through a
 * whole workspace: an added, dropped or reordered draw changes the text that follows, later files
 * included.
 */
#include "workspace_generator.h"

#include <array>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// splitmix64: a fixed, portable sequence (std distributions differ
// between standard libraries).
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        // The unsigned addition wraps around by design, so any seed works, zero included.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must not be zero, since it is the divisor.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t m_state;
};

constexpr std::array<std::string_view, 40> words {
    "the", "note", "plan", "draft", "meeting", "idea", "project", "review", "garden", "river",
    "budget", "letter", "summary", "question", "answer", "method", "result", "chapter", "source", "reading",
    "and", "of", "with", "for", "about", "under", "after", "before", "between", "around",
    "quickly", "carefully", "later", "often", "rarely", "clearly", "simply", "really", "mostly", "finally",
};
// Some documents hold text beyond ASCII, as real notes do.
constexpr std::array<std::string_view, 6> accented { "café", "naïve", "Ærø", "über", "señal", "文章" };

std::string two_digits(std::size_t value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

void sentence(std::string& out, Sequence& random, bool unicode)
{
    // 6 to 19 words.
    std::size_t length = 6 + random.below(14);
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0)
            out += ' ';
        // With unicode off the test stops before its draw, so a word costs one draw; with it on, a
        // word costs two. About one word in twelve then comes from the accented list.
        out += unicode && random.below(12) == 0 ? accented[random.below(accented.size())] : words[random.below(words.size())];
    }
    out += ". ";
}

std::string document_text(std::size_t index, std::size_t total, Sequence& random)
{
    bool unicode = random.below(5) == 0;
    // 1,024 to 20,479 bytes. The size is checked before each paragraph, so a text can run past the
    // target by part of a section.
    std::size_t target = 1024 + random.below(19 * 1024);
    // The front matter follows from the index alone: 123 gives tag-23, area-3 and 2024-04-12. Days
    // stop at 28, so the date exists in every month.
    std::string text = "---\ntitle: Note " + std::to_string(index) + "\ntags: [tag-" + std::to_string(index % 50) + ", area-"
        + std::to_string(index % 10) + "]\ndate: 2024-" + two_digits(1 + index % 12) + "-" + two_digits(1 + index % 28)
        + "\n---\n\n# Note " + std::to_string(index) + "\n\n";
    for (int section = 0; text.size() < target; ++section) {
        text += (section % 3 == 0 ? "## " : "### ") + std::string(words[random.below(words.size())]) + " " + std::to_string(section) + "\n\n";
        for (int paragraph = 0; paragraph < 3 && text.size() < target; ++paragraph) {
            for (int s = 0; s < 4; ++s)
                sentence(text, random, unicode);
            // Drawn once, so that the wiki link and the Markdown link name the same document,
            // which may be this one.
            auto other = random.below(total);
            text += "See [[note-" + std::to_string(other) + "]] and [details](/" + generated_document_path(other).generic_string()
                + ") #tag-" + std::to_string(random.below(50)) + "\n\n";
        }
    }
    // Indexes 7, 1007, 2007 and so on: ten hits in 10,000 documents, one in 1,000.
    if (index % 1000 == 7)
        text += "The " + std::string(rare_word) + " turned up here.\n";
    return text;
}

GeneratedWorkspace write_documents(const std::filesystem::path& root, std::size_t documents, std::uint64_t seed,
    std::filesystem::path (*path_of)(std::size_t), std::string (*text_of)(std::size_t, std::size_t, Sequence&))
{
    Sequence random(seed);
    GeneratedWorkspace made;
    for (std::size_t i = 0; i < documents; ++i) {
        auto path = root / path_of(i);
        std::filesystem::create_directories(path.parent_path());
        auto text = text_of(i, documents, random);
        // The temporary stream is closed at the end of this statement, so each file is flushed
        // before the next one starts.
        std::ofstream(path, std::ios::binary) << text;
        made.bytes += text.size();
        ++made.documents;
    }
    return made;
}

// Folder and note names in several scripts, as a multilingual workspace has.
constexpr std::array<std::string_view, 12> folder_names {
    "Projects", "Journal", "Reading notes", "Recettes de cuisine", "Área técnica", "Übersicht",
    "Заметки", "日記", "Σημειώσεις", "연구", "Archive 2023", "Inbox",
};
constexpr std::array<std::string_view, 16> name_words {
    "Meeting", "Plan", "Idée", "Résumé", "Bücher", "Wochenplan", "проект", "встреча",
    "会議", "読書メモ", "σχέδιο", "회의록", "Roadmap", "Garden", "Notes", "Café",
};

// The index at the end keeps names unique although the word pairs repeat: 100 gives "Bücher Notes
// 100".
std::string note_name(std::size_t index)
{
    return std::string(name_words[index % name_words.size()]) + " " + std::string(name_words[(index / 7) % name_words.size()]) + " "
        + std::to_string(index);
}

// A bare space would end a Markdown link's destination. Only spaces are encoded; other bytes,
// those of non-ASCII letters included, pass unchanged.
std::string percent_spaces(std::string_view path)
{
    std::string out;
    for (char c : path)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

std::string note_text(std::size_t index, std::size_t total, Sequence& random)
{
    std::size_t target = 1024 + random.below(11 * 1024);
    std::string text;
    // About four notes in five get front matter; the others start at their heading.
    if (random.below(5) != 0)
        text += "---\ntitle: " + note_name(index) + "\ntags: [topic-" + std::to_string(index % 40) + ", " + std::string(accented[index % accented.size()])
            + "]\nstatus: " + (index % 3 ? "draft" : "done") + "\ncreated: 2023-" + two_digits(1 + index % 12) + "-" + two_digits(1 + index % 28)
            + "\n---\n\n";
    text += "# " + note_name(index) + "\n\n";
    auto here = generated_note_path(index).parent_path();
    for (int section = 0; text.size() < target; ++section) {
        text += "## " + std::string(words[random.below(words.size())]) + " " + std::to_string(section) + "\n\n";
        // Chosen anew for each sentence, so one note mixes plain and accented sentences.
        for (int s = 0; s < 4; ++s)
            sentence(text, random, random.below(3) == 0);
        // Drawn even when no link follows, as the code block below uses it too.
        auto other = random.below(total);
        // About one link for every 600 bytes: ten in an average note.
        switch (random.below(7)) {
        case 0:
            text += "See [[" + note_name(other) + "]].";
            break;
        case 1:
            text += "See [[" + note_name(other) + "#" + std::string(words[random.below(words.size())]) + "|this part]].";
            break;
        case 2:
            // Works on the path text without touching the disk, so the target need not exist yet.
            // From note 1 in Journal/Projects to note 13 in Journal/Journal it gives
            // "../Journal/Garden%20Plan%2013.md".
            text += "See [" + note_name(other) + "](" + percent_spaces(generated_note_path(other).lexically_relative(here).generic_string()) + ").";
            break;
        case 3:
            text += "![[" + note_name(other) + "]]";
            break;
        default:
            break;
        }
        text += " #topic-" + std::to_string(random.below(40)) + "\n\n";
        if (random.below(6) == 0)
            text += "```python\n# [[not a link]] #not-a-tag\nvalue = " + std::to_string(other) + "\nprint(value)\n```\n\n";
        // The alias's pipe is written as \| because a bare one would end the table cell.
        if (random.below(6) == 0)
            text += "| Note | Status |\n| --- | --- |\n| [[" + note_name(random.below(total)) + "\\|alias]] | open |\n| [[" + note_name(random.below(total))
                + "]] | done |\n\n";
        if (random.below(7) == 0)
            text += "> [!note] Related\n> See [[" + note_name(random.below(total)) + "]] and ![[" + note_name(random.below(total)) + "#"
                + std::string(words[random.below(words.size())]) + "]].\n\n";
        // The section number keeps each reference label unique within the note. The blank line
        // before the definition matters: a definition cannot interrupt a paragraph and would be
        // read as part of the list item.
        if (random.below(8) == 0)
            text += "- [ ] task " + std::to_string(section) + " [ref][r" + std::to_string(section) + "]\n- [x] done\n\n[r" + std::to_string(section)
                + "]: " + percent_spaces(generated_note_path(random.below(total)).lexically_relative(here).generic_string()) + "\n\n";
    }
    return text;
}

} // namespace

// Two to four folders deep, with a year folder for even indexes and one more folder for multiples
// of five. Index 120 gives "Projects/Archive 2023/2020/Área técnica/会議 Plan 120.md".
std::filesystem::path generated_note_path(std::size_t index)
{
    std::filesystem::path path(folder_names[index % folder_names.size()]);
    path /= folder_names[(index / 12) % folder_names.size()];
    if (index % 2 == 0)
        path /= std::to_string(2020 + index % 5);
    if (index % 5 == 0)
        path /= folder_names[(index / 3) % folder_names.size()];
    return path / (note_name(index) + ".md");
}

GeneratedWorkspace generate_notes_workspace(const std::filesystem::path& root, std::size_t documents, std::uint64_t seed)
{
    return write_documents(root, documents, seed, generated_note_path, note_text);
}

// Index 123 gives area-3/topic-12/deeper-4/note-123.md; only multiples of three get the "deeper"
// folder.
std::filesystem::path generated_document_path(std::size_t index)
{
    std::filesystem::path path = "area-" + std::to_string(index % 10);
    path /= "topic-" + std::to_string((index / 10) % 20);
    if (index % 3 == 0)
        path /= "deeper-" + std::to_string(index % 7);
    return path / ("note-" + std::to_string(index) + ".md");
}

GeneratedWorkspace generate_workspace(const std::filesystem::path& root, std::size_t documents, std::uint64_t seed)
{
    return write_documents(root, documents, seed, generated_document_path, document_text);
}

// Looks up args[0] on PATH, so args must not be empty. The list is taken by value because argv
// points into its strings, which must outlive the spawn call.
bool run_quietly(std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; error messages still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // Blocks until the program ends, so a caller's timing covers its whole run.
    waitpid(pid, &status, 0);
    // Exit code 127 is how a child reports that the program could not be started. Other codes
    // count as having run, such as ripgrep's 1 for no match; death by a signal does not.
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

} // namespace bench
