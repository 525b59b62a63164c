// The print dialog a page opens with window.print(). WebKitGTK lays the
// pages out on the print operation's page setup and does not take the paper
// from the page's `@page` rule, so the shell reads that rule first and
// presets the dialog with its paper, orientation and margins. A print view
// also names the file "Print to File" suggests, in a meta element, and hears
// how each print ended through a "brindlemar-print-outcome" event.

#include "shell/page_setup.h"
#include "shell/pdf_fonts.h"
#include "shell/pdf_links.h"
#include "shell/pdf_rewrite.h"
#include "shell/print_failure.h"
#include "shell/shell_state.h"

#include "support/command_args.h"
#include "support/task_runtime.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace brin::shell {

namespace {

// Runs in a world of its own, so the page's scripts cannot change what it
// reads. The last top-level `@page` rule without a selector is taken: the
// print stylesheet ends with the page rule of the publishing profile.
constexpr const char* kPageRuleScript = R"JS((() => {
  let found = null;
  for (const sheet of document.styleSheets) {
    let rules = [];
    try { rules = sheet.cssRules; } catch { continue; }
    for (const rule of rules) if (rule instanceof CSSPageRule && !rule.selectorText) found = rule.style;
  }
  const side = (name) => found.getPropertyValue('margin-' + name);
  const rule = found && { size: found.getPropertyValue('size'), margins: ['top', 'right', 'bottom', 'left'].map(side) };
  const file = document.querySelector('meta[name="brindlemar-print-file"]');
  const marks = document.querySelector('meta[name="brindlemar-print-marks"]');
  return JSON.stringify({ rule, file: file ? file.content : null, marks: marks ? marks.content : null });
})())JS";

constexpr const char* kScriptWorld = "brindlemar-print";

std::optional<PageRule> page_rule_from(const support::Json& json)
{
    if (!json.is_object() || !json.contains("size") || !json.contains("margins"))
        return std::nullopt;
    const auto& size = json.at("size");
    const auto& margins = json.at("margins");
    if (!size.is_string() || !margins.is_array() || margins.size() != 4)
        return std::nullopt;
    PageRule rule;
    rule.size = size.get<std::string>();
    for (std::size_t side = 0; side < 4; ++side) {
        if (margins[side].is_string())
            rule.margins[side] = margins[side].get<std::string>();
    }
    return rule;
}

// WebKitGTK 2.50 prints blank pages when the page setup is turned to
// landscape, so a landscape page is the same paper with its sides swapped,
// laid out upright.
GtkPaperSize* paper_for(const PageSetup& wanted)
{
    GtkPaperSize* paper = gtk_paper_size_new(wanted.paper.empty() ? nullptr : wanted.paper.c_str());
    if (wanted.orientation != PageOrientation::Landscape)
        return paper;
    double width = gtk_paper_size_get_width(paper, GTK_UNIT_MM);
    double height = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
    std::string name = std::string(gtk_paper_size_get_name(paper)) + "_landscape";
    GtkPaperSize* turned = gtk_paper_size_new_custom(name.c_str(), gtk_paper_size_get_display_name(paper), std::max(width, height), std::min(width, height), GTK_UNIT_MM);
    gtk_paper_size_free(paper);
    return turned;
}

void apply(WebKitPrintOperation* operation, const PageSetup& wanted)
{
    GtkPageSetup* setup = gtk_page_setup_new();
    if (!wanted.paper.empty() || wanted.orientation) {
        GtkPaperSize* paper = paper_for(wanted);
        gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
        gtk_paper_size_free(paper);
    }
    using SetMargin = void (*)(GtkPageSetup*, gdouble, GtkUnit);
    const SetMargin setters[] = { gtk_page_setup_set_top_margin, gtk_page_setup_set_right_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin };
    for (std::size_t side = 0; side < 4; ++side) {
        if (wanted.margins_mm[side])
            setters[side](setup, *wanted.margins_mm[side], GTK_UNIT_MM);
    }
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
}

// "Print to File" writes where the settings' output address points; without
// one GTK suggests "output.pdf" in the working folder. An absolute path to a
// PDF is taken as it is, a bare PDF name is put in the home folder, and
// anything else leaves "output.pdf" there; the user still sees and may change
// it in the dialog.
std::filesystem::path suggested_pdf(const support::Json& file)
{
    std::filesystem::path home(g_get_home_dir());
    std::string path = file.is_string() ? file.get<std::string>() : "";
    if (!path.ends_with(".pdf") || path.find('\0') != std::string::npos)
        return home / "output.pdf";
    if (path.find('/') == std::string::npos)
        return home / path;
    return g_path_is_absolute(path.c_str()) ? std::filesystem::path(path) : home / "output.pdf";
}

void suggest_file(WebKitPrintOperation* operation, const support::Json& file)
{
    char* uri = g_filename_to_uri(suggested_pdf(file).c_str(), nullptr, nullptr);
    if (!uri)
        return;
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    g_free(uri);
}

// The PDF file the settings name for a print to a file.
std::optional<std::filesystem::path> output_pdf(WebKitPrintOperation* operation)
{
    GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
    const char* uri = settings ? gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI) : nullptr;
    const char* format = settings ? gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT) : nullptr;
    if (!uri || (format && std::string_view(format) != "pdf"))
        return std::nullopt;
    char* name = g_filename_from_uri(uri, nullptr, nullptr);
    if (!name)
        return std::nullopt;
    std::filesystem::path path(name);
    g_free(name);
    return path;
}

