// The web form of the preview: a display screen as one standalone HTML5 page (UTF-8,
// no scripts, nothing loaded from elsewhere) that a board's site can publish. Each
// screen is a fixed-width block on black in the VGA text-mode colours; blinking text
// blinks by a CSS animation. Every character is escaped, so no display file can put
// markup into the page.
#pragma once

#include <string>
#include <string_view>

#include "view/display_screen.h"

namespace arealist {

// `text` fit for HTML text and attribute values: "&", "<", ">", '"' and "'" as
// entities; bytes that are not well-formed UTF-8 and control characters other than
// tab and line feed as U+FFFD.
std::string escapeHtml(std::string_view text);

// The page of `screen`, titled `title` (UTF-8, escaped here).
std::string renderHtml(const DisplayScreen& screen, std::string_view title);

}  // namespace arealist
