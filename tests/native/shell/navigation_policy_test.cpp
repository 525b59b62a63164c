/*
 * Pins the verdict on a navigation, which depends on the address the view shows, the address asked
 * for and the kind of request. In the table, web, mail and phone links open outside, a jump within
 * the page stays in the view, and a blob: link may become a download. One loop checks the rows,
 * and they share no state, so their order is free.
 */
#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

using namespace brin::shell;

namespace {

TEST(NavigationPolicyTest, ThePageIsNeverReplaced)
{
    struct Case {
        const char* current;
        const char* target;
        NavigationKind kind;
        NavigationVerdict verdict;
    };
    const auto top = NavigationKind::Load;
    const auto reload = NavigationKind::Reload;
    // New windows get no content of the shell's own: the page's other.html and its blob: are
    // refused, while a tel: link still opens outside.
    const auto popup = NavigationKind::NewWindow;
    // This kind may load the index page over itself, where Load and Reload are refused, but it
    // gives no free pass: a file: target is still refused.
    const auto shell = NavigationKind::Shell;
    // A target that differs by gaining or changing its fragment is a jump within the page. Going
    // from "#a" to no fragment is refused, because browsers treat that as a fresh load. Schemes
    // are compared without regard to case, as "HTTP:" shows. For blob: the origin must match in
    // full, so "localhost.evil" fails although it begins with the right name, and something must
    // follow the slash.
    const Case cases[] = {
        { "", "brindlemar://localhost/index.html", top, NavigationVerdict::Allow },
        // While the shell loads the page, the view already names it.
        { "brindlemar://localhost/index.html", "brindlemar://localhost/index.html", shell, NavigationVerdict::Allow },
        { "", "file:///etc/passwd", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "brindlemar://localhost/index.html#intro", top, NavigationVerdict::Allow },
        { "brindlemar://localhost/index.html#a", "brindlemar://localhost/index.html#b", top, NavigationVerdict::Allow },
        // Reloading the page would drop unsaved work; only the shell loads it again, after a crash.
        { "brindlemar://localhost/index.html#a", "brindlemar://localhost/index.html", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "brindlemar://localhost/index.html", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "brindlemar://localhost/index.html", reload, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html#a", "brindlemar://localhost/index.html#a", reload, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "brindlemar://localhost/index.html", shell, NavigationVerdict::Allow },
        { "brindlemar://localhost/index.html", "file:///etc/passwd", shell, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "brindlemar://localhost/report.pdf", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "file:///home/u/report.pdf", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "https://example.com/", top, NavigationVerdict::OpenExternally },
        { "brindlemar://localhost/index.html", "HTTP://example.com/", top, NavigationVerdict::OpenExternally },
        { "brindlemar://localhost/index.html", "mailto:a@b.c", top, NavigationVerdict::OpenExternally },
        { "brindlemar://localhost/index.html", "tel:+123", popup, NavigationVerdict::OpenExternally },
        { "brindlemar://localhost/index.html", "brindlemar://localhost/other.html", popup, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "brindlemar-extension://localhost/sandbox", top, NavigationVerdict::Allow },
        { "brindlemar://localhost/index.html", "javascript:alert(1)", top, NavigationVerdict::Refuse },
        // A file the page offers for download: only a blob: of its own origin, from its own page, by a link.
        { "brindlemar://localhost/index.html", "blob:brindlemar://localhost/5a1e3c", top, NavigationVerdict::Download },
        { "brindlemar://localhost/index.html", "blob:brindlemar://localhost/5a1e3c", popup, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "blob:brindlemar://localhost/5a1e3c", reload, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "blob:brindlemar://localhost.evil/5a1e3c", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "blob:brindlemar://localhost/", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "blob:https://example.com/5a1e3c", top, NavigationVerdict::Refuse },
        { "brindlemar://localhost/index.html", "blob:null/5a1e3c", top, NavigationVerdict::Refuse },
        { "brindlemar-extension://localhost/sandbox", "blob:brindlemar://localhost/5a1e3c", top, NavigationVerdict::Refuse },
        { "", "blob:brindlemar://localhost/5a1e3c", top, NavigationVerdict::Refuse },
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, so one run reports all the verdicts
    // that changed.
    for (const auto& c : cases)
        EXPECT_EQ(decide_navigation(c.current, c.target, c.kind), c.verdict) << c.current << " -> " << c.target;
}

} // namespace