// A print to a PDF file: the file the settings name, if the print wrote it.
std::optional<std::filesystem::path> printed_pdf(WebKitPrintOperation* operation, std::filesystem::file_time_type began)
{
    auto path = output_pdf(operation);
    if (!path)
        return std::nullopt;
    // A print to a printer leaves the suggested file as it was, or absent.
    std::error_code error;
    auto written = std::filesystem::last_write_time(*path, error);
    if (error || written < began)
        return std::nullopt;
    return path;
}

// Tells the print view's page how its print went: "printing" once the user
// chose Print, then "cancelled", "failed" with the reason (and its cause, when
// the file's folder shows it: print_failure.h), "saved" with the
// PDF's path, or "printed".
void tell_page(WebKitWebView* view, const support::Json& outcome)
{
    auto detail = outcome.dump(-1, ' ', true, support::Json::error_handler_t::replace);
    auto script = "window.dispatchEvent(new CustomEvent('brindlemar-print-outcome', { detail: " + detail + " }))";
    // A page that is gone simply misses it.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

struct Printing {
    std::filesystem::file_time_type began;
    GWeakRef view;
    std::optional<std::string> failure;
    // The links and their targets the print view marked (pdf_links.h).
    std::vector<PdfMark> marks;

    ~Printing() { g_weak_ref_clear(&view); }

    void tell(const support::Json& outcome)
    {
        if (auto* page = static_cast<WebKitWebView*>(g_weak_ref_get(&view))) {
            tell_page(page, outcome);
            g_object_unref(page);
        }
    }
};

void on_failed(WebKitPrintOperation*, GError* error, gpointer data)
{
    static_cast<Printing*>(data)->failure = error && error->message ? error->message : "";
}

// A PDF printed to a file gets its links and has its fonts reduced on the
// long lane, since a large document takes a while; the page hears of the
// print only once the file holds its final form.
void on_finished(WebKitPrintOperation* operation, gpointer data)
{
    std::shared_ptr<Printing> printing(static_cast<Printing*>(data));
    if (printing->failure) {
        auto outcome = print_failure_outcome(*printing->failure, output_pdf(operation));
        g_object_unref(operation);
        printing->tell(outcome);
        return;
    }
    auto pdf = printed_pdf(operation, printing->began);
    g_object_unref(operation);
    if (!pdf) {
        printing->tell({ { "outcome", "printed" } });
        return;
    }
    support::TaskRuntime::instance().post_blocking([printing, pdf = *pdf]() {
        rewrite_pdf(pdf, [&](QPDF& file) {
            bool linked = add_pdf_links(file, printing->marks);
            return subset_pdf_fonts(file) || linked;
        });
        run_on_main([printing, pdf] { printing->tell({ { "outcome", "saved" }, { "file", pdf.string() } }); });
    }, support::Lane::Long);
}

// The operation runs asynchronously after the dialog; it lives until it has
// finished, failed included.
void run_dialog(WebKitPrintOperation* operation, WebKitWebView* view, GtkWindow* window, std::vector<PdfMark> marks)
{
    if (webkit_print_operation_run_dialog(operation, window) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        g_object_unref(operation);
        tell_page(view, { { "outcome", "cancelled" } });
        return;
    }
    auto* printing = new Printing { std::filesystem::file_time_type::clock::now(), {}, std::nullopt, std::move(marks) };
    g_weak_ref_init(&printing->view, view);
    tell_page(view, { { "outcome", "printing" } });
    g_signal_connect(operation, "failed", G_CALLBACK(on_failed), printing);
    g_signal_connect(operation, "finished", G_CALLBACK(on_finished), printing);
}

void on_page_rule(GObject* source, GAsyncResult* result, gpointer)
{
    auto* view = WEBKIT_WEB_VIEW(source);
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    GError* error = nullptr;
    JSCValue* answer = webkit_web_view_evaluate_javascript_finish(view, result, &error);
    support::Json file;
    std::vector<PdfMark> marks;
    if (answer) {
        if (jsc_value_is_string(answer)) {
            char* text = jsc_value_to_string(answer);
            auto json = support::Json::parse(text, nullptr, false);
            g_free(text);
            if (json.is_object()) {
                if (auto rule = page_rule_from(json.value("rule", support::Json())))
                    apply(operation, page_setup_from_rule(*rule));
                file = json.value("file", support::Json());
                if (auto listed = json.value("marks", support::Json()); listed.is_string())
                    marks = pdf_marks_from(support::Json::parse(listed.get<std::string>(), nullptr, false));
            }
        }
        g_object_unref(answer);
    } else {
        // A page that cannot answer still prints, on the default paper.
        g_error_free(error);
    }
    suggest_file(operation, file);
    // The window may have closed while the page answered.
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (gtk_widget_is_toplevel(window) && gtk_widget_get_visible(window))
        run_dialog(operation, view, GTK_WINDOW(window), std::move(marks));
    else
        g_object_unref(operation);
}

// The page waits in window.print() until this handler returns, so it can only
// be asked for its rule afterwards. The operation the signal offers is
// declined: it belongs to that wait, and WebKit takes the page out of print
// layout when the wait ends, before a later print would begin, which would
// leave the page laid out for paper (its toolbar hidden) after printing. The
// dialog runs a fresh operation instead, which ends its own print layout.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer)
{
    webkit_web_view_evaluate_javascript(view, kPageRuleScript, -1, kScriptWorld, nullptr, nullptr, on_page_rule, nullptr);
    return TRUE;
}

} // namespace

void connect_print_dialog(WebKitWebView* view)
{
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

} // namespace brin::shell
