#pragma once

// The part of the host's server-page language that the generated pages of
// the web site use (the album picker's pages), and nothing more:
//   <!--#include virtual="/path"-->   the file's text in its place (itself
//                                     processed the same way); a path without
//                                     a leading "/" is taken from the page's
//                                     own folder; never outside the web folder
//   <% ... %>                         one statement a line, each one of
//     If Request.ServerVariables("NAME") = "text" Then Response.Redirect("url")
//     Response.Write CustomHeader("title")   ("" in a text is one ")
//     Response.Write CustomFooter()
// Keywords and names are compared without case, texts exactly. Text outside
// the blocks passes unchanged. CustomHeader and CustomFooter write the host
// site's page header (the title HTML-escaped) and footer, as kvohost's own
// pages show them. Anything else (another statement, a block without "%>",
// an include that is missing or leaves the web folder, another kind of
// directive) fails the whole page: nothing of it is sent.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kvohost/http/http_message.h"

namespace kvo::host {

class ServerPageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True for a file the site runs as a server page (extension ".asp", any
// case): `file` is a web path or a path of the web folder.
bool IsServerPage(std::string_view file) noexcept;

// Runs the page of text `page`, which the URL path `url_path` names under
// `web_root`, for `request`: 200 with the page's text, or 302 to the target
// of Response.Redirect. Its includes are read as ReadWebFile
// (static_files.h) reads them. Throws ServerPageError (what() says why,
// without the page's text) when the page cannot be run.
HttpAnswer RunServerPage(const std::filesystem::path& web_root, std::string_view url_path, std::string_view page,
                         const HttpRequest& request);

// The host site's page chrome, shared by kvohost's own pages and the server
// pages: the document's start up to the open <head>, the title and page
// heading (HTML-escaped) closing the head, and the footer closing the page.
inline constexpr std::string_view kSiteDocumentStart = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";
std::string SitePageTop(std::string_view title);
std::string SitePageBottom();

}  // namespace kvo::host
