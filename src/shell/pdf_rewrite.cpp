#include "shell/pdf_rewrite.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <system_error>

namespace brin::shell {

bool rewrite_pdf(const std::filesystem::path& path, const std::function<bool(QPDF&)>& change)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    try {
        const auto written = std::filesystem::last_write_time(path);
        const auto size = std::filesystem::file_size(path);
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        if (!change(pdf))
            return false;
        QPDFWriter writer(pdf, partial.c_str());
        writer.setCompressStreams(true);
        writer.write();
        // A print that wrote the file again meanwhile keeps its own.
        if (std::filesystem::last_write_time(path) != written || std::filesystem::file_size(path) != size) {
            std::filesystem::remove(partial);
            return false;
        }
        std::filesystem::rename(partial, path);
        return true;
    } catch (const std::exception&) {
        // A file this cannot read or write stays as the printer left it.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
}

} // namespace brin::shell
