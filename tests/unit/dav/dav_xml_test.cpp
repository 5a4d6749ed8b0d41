#include "dav/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::dav {
namespace {

using Texts = std::vector<std::string>;

TEST(FindAllTags, MatchesLocalNamesInAnyCaseAndPrefix) {
  struct Case {
    std::string text;
    std::string name;
    Texts found;
  };
  const std::vector<Case> cases = {
      {"<d:multistatus><d:response>A</d:response><D:RESPONSE>B</D:RESPONSE></d:multistatus>",
       "response",
       {"A", "B"}},
      {"<d:responsedescription>x</d:responsedescription>", "response", {}},
      {"<a><x:href/><href>u</href></a>", "href", {"", "u"}},
      {"<href />", "href", {""}},
      {"<prop><prop>i</prop>o</prop>", "prop", {"<prop>i</prop>o"}},
      {"<r>a</r><r>b", "r", {"a"}},
      {"<href> /cal/ </href>", "href", {" /cal/ "}},
      {"<href>&amp;</href>", "href", {"&amp;"}},
      {"<href><![CDATA[</href>]]></href>", "href", {"<![CDATA["}},
      {"<a:b:response>x</a:b:response>", "b:response", {"x"}},
      {"<x:Href>Case</x:HREF>", "href", {"Case"}},
      {"<href", "href", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dav::find_all_tags(c.text, c.name), c.found) << c.text;
  EXPECT_EQ(dav::find_tag("<a>1</a><a>2</a>", "a"), "1");
  EXPECT_EQ(dav::find_tag("<b>1</b>", "a"), std::nullopt);
}

TEST(OkPropstatProp, TakesTheFirstPropstatWith200Ok) {
  const std::string response =
      "<href>/x</href>"
      "<propstat><prop><a/></prop><status>HTTP/1.1 404 Not Found</status></propstat>"
      "<propstat><prop><b>v</b></prop><status>HTTP/1.1 200 OK</status></propstat>";
  EXPECT_EQ(dav::ok_propstat_prop(response), "<b>v</b>");
  EXPECT_EQ(dav::ok_propstat_prop("<propstat><status>HTTP/1.1 200 ok</status></propstat>"
                                  "<propstat><prop>late</prop><status>HTTP/1.1 200 OK</status>"
                                  "</propstat>"),
            std::nullopt);
  EXPECT_EQ(
      dav::ok_propstat_prop("<propstat><prop>p</prop><status>HTTP/1.1 207</status></propstat>"),
      std::nullopt);
  EXPECT_EQ(dav::ok_propstat_prop("<propstat><prop>p</prop><status>HTTP/1.1 200 Ok </status>"
                                  "</propstat>"),
            "p");
}

TEST(XmlText, UnwrapsCdataThenDecodesFiveEntities) {
  EXPECT_EQ(dav::xml_text("a &amp;lt; b"), "a &lt; b");
  EXPECT_EQ(dav::xml_text("<![CDATA[x &amp; y]]>"), "x & y");
  EXPECT_EQ(dav::xml_text("&#38;"), "&#38;");
  EXPECT_EQ(dav::xml_text("1<![CDATA[2]]>3<![CDATA[4"), "1234");
  EXPECT_EQ(dav::xml_text("&lt;&gt;&quot;&apos;"), "<>\"'");
  EXPECT_EQ(dav::href_text("  /a%20b/&amp;c/ \n"), "/a%20b/&c/");
}

TEST(XmlEscape, EscapesTheFiveCharacters) {
  EXPECT_EQ(dav::xml_escape("a<b & 'c'\">"), "a&lt;b &amp; &apos;c&apos;&quot;&gt;");
  EXPECT_EQ(dav::xml_text(dav::xml_escape("x&y<z")), "x&y<z");
}

TEST(WithoutElements, RemovesElementsWithTheirTags) {
  EXPECT_EQ(dav::without_elements("<href>h</href><propstat><status>404</status></propstat>"
                                  "<status>200</status>",
                                  "propstat"),
            "<href>h</href><status>200</status>");
  EXPECT_EQ(dav::without_elements("<a/>b<a>c</a>", "a"), "b");
}

}  // namespace
}  // namespace zelvo::dav
