#pragma once
// Downloads the page offers: saved where the user picks in the desktop's save
// dialog; any other download is cancelled. See page_downloads.cpp.

#include <webkit2/webkit2.h>

namespace brin::shell {

void install_page_downloads(WebKitWebContext* context);

} // namespace brin::shell
