/*
 * Checks the HTML page as a string, without a browser. The sample board is written as bytes in
 * several layouts, read into a screen, rendered and cut into lines by blockLines, which are then
 * compared with exact markup or with the sample's own list of shown lines. Other tests feed short
 * display texts to check style rules, escaping and screen blocks, and one calls escapeHtml
 * directly with malformed UTF-8.
 */
#include "view/html_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/display_sample.h"

namespace arealist {
namespace {

// The lines inside the page's screen blocks, markup included.
std::vector<std::string> blockLines(const std::string& page) {
  std::vector<std::string> lines;
  const std::string open = "<pre class=\"screen\">\n";
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    // Steps over the tag together with its line feed, so that feed does not count as an empty
    // first line.
    at += open.size();
    const std::size_t end = page.find("</pre>", at);
    // Every screen line ends in a line feed, so after the last one `at` equals `end` and the loop
    // stops. A block of "one\n\n" gives "one" and an empty line. Lines of several blocks go into
    // one list.
    for (std::size_t next; at < end; at = next + 1) {
      next = page.find('\n', at);
      lines.push_back(page.substr(at, next - at));
    }
  }
  return lines;
}

// The markup of the sample board's first entry row in colour; `opening` is what opens
// the second entry's text.
std::string firstEntryRow(const std::string& opening) {
  // `opening` shares a span with "Sysop Chat" because both have the same colours; a blank in
  // another colour would end the span.
  return "<span class=\"f11 b0\"> Main Board" + testing::sample::blanks(15) +
         "</span><span class=\"f15 b0\"> - # 000</span>"
         "<span class=\"f12 b0\"> \u2502 </span>"
         "<span class=\"f11 b0\">" +
         opening + "Sysop Chat" + testing::sample::blanks(15) +
         "</span><span class=\"f15 b0\"> - # 001" + testing::sample::blanks(7) + "</span>";
}

TEST(HtmlRender, SampleBoardPageInColour) {
  const std::string page =
      renderHtml(readDisplayScreen(testing::sample::displayBytes({}), false), "LIST.BBS");
  // rfind with position 0 can match only at the very start, so this tests a prefix without
  // searching the page.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(page.find("<title>LIST.BBS</title>"), std::string::npos);
  const std::vector<std::string> lines = blockLines(page);
  ASSERT_EQ(lines.size(), 17u);
  // The blanks left of the frame carry colours too, 7 on 0, and so form a run of their own. Both
  // corners and the 14 bars between them share 15 on 1 and fit in one span.
  EXPECT_EQ(lines[0], "<span class=\"f7 b0\">" + testing::sample::blanks(33) +
                          "</span><span class=\"f15 b1\">\u2554" +
                          testing::sample::repeat("\u2550", 14) + "\u2557</span>");
  // An empty line has no cells, hence no span either.
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], firstEntryRow(" "));
  EXPECT_EQ(lines[12],
            "<span class=\"f14 b0\">" + testing::sample::blanks(34) + "Echo Areas</span>");
}

// `line` without its markup: the colour spans left out (the text holds no "<", being
// escaped).
std::string withoutSpans(const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '<') {
      // A ">" in the text is written as an entity, so the first one found closes the tag.
      i = line.find('>', i);
    } else {
      text += line[i];
    }
  }
  return text;
}

