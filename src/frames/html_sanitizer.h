#pragma once

// Library texts that are HTML by design (long lyrics, biographies) shown in
// a page: only an allow-list of formatting survives.

#include <string>
#include <string_view>

namespace kvo::frames {

// Keeps the tags b, i, u, em, strong, p, br, center, font (without
// attributes), ul, ol, li, and a with an http or https href (only that
// attribute, quoted anew); character references are kept; every other tag,
// attribute, comment or stray "<", ">", "\"" is escaped, so it shows as text.
std::string SanitizeHtml(std::string_view html);

}  // namespace kvo::frames
