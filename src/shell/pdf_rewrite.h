#pragma once

#include <filesystem>
#include <functional>

class QPDF;

namespace brin::shell {

// Reads a PDF, lets `change` alter it and, when `change` answers that it did,
// replaces the file by a complete copy of the result. A file another print
// wrote meanwhile, or one that cannot be read or written, is left as it is.
// Answers whether the file was replaced.
bool rewrite_pdf(const std::filesystem::path& pdf, const std::function<bool(QPDF&)>& change);

} // namespace brin::shell