TEST(HtmlRender, PlainAndRipPagesHoldTheShownText) {
  // Layouts without colour give pages without spans, so the lines can be compared as they stand.
  // That holds only while the sample text has none of the characters that are written as entities.
  const struct {
    testing::sample::Layout layout;
  } cases[] = {{{false, false, false}}, {{false, true, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rip " << c.layout.rip);
    const std::string page = renderHtml(
        readDisplayScreen(testing::sample::displayBytes(c.layout), c.layout.rip), "LIST.RIP");
    EXPECT_EQ(blockLines(page), testing::sample::shownLines(c.layout.rip));
  }
}

TEST(HtmlRender, ColourPagesHoldTheShownTextInTheirSpans) {
  const struct {
    testing::sample::Layout layout;
  } cases[] = {{{true, false, false}}, {{true, true, false}}, {{true, false, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "rip " << c.layout.rip << " clear " << c.layout.clearFirst);
    const std::string page = renderHtml(
        readDisplayScreen(testing::sample::displayBytes(c.layout), c.layout.rip), "LIST.RIP");
    std::vector<std::string> text;
    for (const std::string& line : blockLines(page)) {
      text.push_back(withoutSpans(line));
    }
    EXPECT_EQ(text, testing::sample::shownLines(c.layout.rip));
  }
}

TEST(HtmlRender, RipEntriesInColourShowTheirTextInTheEntryColours) {
  // The layout's second field and the reader's flag are both true: the bytes are written with RIP
  // entries and must be read as such.
  const std::string page = renderHtml(
      readDisplayScreen(testing::sample::displayBytes({true, true, false}), true), "LIST.RIP");
  const std::vector<std::string> lines = blockLines(page);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[8], firstEntryRow(""));  // no blank opens the second entry
}

TEST(HtmlRender, PageIsStandaloneWithVgaColoursAndBlinking) {
  // The E is foreground 14 and the 8 is background 0 with blinking, as the expected classes show.
  // No text follows the second colour code, so it opens no span.
  const std::string page = renderHtml(readDisplayScreen("@8E@blink@1F@", false), "X");
  // Each of these would let the page run a script or point to something outside itself.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "http"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(page.find("<span class=\"f14 b0 k\">blink</span>"), std::string::npos);
  EXPECT_NE(page.find(".k{animation:blink"), std::string::npos);
  EXPECT_NE(page.find("@keyframes blink"), std::string::npos);
  EXPECT_NE(page.find(".f6{color:#aa5500}"), std::string::npos);  // brown, not dark yellow
  EXPECT_NE(page.find(".f14{color:#ffff55}"), std::string::npos);
  EXPECT_NE(page.find(".b1{background:#0000aa}"), std::string::npos);
  EXPECT_NE(page.find("width:80ch"), std::string::npos);
}

TEST(HtmlRender, EveryCharacterIsEscaped) {
  const std::string page =
      renderHtml(readDisplayScreen("<b>&amp;\"'</b>\r\n</pre><script>", false), "<i>&\"");
  EXPECT_NE(page.find("<title>&lt;i&gt;&amp;&quot;</title>"), std::string::npos);
  const std::vector<std::string> lines = blockLines(page);
  // blockLines ends a block at the first "</pre>", so one passed through from the text would cut
  // the second line short.
  ASSERT_EQ(lines.size(), 2u);
  // An entity in the input is plain text: its "&" is escaped again, giving "&amp;amp;".
  EXPECT_EQ(lines[0], "&lt;b&gt;&amp;amp;&quot;&#39;&lt;/b&gt;");
  EXPECT_EQ(lines[1], "&lt;/pre&gt;&lt;script&gt;");
}

TEST(HtmlRender, EscapeHtmlKeepsUtf8AndReplacesTheRest) {
  // Some literals are split because a hex escape takes every hex digit that follows, so a "b"
  // straight after \xFF or \x1b would become part of the number.
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"LIST.BBS", "LIST.BBS"},
      {"Z\u00FCrich \u2550", "Z\u00FCrich \u2550"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC3", "\uFFFD"},                      // cut short
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // over-long
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"a\x1b"
       "b",
       "a\uFFFD"
       "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeHtml(c.text), c.escaped) << c.text;
  }
}

TEST(HtmlRender, EachScreenIsABlock) {
  const std::string page = renderHtml(readDisplayScreen("one\r\n\r\n@CLS@two", false), "X");
  EXPECT_EQ(blockLines(page), (std::vector<std::string>{"one", "", "two"}));
  // blockLines joins the lines of all blocks, so the comparison above cannot tell one block from
  // two; the blocks are counted separately.
  size_t blocks = 0;
  for (std::size_t at = page.find("<pre"); at != std::string::npos;
       at = page.find("<pre", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 2u);
}

}  // namespace
}  // namespace arealist
